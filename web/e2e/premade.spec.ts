import { expect, test, type Page } from "@playwright/test";
import { signIn } from "./support";

// The built-in agents against the devserver: setting up a status reporter and a stand-in from the
// new-agent wizard, and their pages.

test.describe.configure({ timeout: 120_000 });

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
});

const shot = async (page: Page, name: string) => {
  if (process.env.QUORVANE_E2E_SHOTS) await page.screenshot({ path: `${process.env.QUORVANE_E2E_SHOTS}/${name}.png`, fullPage: true });
};

async function openNewAgent(page: Page) {
  await page.keyboard.press("Control+,");
  await expect(page.getByRole("complementary", { name: "Settings" })).toBeVisible();
  await page.getByRole("searchbox", { name: "Search settings" }).fill("agent");
  await page.locator(".st-nav__results .st-navitem", { hasText: "Agents" }).first().click();
  await page.locator(".ag-who").click();
  await page.getByRole("dialog", { name: "Switch agent" }).getByRole("option", { name: /New agent/ }).click();
  await expect(page.getByRole("heading", { name: "New agent" })).toBeVisible();
}

test("a status reporter set up from the wizard's premade rows opens on its Reporting section", async ({ page }) => {
  await signIn(page);
  await openNewAgent(page);
  await page.getByRole("button", { name: /Status reporter/ }).click();
  await expect(page.getByRole("heading", { name: "New status reporter" })).toBeVisible();
  await expect(page.locator(".ag-wizard__handle code")).toHaveText("@status");

  await page.getByRole("button", { name: "Next" }).click();
  await expect(page.getByRole("alert")).toHaveText("Pick at least one folder.");
  await page.getByLabel("Folder 1").fill("code/vela-svc");
  await page.getByRole("button", { name: "Next" }).click();
  await expect(page.getByRole("alert")).toHaveText("Give each folder's full path, like ~/code/vela-svc.");
  await page.getByLabel("Folder 1").fill("~/code/vela-svc");
  await expect(page.getByLabel("Its name")).toHaveValue("vela-svc");
  await shot(page, "reporter-step1");
  await page.getByRole("button", { name: "Next" }).click();

  await expect(page.getByRole("heading", { name: "Who can ask it?" })).toBeVisible();
  await page.locator(".ag-pick", { hasText: "Theo Park" }).click();
  await expect(page.getByText("1 chosen.")).toBeVisible();
  await page.getByRole("button", { name: "Next" }).click();

  await expect(page.getByRole("heading", { name: "Ready to create Status?" })).toBeVisible();
  await expect(page.getByText("Claude Code, read-only")).toBeVisible();
  await shot(page, "reporter-review");
  await page.getByRole("button", { name: "Create status reporter" }).click();

  await expect(page.locator(".qv-toast-region")).toContainText("Created Status");
  await expect(page.getByRole("heading", { name: "Reporting" })).toBeVisible();
  await expect(page.locator(".qv-snap").first()).toContainText("Latest: Health check answers 503 while draining");
  await page.locator(".qv-snap").first().scrollIntoViewIfNeeded();
  await shot(page, "reporter-reporting");

  await page.locator(".ag-switch", { hasText: "Answer questions" }).click();
  await expect(page.locator(".qv-toast-region")).toContainText("Status is off: it answers nobody until you turn it on");
  await page.getByRole("tab", { name: /Questions/ }).click();
  await expect(page.getByText("Nobody has asked it anything yet.")).toBeVisible();
  await page.getByRole("tab", { name: /Controls/ }).click();
  await expect(page.getByText("These are fixed. No rule, tool, grant or sharing setting changes them.")).toBeVisible();
  await shot(page, "reporter-controls");
});

test("a stand-in is tried before it exists, then stands in from its page, where its tries show under What it did", async ({ page }) => {
  await signIn(page);
  await openNewAgent(page);
  await page.getByRole("button", { name: /Stand-in/ }).click();
  await expect(page.getByRole("heading", { name: "New stand-in" })).toBeVisible();
  await page.getByRole("button", { name: "Next" }).click();
  await expect(page.getByRole("heading", { name: "How should it stand in for you?" })).toBeVisible();
  await page.locator(".ag-pick", { hasText: "The whole time" }).click();
  await page.getByRole("button", { name: "Next" }).click();

  await expect(page.getByRole("heading", { name: "Ready to create your stand-in?" })).toBeVisible();
  await expect(page.getByText("The whole time, everywhere you're mentioned or messaged")).toBeVisible();
  await page.getByLabel("Message").fill("Are we still launching on the 3rd?");
  await page.getByRole("button", { name: "Try it" }).click();
  await expect(page.getByText("A message like this would set it off right now.")).toBeVisible();
  await expect(page.getByText(/^Ran on .+\. Nothing was posted\.$/)).toBeVisible();
  await shot(page, "standin-review");
  await page.getByRole("button", { name: "Create stand-in" }).click();

  await expect(page.getByRole("heading", { name: "Stand-in times" })).toBeVisible();
  await expect(page.getByText("No stand-in time set. Add one, or type /away when you leave.")).toBeVisible();
  await page.getByRole("button", { name: "New time" }).click();
  await page.getByRole("button", { name: "Stand in for me" }).click();
  await expect(page.locator(".qv-toast-region")).toContainText("stands in for you until Tomorrow, 9:00 AM");
  await expect(page.locator(".qv-period").first()).toContainText("Now");
  await shot(page, "standin-times");

  await page.getByRole("tab", { name: /Try it/ }).click();
  await page.getByLabel("Message").fill("Can you review my pull request?");
  await page.getByRole("button", { name: "Try it" }).click();
  await expect(page.locator(".qv-try__msg")).toContainText("the review will wait");
  await page.getByRole("tab", { name: /What it did/ }).click();
  await expect(page.locator(".qv-joblog__row").first()).toContainText("Can you review my pull request?");
  await page.locator(".qv-joblog__row").first().click();
  await expect(page.locator(".qv-joblog__detail")).toContainText("the review will wait");
  await shot(page, "standin-log");

  // One stand-in per person: the wizard leads to the one I have.
  await page.locator(".ag-who").click();
  await expect(page.getByRole("dialog", { name: "Switch agent" }).locator(".ag-switcher__row--off", { hasText: "Stand-in" })).toBeVisible();
  await page.keyboard.press("Escape");
});
