import { expect, test, type APIRequestContext, type Page } from "@playwright/test";
import { demoEmail, demoPassword, openRoom, postAs, sidebarRow, signIn } from "./support";

// What a person must never lose: messages posted while the stream was away (in rooms read earlier and
// in an open thread), text typed while a slow upload sends, and a way out when the server stops
// answering a sign-out.

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
});

test.afterEach(async ({ request }) => {
  await request.delete("/api/_test/hold-route");
});

interface Conversation {
  id: string;
  name?: string;
  unread: number;
  mentions: number;
}

/** The demo account's view of the server, as another device of the same person sees it. */
async function asDemoUser(request: APIRequestContext) {
  const login = await request.post("/api/auth/login", { data: { email: demoEmail(), password: demoPassword() } });
  const token = ((await login.json()) as { token: string }).token;
  const headers = { Authorization: `Bearer ${token}` };
  const get = async <T,>(path: string) => (await (await request.get(path, { headers })).json()) as T;
  const rooms = async () => (await get<Conversation[]>("/api/conversations")).filter((c) => c.name);
  return { get, rooms, room: async (name: string) => (await rooms()).find((c) => c.name === name)! };
}

async function requestLog(request: APIRequestContext): Promise<{ method: string; path: string }[]> {
  return (await request.get("/api/_test/requests")).json();
}

async function heldCount(request: APIRequestContext): Promise<number> {
  return ((await (await request.get("/api/_test/hold-route")).json()) as { held: number }).held;
}

/** Lets the page's effects and their requests go out. */
async function settled(page: Page) {
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

const sidebarCount = async (page: Page, name: string) =>
  Number((await sidebarRow(page, name).locator(".qv-navitem__count").textContent({ timeout: 500 }).catch(() => "0")) || 0);

test("after an outage, rooms read earlier and an open thread catch up, and nothing is marked read unseen", async ({ page, request }) => {
  test.setTimeout(60_000);
  const server = await asDemoUser(request);
  const general = await server.room("general");
  const design = await server.room("design");
  const roots = await server.get<{ id: string; replyCount: number }[]>(`/api/rooms/${general.id}/messages`);
  const threadRoot = roots.find((m) => m.replyCount === 3)!;

  await signIn(page);
  await openRoom(page, "design");
  await openRoom(page, "general");
  await page.getByText(/^3 replies$/).click();
  const thread = page.getByRole("complementary", { name: "Thread" });
  await expect(thread.locator(".qv-msg")).not.toHaveCount(0);
  // Reaching the thread's root scrolled the room up; the person goes back to its end to read on.
  const stream = page.locator(".qv-conversation .ws-stream");
  await stream.hover();
  await page.mouse.wheel(0, 10_000);
  await expect.poll(() => stream.evaluate((el) => el.scrollHeight - el.clientHeight - el.scrollTop)).toBeLessThan(8);

  // The stream goes away and stays away while others write.
  await request.post("/api/_test/refuse-auth", { data: { refuse: true } });
  await request.post("/api/_test/drop-sockets", { data: {} });
  await expect(page.locator(".qv-conn--offline")).toBeVisible();
  await postAs(request, "design", "theo", "Posted in design while you were away.");
  await postAs(request, "general", "theo", "Posted in general while you were away.");
  await request.post("/api/_test/message", { data: { room: "general", author: "theo", body: "A reply you missed.", parentId: threadRoot.id } });
  expect((await server.room("design")).unread).toBeGreaterThan(0);

  // Back online; the design room's messages are held so its opening can be watched.
  await request.delete("/api/_test/requests");
  await request.post("/api/_test/refuse-auth", { data: { refuse: false } });
  // It may already be retrying by itself.
  await page.locator(".qv-banner--danger").getByRole("button", { name: "Retry now" }).click({ timeout: 2_000 }).catch(() => undefined);
  await expect(page.locator(".qv-conn--online")).toBeVisible();

  // The open room and the open thread catch up at once; the open room is read once it shows them.
  await expect(page.locator(".qv-conversation").getByText("Posted in general while you were away.")).toBeVisible();
  await expect(thread.getByText("A reply you missed.")).toBeVisible();
  await expect.poll(async () => (await server.room("general")).unread).toBe(0);
  await expect(sidebarRow(page, "general").locator(".qv-navitem__count")).toHaveCount(0);

  // The sidebar's counts are the server's.
  await expect.poll(() => sidebarCount(page, "design")).toBe((await server.room("design")).unread);

  // Opening the room read earlier fetches it again, and reads it only after its page arrived.
  await request.post("/api/_test/hold-route", { data: { method: "GET", path: `/api/rooms/${design.id}/messages` } });
  await sidebarRow(page, "design").click();
  await expect.poll(() => heldCount(request)).toBe(1);
  await settled(page);
  const readDesign = (log: { method: string; path: string }[]) => log.findIndex((r) => r.method === "POST" && r.path === `/api/rooms/${design.id}/read`);
  expect(readDesign(await requestLog(request))).toBe(-1);
  expect((await server.room("design")).unread).toBeGreaterThan(0);

  await request.delete("/api/_test/hold-route");
  await expect(page.locator(".qv-conversation").getByText("Posted in design while you were away.")).toBeVisible();
  await expect.poll(async () => readDesign(await requestLog(request))).toBeGreaterThan(-1);
  const log = await requestLog(request);
  const fetched = log.findIndex((r) => r.method === "GET" && r.path === `/api/rooms/${design.id}/messages`);
  expect(fetched).toBeGreaterThan(-1);
  expect(readDesign(log)).toBeGreaterThan(fetched);
  await expect.poll(async () => (await server.room("design")).unread).toBe(0);
  await expect(sidebarRow(page, "design").locator(".qv-navitem__count")).toHaveCount(0);
});

test("text typed while a slow upload sends stays in the box and in the draft", async ({ page, request }) => {
  await signIn(page);
  await openRoom(page, "design");
  const design = await (await asDemoUser(request)).room("design");
  await request.post("/api/_test/hold-route", { data: { method: "POST", path: `/api/rooms/${design.id}/files`, times: 1 } });

  await page.evaluate(() => {
    const data = new DataTransfer();
    data.items.add(new File(["a,b\n1,2\n"], "numbers.csv", { type: "text/csv" }));
    const box = document.querySelector(".qv-conversation .qv-composer__box")!;
    for (const type of ["dragenter", "dragover", "drop"]) box.dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }));
  });
  const box = page.locator(".qv-conversation .qv-composer__input");
  await expect(page.locator(".qv-conversation .qv-attach-chip")).toContainText("numbers.csv");
  await box.click();
  await page.keyboard.type("the numbers");
  await page.keyboard.press("Enter");
  await expect.poll(() => heldCount(request)).toBe(1);

  // While it sends, the next message is started.
  await page.keyboard.type(" and what they mean");
  await request.delete("/api/_test/hold-route");
  const last = page.locator(".qv-conversation .qv-msg").last();
  await expect(last).toContainText("the numbers");
  await expect(last).not.toContainText("what they mean");
  await expect(box).toHaveText(/^\s*and what they mean$/);
  await expect(page.locator(".qv-conversation .qv-attach-chip")).toHaveCount(0);

  // The draft holds it too.
  await page.reload();
  await expect(page.locator(".qv-conversation .qv-composer__input")).toHaveText(/and what they mean/);
});

