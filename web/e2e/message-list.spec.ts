import { expect, test, type APIRequestContext, type Page } from "@playwright/test";
import { openRoom, postAs, signIn } from "./support";

// The message list of a long room against the devserver: opening at the newest message, older
// pages arriving above without moving what is on screen, the pill for a message that arrives
// while reading further up, jumping to an old message, and a hostile body staying inert.

const ROOM = "long-history";
const COUNT = 500;

let ids: string[] = [];
let roomId = "";

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
  ({ ids, roomId } = await makeRoom(request));
});

async function makeRoom(request: APIRequestContext) {
  const answer = await request.post("/api/_test/room-with-messages", { data: { name: ROOM, count: COUNT } });
  expect(answer.ok()).toBe(true);
  const made = (await answer.json()) as { id: string; messageIds: string[] };
  return { ids: made.messageIds, roomId: made.id };
}

/** Message n (1-based, oldest first) of the made-up room. */
const row = (page: Page, n: number) => page.locator(`#message-${ids[n - 1]}`);
const stream = (page: Page) => page.locator(".qv-conversation [data-stream]");

async function distanceFromBottom(page: Page): Promise<number> {
  return stream(page).evaluate((el) => el.scrollHeight - el.clientHeight - el.scrollTop);
}

/** Resolves after two painted frames, so layout effects and resize observers have run. */
async function settled(page: Page) {
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

async function openLongRoom(page: Page) {
  await signIn(page);
  await openRoom(page, ROOM);
  await expect(row(page, COUNT)).toBeVisible();
}

/**
 * Scrolls close to the top, which asks for an older page, and from then on measures on every frame
 * how far the message at the top of the view moves from where it stood. Answers that message's id.
 */
async function scrollUpWatchingTopRow(page: Page): Promise<string> {
  return stream(page).evaluate((el) => {
    el.scrollTop = 20;
    const viewTop = () => el.getBoundingClientRect().top;
    const rows = [...el.querySelectorAll<HTMLElement>("article[id^='message-']")];
    const top = rows.find((candidate) => candidate.getBoundingClientRect().bottom > viewTop() + 1)!;
    const watch = { id: top.id, offset: top.getBoundingClientRect().top - viewTop(), worst: 0, frames: 0, stop: false };
    const tick = () => {
      const current = document.getElementById(watch.id);
      if (current) {
        watch.worst = Math.max(watch.worst, Math.abs(current.getBoundingClientRect().top - viewTop() - watch.offset));
        watch.frames += 1;
      }
      if (!watch.stop) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    (window as unknown as { qvWatch: typeof watch }).qvWatch = watch;
    return top.id;
  });
}

async function stopWatching(page: Page): Promise<{ worst: number; frames: number }> {
  return page.evaluate(() => {
    const watch = (window as unknown as { qvWatch: { worst: number; frames: number; stop: boolean } }).qvWatch;
    watch.stop = true;
    return { worst: watch.worst, frames: watch.frames };
  });
}

test("the room opens at its newest message, and older pages load above without moving the view", async ({ page }) => {
  await openLongRoom(page);
  await expect.poll(() => distanceFromBottom(page)).toBeLessThanOrEqual(1);
  // Only the newest page is there at first.
  await expect(row(page, COUNT - 59)).toBeAttached();
  await expect(row(page, COUNT - 60)).toHaveCount(0);

  for (const oldestAfterLoad of [COUNT - 119, COUNT - 179]) {
    const topId = await scrollUpWatchingTopRow(page);
    await expect(row(page, oldestAfterLoad)).toBeAttached();
    await expect(page.getByText("Loading earlier messages…")).toHaveCount(0);
    await settled(page);
    const { worst, frames } = await stopWatching(page);
    expect(frames).toBeGreaterThan(0);
    expect(worst, `the top message ${topId} moved by ${worst}px`).toBeLessThanOrEqual(3);
    await expect(page.locator(`#${topId}`)).toBeInViewport();
  }
  await expect(row(page, COUNT - 180)).toHaveCount(0);
});

test("a hovered row shows its bar at the row's top right, over the row above, and leaving keeps the row in place", async ({ page }) => {
  await openLongRoom(page);
  const target = row(page, COUNT - 3);
  const before = await target.boundingBox();
  await target.hover();
  const bar = target.locator(".qv-hoverbar");
  await expect(bar).toBeVisible();
  const rowBox = (await target.boundingBox())!;
  const barBox = (await bar.boundingBox())!;
  // The bar hangs from the row's top edge, inside its right side: not from the list or the page.
  expect(barBox.y).toBeLessThan(rowBox.y);
  expect(barBox.y + barBox.height).toBeGreaterThan(rowBox.y);
  expect(barBox.x + barBox.width).toBeLessThanOrEqual(rowBox.x + rowBox.width);
  expect(rowBox.x + rowBox.width - (barBox.x + barBox.width)).toBeLessThan(40);
  // Where it overlaps the row above, the bar is what is there.
  const onTop = await page.evaluate(([x, y]) => Boolean(document.elementFromPoint(x!, y!)?.closest(".qv-hoverbar")), [barBox.x + barBox.width / 2, barBox.y + 3]);
  expect(onTop).toBe(true);
  expect(Math.abs(rowBox.y - before!.y)).toBeLessThanOrEqual(1);
});

test("a message that arrives while reading further up shows the pill, which leads down to it", async ({ page, request }) => {
  await openLongRoom(page);
  await stream(page).evaluate((el) => {
    el.scrollTop = el.scrollHeight - el.clientHeight - 800;
  });
  await expect(page.getByRole("button", { name: "Jump to latest" })).toBeVisible();
  const before = await stream(page).evaluate((el) => el.scrollTop);

  const fresh = await postAs(request, ROOM, "theo", "Fresh news while you read");
  const arrived = page.locator(`#message-${fresh.id}`);
  await expect(arrived).toBeAttached();
  const pill = page.locator(".ws-latest--new");
  await expect(pill).toHaveText("1 new message");
  await expect(arrived).not.toBeInViewport();
  expect(Math.abs((await stream(page).evaluate((el) => el.scrollTop)) - before)).toBeLessThanOrEqual(1);

  await pill.click();
  await expect(arrived).toBeInViewport();
  await expect(pill).toHaveCount(0);
});

test("jumping to an old message loads the pages before it, brings it into view and flashes it", async ({ page }) => {
  await signIn(page);
  await expect(page.locator(".qv-paneheader h2")).toHaveText("general");
  // Four pages back from the newest: 441–500 first, then 381, 321, 261 and 201 onwards.
  const target = 250;
  await page.evaluate((id) => {
    const flags = window as unknown as { qvFlashed: boolean };
    flags.qvFlashed = false;
    const check = () => {
      if (document.querySelector(`#message-${id}.qv-msg--flash`)) flags.qvFlashed = true;
    };
    new MutationObserver(check).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["class"] });
  }, ids[target - 1]);

  await page.evaluate(
    (detail) => window.dispatchEvent(new CustomEvent("quorvane:jump", { detail })),
    { roomId, messageId: ids[target - 1], parentId: null },
  );
  await expect(page.locator(".qv-paneheader h2")).toHaveText(ROOM);
  await expect(row(page, target)).toBeInViewport();
  await expect.poll(() => page.evaluate(() => (window as unknown as { qvFlashed: boolean }).qvFlashed)).toBe(true);
  await expect(row(page, 201)).toBeAttached();
  await expect(row(page, 200)).toHaveCount(0);
});

