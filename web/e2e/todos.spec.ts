import { expect, test, type Page } from "@playwright/test";
import { hoverMessage, openRoom, postAs, signIn, switchFeaturesOff } from "./support";

// To-dos without project work: quick add, due day, repeat and reminder; a to-do from a message; an agent's review.

const shot = (page: Page, name: string) => (process.env.QV_SHOTS ? page.screenshot({ path: `${process.env.QV_SHOTS}/${name}.png` }) : Promise.resolve());

test.describe.configure({ timeout: 120_000 });

// Every flow starts from the demo workspace: another flow on this worker's server may have changed it.
// With project work the Work view takes the To-dos page's place; these flows are the page's own.
test.beforeEach(async ({ request }) => {
  expect((await request.post("/api/_test/reset")).ok()).toBe(true);
  await switchFeaturesOff(request, "work-one");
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

test("a /todo for Scout hands it over; its pull request is checked with GitHub and its working copy removed", async ({ page, request }) => {
  await page.setViewportSize({ width: 1400, height: 900 });
  await signIn(page);
  await openRoom(page, "general");
  await page.locator(".qv-conversation .qv-composer__input").click();
  await page.keyboard.type("/todo Tidy the release notes @scout by tomorrow 5pm");
  await page.keyboard.press("Enter");
  const toast = page.locator(".qv-toast", { hasText: "Added “Tidy the release notes” and handed to Scout, due tomorrow 5:00 PM." });
  await expect(toast).toBeVisible();
  await toast.getByRole("button", { name: "Open" }).click();
  await expect(pane(page)).toHaveAttribute("aria-label", "To-do: Tidy the release notes");
  await expect(pane(page).locator(".td-agentcard")).toContainText("Scout");
  const copy = pane(page).getByRole("region", { name: "Working copy" });
  await expect(copy).toContainText("Working copy · Scout on");
  await expect(copy).toContainText("todo/tidy-the-release-notes from main");

  const answer = await request.post("/api/_test/todos/work", {
    data: {
      title: "Tidy the release notes",
      github: { repository: "harbor/app", issueNumber: 301, actions: [{ status: "uncertain" }], foundOnGithub: true },
      usage: [{ requester: "maya", sponsor: "maya", seconds: 420, costUsd: 0.31 }],
    },
  });
  expect(answer.ok()).toBe(true);
  const github = pane(page).getByRole("region", { name: "GitHub" });
  await expect(github).toContainText("GitHub · harbor/app");
  await expect(github).toContainText("Issue #301 · no pull request yet");
  await expect(pane(page).getByRole("region", { name: "Usage" })).toContainText("$0.31");
  await github.getByRole("button", { name: "Check with GitHub" }).click();
  await expect(page.getByText("Found on GitHub and recorded.")).toBeVisible();
  await expect(github.getByRole("button", { name: "Pull request #302" })).toBeVisible();
  await expect(github.getByRole("button", { name: "Check with GitHub" })).toHaveCount(0);
  await shot(page, "todo-agent-work");

  await copy.getByRole("button", { name: "Remove working copy" }).click();
  await expect(page.getByText("Working copy removed. Its branch stays.")).toBeVisible();
  await expect(copy).toContainText("Working copy, removed");
});
