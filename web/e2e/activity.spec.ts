import { expect, test, type APIRequestContext, type Browser, type Locator, type Page } from "@playwright/test";
import { demoEmail, demoPassword, openRoom, postAs, signIn } from "./support";

// The inbox between two people: a mention and a poll reach Activity, the keys work the list, a
// vote reaches the author, Saved keeps a reminder, and followed threads are answered in place.

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
});

async function signedInPage(browser: Browser, email: string) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await signIn(page, email);
  return { context, page };
}

const activityCount = async (page: Page) => Number((await page.locator(".ib-navcount__n").textContent({ timeout: 1000 }).catch(() => "0")) || 0);
const openActivity = (page: Page) => page.getByRole("navigation", { name: "Workspace" }).getByRole("button", { name: /^Activity/ }).click();
const tab = (page: Page, name: RegExp) => page.getByRole("tablist", { name: "Activity lists" }).getByRole("tab", { name });

test("a mention and a poll reach Activity; keys, votes, Saved and followed threads work", async ({ browser, request }) => {
  test.setTimeout(180_000);
  const maya = await signedInPage(browser, demoEmail());
  const theo = await signedInPage(browser, "theo@example.com");
  await openRoom(maya.page, "design");
  // The badge is the unread count plus the decisions waiting (an approval, a held item, a permission, an ask for access).
  const login = await request.post("/api/auth/login", { data: { email: demoEmail(), password: demoPassword() } });
  const { token, me } = (await login.json()) as { token: string; me: { workspace: { id: string } } };
  const serverUnread = async () =>
    ((await (await request.get("/api/inbox/counts", { headers: { Authorization: `Bearer ${token}`, "X-Workspace-Id": me.workspace.id } })).json()) as { all: number }).all;
  await expect.poll(async () => (await activityCount(maya.page)) - (await serverUnread())).toBe(4);
  const before = await activityCount(maya.page);

  // Theo mentions Maya in #general and posts a poll there.
  const mention = await postAs(request, "general", "theo", "@maya can you look at the launch notes?");
  await openRoom(theo.page, "general");
  await theo.page.getByRole("button", { name: "Add a file or a poll" }).click();
  await theo.page.getByRole("menuitem", { name: "Create a poll" }).click();
  const dialog = theo.page.getByRole("dialog", { name: /Create a poll/ });
  await dialog.getByLabel("Question").fill("Lunch on Friday?");
  await dialog.getByRole("textbox", { name: "Answer 1" }).fill("Tacos");
  await dialog.getByRole("textbox", { name: "Answer 2" }).fill("Noodles");
  await expect(dialog.getByRole("group", { name: "Poll: Lunch on Friday?" })).toBeVisible();
  await dialog.getByRole("button", { name: "Post poll" }).click();
  await expect(theo.page.getByRole("group", { name: "Poll: Lunch on Friday?" })).toBeVisible();
  await expect.poll(() => activityCount(maya.page)).toBe(before + 1);

  // On @me, j and k move, e marks read, Enter opens the message.
  await openActivity(maya.page);
  await tab(maya.page, /^@me/).click();
  const row = maya.page.locator(`#ib-row-${mention.id}`);
  await expect(row).toHaveClass(/is-unread/);
  await expect(row).toBeVisible();
  const index = await maya.page.locator('[role="option"]').evaluateAll((rows, id) => rows.findIndex((r) => r.id === id), `ib-row-${mention.id}`);
  for (let i = 0; i <= index; i += 1) await maya.page.keyboard.press("j");
  // k moves up one and j comes back (or, on the first row, the other way round).
  for (const key of index > 0 ? ["k", "j"] : ["j", "k"]) await maya.page.keyboard.press(key);
  await expect(row).toHaveClass(/is-selected/);
  await maya.page.keyboard.press("e");
  await expect(row).not.toHaveClass(/is-unread/);
  // s saves it for later.
  await maya.page.keyboard.press("s");
  await expect(maya.page.getByText("Saved for later", { exact: true })).toBeVisible();
  await maya.page.keyboard.press("Enter");
  await expect(maya.page.locator(".qv-paneheader h2")).toHaveText("general");

  // Her vote shows on Theo's poll.
  await maya.page.getByRole("group", { name: "Poll: Lunch on Friday?" }).getByRole("button", { name: /Tacos/ }).click();
  const theoTacos = theo.page.getByRole("group", { name: "Poll: Lunch on Friday?" }).getByRole("button", { name: /Tacos/ });
  await expect(theoTacos.locator(".qv-poll__count")).toHaveText("1");
  await expect(theoTacos).toHaveAttribute("title", "Maya Chen");

  // Saved shows it; a reminder in an hour; e moves it to Done.
  await openActivity(maya.page);
  await tab(maya.page, /^Saved/).click();
  const saved = maya.page.locator(`#ib-saved-${mention.id}`);
  await expect(saved).toContainText("can you look at the launch notes?");
  await saved.hover();
  await saved.getByRole("button", { name: "Remind me" }).click();
  await maya.page.getByRole("menu", { name: "Remind me" }).getByRole("menuitem", { name: /In 1 hour/ }).click();
  await expect(saved.locator(".qv-chip--soon")).toContainText("Reminds you");
  await maya.page.keyboard.press("j");
  await expect(saved).toHaveClass(/is-selected/);
  await maya.page.keyboard.press("e");
  await expect(saved).toHaveCount(0);
  await expect(maya.page.getByText("Marked done")).toBeVisible();
  await maya.page.getByRole("tab", { name: "Done" }).click();
  await expect(maya.page.locator(`#ib-saved-${mention.id}`)).toBeVisible();

  // Theo replies in a thread Maya follows; Threads shows it new, and her inline reply sends.
  const thread = maya.page.getByRole("article", { name: "Thread in general" }).filter({ hasText: "Nice summary" });
  await tab(maya.page, /^Threads/).click();
  await expect(thread).toContainText("Nice summary");
  const rootId = (await thread.getAttribute("id"))!.replace("ib-thread-", "");
  await postAs(request, "general", "theo", "I pinned the limit in the docs.", rootId);
  await expect(thread.getByText("1 new")).toBeVisible();
  await expect(thread).toContainText("I pinned the limit in the docs.");
  await thread.getByRole("button", { name: "Reply…" }).click();
  await thread.locator(".ProseMirror").click();
  await maya.page.keyboard.type("Thanks, Theo.");
  await maya.page.keyboard.press("Enter");
  await expect(thread.locator(".qv-threadcard__reply")).toContainText(["Thanks, Theo."]);
  await maya.context.close();
  await theo.context.close();
});

