import { expect, type APIRequestContext, type Page } from "@playwright/test";

// What several flows share: the devserver's address and demo account, signing in, opening a room
// and posting as someone else.

export const base = () => process.env.QUORVANE_E2E_BASE_URL!;
export const demoEmail = () => process.env.QUORVANE_E2E_DEMO_EMAIL ?? "maya@example.com";
export const demoPassword = () => process.env.QUORVANE_E2E_DEMO_PASSWORD ?? "harbor-lab-demo";

/** Connects to the devserver and signs in (the demo account unless told otherwise). */
export async function signIn(page: Page, email = demoEmail()) {
  await page.goto("/");
  await page.getByLabel("Server address").fill(base());
  await page.getByRole("button", { name: "Connect" }).click();
  await page.getByLabel("Email").fill(email);
  await page.getByLabel("Password").fill(demoPassword());
  await page.getByRole("button", { name: "Sign in" }).click();
  // A fresh browser fetches the whole workspace's code here; on a busy two-core machine that alone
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