test("a message further back than a jump loads is reached with Keep loading, and ends centred in the view", async ({ page }) => {
  await signIn(page);
  await expect(page.locator(".qv-paneheader h2")).toHaveText("general");
  // Past the pages a jump loads by itself: 441–500 first, then five more back to 141.
  const target = 30;
  await page.evaluate(
    (detail) => window.dispatchEvent(new CustomEvent("quorvane:jump", { detail })),
    { roomId, messageId: ids[target - 1], parentId: null },
  );
  await expect(page.locator(".qv-paneheader h2")).toHaveText(ROOM);
  const far = page.locator(".ws-jump-far");
  await expect(far).toContainText("That message is further back than the list has loaded.");
  await expect(row(page, target)).toHaveCount(0);

  await far.getByRole("button", { name: "Keep loading" }).click();
  await expect(far).toHaveCount(0);
  await expect(row(page, target)).toBeInViewport();
  // Standing near the top, the list may ask for the page above too: the message keeps its place.
  await expect(page.getByText("Loading earlier messages…")).toHaveCount(0);
  await settled(page);
  const offset = await row(page, target).evaluate((el) => {
    const view = el.closest("[data-stream]")!.getBoundingClientRect();
    const box = el.getBoundingClientRect();
    return Math.abs(box.top + box.height / 2 - (view.top + view.height / 2));
  });
  expect(offset, "the message's middle is this far from the view's").toBeLessThanOrEqual(40);
});

