import { expect, test, type Browser } from "@playwright/test";
import { installRelayRoomKit } from "./relayRoomKit";
import { demoEmail, openRoom, signIn } from "./support";

// The whiteboard over the relay room: Maya brings it out and draws; Theo sees the board and her
// stroke, and undoing it takes it away for both.

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
  expect((await request.post("/api/_test/huddles/media", { data: {} })).ok()).toBe(true);
});

async function person(browser: Browser, email: string) {
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
  await context.addInitScript(installRelayRoomKit);
  await context.addInitScript(() => {
    if (typeof RTCPeerConnection === "undefined") (globalThis as Record<string, unknown>).RTCPeerConnection = function () {};
  });
  const page = await context.newPage();
  await signIn(page, email);
  return { context, page };
}

test("a whiteboard stroke reaches the other side, and undo takes it back for both", async ({ browser }) => {
  test.setTimeout(180_000);
  const maya = await person(browser, demoEmail());
  const theo = await person(browser, "theo@example.com");
  await openRoom(maya.page, "general");
  await openRoom(theo.page, "general");
  await maya.page.getByRole("button", { name: /^Start a huddle/ }).click();
  const mayaWindow = maya.page.getByRole("dialog", { name: "Huddle" });
  await expect(mayaWindow).toBeVisible();
  await theo.page.locator(".qv-paneheader").getByTitle(/^Join the huddle with Maya/).click();
  const theoWindow = theo.page.getByRole("dialog", { name: "Huddle" });
  await expect(theoWindow.getByRole("group", { name: /^Maya Chen/ })).toBeVisible();

  await mayaWindow.getByRole("button", { name: "Bring out a whiteboard everyone can draw on" }).click();
  await expect(theoWindow.getByText("Draw here. Everyone in the huddle sees it as you draw.")).toBeVisible();
  await expect(theoWindow.locator(".hw-wb__title")).toHaveAttribute("title", "Maya brought out the whiteboard");

  const canvas = mayaWindow.getByRole("img", { name: "Whiteboard" });
  const box = (await canvas.boundingBox())!;
  // In the small 520 × 400 window the board keeps most of the height: one row of controls and of
  // board tools, and a low strip of people.
  expect((await mayaWindow.boundingBox())!.height).toBe(400);
  expect(box.height).toBeGreaterThan(190);
  expect(Math.round(box.width / box.height * 10)).toBe(16);
  await maya.page.mouse.move(box.x + box.width * 0.3, box.y + box.height * 0.3);
  await maya.page.mouse.down();
  for (let i = 1; i <= 10; i++) await maya.page.mouse.move(box.x + box.width * (0.3 + i * 0.03), box.y + box.height * (0.3 + i * 0.02));
  await maya.page.mouse.up();
  await expect(theoWindow.getByText("Draw here. Everyone in the huddle sees it as you draw.")).toBeHidden();
  const inked = (page: typeof maya.page) =>
    page.evaluate(() => {
      const c = document.querySelector<HTMLCanvasElement>("canvas[aria-label='Whiteboard']")!;
      const data = c.getContext("2d")!.getImageData(0, 0, c.width, c.height).data;
      let n = 0;
      for (let i = 3; i < data.length; i += 4) if (data[i]! > 0) n++;
      return n;
    });
  await expect.poll(() => inked(theo.page)).toBeGreaterThan(50);

  await mayaWindow.getByRole("button", { name: "Undo what you last did (⌘Z)" }).click();
  await expect.poll(() => inked(theo.page)).toBe(0);
  await expect(theoWindow.getByText("Draw here. Everyone in the huddle sees it as you draw.")).toBeVisible();

  await maya.context.close();
  await theo.context.close();
});
