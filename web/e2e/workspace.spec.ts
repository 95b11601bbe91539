import { expect, test, type APIRequestContext, type Page } from "@playwright/test";
import { postAs, sidebarRow, signIn } from "./support";

// The open workspace against the devserver: the frame and its sidebar, messages arriving live,
// reconnecting after the stream drops, and the width breakpoints of the frame.

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
});

const rowCount = async (page: Page, name: string) => {
  await expect(sidebarRow(page, name)).toBeVisible();
  const count = sidebarRow(page, name).locator(".qv-navitem__count");
  return (await count.count()) > 0 ? Number(await count.textContent()) : 0;
};

/** Whether the composer labelled so takes text (a disabled field or a read-only editor does not). */
async function writable(page: Page, label: string): Promise<boolean | null> {
  const input = page.getByLabel(label);
  if ((await input.count()) !== 1) return null;
  return input.evaluate((el) => !(el as HTMLTextAreaElement).disabled && el.getAttribute("contenteditable") !== "false");
}

async function requestLog(request: APIRequestContext): Promise<{ method: string; path: string }[]> {
  return (await request.get("/api/_test/requests")).json();
}

test("signing in opens #general with the sidebar, and another room shows its messages", async ({ page }) => {
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await signIn(page);

  const sidebar = page.getByRole("navigation", { name: "Workspace" });
  await expect(sidebar.getByRole("button", { name: "Harbor Lab" })).toBeVisible();
  for (const name of ["design", "general", "release-planning"]) await expect(sidebarRow(page, name)).toBeVisible();
  await expect(sidebarRow(page, "Scout")).toBeVisible();
  await expect(page.locator(".qv-paneheader h2")).toHaveText("general");
  await expect(page.getByText("Welcome to Harbor Lab!")).toBeVisible();

  await sidebarRow(page, "design").click();
  await expect(page.locator(".qv-paneheader h2")).toHaveText("design");
  await expect(page.getByText("First pass of the connect screen")).toBeVisible();
  await expect(sidebarRow(page, "design")).toHaveAttribute("aria-current", "page");

  // The room opened last comes back after a reload.
  await page.reload();
  await expect(page.locator(".qv-paneheader h2")).toHaveText("design");
  expect(errors).toEqual([]);
});

test("room references, search and the keyboard lead to conversations and messages", async ({ page }) => {
  await signIn(page);
  await page.locator("[data-room-id]", { hasText: "design" }).first().click();
  await expect(page.locator(".qv-paneheader h2")).toHaveText("design");

  // Opening a room focuses its composer; with no text selected there, Ctrl+K is still the search.
  const search = page.getByRole("dialog", { name: "Search Harbor Lab" });
  await expect(page.locator(".qv-conversation .qv-composer__input")).toBeFocused();
  await page.keyboard.press("Control+k");
  await expect(search).toBeVisible();
  await page.keyboard.press("Escape");
  await expect(search).toHaveCount(0);

  // Outside the composer too, Ctrl+K opens the search.
  await page.locator(".qv-paneheader h2").click();
  await page.keyboard.press("Control+k");
  await expect(search.getByText("Recent")).toBeVisible();
  await search.getByLabel("Search").fill("from:@scout cancellation");
  await expect(search.getByText(/^Messages · 1$/)).toBeVisible();
  await expect(search.locator(".qv-search__label")).toHaveText(["People & agents", "Messages · 1"]);
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Enter");
  await expect(search).toHaveCount(0);
  await expect(page.locator(".qv-paneheader h2")).toHaveText(/^Scout\b/);
  await expect(page.getByText("Only cancellation: the request aborts")).toBeVisible();

  await page.locator(".qv-paneheader h2").click();
  await page.keyboard.press("Control+k");
  await expect(search).toBeVisible();
  await page.keyboard.press("Escape");
  await expect(search).toHaveCount(0);
});

