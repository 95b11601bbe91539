import { expect, test, type APIRequestContext, type Page } from "@playwright/test";
import { demoPassword, hoverMessage, openRoom, postAs, sidebarRow, signIn } from "./support";

// What a reader does to messages and conversations: reactions, pins, sending to yourself and deleting
// for everyone; starting a group, bringing an agent in, and the private chat with an agent.

// Two signed-in windows and a 4-second disarm take longer than one short flow.
test.describe.configure({ timeout: 90_000 });

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
});

async function moreActions(page: Page, text: string) {
  const row = await hoverMessage(page, text);
  await row.getByRole("button", { name: "More actions" }).click();
  return page.getByRole("menu", { name: "More actions" });
}

/** Maya's conversations as the server answers them. */
async function conversationsOf(request: APIRequestContext) {
  const login = await (await request.post("/api/auth/login", { data: { email: "maya@example.com", password: demoPassword() } })).json();
  const answer = await request.get("/api/conversations", { headers: { Authorization: `Bearer ${login.token}` } });
  return (await answer.json()) as { id: string; kind: string; agentId?: string }[];
}

test("a quick reaction, a pin, sending to yourself, and deleting for everyone", async ({ page, browser, request }) => {
  await signIn(page);
  await openRoom(page, "general");
  await postAs(request, "general", "maya", "Standup moves to 10:30 tomorrow");
  await expect(page.getByText("Standup moves to 10:30 tomorrow")).toBeVisible();

  const row = await hoverMessage(page, "Standup moves to 10:30 tomorrow");
  await row.getByRole("button", { name: "React with ✅" }).click();
  await expect(row.locator(".qv-reactions")).toContainText("✅");

  await (await moreActions(page, "Standup moves")).getByRole("menuitem", { name: "Pin to this conversation" }).click();
  await expect(page.locator(".qv-toast", { hasText: "Pinned" })).toBeVisible();

  await (await moreActions(page, "Standup moves")).getByRole("menuitem", { name: "Send to yourself" }).click();
  const sent = page.locator(".qv-toast", { hasText: "Sent to yourself" });
  await sent.getByRole("button", { name: "Open" }).click();
  await expect(page.locator(".qv-paneheader h2")).toContainText("Maya Chen");
  await expect(page.locator(".qv-saved-from")).toContainText("Sent from #general");

  // Theo watches #general in a second window while Maya deletes.
  const theoContext = await browser.newContext();
  const theo = await theoContext.newPage();
  await signIn(theo, "theo@example.com");
  await openRoom(theo, "general");
  await expect(theo.getByText("Standup moves to 10:30 tomorrow")).toBeVisible();

  await openRoom(page, "general");
  const menu = await moreActions(page, "Standup moves");
  await menu.getByRole("menuitem", { name: /Delete message/ }).click();
  await expect(menu.getByRole("menuitem", { name: /Click again to delete/ })).toBeVisible();
  // Left alone, it disarms by itself.
  await expect(menu.getByRole("menuitem", { name: /Delete message/ })).toBeVisible({ timeout: 6000 });
  await expect(page.getByText("Standup moves to 10:30 tomorrow")).toBeVisible();
  await menu.getByRole("menuitem", { name: /Delete message/ }).click();
  await menu.getByRole("menuitem", { name: /Click again to delete/ }).click();
  await expect(page.getByText("Standup moves to 10:30 tomorrow")).toHaveCount(0);
  await expect(theo.getByText("Standup moves to 10:30 tomorrow")).toHaveCount(0);
  await theoContext.close();
});