test("signing out of a server that stops answering finishes at once and leaves no account behind", async ({ page, request }) => {
  await signIn(page);
  const accounts = () =>
    page.evaluate(() => (JSON.parse(localStorage.getItem("quorvane.accounts.v2") ?? "{}") as { accounts?: { token?: string }[] }).accounts ?? []);
  expect((await accounts()).map((a) => Boolean(a.token))).toEqual([true]);
  await request.post("/api/_test/hold-route", { data: { method: "POST", path: "/api/auth/logout" } });

  await page.locator(".qv-ubtn").click();
  await page.getByRole("menuitem", { name: "Sign out" }).click();
  const dialog = page.getByRole("dialog", { name: "Sign out of Quorvane?" });
  await dialog.getByRole("button", { name: "Sign out" }).click();
  await expect(dialog).toHaveCount(0);
  await expect(page.getByLabel("Password")).toBeVisible();
  expect(await accounts()).toEqual([]);
  // The server was told, and is still not answering.
  await expect.poll(() => heldCount(request)).toBe(1);
});

test("a failed first load says why and loads on Try again; so does a thread", async ({ page, request }) => {
  // The lists the sign-in brought are asked once more when the stream is up: the failure below is
  // for the next start's, so it waits until that has been asked.
  let membersAsked = 0;
  page.on("request", (asked) => {
    if (new URL(asked.url()).pathname === "/api/members") membersAsked += 1;
  });
  await signIn(page);
  await expect.poll(() => membersAsked).toBe(2);
  await request.post("/api/_test/fail-route", { data: { path: "/api/members", status: 500, times: 1 } });
  await page.reload();
  const stage = page.locator(".qv-stage");
  await expect(stage.getByRole("alert")).toHaveText(/^Harbor Lab didn't load: the server answered 500\.\s*Try again$/);
  await stage.getByRole("button", { name: "Try again" }).click();
  await expect(page.locator(".qv-conversation .qv-paneheader h2")).toHaveText("general");
  // (A thread that failed tries again when the stream comes back; it is up already here.)
  await expect(page.locator(".qv-conn--online")).toBeVisible();

  const server = await asDemoUser(request);
  const general = await server.room("general");
  const root = (await server.get<{ id: string; replyCount: number }[]>(`/api/rooms/${general.id}/messages`)).find((m) => m.replyCount === 3)!;
  await request.post("/api/_test/fail-route", { data: { path: `/api/messages/${root.id}/thread`, status: 500, times: 1 } });
  await page.getByText(/^3 replies$/).click();
  const thread = page.getByRole("complementary", { name: "Thread" });
  await expect(thread.getByRole("alert")).toContainText("The server answered 500.");
  await thread.getByRole("button", { name: "Try again" }).click();
  await expect(thread.locator(".qv-msg")).not.toHaveCount(0);
  await expect(thread.getByRole("alert")).toHaveCount(0);
});
