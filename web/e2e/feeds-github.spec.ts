import { expect, test, type Page } from "@playwright/test";
import { signIn } from "./support";

// Settings › Connections: an outside service's feed connected by its URL and secret, and the
// workspace's GitHub App connected through GitHub's pages, stood in by test controls.

test.beforeEach(async ({ request, context }) => {
  await request.post("/api/_test/reset");
  await context.route(/^https:\/\/github\.com\//, (route) => route.fulfill({ status: 200, contentType: "text/html", body: "<p>Outside page</p>" }));
});

async function openConnections(page: Page) {
  await page.keyboard.press("Control+,");
  await page.getByRole("searchbox", { name: "Search settings" }).fill("Connections");
  await page.locator(".st-nav__results .st-navitem", { hasText: "Connections" }).first().click();
  await expect(page.getByRole("heading", { name: "Connections", exact: true })).toBeVisible();
}

/** Opens an entry of the section unless it is open already (pressing an open one closes it). */
async function openEntry(page: Page, name: RegExp) {
  const header = page.getByRole("button", { name }).first();
  if ((await header.getAttribute("aria-expanded")) !== "true") await header.click();
  await expect(header).toHaveAttribute("aria-expanded", "true");
}

test("Sentry: the URL shows once, the pasted secret is saved, and only a delivery signed with it is taken", async ({ page, request }) => {
  test.setTimeout(90_000);
  await signIn(page);
  await openConnections(page);
  await openEntry(page, /^Sentry/);
  await page.getByRole("button", { name: "Connect Sentry" }).click();
  const url = page.locator(".qv-feed-copy", { hasText: "URL" }).locator("code");
  await expect(url).toContainText("/api/feeds/sentry/");
  await expect(page.getByText("Shown only now: copy it before you leave. Connecting again makes a new one.")).toBeVisible();

  const secret = page.getByLabel("Client Secret");
  await secret.fill("sentry-client-secret-1");
  await secret.press("Enter");
  await expect(page.getByText("Secret saved. Rooms can follow a project once Sentry sends its first event.")).toBeVisible();
  await expect(secret).toHaveValue("");

  const refused = await request.post("/api/_test/feeds/sentry/deliver", { data: { secret: "wrong", title: "Nope" } });
  expect((await refused.json()).delivered).toBe(false);
  const delivered = await request.post("/api/_test/feeds/sentry/deliver", { data: { secret: "sentry-client-secret-1", scope: "web", title: "TypeError in checkout" } });
  expect((await delivered.json()).delivered).toBe(true);

});

test("GitHub: connected again through GitHub's pages, the panel says where it's installed", async ({ page, request }) => {
  test.setTimeout(90_000);
  await signIn(page);
  await openConnections(page);
  await openEntry(page, /^GitHub/);
  await page.getByRole("button", { name: "Disconnect GitHub" }).click();
  await page.getByRole("button", { name: "Disconnect GitHub" }).click();
  await expect(page.getByText("GitHub is disconnected")).toBeVisible();

  await page.getByRole("button", { name: "Connect GitHub" }).click();
  await expect(page.getByText("Finish in your browser.")).toBeVisible();
  const done = await request.post("/api/_test/github/app", { data: { step: "create", account: "acme" } });
  expect(done.ok()).toBe(true);
  await expect(page.getByText("GitHub is connected on acme.")).toBeVisible({ timeout: 15_000 });
  await expect(page.getByRole("region", { name: "Accounts" }).getByText("acme")).toBeVisible();
});
