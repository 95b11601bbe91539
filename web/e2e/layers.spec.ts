import { expect, test, type Locator, type Page } from "@playwright/test";
import { installRelayRoomKit } from "./relayRoomKit";
import { hoverMessage, openRoom, postAs, signIn } from "./support";

// What is open on top of what: Escape closes only the innermost open thing and never loses what was
// typed, and a popover opened over a modal or from the in-page huddle window is whole and takes the
// pointer.

test.describe.configure({ timeout: 120_000 });

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
});

const shot = (page: Page, name: string) => (process.env.QV_SHOTS ? page.screenshot({ path: `${process.env.QV_SHOTS}/${name}.png` }) : Promise.resolve());

/** Whether the middle of the element is what the pointer reaches there (nothing covers or clips it). */
const takesThePointer = (element: Locator) =>
  element.evaluate((node) => {
    const box = node.getBoundingClientRect();
    const hit = node.ownerDocument.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return hit !== null && node.contains(hit);
  });

test("Escape in a thread closes the slash menu, then a command's result, then the thread", async ({ page, request }) => {
  await signIn(page);
  await openRoom(page, "general");
  await postAs(request, "general", "theo", "Where do the launch notes live?");
  const row = await hoverMessage(page, "Where do the launch notes live?");
  await row.getByRole("button", { name: "Reply in thread" }).click();
  const thread = page.getByRole("complementary", { name: "Thread" });
  const editor = thread.locator(".qv-composer__input");

  await editor.click();
  await page.keyboard.type("/");
  const menu = page.getByRole("listbox", { name: "Commands" });
  await expect(menu).toBeVisible();
  await shot(page, "layers-slash-menu-in-thread");
  await page.keyboard.press("Escape");
  await shot(page, "layers-slash-menu-escaped");
  await expect(menu).toBeHidden();
  await expect(thread).toBeVisible();

  await page.keyboard.type("nope at all");
  await page.keyboard.press("Enter");
  const problem = thread.locator(".qv-slash-panel--error");
  await expect(problem).toContainText("There's no /nope command.");
  // The result panel is closed by Escape wherever the focus is, and only it.
  await thread.getByRole("heading", { name: "Thread" }).click();
  await page.keyboard.press("Escape");
  await expect(problem).toBeHidden();
  await expect(thread).toBeVisible();

  await page.keyboard.press("Escape");
  await expect(thread).toBeHidden();
});

test("a task's Done when, typed and then Escaped, is kept", async ({ page }) => {
  await page.setViewportSize({ width: 1400, height: 900 });
  await signIn(page);
  await page.locator(".qv-hallway button.qv-navitem", { hasText: /^Work/ }).click();
  const card = page.locator(".w1-row__main", { hasText: "Draft the launch announcement" });
  await card.click();
  const pane = page.locator("aside.w1-pane");
  await expect(pane).toHaveAttribute("aria-label", "Task: Draft the launch announcement");

  const doneWhen = pane.getByRole("textbox", { name: "Done when" });
  await doneWhen.fill("Legal has signed off the wording");
  await page.keyboard.press("Escape");
  await expect(pane).toBeHidden();

  await card.click();
  await shot(page, "layers-task-reopened");
  await expect(pane.getByRole("textbox", { name: "Done when" })).toHaveValue("Legal has signed off the wording");
  // The title, too, is saved by closing rather than thrown away.
  const title = pane.getByRole("textbox", { name: "Title" });
  await title.fill("Draft the launch announcement and the FAQ");
  await page.keyboard.press("Escape");
  await expect(card).toContainText("Draft the launch announcement and the FAQ");
});

test("the status dialog's emoji picker opens over its modal and picks with the mouse", async ({ page }) => {
  await signIn(page);
  await page.locator(".qv-ubtn").click();
  await page.getByRole("menuitem", { name: "Set a status" }).click();
  const dialog = page.getByRole("dialog", { name: "Set a status" });
  await dialog.getByRole("button", { name: "Pick an emoji" }).click();
  const picker = page.getByRole("dialog", { name: "Emoji" });
  await picker.getByRole("textbox", { name: "Search all emoji" }).fill("tada");
  const tada = picker.getByRole("option", { name: "party popper" });
  await expect(tada).toBeVisible();
  await shot(page, "layers-status-emoji-picker");
  expect(await takesThePointer(tada)).toBe(true);
  await tada.click();
  await expect(picker).toBeHidden();
  await expect(dialog.getByRole("button", { name: "Emoji: 🎉. Change it" })).toBeVisible();
  // Escape then closes the dialog itself.
  await page.keyboard.press("Escape");
  await expect(dialog).toBeHidden();
});

test("the in-page huddle window's More menu is drawn whole, over the window", async ({ browser, request }) => {
  expect((await request.post("/api/_test/huddles/media", { data: {} })).ok()).toBe(true);
  const context = await browser.newContext();
  await context.addInitScript(installRelayRoomKit);
  await context.addInitScript(() => {
    if (typeof RTCPeerConnection === "undefined") (globalThis as Record<string, unknown>).RTCPeerConnection = function () {};
  });
  const page = await context.newPage();
  await signIn(page);
  await openRoom(page, "general");
  await page.getByRole("button", { name: /^Start a huddle/ }).click();
  const huddle = page.getByRole("dialog", { name: "Huddle" });
  await expect(huddle.getByRole("status")).toHaveText("Waiting for others to join");

  await huddle.getByRole("button", { name: "More", exact: true }).click();
  const menu = page.getByRole("dialog", { name: "More" }).getByRole("menu");
  const end = menu.getByRole("menuitem", { name: "End the huddle for everyone" });
  await expect(end).toBeVisible();
  await shot(page, "layers-huddle-more-menu");
  const [item, view] = await Promise.all([end.boundingBox(), page.evaluate(() => ({ width: innerWidth, height: innerHeight }))]);
  expect(item!.x).toBeGreaterThanOrEqual(0);
  expect(item!.x + item!.width).toBeLessThanOrEqual(view.width);
  expect(await takesThePointer(end)).toBe(true);
  // Escape closes the menu and leaves the huddle as it was.
  await page.keyboard.press("Escape");
  await expect(menu).toBeHidden();
  await expect(huddle).toBeVisible();
  await context.close();
});
