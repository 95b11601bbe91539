import { expect, test, type Page } from "@playwright/test";
import { openRoom, signIn } from "./support";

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

test("Linear: a new URL shows once, the pasted secret is saved, and a delivery signed with it turns the badge to connected", async ({ page, request }) => {
  test.setTimeout(90_000);
  await signIn(page);
  await openConnections(page);
  await openEntry(page, /^Linear/);
  const status = page.getByRole("region", { name: "Status" });
  await expect(status).toContainText("connected");

  await page.getByRole("button", { name: "Connect again" }).click();
  await page.getByRole("button", { name: "Make a new URL" }).click();
  await expect(page.locator(".qv-feed-copy", { hasText: "URL" }).locator("code")).toContainText("/api/feeds/linear/");
  await expect(page.getByText("Shown only now: copy it before you leave. Connecting again makes a new one.")).toBeVisible();
  await expect(status).toContainText("waiting for its first event");

  const secret = page.getByLabel("Signing secret");
  await secret.fill("lin-signing-secret-1");
  await secret.press("Enter");
  await expect(page.getByText("Secret saved. Rooms can follow a team once Linear sends its first event.")).toBeVisible();
  await expect(secret).toHaveValue("");

  const refused = await request.post("/api/_test/feeds/linear/deliver", { data: { secret: "wrong", scope: "ENG", title: "Nope" } });
  expect((await refused.json()).delivered).toBe(false);
  const delivered = await request.post("/api/_test/feeds/linear/deliver", { data: { secret: "lin-signing-secret-1", scope: "ENG", title: "ENG-12 moved to Done" } });
  expect(await delivered.json()).toEqual({ delivered: true, posted: 1 });

  // Opened again, the section reads the source afresh: connected, and the URL isn't shown any more.
  await page.keyboard.press("Escape");
  await openConnections(page);
  await openEntry(page, /^Linear/);
  await expect(status.locator(".qv-badge", { hasText: /^connected$/ })).toBeVisible();
  await expect(page.getByText(/URL ending …/)).toBeVisible();
  await expect(page.locator(".qv-feed-copy", { hasText: "URL" })).toHaveCount(0);

  await page.keyboard.press("Escape");
  await openRoom(page, "general");
  await expect(page.locator("article.qv-msg", { hasText: "ENG-12 moved to Done" })).toBeVisible();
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