test("a new message appears live in the open room, is marked read, and counts in another room", async ({ page, request }) => {
  await signIn(page);
  await expect(page.getByText("Heads up: I'm out Friday afternoon.")).toBeVisible();
  await expect(sidebarRow(page, "general").locator(".qv-navitem__count")).toHaveCount(0);
  await request.delete("/api/_test/requests");

  await postAs(request, "general", "theo", "Standup moves to 10:30 today.");
  await expect(page.getByText("Standup moves to 10:30 today.")).toBeVisible();
  await expect.poll(async () => (await requestLog(request)).some((r) => r.method === "POST" && /^\/api\/rooms\/[^/]+\/read$/.test(r.path))).toBe(true);
  await expect(sidebarRow(page, "general").locator(".qv-navitem__count")).toHaveCount(0);

  const before = await rowCount(page, "design");
  await postAs(request, "design", "theo", "New icons are in the shared folder.");
  await expect(sidebarRow(page, "design").locator(".qv-navitem__count")).toHaveText(String(before + 1));
  await expect(page.getByText("New icons are in the shared folder.")).toHaveCount(0);
});

test("dropping the stream shows Reconnecting…, then the offline banner while refused, and Retry now reconnects and reloads", async ({ page, request }) => {
  // The stream goes through a relay that can hold the server's "ready", keeping the client connecting.
  let holdReady = false;
  await page.routeWebSocket(/\/api\/ws$/, (socket) => {
    const server = socket.connectToServer();
    server.onMessage((message) => {
      if (holdReady && typeof message === "string" && JSON.parse(message).type === "ready") return;
      socket.send(message);
    });
  });
  await signIn(page);

  holdReady = true;
  await request.post("/api/_test/drop-sockets", { data: {} });
  const warning = page.locator(".qv-banner--warning");
  await expect(warning).toHaveText("Reconnecting… You can keep reading. New messages will appear when the connection is back.");
  await expect(page.locator(".qv-conn--connecting")).toHaveText("Connecting…");

  holdReady = false;
  await request.post("/api/_test/refuse-auth", { data: { refuse: true } });
  await request.post("/api/_test/drop-sockets", { data: {} });
  const offline = page.locator(".qv-banner--danger");
  await expect(offline).toContainText(/^You're offline\. Retrying in \d+s\. You can read, but sending is paused until you're back\./);
  await expect.poll(() => writable(page, "You're offline. Sending is paused until you reconnect.")).toBe(false);
  await expect(page.locator(".qv-conn--offline")).toHaveText("Offline, retrying");

  await request.post("/api/_test/refuse-auth", { data: { refuse: false } });
  await expect(offline).toBeVisible();
  await request.delete("/api/_test/requests");
  await offline.getByRole("button", { name: "Retry now" }).click();
  await expect(page.locator(".qv-banner")).toHaveCount(0);
  await expect(page.locator(".qv-conn--online")).toBeVisible();
  await expect.poll(() => writable(page, "Message #general")).toBe(true);
  // Two reloads of the workspace, three seconds apart, and the open conversation once.
  await expect.poll(async () => (await requestLog(request)).filter((r) => r.path === "/api/workspace").length, { timeout: 8_000 }).toBe(2);
  const log = await requestLog(request);
  expect(log.filter((r) => /^\/api\/rooms\/[^/]+\/messages$/.test(r.path)).length).toBe(1);
});

test("the sidebar becomes a rail below 860 px and the thread overlays the stage below 1100 px", async ({ page }) => {
  await page.setViewportSize({ width: 1100, height: 760 });
  await signIn(page);
  const frame = page.locator(".qv-frame");

  await page.setViewportSize({ width: 859, height: 760 });
  await expect(frame).toHaveClass(/qv-frame--rail/);
  await page.setViewportSize({ width: 860, height: 760 });
  await expect(frame).not.toHaveClass(/qv-frame--rail/);

  await page.getByText(/^3 replies$/).click();
  const thread = page.getByRole("complementary", { name: "Thread" });
  await expect(thread).toBeVisible();
  await page.setViewportSize({ width: 1099, height: 760 });
  await expect(thread).toHaveClass(/qv-thread--overlay/);
  await expect(page.locator(".qv-pane-scrim")).toBeVisible();
  await page.setViewportSize({ width: 1100, height: 760 });
  await expect(thread).not.toHaveClass(/qv-thread--overlay/);
  await expect(page.locator(".qv-pane-scrim")).toHaveCount(0);

  await page.keyboard.press("Escape");
  await expect(thread).toHaveCount(0);
});
