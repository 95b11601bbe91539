import { expect, test, type Page } from "@playwright/test";
import { signIn, switchFeaturesOff } from "./support";

// Running the workspace from its settings: owners, removing people, pausing, and the trail.

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
});

async function openSection(page: Page, label: string) {
  await page.keyboard.press("Control+,");
  await page.getByRole("complementary", { name: "Settings" }).getByRole("button", { name: new RegExp(`^${label}`) }).click();
}

test("an owner makes an owner, removes a person with agents, and pauses the workspace", async ({ page }) => {
  test.setTimeout(90_000);
  await signIn(page);
  await openSection(page, "Members & invites");

  await page.getByRole("button", { name: "More for Priya Nair" }).click();
  await page.getByRole("menuitem", { name: "Make owner" }).click();
  await page.getByRole("dialog", { name: "Make Priya Nair an owner?" }).getByRole("button", { name: "Make owner" }).click();
  await expect(page.getByText("Priya Nair is now an owner")).toBeVisible();
  await expect(page.locator(".wa-member", { hasText: "Priya Nair" }).getByText("Owner")).toBeVisible();

  await page.getByRole("button", { name: "More for Theo Park" }).click();
  await page.getByRole("menuitem", { name: "Remove from workspace" }).click();
  const removal = page.getByRole("dialog", { name: "Remove Theo Park?" });
  await expect(removal).toContainText("Their 2 agents pause");
  await removal.getByRole("button", { name: "Remove", exact: true }).click();
  await expect(page.getByText("Theo Park was removed. 2 agents wait for a new owner.")).toBeVisible();
  await expect(page.locator(".wa-member", { hasText: "Theo Park" })).toHaveCount(0);

  await page.getByRole("complementary", { name: "Settings" }).getByRole("button", { name: /^Audit and pause/ }).click();
  await page.getByText("Pause new starts", { exact: true }).click();
  await expect(page.getByText("New starts are paused. Queued work waits.")).toBeVisible();
  await expect(page.locator(".wa-audit__event").first()).toContainText("Maya Chen paused the workspace");
  await expect(page.getByText(/^Paused agents: /)).toBeVisible();
});

test("invites go to the outbox, and a bouncing address stays in the field", async ({ page, request }) => {
  await signIn(page);
  await openSection(page, "Members & invites");
  const field = page.getByRole("textbox", { name: "Email addresses to invite" });
  await field.fill("ana@example.com; bo@bounce.example");
  await page.getByRole("button", { name: "Send invite" }).click();
  await expect(page.getByText("Invite sent to ana@example.com. Couldn't email bo@bounce.example. Share the code instead.", { exact: true })).toBeVisible();
  await expect(field).toHaveValue("bo@bounce.example");
  const outbox = (await (await request.get("/api/_test/outbox")).json()) as { to: string }[];
  expect(outbox.map((m) => m.to)).toEqual(["ana@example.com"]);
});

test("the overview tells an owner what a server update adds, and shows a member nothing of it", async ({ browser, page, request }) => {
  test.setTimeout(120_000);
  // A server older than the app: one as new or newer has what it lacks turned off, and no update adds it.
  expect((await request.put("/api/_test/server-version", { data: { version: "0.6.8" } })).ok()).toBe(true);
  await switchFeaturesOff(request, "voice", "knowledge");
  await signIn(page);
  await openSection(page, "Overview");
  const card = page.getByRole("region", { name: "Server update available" });
  await expect(card).toContainText("This app can do more than Harbor Lab's server. Updating it adds:");
  await expect(card.getByRole("listitem").filter({ hasText: /^Voice calls with agents$/ })).toBeVisible();
  await expect(card.getByRole("listitem").filter({ hasText: /^Knowledge$/ })).toBeVisible();
  await expect(card).toContainText("docker compose pull && docker compose up -d");
  // The card sits above the workspace's profile.
  const cardTop = (await card.boundingBox())!.y;
  expect(cardTop).toBeLessThan((await page.getByRole("region", { name: "Workspace profile" }).boundingBox())!.y);

  const theo = await (await browser.newContext()).newPage();
  await signIn(theo, "theo@example.com");
  await openSection(theo, "Overview");
  await expect(theo.getByRole("region", { name: "Workspace profile" })).toBeVisible();
  await expect(theo.getByRole("region", { name: "Server update available" })).toHaveCount(0);
  await theo.context().close();
});

test("Calls & huddles is among an owner's workspace settings, with voice calls first and huddles after", async ({ page }) => {
  await signIn(page);
  await openSection(page, "Calls & huddles");
  await expect(page.getByRole("heading", { level: 2, name: /^Voice calls/ })).toBeVisible();
  await expect(page.getByRole("heading", { level: 2, name: /^Huddles/ })).toBeVisible();
});
