import { expect, test, type Browser, type Page } from "@playwright/test";
import { demoEmail, openRoom, signIn } from "./support";

// Runs as people see them: a mention makes a run the test moves step by step, a permission is
// allowed from the card, the answer lands with its details; and a teammate's request to an agent
// that needs approval waits for its owner.

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
});

async function signedInPage(browser: Browser, email: string) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await signIn(page, email);
  return { context, page };
}

/** Types "@scout" through the mention picker, then the rest, and sends. */
async function askScout(page: Page, rest: string) {
  await page.locator(".qv-conversation .qv-composer__input").click();
  await page.keyboard.type("@scou");
  await expect(page.getByRole("listbox", { name: "Mention someone" })).toContainText("Scout");
  await page.keyboard.press("Enter");
  await page.keyboard.type(rest);
  await page.keyboard.press("Enter");
}

test("Maya mentions Scout; the run works, asks to allow a step, and answers", async ({ page, request }) => {
  test.setTimeout(90_000);
  await signIn(page);
  await openRoom(page, "general");
  await askScout(page, "what does the README say about releases?");

  const card = page.locator(".qv-run").first();
  await expect(card).toContainText("Scout");
  const move = async (data: Record<string, unknown>) => expect((await request.post("/api/_test/runs/move", { data: { agent: "scout", ...data } })).ok()).toBe(true);

  await move({ step: { kind: "status", text: "Checking the release notes" } });
  await move({ step: { kind: "tool", text: "Using Read: docs/release.md" } });
  await expect(card).toHaveClass(/qv-run--working/);
  await expect(card).toContainText("release.md");
  await expect(card.locator(".qv-run__live")).toHaveText("Scout is working");
  // Expanded, it lists every step.
  await card.getByRole("button", { name: "Expand" }).click();
  await expect(card.locator(".qv-run__log")).toContainText("Checking the release notes");

  await move({ permission: { summary: "Run npm test", tool: "Bash", input: "npm test", suggestedRule: "Bash(npm test)" } });
  await expect(card).toContainText("Scout needs your OK");
  const ask = page.getByRole("group", { name: "Scout asks to: Run npm test" });
  await expect(ask).toBeVisible();
  await expect(ask).toContainText("denied in");
  await ask.getByRole("button", { name: "Allow", exact: true }).click();
  await expect(page.getByText("Allowed", { exact: true })).toBeVisible();
  await expect(ask).toHaveCount(0);

  await move({ finish: { reply: "Releases follow docs/release.md.", usage: { toolCalls: 2, inputTokens: 11000, outputTokens: 2345 } } });
  await expect(page.locator(".qv-run")).toHaveCount(0);
  const answer = page.locator("article.qv-msg", { hasText: "Releases follow docs/release.md." });
  const openThread = page.getByRole("button", { name: /1 reply/ }).last();
  if (await answer.count() === 0) await openThread.click();
  const details = page.locator(".rd").last();
  await expect(details).toContainText("Done");
  await expect(details).toContainText("2 steps · 13k tokens");
  await details.getByRole("button", { name: /View run/ }).click();
  await expect(details.locator(".rd__step")).toHaveCount(3);
  await expect(details).toContainText("Checking the release notes");
});

test("Theo's request to an agent that needs approval waits for Maya, who approves it", async ({ browser, request }) => {
  test.setTimeout(90_000);
  const maya = await signedInPage(browser, demoEmail());
  // Scout now needs its owner's approval for teammates' requests.
  const login = await request.post("/api/auth/login", { data: { email: demoEmail(), password: process.env.QUORVANE_E2E_DEMO_PASSWORD ?? "harbor-lab-demo" } });
  const { token, me } = (await login.json()) as { token: string; me: { workspace: { id: string } } };
  const headers = { Authorization: `Bearer ${token}`, "X-Workspace-Id": me.workspace.id };
  const members = (await (await request.get("/api/members", { headers })).json()) as { id: string; handle: string }[];
  const scout = members.find((m) => m.handle === "scout")!;
  expect((await request.put(`/api/agents/${scout.id}/sharing`, { headers, data: { mode: "everyone", requireApproval: true } })).ok()).toBe(true);

  const theo = await signedInPage(browser, "theo@example.com");
  await openRoom(theo.page, "general");
  await askScout(theo.page, "please tidy the docs folder");
  await expect(theo.page.locator(".qv-run--approval")).toContainText("Scout is waiting for Maya to approve this run.");
  await expect(theo.page.locator(".qv-run--approval").getByRole("button", { name: "Cancel" })).toBeVisible();

  await openRoom(maya.page, "general");
  const waiting = maya.page.locator(".qv-run--approval");
  await expect(waiting).toContainText("Theo wants to use Scout on your maya-workstation. It will read the thread.");
  await waiting.getByRole("button", { name: "Approve" }).click();
  await expect(maya.page.locator(".qv-run--approval")).toHaveCount(0);
  await expect(theo.page.locator(".qv-run").first()).toContainText("Scout");
  await expect(theo.page.locator(".qv-run--approval")).toHaveCount(0);
  await maya.context.close();
  await theo.context.close();
});
