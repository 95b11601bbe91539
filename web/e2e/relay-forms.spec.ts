import { expect, test, type Page } from "@playwright/test";
import { hoverMessage, openRoom, signIn } from "./support";

test.describe.configure({ timeout: 90_000 });

test.beforeEach(async ({ request }) => {
  expect((await request.post("/api/_test/reset")).ok()).toBe(true);
});

/** How many message rows show their hover bar. */
const barsShown = (page: Page) => page.locator(".qv-msg .qv-hoverbar").evaluateAll((bars) => bars.filter((bar) => getComputedStyle(bar).display !== "none").length);

/** Runs one of the room's relay actions on a message from its "More actions" menu. */
async function runRelayAction(page: Page, message: string, action: string) {
  const row = await hoverMessage(page, message);
  await row.getByRole("button", { name: "More actions" }).click();
  const relays = page.getByRole("group", { name: "From relays in this room" });
  await relays.getByRole("menuitem", { name: action }).click();
  return row;
}

test("a relay's form: asked from a message, refused, filed, and its answer arrives later under the message", async ({ page }) => {
  await signIn(page);
  await openRoom(page, "ops");
  const row = await runRelayAction(page, "Release 0.7 checklist.", "File a report…");

  const form = page.getByRole("dialog", { name: "File a report" });
  await expect(form).toContainText("Asked by Harbor Desk. What you enter is sent to it.");
  await expect(form).toContainText("The message goes with the report.");
  await form.getByLabel("Title").fill("Tag");
  await form.getByRole("button", { name: "File the report" }).click();
  await expect(form.getByRole("alert")).toHaveText("Say a little more: four letters at least.");
  await form.getByLabel("Title").fill("Tag step missing");
  await form.getByLabel("How urgent").selectOption("now");
  await form.getByRole("button", { name: "File the report" }).click();
  await expect(form).toBeHidden();
  await expect(page.locator(".qv-toast", { hasText: "Report “Tag step missing” filed." })).toBeVisible();

  // The relay answers a moment later, to this person only, under the message.
  const answer = row.locator(".qv-bk-private", { hasText: "Harbor Desk · only you can see this" });
  await expect(answer).toContainText("Your report is with the desk.");
  await expect(answer).toContainText("“Tag step missing”, marked now.");

  // "Check it later" is only sent at first; its answer comes on the stream.
  await runRelayAction(page, "Release 0.7 checklist.", "Check it later");
  await expect(page.locator(".qv-toast", { hasText: "Sent to Harbor Desk." })).toBeVisible();
  await expect(page.locator(".qv-toast", { hasText: "Harbor Desk looked at it." })).toBeVisible();
  await expect(row.locator(".qv-bk-private", { hasText: "Nothing here needs the desk" })).toBeVisible();

  // A second form opens as the first did: closing one leaves the queue free.
  await runRelayAction(page, "Release 0.7 checklist.", "File a report…");
  await page.getByRole("dialog", { name: "File a report" }).getByRole("button", { name: "Close" }).click();
  await expect(page.getByRole("dialog", { name: "File a report" })).toBeHidden();
  // Only the row under the pointer shows its bar, not also the one whose menu was used.
  await page.locator("article.qv-msg", { hasText: "Staging" }).hover();
  await expect.poll(() => barsShown(page)).toBe(1);
  const used = await hoverMessage(page, "Release 0.7 checklist.");
  await used.getByRole("button", { name: "More actions" }).click();
  await used.getByRole("button", { name: "More actions" }).click();
  await page.locator("article.qv-msg", { hasText: "Staging" }).hover();
  await expect.poll(() => barsShown(page)).toBe(1);
  await runRelayAction(page, "Release 0.7 checklist.", "File a report…");
  await expect(page.getByRole("dialog", { name: "File a report" })).toBeVisible();
  await page.keyboard.press("Escape");
  await expect(page.getByRole("dialog", { name: "File a report" })).toBeHidden();

  // What relays left here for later goes when the person leaves the room.
  await openRoom(page, "general");
  await openRoom(page, "ops");
  await expect(page.locator(".qv-bk-private")).toHaveCount(0);
});
