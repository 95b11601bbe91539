import { expect, test, type APIRequestContext, type Page } from "@playwright/test";
import { signIn } from "./support";

// Apps: launching one in its sandboxed frame, the records it reads through its token, the panel
// beside a conversation, the board, the navigation guard, and deciding an agent's publish request.

// Each flow signs in and launches apps in frames, which takes a while on a busy machine.
test.describe.configure({ timeout: 120_000 });

test.beforeEach(async ({ request }) => {
  expect((await request.post("/api/_test/reset")).ok()).toBe(true);
});

async function openAppsPage(page: Page) {
  const apps = page.getByRole("button", { name: /^Apps( \d+)?$/ });
  if (!(await apps.isVisible())) await page.locator(".qv-navitem", { hasText: /^More/ }).click();
  await apps.click();
  await expect(page.getByRole("heading", { name: "Apps", exact: true })).toBeVisible();
}

async function findApp(request: APIRequestContext, name: string) {
  const answer = await request.post("/api/_test/apps/find", { data: { app: name } });
  expect(answer.ok()).toBe(true);
  return (await answer.json()) as { id: string; records: { entity: string; id: string; title: string | null }[] };
}

test("an app runs in its frame, reads its records through its token and follows their changes", async ({ page, request }) => {
  await page.setViewportSize({ width: 1400, height: 900 });
  await signIn(page);
  await openAppsPage(page);
  await page.getByRole("button", { name: /^Launch tracker/ }).click();

  const frame = page.frameLocator('iframe[title="Launch tracker"]');
  await expect(frame.locator("#status")).toHaveText("Signed in as Maya Chen · live data");
  await expect(frame.getByText("Write the release notes · Doing")).toBeVisible();
  await expect(page.locator("iframe.qv-appframe__frame")).toHaveAttribute("sandbox", "allow-scripts allow-forms");

  // An agent adds a record: the app hears of it and shows it.
  const changed = await request.post("/api/_test/apps/change-record", { data: { app: "Launch tracker", env: "live", entity: "tasks", data: { title: "Ship the release", status: "To do" } } });
  expect(changed.ok()).toBe(true);
  await expect(frame.getByText("Ship the release · To do")).toBeVisible();
  await expect(frame.locator("#changes")).toHaveText("Changed: 1");

  // Beside the conversation: docked on a wide window, over the stage on a narrower one.
  await page.getByRole("button", { name: "Pop out beside the conversation" }).click();
  const panel = page.locator("aside.qv-apppanel");
  await expect(panel).toBeVisible();
  await expect(panel.frameLocator("iframe").locator("#status")).toHaveText("Signed in as Maya Chen · live data");
  await expect(panel).not.toHaveClass(/qv-thread--overlay/);
  await page.setViewportSize({ width: 1000, height: 900 });
  await expect(panel).toHaveClass(/qv-thread--overlay/);
  await expect(page.locator(".qv-pane-scrim")).toBeVisible();
  await panel.getByRole("button", { name: "Close" }).click();
  await expect(panel).toHaveCount(0);
});

test("a board drag moves a card, and a refused save puts it back", async ({ page, request }) => {
  await page.setViewportSize({ width: 1400, height: 900 });
  const tracker = await findApp(request, "Launch tracker");
  await signIn(page);
  await openAppsPage(page);
  await page.getByRole("button", { name: /^Launch tracker/ }).click();
  await page.getByRole("tab", { name: "Data" }).click();
  await page.getByRole("radio", { name: "Board" }).click();

  const lane = (name: string) => page.locator("section.qv-databoard__lane", { has: page.getByRole("heading", { name: new RegExp(`^${name}`) }) });
  const card = (title: string) => page.locator(".qv-databoard__card", { hasText: title });
  await expect(lane("To do").locator(card("Sign the installer"))).toBeVisible();

  await card("Sign the installer").dragTo(lane("Done"));
  await expect(lane("Done").locator(card("Sign the installer"))).toBeVisible();
  await expect.poll(async () => (await findApp(request, "Launch tracker")).records.length).toBe(4);

  const record = tracker.records.find((r) => r.title === "Update the screenshots")!;
  await request.post("/api/_test/fail-route", { data: { method: "PATCH", path: `/api/apps/${tracker.id}/records/${record.id}`, status: 403, body: { error: "You can't change this record." }, times: 1 } });
  await card("Update the screenshots").dragTo(lane("Doing"));
  await expect(page.getByText("You can't change this record.")).toBeVisible();
  await expect(lane("To do").locator(card("Update the screenshots"))).toBeVisible();
});

