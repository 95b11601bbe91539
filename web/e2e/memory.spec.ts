import { expect, test, type Page } from "@playwright/test";
import { demoEmail, demoPassword, signIn } from "./support";

// Scout's sidebar row; its status may follow its name.
const scoutRow = (page: Page) => page.locator(".qv-hallway button.qv-navitem", { hasText: /^Scout/ }).first();

// An agent's memory against the devserver: Scout's list, fixing and forgetting, and the recall test.

test.describe.configure({ timeout: 240_000 });

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
});

async function openScoutMemory(page: Page) {
  await page.keyboard.press("Control+,");
  await expect(page.getByRole("complementary", { name: "Settings" })).toBeVisible();
  await page.getByRole("searchbox", { name: "Search settings" }).fill("agent");
  await page.locator(".st-nav__results .st-navitem", { hasText: "Agents" }).first().click();
  await page.locator(".ag-who").click();
  await page.getByRole("dialog", { name: "Switch agent" }).getByRole("option", { name: /Scout/ }).click();
  await page.getByRole("tab", { name: /^Memory/ }).click();
  await expect(page.getByRole("tablist", { name: "Memory views" })).toBeVisible();
}

test("Scout's memory: fix one with Ctrl+Enter, forget one and take it back, and test what it recalls", async ({ page, request }) => {
  await signIn(page);
  await openScoutMemory(page);

  const row = page.locator(".mv-row", { hasText: "Maya prefers short answers" });
  await expect(row).toBeVisible();
  await expect(page.getByRole("tab", { name: /^Memory/ })).toContainText(/\d+/);
  if (process.env.QUORVANE_E2E_SHOTS) await page.screenshot({ path: `${process.env.QUORVANE_E2E_SHOTS}/memory-list.png`, fullPage: true });

  await row.getByRole("button", { name: "Fix" }).click();
  const box = page.getByRole("textbox", { name: "The memory" });
  await box.fill("Maya prefers short answers with the command first, and links last.");
  await box.press("Control+Enter");
  await expect(page.locator(".qv-toast-region")).toContainText("Fixed. Sessions that saw the old version start fresh.");
  await expect(page.locator(".mv-row", { hasText: "and links last." })).toBeVisible();

  await request.delete("/api/_test/requests");
  const doomed = page.locator(".mv-row", { hasText: "Theo reviews design changes" });
  await doomed.getByRole("button", { name: "Forget" }).click();
  await expect(doomed).toBeHidden();
  await page.locator(".qv-toast-region").getByRole("button", { name: "Undo" }).click();
  await expect(doomed).toBeVisible();
  // Leaving the tab while the toast still offers Undo sends nothing, and Undo there keeps it.
  await doomed.getByRole("button", { name: "Forget" }).click();
  await page.getByRole("tab", { name: /Overview/ }).click();
  await page.locator(".qv-toast-region").getByRole("button", { name: "Undo" }).click();
  await page.waitForTimeout(5_000);
  await page.getByRole("tab", { name: /^Memory/ }).click();
  await expect(doomed).toBeVisible();
  const log = (await (await request.get("/api/_test/requests")).json()) as { method: string; path: string }[];
  expect(log.filter((r) => r.method === "DELETE")).toEqual([]);

  await page.getByRole("tab", { name: /Test recall/ }).click();
  await page.getByRole("textbox", { name: "Message" }).fill("What did we decide about the deploy?");
  const matches = page.getByRole("region", { name: "Matches this message" });
  await expect(matches.locator("mark", { hasText: "deploy" }).first()).toBeVisible();
  if (process.env.QUORVANE_E2E_SHOTS) await page.screenshot({ path: `${process.env.QUORVANE_E2E_SHOTS}/memory-recall.png`, fullPage: true });
});

