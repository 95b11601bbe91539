import { expect, test, type Browser, type Page } from "@playwright/test";
import { signIn } from "./support";

// Project work between Maya and Theo: the board follows moves made elsewhere, a blocked task waits
// on Theo until he answers it, a task is added on a calendar day, a task opens wide, and agents plan
// a task before one of them carries it out.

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

test("agents plan a task first: Maya approves their plan without one step, and settles a disagreement", async ({ page, request }) => {
  await page.setViewportSize({ width: 1400, height: 1000 });
  await signIn(page);
  await openWork(page);
  await page.locator(".w1-row__main", { hasText: "Draft the launch announcement" }).click();
  const pane = page.locator("aside.w1-pane");
  await pane.getByRole("button", { name: "Plan it first" }).click();
  const setup = pane.getByRole("region", { name: "Plan it first" });
  for (const agent of ["Scout", "Quill"]) {
    await setup.getByRole("button", { name: "Add an agent to plan it" }).click();
    await page.getByRole("option", { name: agent }).click();
  }
  await setup.getByRole("button", { name: /Its project's repository/ }).click();
  await setup.getByLabel("What they should weigh").fill("Keep it under 300 words.");
  await setup.getByRole("button", { name: "Start planning" }).click();
  const underWay = pane.getByRole("region", { name: "Planning" });
  await expect(underWay).toContainText("Round 1 of 7");
  await expect(underWay).toContainText("Scout has the floor.");

  // The planners agree; Maya leaves the middle step out and hands it to Quill.
  expect((await request.post("/api/_test/todos/planning", { data: { title: "Draft the launch announcement", outcome: "proposal" } })).ok()).toBe(true);
  const proposal = pane.getByRole("region", { name: "Plan to approve" });
  await expect(proposal).toContainText("Tighten the copy");
  await expect(pane.getByText("Plan to approve", { exact: true }).first()).toBeVisible();
  await proposal.getByLabel("Leave out step 2").click();
  await proposal.getByRole("button", { name: "Who carries it out" }).click();
  await page.getByRole("option", { name: /^Quill/ }).click();
  await proposal.getByRole("button", { name: "Approve and hand off" }).click();
  const approved = pane.getByRole("region", { name: "The approved plan" });
  await expect(approved).toContainText("0 of 2 done");
  await expect(approved).toContainText("Quill carries it out.");
  await expect(approved).not.toContainText("Fit the layout to it");
  await shot(page, "tasks-planning");

  // The press kit's planners stop without agreeing: Maya goes with one option, then approves it.
  await page.locator(".w1-row__main", { hasText: "Plan the press kit" }).click();
  expect((await request.post("/api/_test/todos/planning", { data: { title: "Plan the press kit", outcome: "escalation" } })).ok()).toBe(true);
  const decision = pane.getByRole("region", { name: "Planning needs a decision" });
  await expect(decision).toContainText("They used every round without all agreeing.");
  await decision.locator(".w1-plan__option", { hasText: "Layout first" }).getByRole("button", { name: "Go with this" }).click();
  await expect(pane.getByRole("region", { name: "Plan to approve" })).toContainText("Layout first");
});