test("an app that opens another page is closed, and reloading starts a new session", async ({ page, request }) => {
  const made = await request.post("/api/_test/apps/link-app", { data: { room: "general", name: "Link page" } });
  expect(made.ok()).toBe(true);
  await signIn(page);
  await openAppsPage(page);
  await page.getByRole("button", { name: /^Link page/ }).click();
  const frame = page.frameLocator('iframe[title="Link page"]');
  await expect(frame.locator("#status")).toHaveText("Signed in as Maya Chen · live data");
  await request.delete("/api/_test/requests");

  await frame.getByRole("link", { name: "Go to another page" }).click();
  await expect(page.getByText("This app opened another page.")).toBeVisible();
  await expect(page.locator('iframe[title="Link page"]')).toHaveCount(0);
  // The page it went to got no token.
  const log = (await (await request.get("/api/_test/requests")).json()) as { path: string }[];
  expect(log.filter((entry) => entry.path.endsWith("/token"))).toHaveLength(0);

  await page.getByRole("alert").getByRole("button", { name: "Reload the app" }).click();
  await expect(page.frameLocator('iframe[title="Link page"]').locator("#status")).toHaveText("Signed in as Maya Chen · live data");
  const after = (await (await request.get("/api/_test/requests")).json()) as { path: string }[];
  expect(after.filter((entry) => entry.path.endsWith("/launch"))).toHaveLength(1);
  expect(after.filter((entry) => entry.path.endsWith("/token"))).toHaveLength(1);
});

test("an agent's publish request is published from its card with a standing for 24 hours", async ({ page, request }) => {
  const asked = await request.post("/api/_test/apps/publish-request", { data: { app: "Launch tracker", agent: "scout", note: "Adds a burn-down chart\nReads the tasks" } });
  expect(asked.ok()).toBe(true);
  await signIn(page);
  await page.locator(".qv-hallway button.qv-navitem", { hasText: /^general\d*$/ }).click();
  const card = page.getByRole("group", { name: "Launch tracker: Scout asks to publish a new version" });
  await expect(card).toBeVisible();
  await expect(card.getByText("Waiting")).toBeVisible();

  await card.getByRole("button", { name: "Next time" }).click();
  await page.getByRole("option", { name: "Let Scout publish for 24 hours" }).click();
  const decided = page.waitForRequest((r) => r.url().includes("/api/app-publish-requests/") && r.method() === "POST");
  await card.getByRole("button", { name: "Publish" }).click();
  expect((await decided).postDataJSON()).toEqual({ action: "publish", standing: "24h" });
  await expect(page.getByText("Launch tracker is published")).toBeVisible();
  await expect(card.getByText("Published as v3")).toBeVisible();
});

test("a conversation's apps open from its header, and an app opened there goes back to them", async ({ page }) => {
  await signIn(page);
  await page.locator(".qv-hallway button.qv-navitem", { hasText: /^general\d*$/ }).click();
  await page.getByRole("button", { name: "Apps in this conversation (2)" }).click();
  await expect(page.getByRole("heading", { name: "Apps in #general" })).toBeVisible();
  await page.getByRole("button", { name: /^Launch tracker/ }).click();
  await expect(page.frameLocator('iframe[title="Launch tracker"]').locator("#status")).toHaveText("Signed in as Maya Chen · live data");
  await page.getByRole("button", { name: "Back to the apps in #general" }).click();
  await expect(page.getByRole("heading", { name: "Apps in #general" })).toBeVisible();
  await page.getByRole("button", { name: "Back to the conversation" }).click();
  await expect(page.getByRole("heading", { name: "Apps in #general" })).toHaveCount(0);
  await expect(page.getByRole("group", { name: "Support digest: Scout asks to publish a new version" })).toBeVisible();
});
