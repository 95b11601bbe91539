import { expect, test, type Browser, type Page } from "@playwright/test";
import { signIn } from "./support";

// Project work between Maya and Theo: the board follows moves made elsewhere, a blocked task waits
// on Theo until he answers it, a task is added on a calendar day, and a task opens wide.

test.describe.configure({ timeout: 180_000 });

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
});

const shot = (page: Page, name: string) => (process.env.QV_SHOTS ? page.screenshot({ path: `${process.env.QV_SHOTS}/${name}.png` }) : Promise.resolve());

async function openWork(page: Page) {
  await page.locator(".qv-hallway button.qv-navitem", { hasText: /^Work/ }).click();
  await expect(page.locator("section.w1-view")).toBeVisible();
}

async function openLaunchBoard(page: Page) {
  await openWork(page);
  await page.getByRole("button", { name: "Jump to project" }).click();
  await page.getByRole("menu", { name: "Projects" }).getByRole("menuitem", { name: /Launch/ }).click();
  await page.getByRole("button", { name: "Board", exact: true }).click();
  await expect(page.locator(".w1-column").first()).toBeVisible();
}

const column = (page: Page, name: string) => page.locator("section.w1-column", { has: page.locator(".w1-column__name", { hasText: new RegExp(`^${name}$`) }) });
const card = (page: Page, title: string) => page.locator("article.w1-card", { hasText: title });

async function theoPage(browser: Browser): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
  const page = await context.newPage();
  await signIn(page, "theo@example.com");
  return page;
}

test("a move shows on the other board, and a blocked task waits on Theo until he answers", async ({ page, browser }) => {
  await page.setViewportSize({ width: 1600, height: 900 });
  await signIn(page);
  await openLaunchBoard(page);
  const theo = await theoPage(browser);
  await openLaunchBoard(theo);
  await expect(column(theo, "In progress").locator(card(theo, "Draft the launch announcement"))).toBeVisible();

  await card(page, "Draft the launch announcement").dragTo(column(page, "In review"));
  await expect(column(page, "In review").locator(card(page, "Draft the launch announcement"))).toBeVisible();
  await expect(column(theo, "In review").locator(card(theo, "Draft the launch announcement"))).toBeVisible();

  // Dropping on Blocked asks what it needs; cancelling leaves the card where it was.
  await card(page, "Record the demo video").dragTo(column(page, "Blocked"));
  const dialog = page.getByRole("dialog", { name: "Blocked: “Record the demo video”" });
  await expect(dialog).toBeVisible();
  await dialog.getByRole("button", { name: "Cancel" }).click();
  await expect(column(page, "To do").locator(card(page, "Record the demo video"))).toBeVisible();

  await card(page, "Record the demo video").dragTo(column(page, "Blocked"));
  await dialog.getByRole("button", { name: "Mark blocked" }).click();
  await expect(dialog.getByRole("alert")).toHaveText("Say what it needs first. A blocked task always says what would unblock it.");
  await dialog.getByLabel("What does it need to move again?").fill("The final cut of the voice-over");
  await dialog.getByRole("button", { name: "Who can unblock it" }).click();
  await page.getByRole("option", { name: "Theo Park" }).click();
  await dialog.getByRole("button", { name: "Mark blocked" }).click();
  await expect(dialog).toBeHidden();
  await expect(column(page, "Blocked").locator(card(page, "Record the demo video"))).toContainText("Needs: The final cut of the voice-over");
  await shot(page, "tasks-board");

  // Theo finds it under Needs you and answers.
  await theo.getByRole("button", { name: /^For you/ }).click();
  const needs = theo.locator("section.w1-list-section", { has: theo.locator("h3", { hasText: /^Needs you/ }) });
  await expect(needs.locator(".w1-row", { hasText: "Record the demo video" })).toContainText("Blocked: needs you");
  await needs.locator(".w1-row__main", { hasText: "Record the demo video" }).click();
  const pane = theo.locator("aside.w1-pane");
  await expect(pane.getByRole("status")).toContainText("It needs: The final cut of the voice-over");
  await pane.getByLabel("Your answer").fill("Uploaded to #design this morning.");
  await pane.getByRole("button", { name: "Answer and unblock" }).click();
  await expect(pane.getByRole("status")).toBeHidden();
  await expect(column(page, "To do").locator(card(page, "Record the demo video"))).toBeVisible();
  await expect(needs.locator(".w1-row", { hasText: "Record the demo video" })).toBeHidden();
  await theo.context().close();
});

test("a task added on a calendar day shows there, and a task opens wide and Escape brings it back", async ({ page }) => {
  await page.setViewportSize({ width: 1400, height: 900 });
  await signIn(page);
  await openLaunchBoard(page);
  await page.getByRole("button", { name: "Calendar", exact: true }).click();

  const day = new Date();
  day.setDate(day.getDate() + 1);
  const words = day.toLocaleDateString("en-US", { day: "numeric", month: "long" });
  // Tomorrow may be in the next month: the calendar follows the day's adder there.
  if (day.getMonth() !== new Date().getMonth()) await page.getByRole("button", { name: "Next month" }).click();
  await page.getByRole("button", { name: `Add a task on ${words}` }).click();
  const field = page.getByLabel(`New task on ${words}`);
  await field.fill("Print the launch posters");
  await field.press("Enter");
  const bar = page.locator("button.w1-bar", { hasText: "Print the launch posters" });
  await expect(bar).toBeVisible();
  const pad = (n: number) => String(n).padStart(2, "0");
  const key = `${day.getFullYear()}-${pad(day.getMonth() + 1)}-${pad(day.getDate())}`;
  // The bar stands in tomorrow's column of its week.
  const cell = await page.locator(`[data-day="${key}"]`).boundingBox();
  const box = await bar.boundingBox();
  expect(Math.abs(box!.x + box!.width / 2 - (cell!.x + cell!.width / 2))).toBeLessThan(cell!.width / 2);
  await shot(page, "tasks-calendar");

  await page.keyboard.press("Escape");
  await page.locator("button.w1-bar", { hasText: "Build the landing page hero" }).first().click();
  const side = page.locator("aside.w1-pane");
  await expect(side).toHaveAttribute("aria-label", "Task: Build the landing page hero");
  await side.getByRole("button", { name: "Open wide" }).click();
  const sheet = page.getByRole("dialog", { name: "Task: Build the landing page hero" });
  await expect(sheet).toBeVisible();
  await expect(sheet.getByRole("button", { name: "#128 Landing page hero" })).toBeVisible();
  await shot(page, "tasks-wide");
  await page.keyboard.press("Escape");
  await expect(sheet).toBeHidden();
  await expect(side).toBeVisible();
  await page.keyboard.press("Escape");
  await expect(side).toBeHidden();
});
