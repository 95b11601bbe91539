import { expect, test, type Browser, type Page } from "@playwright/test";
import { installRelayRoomKit } from "./relayRoomKit";
import { demoEmail, openRoom, signIn } from "./support";

// Huddles between two pages over the devserver's relay room: starting and joining from a room,
// mute and reactions reaching the other side, the card after both leave, a ring in a direct
// message, the one-huddle question and the leave sent when a page closes.

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
  const media = await request.post("/api/_test/huddles/media", { data: {} });
  expect(media.ok()).toBe(true);
});

async function person(browser: Browser, email: string) {
  const context = await browser.newContext();
  await context.addInitScript(installRelayRoomKit);
  // Stand-ins for the page's media checks: the relay room carries no media.
  await context.addInitScript(() => {
    if (typeof RTCPeerConnection === "undefined") (globalThis as Record<string, unknown>).RTCPeerConnection = function () {};
  });
  const page = await context.newPage();
  await signIn(page, email);
  return { context, page };
}

const huddleWindow = (page: Page) => page.getByRole("dialog", { name: "Huddle" });

test("Maya starts a huddle in #general, Theo joins from the header; mute and a reaction reach the other; the card reads ended", async ({ browser, request }) => {
  test.setTimeout(180_000);
  const maya = await person(browser, demoEmail());
  const theo = await person(browser, "theo@example.com");
  await openRoom(maya.page, "general");
  await openRoom(theo.page, "general");

  await maya.page.getByRole("button", { name: /^Start a huddle/ }).click();
  const mayaWindow = huddleWindow(maya.page);
  await expect(mayaWindow).toBeVisible();
  await expect(mayaWindow.getByRole("status")).toHaveText("Waiting for others to join");

  // Theo sees the huddle live in the header and joins.
  const join = theo.page.locator(".qv-paneheader").getByTitle(/^Join the huddle with Maya/);
  await expect(join).toBeVisible();
  await join.click();
  const theoWindow = huddleWindow(theo.page);
  await expect(theoWindow.getByRole("group", { name: /^Maya Chen/ })).toBeVisible();
  await expect(mayaWindow.getByRole("group", { name: /^Theo Park/ })).toBeVisible();

  // Theo mutes; Maya sees him muted.
  await theoWindow.getByRole("button", { name: /^Mute/ }).click();
  await expect(mayaWindow.getByRole("group", { name: "Theo Park, muted" })).toBeVisible();

  // Maya sends a reaction; Theo sees it with her name (it floats for 2.6 s, so his page notes it).
  await theo.page.evaluate(() => {
    const seen: string[] = ((window as unknown as { seenReactions: string[] }).seenReactions = []);
    new MutationObserver(() => {
      for (const one of document.querySelectorAll(".hw-reactions__one")) seen.push(one.textContent ?? "");
    }).observe(document.body, { childList: true, subtree: true });
  });
  await mayaWindow.getByRole("button", { name: "Send a reaction" }).click();
  // The reactions popover is drawn on the page's body layer, over the huddle window.
  await maya.page.getByRole("dialog", { name: "Reactions" }).getByRole("button", { name: "Send 🎉" }).click();
  await expect.poll(() => theo.page.evaluate(() => (window as unknown as { seenReactions: string[] }).seenReactions)).toContain("🎉Maya");

  // Both leave; the card in #general reads ended.
  await theoWindow.getByRole("button", { name: "Leave", exact: true }).click();
  await mayaWindow.getByRole("button", { name: "Leave", exact: true }).click();
  await expect(mayaWindow).toBeHidden();
  const card = maya.page.locator(".qv-huddlecard").last();
  await expect(card.locator(".qv-huddlecard__eyebrow")).toHaveText(/^Ended · \d+ s$/);
  await expect(card.locator(".qv-huddlecard__title")).toHaveText("Huddle with Theo and you");
  await maya.context.close();
  await theo.context.close();
  void request;
});

