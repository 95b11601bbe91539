import { expect, test } from "@playwright/test";
import { signIn } from "./support";

// Agents against the devserver: the new-agent wizard from Settings › Agents, and an agent's page.

test.describe.configure({ timeout: 120_000 });

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
});

async function openAgents(page: import("@playwright/test").Page) {
  await page.keyboard.press("Control+,");
  await expect(page.getByRole("complementary", { name: "Settings" })).toBeVisible();
  await page.getByRole("searchbox", { name: "Search settings" }).fill("agent");
  await page.locator(".st-nav__results .st-navitem", { hasText: "Agents" }).first().click();
}

test("a new agent whose purpose says review starts as a repository helper, and its private chat opens", async ({ page }) => {
  await signIn(page);
  await openAgents(page);
  await page.locator(".ag-who").click();
  await page.getByRole("dialog", { name: "Switch agent" }).getByRole("option", { name: /New agent/ }).click();

  await expect(page.getByRole("heading", { name: "New agent" })).toBeVisible();
  await page.getByLabel("Name").fill("Reviewer");
  await expect(page.locator(".ag-wizard__handle code")).toHaveText("@reviewer");
  await page.getByLabel("Purpose").fill("Review PRs");
  await expect(page.getByRole("radiogroup", { name: "Starts as" }).getByRole("radio", { name: /Repository helper/ })).toBeChecked();
  if (process.env.QUORVANE_E2E_SHOTS) await page.screenshot({ path: `${process.env.QUORVANE_E2E_SHOTS}/wizard-purpose.png` });
  await page.getByRole("button", { name: "Next" }).click();

  await expect(page.getByRole("heading", { name: "Where does it run?" })).toBeVisible();
  await page.getByRole("button", { name: "Next" }).click();
  await expect(page.getByRole("heading", { name: "Ready to create Reviewer?" })).toBeVisible();
  await expect(page.getByText("Reviewer can read and edit files in its folder", { exact: false })).toBeVisible();
  if (process.env.QUORVANE_E2E_SHOTS) await page.screenshot({ path: `${process.env.QUORVANE_E2E_SHOTS}/wizard-review.png` });
  await page.getByRole("button", { name: "Create and open a private chat" }).click();

  await expect(page.getByRole("complementary", { name: "Settings" })).toBeHidden();
  await expect(page.locator(".qv-toast-region")).toContainText("Created Reviewer");
  await expect(page.locator(".qv-stage")).toContainText("Reviewer");
});

test("an agent's page saves a changed purpose and shares it", async ({ page }) => {
  await signIn(page);
  await openAgents(page);
  await page.locator(".ag-who").click();
  await page.getByRole("dialog", { name: "Switch agent" }).getByRole("option", { name: /Scout/ }).click();
  await expect(page.getByRole("heading", { name: /^Scout/, level: 2 })).toBeVisible();
  await page.getByLabel("Purpose").fill("Research");
  await expect(page.getByRole("region", { name: "Unsaved changes" })).toContainText("1 unsaved change");
  await page.getByRole("button", { name: "Save changes" }).click();
  await expect(page.getByRole("region", { name: "Unsaved changes" })).toBeHidden();
  await expect(page.locator(".qv-toast-region")).toContainText("Saved Scout");
  if (process.env.QUORVANE_E2E_SHOTS) await page.screenshot({ path: `${process.env.QUORVANE_E2E_SHOTS}/agent-overview.png`, fullPage: true });

  await page.getByRole("tab", { name: /Sharing/ }).click();
  await page.locator(".ag-pick", { hasText: "Specific people" }).click();
  await page.getByRole("button", { name: /What Theo Park can do/ }).click();
  await page.getByRole("option", { name: "Can mention and edit" }).click();
  await page.getByRole("button", { name: "Save sharing" }).click();
  await expect(page.locator(".qv-toast-region")).toContainText("Sharing saved");
  await expect(page.getByRole("tab", { name: /Sharing/ })).toContainText("1");
  if (process.env.QUORVANE_E2E_SHOTS) await page.screenshot({ path: `${process.env.QUORVANE_E2E_SHOTS}/agent-sharing.png`, fullPage: true });

  await page.getByRole("tab", { name: /What it can do/ }).click();
  await expect(page.getByText("Scout can read and edit files in its folder", { exact: false })).toBeVisible();
  if (process.env.QUORVANE_E2E_SHOTS) await page.screenshot({ path: `${process.env.QUORVANE_E2E_SHOTS}/agent-abilities.png`, fullPage: true });
});
