import { expect, type APIRequestContext, type Page } from "@playwright/test";

// What several flows share: the devserver's address and demo account, signing in, opening a room
// and posting as someone else.

export const base = () => process.env.QUORVANE_E2E_BASE_URL!;
export const demoEmail = () => process.env.QUORVANE_E2E_DEMO_EMAIL ?? "maya@example.com";
export const demoPassword = () => process.env.QUORVANE_E2E_DEMO_PASSWORD ?? "harbor-lab-demo";

/**
 * Opens the workspace signed in (the demo account unless told otherwise), as a device that signed in
 * before: the server gives a session, which goes into the page's storage before the interface loads.
 * Typing the sign-in is signin.spec.ts's flow; every other flow starts from here.
 */
export async function signIn(page: Page, email = demoEmail()) {
  const answer = await page.request.post(`${base()}/api/auth/login`, { data: { email, password: demoPassword() } });
  expect(answer.ok()).toBe(true);
  const { token, me } = await answer.json();
  const server = base().replace(/\/+$/, "");
  const accounts = {
    accounts: [{ server, token, userId: me.user.id, name: me.user.name, email: me.user.email }],
    active: { server, workspaceId: me.workspace?.id ?? null },
    pendingServer: null,
  };
  // The storage is written on an empty page of the server's origin, so the interface's first load
  // already finds the account.
  const empty = `${server}/__e2e_empty`;
  await page.route(empty, (route) => route.fulfill({ contentType: "text/html", body: "<!doctype html><title>-</title>" }));
  await page.goto(empty);
  await page.evaluate((state) => localStorage.setItem("quorvane.accounts.v2", state), JSON.stringify(accounts));
  await page.unroute(empty);
  await page.goto("/");
  // A fresh context fetches the whole workspace's code here; on a busy two-core machine that alone
  // has taken over ten seconds. How long it takes is the benchmark's to say, not this flow's.
  await expect(page.locator(".qv-frame")).toBeVisible({ timeout: 30_000 });
  await expect(page.locator(".qv-conn--online")).toBeVisible({ timeout: 30_000 });
}

/** A room's row in the sidebar (its name, perhaps followed by an unread count). */
export const sidebarRow = (page: Page, name: string) => page.locator(".qv-hallway button.qv-navitem", { hasText: new RegExp(`^${name}\\d*$`) });

export async function openRoom(page: Page, name: string) {
  await sidebarRow(page, name).click();
  await expect(page.locator(".qv-paneheader h2")).toHaveText(name);
}

/** Posts a message as a member of the workspace (by handle), as if they had written it. */
export async function postAs(request: APIRequestContext, room: string, author: string, body: string, parentId?: string) {
  const answer = await request.post("/api/_test/message", { data: { room, author, body, ...(parentId ? { parentId } : {}) } });
  expect(answer.ok()).toBe(true);
  return (await answer.json()) as { id: string; roomId: string };
}

/** Points at a message so its hover bar shows, and answers the row. */
export async function hoverMessage(page: Page, text: string) {
  const row = page.locator("article.qv-msg", { hasText: text }).last();
  await row.hover();
  return row;
}

/** Switches optional features off for the rest of the flow (the next reset brings them back). */
export async function switchFeaturesOff(request: APIRequestContext, ...names: string[]) {
  const login = await (await request.post("/api/auth/login", { data: { email: demoEmail(), password: demoPassword() } })).json();
  const features = (login.me.workspace.capabilities.features as string[]).filter((f) => !names.includes(f));
  expect((await request.put("/api/_test/features", { data: { features } })).ok()).toBe(true);
}