test("a ring in a direct message: Decline, then Join; the one-huddle question; closing a page leaves", async ({ browser, request }) => {
  test.setTimeout(180_000);
  const maya = await person(browser, demoEmail());
  const theo = await person(browser, "theo@example.com");

  // Maya starts a huddle in her direct message with Theo: he is rung.
  await maya.page.locator(".qv-hallway button.qv-navitem").filter({ has: maya.page.locator(".qv-navitem__label", { hasText: /^Theo$/ }) }).click();
  await maya.page.getByRole("button", { name: /^Start a huddle/ }).click();
  await expect(huddleWindow(maya.page)).toBeVisible();
  const ring = theo.page.getByRole("alertdialog", { name: "Maya is inviting you to a huddle" });
  await expect(ring).toContainText("Direct message");
  await ring.getByRole("button", { name: "Decline" }).click();
  await expect(ring).toBeHidden();

  // Maya rings him again through the invite dialog; this time he joins.
  await huddleWindow(maya.page).getByRole("button", { name: "Invite people" }).click();
  const invite = maya.page.getByRole("dialog", { name: /^(Invite people to the huddle|Add to the huddle)$/ });
  await invite.getByRole("checkbox").first().waitFor();
  await invite.locator("label", { hasText: "Theo Park" }).getByRole("checkbox").check();
  await invite.getByRole("button", { name: "Invite" }).click();
  await expect(ring).toBeVisible();
  await ring.getByRole("button", { name: "Join" }).click();
  await expect(huddleWindow(theo.page).getByRole("group", { name: /^Maya Chen/ })).toBeVisible();

  // In #general, Ctrl+Shift+H asks before leaving the direct message's huddle.
  await openRoom(theo.page, "general");
  await theo.page.keyboard.press("Control+Shift+KeyH");
  await expect(theo.page.getByRole("dialog", { name: /^Leave the huddle in / })).toBeVisible();
  await theo.page.getByRole("button", { name: "Cancel" }).click();

  // Closing Theo's page sends the keep-alive leave.
  await theo.page.close({ runBeforeUnload: true });
  await expect(huddleWindow(maya.page).getByRole("status")).toHaveText("Waiting for others to join", { timeout: 15_000 });
  const log = (await (await request.get("/api/_test/requests")).json()) as { method: string; path: string }[];
  expect(log.some((r) => r.method === "POST" && /\/api\/huddles\/[^/]+\/leave$/.test(r.path))).toBe(true);
  await maya.context.close();
  await theo.context.close();
});

test("a huddle in a direct message marks the row and badges the person in it", async ({ browser }) => {
  test.setTimeout(180_000);
  const maya = await person(browser, demoEmail());
  const theo = await person(browser, "theo@example.com");
  const mayaRow = theo.page.locator('.qv-hallway button.qv-navitem[title="Maya"]');
  await expect(mayaRow).toBeVisible();
  await expect(mayaRow.getByLabel("In a huddle")).toHaveCount(0);

  await maya.page.locator(".qv-hallway button.qv-navitem").filter({ has: maya.page.locator(".qv-navitem__label", { hasText: /^Theo$/ }) }).click();
  await maya.page.getByRole("button", { name: /^Start a huddle/ }).click();
  await expect(huddleWindow(maya.page)).toBeVisible();
  const ring = theo.page.getByRole("alertdialog", { name: "Maya is inviting you to a huddle" });
  await ring.getByRole("button", { name: "Decline" }).click();

  // Theo's row for Maya: the live huddle's mark with one person in it, and Maya's badge.
  await expect(mayaRow.getByLabel(/^Huddle with /)).toContainText("1");
  await expect(mayaRow.getByLabel("In a huddle")).toBeVisible();

  await huddleWindow(maya.page).getByRole("button", { name: "Leave", exact: true }).click();
  await expect(mayaRow.getByLabel("In a huddle")).toHaveCount(0);
  await expect(mayaRow.getByLabel(/^Huddle/)).toHaveCount(0);
  await maya.context.close();
  await theo.context.close();
});
