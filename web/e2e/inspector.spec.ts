import { expect, test } from "@playwright/test";
import { openRoom, signIn } from "./support";

test.describe.configure({ timeout: 90_000 });

// Every flow starts from the demo workspace: another flow on this worker's server may have changed it.
test.beforeEach(async ({ request }) => {
  expect((await request.post("/api/_test/reset")).ok()).toBe(true);
});

test("blocks: a pull request's inspector docked at 1,100 px and overlaid below, the sixth diff opens, Escape clears", async ({ page }) => {
  await page.setViewportSize({ width: 1100, height: 860 });
  await signIn(page);
  await openRoom(page, "ops");
  const card = page.locator(".ev").filter({ hasText: "Back off retries up to 30 seconds" });
  await card.getByRole("button", { name: /View details/ }).click();
  const inspector = page.getByRole("complementary", { name: "Pull request details" });
  await expect(inspector).toBeVisible();
  await expect(inspector).not.toHaveClass(/ei--overlay/);
  await expect(page.locator(".qv-pane-scrim")).toHaveCount(0);
  await expect(inspector).toContainText("Waiting on maya");
  await expect(inspector).toContainText("1 approval");

  await inspector.getByRole("tab", { name: /Files/ }).click();
  await expect(inspector.locator(".ei-diff")).toHaveCount(8);
  await expect(inspector.locator(".ei-diff[open]")).toHaveCount(5);
  await expect(inspector).toContainText("GitHub lists the first 8 files here");
  await inspector.locator(".ei-filelist__file").nth(5).click();
  const sixth = inspector.locator(".ei-diff").nth(5);
  await expect(sixth).toHaveAttribute("open", "");
  await expect(sixth.locator(".ei-patch__row--add").first()).toBeVisible();
  await expect(sixth.locator(".ei-patch__row--add").first()).toBeInViewport();

  await page.keyboard.press("Escape");
  await expect(inspector).toBeHidden();
  await expect(card.getByRole("button", { name: /View details/ })).toHaveAttribute("aria-expanded", "false");

  // Below 1,100 px it lies over the conversation, above a scrim that clears it.
  await page.setViewportSize({ width: 1000, height: 860 });
  await card.getByRole("button", { name: /View details/ }).click();
  await expect(inspector).toHaveClass(/ei--overlay/);
  await page.locator(".qv-pane-scrim").click({ position: { x: 20, y: 200 } });
  await expect(inspector).toBeHidden();
});