test("Scout's memory graph: step in by keyboard, select, and show the memory in the list", async ({ page }) => {
  await signIn(page);
  await openScoutMemory(page);
  await page.getByRole("tab", { name: /^Graph/ }).click();
  const canvas = page.getByRole("listbox", { name: /^Scout's memory as a graph: / });
  await expect(canvas).toBeVisible();
  // The pointer rests off the graph: a node scrolled under it would take the tooltip, as it should.
  await page.mouse.move(1, 1);
  await page.getByRole("button", { name: "Fit everything in view" }).focus();
  await page.keyboard.press("Tab");
  await expect(canvas).toBeFocused();
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("Enter");
  const side = page.getByRole("complementary", { name: "What's selected" });
  await expect(side.getByRole("button", { name: "Back to the overview" })).toBeVisible();
  const chosen = (await canvas.locator("[role=option][aria-selected=true]").getAttribute("aria-label"))!;
  // The node reached by keyboard has its tooltip beside it.
  await expect(page.getByRole("tooltip")).toContainText(chosen.slice(0, 40));
  if (process.env.QUORVANE_E2E_SHOTS) await page.screenshot({ path: `${process.env.QUORVANE_E2E_SHOTS}/memory-graph.png`, fullPage: true });
  await side.getByRole("button", { name: "Show in the list" }).click();
  await expect(page.getByRole("tab", { name: /^Memories/ })).toHaveAttribute("aria-selected", "true");
  await expect(page.locator(".mv-row.is-flash")).toContainText(chosen);
});

test("AI tools: a token made for Claude Code signs in, shows as connected, and stops when the owner turns tokens off", async ({ page, request }) => {
  await signIn(page);
  await page.keyboard.press("Control+,");
  await page.getByRole("searchbox", { name: "Search settings" }).fill("AI tools");
  await page.locator(".st-nav__results .st-navitem", { hasText: "AI tools and tokens" }).first().click();
  await expect(page.getByRole("heading", { name: "Connect your AI tools" })).toBeVisible();
  await expect(page.getByText("Nothing yet. Once an app signs in with a token below, it shows here.")).toBeVisible();

  await page.getByRole("tablist", { name: "App" }).getByRole("tab", { name: "Claude Code" }).click();
  await page.getByRole("button", { name: "Make a token for Claude Code" }).click();
  const dialog = page.getByRole("dialog");
  await expect(dialog.getByRole("textbox", { name: "Name", exact: true })).toHaveValue(/^Claude Code on /);
  await dialog.getByRole("button", { name: "Make token" }).click();
  await expect(dialog).toContainText("This token is shown only once.");
  const secret = (await dialog.getByLabel("Your new token").textContent())!.trim();
  if (process.env.QUORVANE_E2E_SHOTS) await page.screenshot({ path: `${process.env.QUORVANE_E2E_SHOTS}/token-issued.png` });
  await dialog.getByRole("button", { name: "Done" }).click();
  await expect(dialog).toBeHidden();

  const me = await request.get("/api/me", { headers: { Authorization: `Bearer ${secret}` } });
  expect(me.status()).toBe(200);
  await page.getByRole("button", { name: "Check connection" }).click();
  await expect(page.getByRole("group", { name: "Signed-in tools" })).toContainText("Connected · used just now");
  if (process.env.QUORVANE_E2E_SHOTS) await page.screenshot({ path: `${process.env.QUORVANE_E2E_SHOTS}/ai-tools.png`, fullPage: true });

  await page.getByRole("searchbox", { name: "Search settings" }).fill("API tokens");
  await page.locator(".st-nav__results .st-navitem", { hasText: "API tokens" }).first().click();
  // The switch waits for the section's token list; a press before that would do nothing.
  const allow = page.getByRole("switch", { name: /Allow API tokens/ });
  await expect(allow).toBeEnabled();
  await expect(allow).toBeChecked();
  await page.locator(".qv-toggle", { has: allow }).click();
  await expect(page.locator(".qv-toast-region")).toContainText("API tokens are off");
  expect((await request.get("/api/me", { headers: { Authorization: `Bearer ${secret}` } })).status()).toBe(401);

  await page.getByRole("searchbox", { name: "Search settings" }).fill("AI tools");
  await page.locator(".st-nav__results .st-navitem", { hasText: "AI tools and tokens" }).first().click();
  await expect(page.getByText("A workspace owner turned API tokens off here, so apps can't sign in")).toBeVisible();
});

test("Scout's chat counts a memory it learns, and keeps one the person asks it to remember", async ({ page, request }) => {
  await signIn(page);
  await scoutRow(page).click();
  const button = page.getByRole("button", { name: /^What Scout remembers here/ });
  await expect(button).toBeVisible();
  await expect(button).toHaveAccessibleName("What Scout remembers here");

  // Learned after this first visit: it counts once the chat loads its memories again.
  const login = (await (await request.post("/api/auth/login", { data: { email: demoEmail(), password: demoPassword() } })).json()) as { token: string };
  const headers = { Authorization: `Bearer ${login.token}` };
  const members = (await (await request.get("/api/members", { headers })).json()) as { id: string; handle: string }[];
  const scout = members.find((m) => m.handle === "scout")!;
  const rooms = (await (await request.get("/api/conversations", { headers })).json()) as { id: string; kind: string; agentId?: string }[];
  const chat = rooms.find((c) => c.kind === "agent" && c.agentId === scout.id)!;
  const learned = await request.post(`/api/_test/agents/${scout.id}/learn`, { data: { content: "Maya reviews pull requests after lunch", roomId: chat.id } });
  expect(learned.ok()).toBe(true);
  await page.reload();
  await expect(page.locator(".qv-frame")).toBeVisible();
  await scoutRow(page).click();
  await expect(button).toHaveAccessibleName("What Scout remembers here, 1 new");

  await button.click();
  const panel = page.getByRole("dialog", { name: "What Scout remembers here" });
  await expect(panel.getByText("Maya reviews pull requests after lunch")).toBeVisible();
  await expect(panel.getByText("New", { exact: true })).toBeVisible();
  await panel.getByPlaceholder("I'm off on Fridays").fill("I'm off on Fridays");
  await panel.getByRole("button", { name: "Remember" }).click();
  await expect(page.locator(".qv-toast-region")).toContainText("Scout will remember it");
  await expect(panel.getByText("I'm off on Fridays", { exact: true })).toBeVisible();
  await expect(button).toHaveAccessibleName("What Scout remembers here");
});
