import { expect, test } from "@playwright/test";
import { base } from "./support";

// A newcomer's first run: a workspace, a teammate, a computer, an agent and its first answer.

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
});

test("a new sign-up goes from their name to a first answer in #general", async ({ page, request }) => {
  test.setTimeout(120_000);
  await page.goto("/");
  await page.getByLabel("Server address").fill(base());
  await page.getByRole("button", { name: "Connect" }).click();
  await page.getByRole("button", { name: "Create an account" }).click();
  await page.getByLabel("Your name").fill("Ana Ruiz");
  await page.getByLabel("Email").fill("ana@newteam.example");
  await page.getByLabel("Password").fill("a-long-password");
  await page.getByRole("button", { name: "Create account" }).click();

  // You
  await expect(page.getByRole("heading", { name: "Let's set you up, Ana." })).toBeVisible();
  await page.getByLabel("What you do").fill("Founder");
  await page.getByRole("button", { name: "Continue" }).click();

  // Workspace
  await page.getByRole("radio", { name: /Create a new workspace/ }).click();
  await page.getByLabel("Workspace name").fill("Orbit Labs");
  const created = page.waitForResponse((r) => r.url().endsWith("/api/workspaces") && r.request().method() === "POST");
  await page.getByRole("button", { name: "Create workspace" }).click();
  const workspaceId = ((await (await created).json()) as { id: string }).id;

  // Teammates
  await expect(page.getByRole("heading", { name: "Who else is in Orbit Labs?" })).toBeVisible();
  await page.getByLabel("Teammate 1 email").fill("sam@orbit.example");
  await page.getByRole("button", { name: "Send 1 invite" }).click();
  const outbox = (await (await request.get("/api/_test/outbox")).json()) as { to: string }[];
  expect(outbox.map((m) => m.to)).toContain("sam@orbit.example");

  // Computer
  await page.getByRole("button", { name: "Get the commands" }).click();
  const commands = page.locator(".ob-commands");
  await expect(commands).toContainText("qc_");
  const token = /qc_[A-Za-z0-9_-]{32}/.exec((await commands.textContent()) ?? "")![0];
  await request.post("/api/_test/gateway/connect", { data: { token } });
  await expect(page.getByRole("status").filter({ hasText: "Ana's computer is connected." })).toBeVisible();
  await page.getByRole("button", { name: "Continue" }).click();

  // First agent
  await page.getByRole("radio", { name: /Scout/ }).click();
  await page.getByRole("button", { name: "Create Scout" }).click();

  // Try it
  await expect(page.getByRole("heading", { name: "Say hi to Scout." })).toBeVisible();
  await page.getByRole("button", { name: "Send" }).click();
  // The agent's computer plays its part: the run the mention started answers in the thread.
  const session = (await (await request.post("/api/auth/login", { data: { email: "ana@newteam.example", password: "a-long-password" } })).json()).token as string;
  const headers = { Authorization: `Bearer ${session}`, "X-Workspace-Id": workspaceId };
  const general = ((await (await request.get("/api/conversations", { headers })).json()) as { id: string; name?: string }[]).find((c) => c.name === "general")!;
  await expect.poll(async () => ((await (await request.get(`/api/rooms/${general.id}/runs`, { headers })).json()) as unknown[]).length).toBe(1);
  const [run] = (await (await request.get(`/api/rooms/${general.id}/runs`, { headers })).json()) as { id: string }[];
  await request.post("/api/_test/runs/move", { data: { runId: run!.id, finish: { reply: "Hi! I can look things up and answer with sources." } } });
  await expect(page.getByText(/I can look things up and answer with sources/)).toBeVisible({ timeout: 20_000 });
  await expect(page.getByText(/^You're set\. Your invites are on their way\./)).toBeVisible();
  await page.getByRole("button", { name: "Open Orbit Labs" }).click();
  await expect(page.locator(".qv-frame")).toBeVisible();
  await expect(page.locator(".qv-conversation")).toContainText("what can you help us with?");
});
