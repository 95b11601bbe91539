import { expect, test, type Page } from "@playwright/test";
import { signIn } from "./support";

// To-dos that wait for the person are decisions too: Activity's Agents tab counts and lists them
// after the runs, knowledge and tools waiting, and a row opens its to-do.

test.describe.configure({ timeout: 180_000 });

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
});

const shots = process.env.QUORVANE_E2E_SHOTS;
const shot = (page: Page, name: string) => (shots ? page.screenshot({ path: `${shots}/${name}.png` }) : Promise.resolve());

test("the to-dos that need Maya are counted and listed in Activity, and a row opens its to-do", async ({ page }) => {
  await page.setViewportSize({ width: 1400, height: 900 });
  await signIn(page);
  await page.getByRole("navigation", { name: "Workspace" }).getByRole("button", { name: /^Activity/ }).click();
  const agents = page.getByRole("tablist", { name: "Activity lists" }).getByRole("tab", { name: /^Agents/ });
  await agents.click();

  const needs = page.getByRole("region", { name: "Needs your decision" });
  const review = needs.getByRole("button", { name: /Fix the date picker's week start/ });
  await expect(review).toContainText("Scout is ready for your review");
  const blocked = needs.getByRole("button", { name: /Pick the launch date/ });
  await expect(blocked).toContainText("Theo Park is blocked: Maya's call on which week works for the press embargo.");
  // The to-dos come last, after every other kind of decision, and the tab counts them.
  const rows = needs.locator(":scope > *:not(h3)");
  await expect(rows.last()).toHaveClass(/qv-needtodo/);
  const total = Number(await needs.locator(".qv-dayheading__count").textContent());
  expect(total).toBeGreaterThanOrEqual(2);
  await expect(agents).toContainText(/\d/);
  await review.scrollIntoViewIfNeeded();
  await shot(page, "todo-decisions");

  await review.click();
  const pane = page.getByRole("complementary", { name: "Task" });
  await expect(pane.getByRole("textbox", { name: "Title" })).toHaveValue("Fix the date picker's week start");
  await shot(page, "todo-decisions-open");
});
