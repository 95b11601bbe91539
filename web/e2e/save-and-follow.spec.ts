import { expect, test } from "@playwright/test";
import { hoverMessage, openRoom, postAs, signIn } from "./support";

// Keeping a message for later, reacting from the picker, following a thread from its pane, and a
// poll that closes by itself.

test.describe.configure({ timeout: 90_000 });

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
});

test("save for later reaches Saved, a picked reaction shows, and the thread pane follows and mutes", async ({ page, request }) => {
  await signIn(page);
  await openRoom(page, "general");
  const root = await postAs(request, "general", "theo", "Who has the release checklist?");
  await postAs(request, "general", "maya", "I do, sharing it soon", root.id);
  await expect(page.getByText("Who has the release checklist?")).toBeVisible();

  let row = await hoverMessage(page, "Who has the release checklist?");
  await row.getByRole("button", { name: "Save for later" }).click();
  await expect(page.locator(".qv-toast", { hasText: "Saved for later. Find it in Activity › Saved." })).toBeVisible();
  row = await hoverMessage(page, "Who has the release checklist?");
  await expect(row.getByRole("button", { name: "Saved for later" })).toHaveAttribute("aria-pressed", "true");

  await row.getByRole("button", { name: "Add reaction" }).click();
  const picker = page.getByRole("dialog", { name: "Emoji" });
  await picker.getByRole("textbox", { name: "Search all emoji" }).fill("tada");
  await picker.getByRole("option", { name: "party popper" }).click();
  await expect(picker).toBeHidden();
  await expect(row.locator(".qv-reactions")).toContainText("🎉");

  row = await hoverMessage(page, "Who has the release checklist?");
  await row.getByRole("button", { name: "Reply in thread" }).click();
  const pane = page.getByRole("complementary", { name: "Thread" });
  // Maya replied, so she follows the thread already.
  await pane.getByRole("button", { name: "Following" }).click();
  await expect(page.locator(".qv-toast", { hasText: /^Unfollowed/ })).toBeVisible();
  await expect(pane.getByRole("button", { name: "Follow", exact: true })).toBeVisible();
  await pane.getByRole("button", { name: "Mute: only @mentions of you come through" }).click();
  await expect(pane.getByRole("button", { name: "Muted: only @mentions of you come through. Unmute" })).toBeVisible();

  await page.getByRole("navigation", { name: "Workspace" }).getByRole("button", { name: /^Activity/ }).click();
  await page.getByRole("tablist", { name: "Activity lists" }).getByRole("tab", { name: /^Saved/ }).click();
  await expect(page.locator(`#ib-saved-${root.id}`)).toContainText("Who has the release checklist?");
});

test("a poll set to close automatically says when it closes", async ({ page }) => {
  // The page's day starts at noon: from the last hour before midnight, the closing time (a day and
  // an hour ahead) would be the day after tomorrow.
  const noon = new Date();
  noon.setHours(12, 0, 0, 0);
  await page.clock.install({ time: noon });
  await signIn(page);
  await openRoom(page, "general");
  await page.getByRole("button", { name: "Add a file or a poll" }).click();
  await page.getByRole("menuitem", { name: "Create a poll" }).click();
  const dialog = page.getByRole("dialog", { name: /Create a poll/ });
  await dialog.getByLabel("Question").fill("Ship on Friday?");
  await dialog.getByRole("textbox", { name: "Answer 1" }).fill("Yes");
  await dialog.getByRole("textbox", { name: "Answer 2" }).fill("Not yet");
  await dialog.getByRole("switch", { name: /Close automatically/ }).check({ force: true });
  await expect(dialog.getByRole("group", { name: "Closes at" })).toBeVisible();
  await dialog.getByRole("button", { name: "Post poll" }).click();
  const card = page.getByRole("group", { name: "Poll: Ship on Friday?" });
  await expect(card).toContainText("Closes tomorrow");
});
