import { expect, test } from "@playwright/test";
import { signIn } from "./support";

// The workspace's usage: a budget that pauses, prices for Codex, and the export's fallback.

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
});

test("a pausing dollar budget, a Codex price, and the CSV when the export link fails", async ({ page, request }) => {
  test.setTimeout(90_000);
  await signIn(page);
  await page.keyboard.press("Control+,");
  await page.getByRole("complementary", { name: "Settings" }).getByRole("button", { name: /^Usage/ }).click();
  await expect(page.getByText(/runs? (has|have) no cost: its runtime didn't report one/)).toBeVisible();

  await page.getByRole("button", { name: "Add a budget" }).click();
  await page.getByRole("tab", { name: "Day", exact: true }).click();
  const limit = page.getByLabel("Limit");
  await limit.fill("40");
  await page.getByText("Pause new runs", { exact: true }).click();
  await page.getByRole("button", { name: "Add budget", exact: true }).click();
  await expect(page.getByText("Budget added")).toBeVisible();
  await expect(page.locator(".us-budget", { hasText: "$40.00 a day" })).toContainText("Pauses new runs");

  // A finished run takes it past its limit: a notice appears by itself. The run starts now, so
  // it counts in today's cap even just after midnight.
  await request.post("/api/_test/usage/run", { data: { costUsd: 50, seconds: 0 } });
  await expect(page.getByRole("status").filter({ hasText: "Daily workspace cap is used up." })).toBeVisible();

  await page.getByRole("button", { name: "Set prices" }).click();
  await page.getByRole("textbox", { name: "Model", exact: true }).fill("gpt-5");
  await page.getByRole("textbox", { name: "Input, per million tokens", exact: true }).fill("1.25");
  await page.getByRole("textbox", { name: "Output, per million tokens", exact: true }).fill("10");
  await page.getByRole("button", { name: "Save prices" }).click();
  await expect(page.getByText("Prices saved. Reports use them for every run without a cost.")).toBeVisible();
  await expect(page.getByText(/have no cost: its runtime didn't report one/)).toHaveCount(0);

  await request.post("/api/_test/fail-route", { data: { method: "POST", path: "/api/usage/export", status: 500, body: { error: "Export is down." } } });
  const download = page.waitForEvent("download");
  await page.getByRole("button", { name: "Export CSV" }).click();
  expect((await download).suggestedFilename()).toMatch(/^quorvane-usage-\d{4}-\d{2}-\d{2}-to-\d{4}-\d{2}-\d{2}\.csv$/);
});