test("a hostile message body renders inert and leaves the page's styles and handlers alone", async ({ page, request }) => {
  const pages: Page[] = [];
  page.context().on("page", (opened) => pages.push(opened));
  await openLongRoom(page);
  const sheets = await page.evaluate(() => document.styleSheets.length);

  const hostile =
    '<img src=x onerror="window.__pwned=1"><style>body{display:none}</style><script>window.__pwned=2</script>[x](javascript:window.__pwned=3) end of hostile';
  const posted = await postAs(request, ROOM, "theo", hostile);
  const message = page.locator(`#message-${posted.id}`);
  await expect(message).toContainText("end of hostile");
  await expect(message.locator(".qv-body__content").locator("script, style, iframe, [onerror]")).toHaveCount(0);
  await expect(message.locator('.qv-body__content a[href^="javascript:" i]')).toHaveCount(0);

  await expect(message).toContainText("<script>window.__pwned=2</script>");

  // The link's text is clicked, whether it became a link or plain text.
  const spot = await message.locator(".qv-body__content").evaluate((content) => {
    const link = content.querySelector("a");
    let box: DOMRect;
    if (link) box = link.getBoundingClientRect();
    else {
      const walker = document.createTreeWalker(content, NodeFilter.SHOW_TEXT);
      let node: Text | null;
      while ((node = walker.nextNode() as Text | null) && !node.data.includes("x end of hostile"));
      if (!node) throw new Error("The link's text isn't in the message.");
      const range = document.createRange();
      const at = node.data.indexOf("x end of hostile");
      range.setStart(node, at);
      range.setEnd(node, at + 1);
      box = range.getBoundingClientRect();
    }
    return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
  });
  await page.mouse.click(spot.x, spot.y);
  await settled(page);
  expect(await page.evaluate(() => (window as unknown as { __pwned?: unknown }).__pwned)).toBeUndefined();
  expect(pages).toEqual([]);
  expect(await page.evaluate(() => getComputedStyle(document.body).display)).not.toBe("none");
  expect(await page.evaluate(() => document.styleSheets.length)).toBe(sheets);
  await expect(page.locator(".qv-frame")).toBeVisible();

  // The page's own handlers still answer: the search shortcut and the composer.
  await page.locator(".qv-paneheader h2").click();
  await page.keyboard.press("Control+k");
  const search = page.getByRole("dialog", { name: "Search Harbor Lab" });
  await expect(search).toBeVisible();
  await page.keyboard.press("Escape");
  await expect(search).toHaveCount(0);
  await page.locator(".qv-conversation .qv-composer__input").click();
  await page.keyboard.type("still works");
  await page.keyboard.press("Enter");
  await expect(page.locator(".qv-conversation .qv-msg").last()).toContainText("still works");
});

test("a room too long to keep whole lets far rows go and draws them again, and an edit begun keeps its draft", async ({ page, request }) => {
  test.setTimeout(150_000);
  const answer = await request.post("/api/_test/room-with-messages", { data: { name: "longer-history", count: 1600 } });
  expect(answer.ok()).toBe(true);
  const made = (await answer.json()) as { messageIds: string[] };
  const nth = (n: number) => page.locator(`#message-${made.messageIds[n - 1]}`);
  const list = stream(page);
  const scrollToTop = () => list.evaluate((el) => (el.scrollTop = 0));
  await signIn(page);
  await openRoom(page, "longer-history");

  // Up through every older page to the first message.
  await expect
    .poll(async () => {
      await scrollToTop();
      return nth(1).count();
    }, { timeout: 120_000, intervals: [250] })
    .toBe(1);

  // Back at the newest message (one of ours), an edit is begun and left open.
  await page.getByRole("button", { name: "Jump to latest" }).click();
  const newest = nth(1600);
  await expect(newest).toBeVisible();
  await newest.hover();
  await newest.getByRole("button", { name: "Edit message" }).click();
  await expect(newest.locator(".qv-msg__editor .ProseMirror")).toBeFocused();
  await page.keyboard.press("End");
  await page.keyboard.type(" (a draft)");
  await page.locator(".qv-paneheader h2").click();

  // Far from the newest rows, groups passed on the way stand in as empty boxes, while the one
  // being edited keeps its rows; a stand-in brought into view draws its rows again.
  await scrollToTop();
  await expect(nth(1)).toBeVisible();
  const standIn = page.locator(".ws-rows[data-rows]").last();
  const rows = Number(await standIn.getAttribute("data-rows"));
  await expect(standIn.locator("article")).toHaveCount(0);
  await expect(newest.locator(".qv-msg__editor")).toHaveCount(1);
  await standIn.evaluate((group) => {
    group.id = "stood-in";
    group.scrollIntoView();
  });
  await expect(page.locator("#stood-in article")).toHaveCount(rows);

  // Coming back draws the rows again, and the edit is still open with its draft.
  await page.getByRole("button", { name: "Jump to latest" }).click();
  await expect(nth(1599)).toBeVisible();
  await expect(newest.locator(".qv-msg__editor")).toContainText("Message 1600 of 1600 (a draft)");
});
