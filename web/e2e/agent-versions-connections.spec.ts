import { expect, test, type Page } from "@playwright/test";
import { signIn } from "./support";

// An agent's Ownership and Versions tabs, and the workspace's Connections granted to it.

test.describe.configure({ timeout: 120_000 });

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
});

async function openScout(page: Page) {
  await page.keyboard.press("Control+,");
  await expect(page.getByRole("complementary", { name: "Settings" })).toBeVisible();
  await page.getByRole("searchbox", { name: "Search settings" }).fill("agent");
  await page.locator(".st-nav__results .st-navitem", { hasText: "Agents" }).first().click();
  await page.locator(".ag-who").click();
  await page.getByRole("dialog", { name: "Switch agent" }).getByRole("option", { name: /Scout/ }).click();
  await expect(page.getByRole("heading", { name: /^Scout/, level: 2 })).toBeVisible();
}

test("Maya evaluates Scout, publishes a version and offers it to Theo", async ({ page, request }) => {
  await signIn(page);
  await openScout(page);

  await page.getByRole("tab", { name: /Versions/ }).click();
  await expect(page.getByText("Nothing is published yet.")).toBeVisible();
  await page.getByRole("button", { name: "Add a case" }).click();
  await page.getByLabel("Case name").fill("Says hello");
  await page.getByLabel("What to ask it").fill("Greet the team");
  await page.getByRole("button", { name: "Add a check" }).click();
  await page.getByLabel("Check 1 value").fill("hello");
  await page.getByRole("button", { name: "Save case" }).click();
  await expect(page.getByText("“Greet the team” · must include hello")).toBeVisible();
  await page.getByRole("button", { name: "Run evaluation" }).click();
  await expect(page.getByRole("button", { name: "Stop" })).toBeVisible();
  await request.post("/api/_test/agent-evals/finish", { data: { handle: "scout", output: "hello everyone" } });
  await expect(page.getByText("Results · passed")).toBeVisible({ timeout: 15_000 });
  await expect(page.getByText(/: 1 of 1 passed\.$/)).toBeVisible();

  await page.getByLabel("What changed").fill("First cut");
  await page.getByRole("button", { name: "Publish version 1" }).click();
  await expect(page.locator(".qv-toast-region")).toContainText("Published version 1");
  await expect(page.getByText("Nothing changed since version 1.")).toBeVisible();
  await expect(page.locator(".ag-version").first()).toContainText("evaluated: 1 of 1 passed");
  if (process.env.QUORVANE_E2E_SHOTS) await page.screenshot({ path: `${process.env.QUORVANE_E2E_SHOTS}/agent-versions.png`, fullPage: true });

  await page.getByRole("tab", { name: /Ownership/ }).click();
  await expect(page.getByText("Scout is yours: it runs on your computer with your login.")).toBeVisible();
  await page.getByRole("button", { name: "Hand it to" }).click();
  await page.getByRole("option", { name: "Theo Park" }).click();
  await page.getByRole("button", { name: "Ask them" }).click();
  await expect(page.getByText("Waiting for Theo Park to accept")).toBeVisible();
});

test("a workspace connection is made, granted to Scout and shows in its Tools tab", async ({ page }) => {
  await signIn(page);
  await page.keyboard.press("Control+,");
  await page.getByRole("searchbox", { name: "Search settings" }).fill("Connections");
  await page.locator(".st-nav__results .st-navitem", { hasText: "Connections" }).first().click();
  await expect(page.getByRole("heading", { name: "Connections", exact: true })).toBeVisible();

  await page.getByRole("button", { name: /A web API/ }).click();
  await page.getByLabel("Name").fill("billing");
  await page.getByLabel("What it's for").fill("Invoices and refunds");
  await page.getByLabel("Base URL").fill("https://billing.example/api");
  await page.getByRole("button", { name: "Add a header" }).click();
  await page.getByLabel("Header name").fill("Authorization");
  await page.getByLabel("Authorization value").fill("Bearer sk_test_123");
  await page.getByRole("button", { name: "Add connection" }).click();
  await expect(page.locator(".qv-toast-region")).toContainText("billing is connected. Grant it to the agents that need it.");
  const card = page.getByRole("article", { name: "billing" });
  await expect(card).toContainText("Authorization: saved, never shown · stays on the server");
  await expect(page.locator("body")).not.toContainText("sk_test_123");

  await card.getByRole("button", { name: "Grant to an agent" }).click();
  await card.locator(".qv-cn-grant .qv-select__value").click();
  await page.getByRole("option", { name: "Scout · yours" }).click();
  await card.getByRole("button", { name: "Grant" }).click();
  await expect(page.locator(".qv-toast-region")).toContainText("has billing from its next run");
  await expect(card).toContainText("Granted to");
  if (process.env.QUORVANE_E2E_SHOTS) await page.screenshot({ path: `${process.env.QUORVANE_E2E_SHOTS}/connections.png`, fullPage: true });

  await page.getByRole("searchbox", { name: "Search settings" }).fill("agent");
  await page.locator(".st-nav__results .st-navitem", { hasText: "Agents" }).first().click();
  await page.locator(".ag-who").click();
  await page.getByRole("dialog", { name: "Switch agent" }).getByRole("option", { name: /Scout/ }).click();
  await page.getByRole("tab", { name: /Tools/ }).click();
  await expect(page.getByText("API · call_api")).toBeVisible();
  await expect(page.getByText("Wherever it works")).toBeVisible();
});
