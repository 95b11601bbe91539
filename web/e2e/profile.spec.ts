import { expect, test } from "@playwright/test";
import { openRoom, signIn } from "./support";

// A person's profile as they edit it and as teammates see it.

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
});

test("a status set here shows to a teammate on the name and its hover card", async ({ page, browser }) => {
  test.setTimeout(90_000);
  await signIn(page);
  await page.locator(".qv-ubtn").click();
  await page.getByRole("menuitem", { name: "Set a status" }).click();
  const dialog = page.getByRole("dialog", { name: "Set a status" });
  await dialog.getByRole("button", { name: /In a meeting/ }).click();
  await dialog.getByRole("button", { name: "Save" }).click();
  await expect(page.getByText("Status set")).toBeVisible();

  const theo = await (await browser.newContext()).newPage();
  await signIn(theo, "theo@example.com");
  await openRoom(theo, "general");
  const author = theo.locator(".qv-msg__head", { hasText: "Maya Chen" }).first();
  await expect(author.getByRole("img", { name: /^Status: In a meeting · until / })).toBeVisible();
  await author.locator(".qv-msg__author").hover();
  const card = theo.getByRole("dialog", { name: "Maya Chen's profile" });
  await expect(card).toBeVisible();
  await expect(card.getByText("In a meeting")).toBeVisible();
  await expect(card.getByText("Engineering lead")).toBeVisible();
  await theo.context().close();
});

test("a new name and a framed photo are saved", async ({ page }) => {
  test.setTimeout(90_000);
  await signIn(page);
  await page.keyboard.press("Control+,");
  const name = page.getByLabel("Full name");
  await name.fill("Maya C.");
  await expect(page.getByRole("button", { name: "Undo changes" })).toBeVisible();
  await page.getByRole("button", { name: "Save changes" }).click();
  await expect(page.getByText("Profile saved")).toBeVisible();
  await expect(page.getByRole("button", { name: "Undo changes" })).toHaveCount(0);

  await page.locator(".qv-picture input[type=file]").setInputFiles("src/assets/portraits/seal.png");
  const cropper = page.getByRole("dialog", { name: "Frame your photo" });
  const view = cropper.getByRole("group", { name: /Drag to move the picture/ });
  await view.focus();
  await page.keyboard.press("+");
  await page.keyboard.press("ArrowLeft");
  await cropper.getByRole("button", { name: "Use this picture" }).click();
  await expect(page.getByText("Photo updated")).toBeVisible();
  await expect(cropper).toHaveCount(0);
  await expect(page.getByRole("button", { name: "Change photo" })).toBeVisible();
  await expect(page.locator(".qv-profile__photo img")).toHaveAttribute("src", /\/api\/files\//);
});
