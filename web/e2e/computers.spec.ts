import { expect, test, type Page } from "@playwright/test";
import { signIn } from "./support";

// Settings › Computers against the devserver, with its test control playing the gateway.

async function openComputers(page: Page) {
  await page.keyboard.press("Control+,");
  const settings = page.getByRole("complementary", { name: "Settings" });
  await expect(settings).toBeVisible();
  await page.getByRole("searchbox", { name: "Search settings" }).fill("Computers");
  await page.locator(".st-nav__results .st-navitem", { hasText: "Computers" }).first().click();
  await expect(page.getByRole("heading", { name: "Computers", exact: true })).toBeVisible();
}

// Signing in alone takes a good part of the default limit on a busy machine.
test.describe.configure({ timeout: 60_000 });

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
});

test("a computer is added with a one-time token and reads connected once its gateway comes on", async ({ page, request }) => {
  await signIn(page);
  await openComputers(page);

  await page.getByRole("button", { name: "Add a computer" }).click();
  const flow = page.getByRole("region", { name: "Connect a computer" });
  await flow.getByLabel("Computer name").fill("Studio box");
  await flow.getByRole("button", { name: "Create token" }).click();
  await expect(flow.getByText("This token is shown only once.")).toBeVisible();
  const marked = flow.locator(".qv-codeblock__secret").first();
  await expect(marked).toBeVisible();
  const token = (await marked.textContent())!.trim();
  expect(token).toMatch(/^qc_/);
  await expect(flow.getByText("Waiting for Studio box to connect…")).toBeVisible();

  const connected = await request.post("/api/_test/gateway/connect", { data: { token } });
  expect(connected.ok()).toBe(true);
  await expect(flow.getByText("Studio box is connected.")).toBeVisible();
  await flow.getByRole("button", { name: "Done" }).click();
  await expect(page.getByRole("article", { name: "Studio box" })).toContainText("Online");
});

test("a new token on an online computer waits for it to go offline and come back", async ({ page, request }) => {
  await signIn(page);
  await openComputers(page);
  const card = page.getByRole("article", { name: "old-mini" });
  await expect(card).toContainText("Online");
  await card.getByRole("button", { name: "New token" }).click();
  await card.getByRole("button", { name: "Disconnect and make a new token" }).click();
  const flow = page.getByRole("region", { name: "Connect a computer" });
  const marked = flow.locator(".qv-codeblock__secret").first();
  const token = (await marked.textContent())!.trim();
  await expect(flow.getByText("Waiting for old-mini to connect…")).toBeVisible();
  await request.post("/api/_test/gateway/connect", { data: { token } });
  await expect(flow.getByText("old-mini is connected.")).toBeVisible();
});
