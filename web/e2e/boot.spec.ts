import { expect, test } from "@playwright/test";

test("the interface loads from the devserver", async ({ page }) => {
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto("/");
  await expect(page).toHaveTitle("Quorvane");
  await expect(page.locator("#root")).not.toBeEmpty();
  expect(errors).toEqual([]);
});

test("unknown paths outside /api fall back to the interface", async ({ page }) => {
  await page.goto("/some/deep/link");
  await expect(page).toHaveTitle("Quorvane");
});
