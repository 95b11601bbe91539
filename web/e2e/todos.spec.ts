import { expect, test, type Page } from "@playwright/test";
import { hoverMessage, openRoom, postAs, signIn } from "./support";

// To-dos without project work: quick add, due day, repeat and reminder; a to-do from a message; an agent's review.

const shot = (page: Page, name: string) => (process.env.QV_SHOTS ? page.screenshot({ path: `${process.env.QV_SHOTS}/${name}.png` }) : Promise.resolve());

test.describe.configure({ timeout: 120_000 });

// Every flow starts from the demo workspace: another flow on this worker's server may have changed it.
test.beforeEach(async ({ request }) => {
  expect((await request.post("/api/_test/reset")).ok()).toBe(true);
});

async function openTodos(page: Page) {
  const entry = page.locator(".qv-hallway button.qv-navitem", { hasText: /^To-dos/ });
  if (!(await entry.isVisible())) await page.locator(".qv-hallway button.qv-navitem", { hasText: /^More/ }).click();
  await entry.click();
  await expect(page.locator(".td-page .qv-paneheader h2")).toHaveText("To-dos");
}

const row = (page: Page, title: string) => page.locator(".td-row", { hasText: title });
const pane = (page: Page) => page.locator("aside.td-pane");

test("a to-do due tomorrow, weekly, with a reminder, comes round next week when ticked", async ({ page }) => {
  await page.setViewportSize({ width: 1400, height: 900 });
  await signIn(page);
  await openTodos(page);
  await expect(page.locator(".td-page .qv-paneheader__sub")).toContainText("open");

  await page.getByLabel("New to-do").fill("Renew the domain");
  await page.getByLabel("New to-do").press("Enter");
  await expect(page.getByLabel("New to-do")).toHaveValue("");
  await row(page, "Renew the domain").click();
  await expect(pane(page)).toHaveAttribute("aria-label", "To-do: Renew the domain");

  await pane(page).getByRole("button", { name: "Tomorrow", exact: true }).click();
  await expect(row(page, "Renew the domain")).toContainText("Tomorrow 9:00 AM");
  await pane(page).getByRole("button", { name: "Repeat" }).click();
  await page.getByRole("option", { name: "Every week, on…" }).click();
  await expect(pane(page).getByText(/^Every \w{3}, at its due time/)).toBeVisible();
  await pane(page).getByRole("button", { name: "In 1 hour" }).click();
  await expect(page.getByText(/^I'll remind you /)).toBeVisible();
  await expect(row(page, "Renew the domain").getByLabel(/^Reminder /)).toBeVisible();
  await shot(page, "todo-pane");

  await row(page, "Renew the domain").getByRole("checkbox", { name: "Mark “Renew the domain” done" }).click();
  await expect(page.getByText("Done for now: “Renew the domain” comes round again")).toBeVisible();
  const nextWeek = new Date();
  nextWeek.setDate(nextWeek.getDate() + 8);
  const words = nextWeek.toLocaleDateString("en-US", { weekday: "short", day: "numeric", month: "short" });
  await expect(row(page, "Renew the domain")).toContainText(words);
  await expect(row(page, "Renew the domain").getByRole("checkbox")).toHaveAttribute("aria-checked", "false");
});

test("a message becomes a to-do, goes to Scout, comes back for review and is marked done", async ({ page, request }) => {
  await page.setViewportSize({ width: 1400, height: 900 });
  await signIn(page);
  await openRoom(page, "general");
  await postAs(request, "general", "theo", "Could someone check the export button on Safari?");
  const message = await hoverMessage(page, "check the export button");
  await message.getByRole("button", { name: "Add to-do" }).click();
  await expect(page.getByText("Added to your to-dos.")).toBeVisible();
  const marker = message.locator(".td-marker");
  await expect(marker).toHaveText(/In your to-dos/);
  await shot(page, "todo-marker");

  await marker.click();
  await expect(pane(page)).toHaveAttribute("aria-label", /To-do: Could someone check the export button/);
  await pane(page).getByRole("button", { name: "Hand off" }).click();
  await pane(page).getByRole("button", { name: "Agent" }).click();
  await page.getByRole("option", { name: /^Scout · @scout/ }).click();
  await expect(pane(page).getByRole("radio", { name: /In the thread it came from/ })).toBeChecked();
  await pane(page).locator(".td-handoff").getByRole("button", { name: "Hand off" }).click();
  await expect(page.getByText("Handed to Scout")).toBeVisible();
  await expect(pane(page).locator(".td-agentcard")).toContainText("Queued");

  const answer = await request.post("/api/_test/todos/agent", { data: { title: "Could someone check the export button on Safari?", state: "review" } });
  expect(answer.ok()).toBe(true);
  await expect(pane(page).locator(".td-agentcard")).toContainText("Ready for review");
  await expect(pane(page).getByText("Handed in ·")).toBeVisible();
  await shot(page, "todo-review");
  await pane(page).getByRole("button", { name: "Mark done" }).click();
  await expect(page.getByText("Marked done")).toBeVisible();
  await expect(pane(page).getByRole("checkbox", { name: /not done/ })).toBeVisible();
});