/**
 * Presses the list's `button` while the server holds its answer, reloads the list meanwhile
 * (`reload` waits until the reloaded list shows), then lets the late answer in: it is dropped, and
 * the reloaded list (`shown` of `rows`) goes on from its own place to all of them, nothing skipped.
 */
async function olderAfterReload(page: Page, request: APIRequestContext, options: { path: string; button: string; rows: Locator; shown: number; all: number; reload: () => Promise<void> }) {
  await request.post("/api/_test/hold-route", { data: { method: "GET", path: options.path, times: 1 } });
  await page.getByRole("button", { name: options.button }).click();
  await expect.poll(async () => ((await (await request.get("/api/_test/hold-route")).json()) as { held: number }).held).toBe(1);
  await options.reload();
  await request.delete("/api/_test/hold-route");

  const older = page.getByRole("button", { name: options.button });
  await expect(older).toBeEnabled();
  await expect(options.rows).toHaveCount(options.shown);
  await older.click();
  await expect(options.rows).toHaveCount(options.all);
}

test("an older page that comes in after the list reloaded leaves the reloaded page and its place alone", async ({ page, request }) => {
  test.setTimeout(120_000);
  for (let n = 1; n <= 55; n += 1) await postAs(request, "general", "theo", `@maya ping ${n}`);
  await signIn(page);
  await openActivity(page);
  await tab(page, /^@me/).click();
  const pings = page.locator('[id^="ib-row-"]', { hasText: /ping \d+/ });
  await expect(pings).toHaveCount(50);

  // A new mention reloads the list while "Show older" waits.
  await olderAfterReload(page, request, {
    path: "/api/inbox",
    button: "Show older",
    rows: pings,
    shown: 50,
    all: 56,
    reload: async () => {
      await postAs(request, "general", "theo", "@maya ping 56");
      await expect(page.locator('[id^="ib-row-"]', { hasText: "ping 56" })).toBeVisible();
    },
  });
});

test("older threads that come in after the Threads list reloaded leave the reloaded list and its place alone", async ({ page, request }) => {
  test.setTimeout(120_000);
  // Maya's own threads, answered by herself: nothing unread, so nothing but the reply below reloads the list.
  const roots: string[] = [];
  for (let n = 1; n <= 21; n += 1) roots.push((await postAs(request, "general", "maya", `thread start ${n}`)).id);
  for (const root of roots) await postAs(request, "general", "maya", "a note to self", root);
  const login = await request.post("/api/auth/login", { data: { email: demoEmail(), password: demoPassword() } });
  const { token, me } = (await login.json()) as { token: string; me: { workspace: { id: string } } };
  const readAll = await request.post("/api/inbox/read-all", { data: { filter: "threads" }, headers: { Authorization: `Bearer ${token}`, "X-Workspace-Id": me.workspace.id } });
  expect(readAll.ok()).toBe(true);
  await signIn(page);
  await openActivity(page);
  await tab(page, /^Threads/).click();
  const cards = page.locator('[id^="ib-thread-"]', { hasText: /thread start \d+/ });
  await expect(cards).toHaveCount(20);

  // A reply in the oldest thread reloads the list while "Show older threads" waits.
  await olderAfterReload(page, request, {
    path: "/api/inbox/threads",
    button: "Show older threads",
    rows: cards,
    shown: 20,
    all: 21,
    reload: async () => {
      await postAs(request, "general", "maya", "one more note", roots[0]);
      await expect(page.locator(`#ib-thread-${roots[0]}`)).toBeVisible();
    },
  });
});
