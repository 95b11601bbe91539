import { expect, test } from "@playwright/test";
import { demoEmail, demoPassword, signIn } from "./support";

// A to-do an agent reports on in the thread it came from: "its thread" opens that thread.

test.describe.configure({ timeout: 180_000 });

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
});

test("its thread opens the thread the agent reports in", async ({ page, request }) => {
  const login = (await (await request.post("/api/auth/login", { data: { email: demoEmail(), password: demoPassword() } })).json()) as {
    token: string;
    me: { workspace: { id: string } };
  };
  const headers = { Authorization: `Bearer ${login.token}`, "X-Workspace-Id": login.me.workspace.id };
  const { todos } = (await (await request.get("/api/todos", { headers })).json()) as { todos: { id: string; title: string; source?: { messageId?: string } | null }[] };
  const fromMessage = todos.find((t) => t.source?.messageId)!;
  const members = (await (await request.get("/api/members", { headers })).json()) as { id: string; handle: string }[];
  const scout = members.find((m) => m.handle === "scout")!;
  const handed = await request.post(`/api/todos/${fromMessage.id}/handoff`, { headers, data: { agentId: scout.id, report: "thread", finish: "review" } });
  expect(handed.ok()).toBe(true);

  await page.setViewportSize({ width: 1400, height: 900 });
  await signIn(page);
  await page.locator(".qv-hallway button.qv-navitem", { hasText: /^Work/ }).click();
  await page.locator(".w1-view").getByText(fromMessage.title).first().click();
  const task = page.getByRole("complementary", { name: "Task" });
  await task.getByRole("button", { name: "its thread" }).click();
  const thread = page.getByRole("complementary", { name: "Thread" });
  await expect(thread).toContainText("@scout can you summarise what changed in the sync service last week?");
  await expect(page.locator(".qv-paneheader h2").first()).toHaveText("general");
  if (process.env.QUORVANE_E2E_SHOTS) await page.screenshot({ path: `${process.env.QUORVANE_E2E_SHOTS}/agent-work-thread.png` });
});