test("a new group, an agent brought in with a brief, and the private chat's conversations", async ({ page, request }) => {
  // The stream goes through a relay that holds conversation events back, so the dialog's answer
  // reaches the page before the stream tells of the new group.
  let held: string[] | null = null;
  let releaseHeld = () => {};
  await page.routeWebSocket(/\/api\/ws$/, (socket) => {
    const server = socket.connectToServer();
    server.onMessage((message) => {
      if (held && typeof message === "string" && JSON.parse(message).type === "conversation.updated") held.push(message);
      else socket.send(message);
    });
    releaseHeld = () => {
      for (const message of held ?? []) socket.send(message);
      held = null;
    };
  });
  await signIn(page);
  held = [];
  await page.getByRole("button", { name: "New message" }).click();
  const dialog = page.getByRole("dialog", { name: "New message" });
  await dialog.getByLabel("Search people").fill("theo");
  await dialog.getByRole("button", { name: /Theo Park/ }).click();
  await dialog.getByLabel("Search people").fill("priya");
  await dialog.getByRole("button", { name: /Priya Nair/ }).click();
  await dialog.getByRole("button", { name: "Start a group of 3" }).click();
  await expect(page.locator(".qv-paneheader h2")).toHaveText("Theo and Priya");
  releaseHeld();
  await expect(page.locator(".qv-paneheader h2")).toHaveText("Theo and Priya");

  // The group's guideline for agents, written from its header.
  await page.locator(".qv-paneheader").getByRole("button", { name: "Write a guideline for agents" }).click();
  const guideline = page.getByRole("dialog", { name: "Guideline for agents" });
  await guideline.getByRole("button", { name: "Write one" }).click();
  await guideline.getByLabel("Guideline").fill("Answer in one short paragraph.");
  await guideline.getByRole("button", { name: "Save" }).click();
  await expect(page.locator(".qv-toast", { hasText: "Guideline saved" })).toBeVisible();
  await page.keyboard.press("Escape");
  await expect(page.locator(".qv-paneheader").getByRole("button", { name: "Guideline for agents", exact: true })).toBeVisible();

  await page.locator(".qv-paneheader").getByRole("button", { name: "Bring in an agent" }).click();
  const bring = page.getByRole("dialog", { name: /Bring in an agent/ });
  await bring.getByLabel("Scout", { exact: false }).first().check();
  await bring.getByText("Last 20").click();
  await bring.getByLabel("What should Scout do?").fill("check the launch date against the release notes");
  await bring.getByRole("button", { name: "Bring in Scout" }).click();
  await expect(page.locator("article.qv-msg", { hasText: "check the launch date against the release notes" })).toBeVisible();

  await sidebarRow(page, "Scout").click();
  await expect(page.getByRole("region", { name: "Private chat with Scout" })).toBeVisible();
  const chat = (await conversationsOf(request)).find((c) => c.kind === "agent")!;
  await postAs(request, chat.id, "scout", "The cancel fix is merged; the progress bar resets now.");
  await expect(page.getByText("The cancel fix is merged; the progress bar resets now.")).toBeVisible();

  await page.getByRole("button", { name: "Chat options" }).click();
  await page.getByRole("menuitem", { name: "Start a new conversation" }).click();
  await expect(page.locator(".qv-toast", { hasText: "New conversation. Scout starts fresh" })).toBeVisible();
  await expect(page.getByText("Ask Scout anything.")).toBeVisible();

  await page.getByRole("button", { name: "Chat options" }).click();
  await page.getByRole("menuitem", { name: "Past conversations…" }).click();
  await page.getByRole("dialog", { name: "Past conversations" }).getByRole("button", { name: /What's left on the upload progress work/ }).click();
  await expect(page.locator(".qv-earlier")).toContainText("Earlier conversation");
  await expect(page.getByText("The cancel fix is merged; the progress bar resets now.")).toBeVisible();
  await expect(page.locator('[contenteditable="false"]')).toHaveCount(1);

  await page.getByRole("button", { name: "Continue this conversation" }).click();
  await expect(page.locator(".qv-toast", { hasText: "Back in “What's left on the upload progress work?”" })).toBeVisible();
  await expect(page.locator(".qv-earlier")).toHaveCount(0);
  await expect(page.getByText("The cancel fix is merged; the progress bar resets now.")).toBeVisible();
});

test("Import history on Scout's page opens the private chat with its import dialog", async ({ page }) => {
  await signIn(page);
  await page.keyboard.press("Control+,");
  await page.getByRole("searchbox", { name: "Search settings" }).fill("agent");
  await page.locator(".st-nav__results .st-navitem", { hasText: "Agents" }).first().click();
  await page.locator(".ag-who").click();
  await page.getByRole("dialog", { name: "Switch agent" }).getByRole("option", { name: /Scout/ }).click();
  await page.getByRole("button", { name: "Import history…" }).click();
  await expect(page.getByRole("region", { name: "Private chat with Scout" })).toBeVisible();
  await expect(page.getByRole("dialog", { name: "Import history" })).toBeVisible();
});
