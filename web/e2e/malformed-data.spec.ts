import { expect, test, type Page } from "@playwright/test";
import { demoEmail, demoPassword, openRoom, postAs, signIn } from "./support";

// Values of the wrong shape from relays, link previews, the workspace's people and the workspace
// itself: the window carries on and the messages stay readable, for everyone who reads them and
// across a reload.

test.describe.configure({ timeout: 120_000 });

test.beforeEach(async ({ request }) => {
  expect((await request.post("/api/_test/reset")).ok()).toBe(true);
});

const odd = { html: "<b>not text</b>", nested: { deeper: [1, 2] } };
const crashScreen = (page: Page) => page.getByText("Quorvane hit a problem drawing this screen");

test("a relay's answer whose toast and error are objects leaves every reader's window and the message as they were", async ({ page, browser, request }) => {
  const posted = await request.post("/api/_test/message", {
    data: {
      room: "general",
      relay: "Deploys",
      blocks: [
        { type: "section", text: "Build 42 is ready for staging" },
        { type: "actions", elements: [{ type: "button", text: "Promote", action_id: "promote" }] },
      ],
    },
  });
  expect(posted.ok()).toBe(true);
  const { id } = (await posted.json()) as { id: string };

  await signIn(page);
  await openRoom(page, "general");
  const theoContext = await browser.newContext();
  const theo = await theoContext.newPage();
  await signIn(theo, "theo@example.com");
  await openRoom(theo, "general");
  for (const reader of [page, theo]) await expect(reader.locator(`#message-${id}`)).toContainText("Build 42 is ready for staging");

  // A later answer to everyone who reads the message.
  const sent = await request.post("/api/_test/block-answer", { data: { messageId: id, result: { toast: odd, error: odd, private: { text: odd } } } });
  expect(((await sent.json()) as { sent: number }).sent).toBeGreaterThan(0);
  // The answer to a click, from the relay itself.
  await request.post("/api/_test/fail-route", { data: { method: "POST", path: `/api/messages/${id}/actions`, status: 200, body: { toast: odd, error: ["a"] }, times: 1 } });
  await page.locator(`#message-${id}`).getByRole("button", { name: "Promote" }).click();

  // A sound answer afterwards still shows: the window is alive, not merely painted.
  await request.post("/api/_test/block-answer", { data: { messageId: id, result: { toast: "Promoted to staging" } } });
  for (const reader of [page, theo]) {
    await expect(reader.getByText("Promoted to staging").first()).toBeVisible();
    await expect(crashScreen(reader)).toHaveCount(0);
    const row = reader.locator(`#message-${id}`);
    await expect(row).toContainText("Build 42 is ready for staging");
    await expect(row).not.toContainText("[object Object]");
    await expect(row.getByRole("button", { name: "Promote" })).toBeVisible();
  }
  await theoContext.close();
});

test("a link preview whose title, site name and description aren't text leaves the composer writing, and after a reload", async ({ page, request }) => {
  await request.post("/api/_test/fail-route", {
    data: { method: "GET", path: "/api/link-preview", status: 200, body: { preview: { url: "https://example.com/", title: odd, siteName: [odd], description: 42, image: odd, color: odd } } },
  });
  await signIn(page);
  await openRoom(page, "design");
  const editor = page.locator(".qv-conversation .qv-composer__input");
  await editor.click();
  await page.keyboard.type("Look at https://example.com/odd-page ");
  // The answer has arrived and been read when the server was asked and the composer is still there.
  await expect.poll(async () => ((await (await request.get("/api/_test/requests")).json()) as { path: string }[]).some((r) => r.path.startsWith("/api/link-preview"))).toBe(true);
  await page.keyboard.type("today");
  await expect(editor).toContainText("Look at https://example.com/odd-page today");
  await expect(crashScreen(page)).toHaveCount(0);

  // The draft is kept, read again after the reload, and its link previewed again.
  await expect.poll(() => page.evaluate(() => Object.entries(localStorage).some(([key, value]) => key.includes("draft") && value.includes("odd-page today")))).toBe(true);
  await page.reload();
  await expect(page.locator(".qv-paneheader h2")).toHaveText("design", { timeout: 30_000 });
  await expect(editor).toContainText("Look at https://example.com/odd-page today");
  await expect(crashScreen(page)).toHaveCount(0);
  await editor.click();
  await page.keyboard.press("End");
  await page.keyboard.press("Enter");
  const sent = page.locator(".qv-conversation .qv-msg").last();
  await expect(sent).toContainText("Look at https://example.com/odd-page today");
  await expect(sent).not.toContainText("[object Object]");
  await expect(crashScreen(page)).toHaveCount(0);
});

test("a member whose handle is a number and a workspace's update whose name isn't text leave sign-in and the window working, and after a reload", async ({ page, request }) => {
  const login = await (await request.post("/api/auth/login", { data: { email: demoEmail(), password: demoPassword() } })).json();
  const workspace = login.me.workspace as { id: string; name: string };
  const headers = { Authorization: `Bearer ${login.token}`, "X-Workspace-Id": workspace.id };
  const members = (await (await request.get("/api/members", { headers })).json()) as { id: string; kind: string; handle: string }[];
  const theo = members.find((m) => m.handle === "theo")!;
  // Someone whose handle is a number, with a status and a picture, in every answer of the members' list.
  const odd = { ...theo, id: "mem-odd", handle: 42, status: { emoji: "🚌", text: "Commuting", expiresAt: null }, photoUrl: "/api/files/odd" };
  await request.post("/api/_test/fail-route", { data: { method: "GET", path: "/api/members", status: 200, body: [...members, odd] } });
  const first = await postAs(request, "general", "theo", "Standup moves to 10:30");
  const pageErrors: string[] = [];
  page.on("pageerror", (error) => pageErrors.push(error.message));

  const windowWorks = async (...rows: { id: string; text: string }[]) => {
    await expect(page.locator(".qv-paneheader h2")).toHaveText("general", { timeout: 30_000 });
    for (const row of rows) await expect(page.locator(`#message-${row.id}`)).toContainText(row.text);
    await expect(page.locator(".ws-head__label")).toHaveText(workspace.name);
    await expect(crashScreen(page)).toHaveCount(0);
  };

  await signIn(page);
  await windowWorks({ id: first.id, text: "Standup moves to 10:30" });

  // Every window hears the workspace renamed to a number, and the odd member changed.
  for (const event of [
    { type: "workspace.updated", workspace: { ...login.me.workspace, name: 42 } },
    { type: "member.updated", member: { ...odd, displayName: "Odd one" } },
  ]) {
    expect(((await (await request.post("/api/_test/event", { data: { event } })).json()) as { sent: number }).sent).toBeGreaterThan(0);
  }
  // A sound message afterwards still arrives: the window is alive, not merely painted.
  const later = await postAs(request, "general", "theo", "Room 4 is booked");
  await windowWorks({ id: first.id, text: "Standup moves to 10:30" }, { id: later.id, text: "Room 4 is booked" });
  await expect(page.getByText("42", { exact: true })).toHaveCount(0);

  await page.reload();
  await expect(page.locator(".qv-conn--online")).toBeVisible({ timeout: 30_000 });
  await windowWorks({ id: first.id, text: "Standup moves to 10:30" }, { id: later.id, text: "Room 4 is booked" });
  await request.post("/api/_test/event", { data: { event: { type: "workspace.updated", workspace: { ...login.me.workspace, name: ["Harbor"] } } } });
  const after = await postAs(request, "general", "theo", "See you there");
  await windowWorks({ id: after.id, text: "See you there" });
  expect(pageErrors).toEqual([]);
});
