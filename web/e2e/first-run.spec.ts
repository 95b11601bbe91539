import { expect, test, type Page } from "@playwright/test";
import { openRoom, signIn } from "./support";

// What a newcomer meets in the demo workspace as it starts: its features on, and a quiet console.

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
});

/** Every console message and page error from here on. */
function consoleOf(page: Page): string[] {
  const messages: string[] = [];
  page.on("console", (message) => messages.push(`[${message.type()}] ${message.text()}`));
  page.on("pageerror", (error) => messages.push(`[pageerror] ${error.message}`));
  return messages;
}

test("a sign-in, a room switch and an open thread log nothing to the console", async ({ page }) => {
  test.slow(); // several views, one after another
  const messages = consoleOf(page);
  await signIn(page);
  await openRoom(page, "design");
  await expect(page.getByText("First pass of the connect screen")).toBeVisible();
  await openRoom(page, "general");
  await page.getByText(/^3 replies$/).click();
  const thread = page.getByRole("complementary", { name: "Thread" });
  await expect(thread.getByText("Retries now back off up to 30 seconds.")).toBeVisible();
  await openRoom(page, "release-planning");
  await expect(page.getByText("Draft is ready")).toBeVisible();
  expect(messages).toEqual([]);
});

test("Up arrow in an empty composer edits the last own message, with nothing switched on by a test", async ({ page }) => {
  await signIn(page);
  await openRoom(page, "design");
  // Maya's seeded "Looks clean…" is her last message here.
  await page.locator(".qv-conversation .qv-composer__input").click();
  await page.keyboard.press("ArrowUp");
  const inline = page.locator(".qv-composer--edit .qv-composer__input");
  await expect(inline).toBeFocused();
  await expect(inline).toContainText("Looks clean.");
  await page.keyboard.press("End");
  await page.keyboard.type(" Ship it.");
  await page.keyboard.press("Enter");
  await expect(page.locator(".qv-composer--edit")).toHaveCount(0);
  await expect(page.locator(".qv-conversation .qv-msg").last()).toContainText("isn't a Quorvane server? Ship it.");
});
