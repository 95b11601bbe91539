import { createHmac } from "node:crypto";
import { expect, test, type APIRequestContext, type Page } from "@playwright/test";
import { demoEmail, demoPassword, openRoom, signIn } from "./support";

// An automation made in a room, set off by a signed webhook call: its run, its answer in the room,
// a badly signed call, calls held while paused and replayed, and a rotated address and secret.

const shot = (page: Page, name: string) => (process.env.QV_SHOTS ? page.screenshot({ path: `${process.env.QV_SHOTS}/${name}.png` }) : Promise.resolve());

test.describe.configure({ timeout: 120_000 });

const sign = (secret: string, body: string) => "sha256=" + createHmac("sha256", secret).update(body).digest("hex");

/** A fresh demo, signed in, with #general's automations panel open. */
async function openGeneralAutomations(page: Page, request: APIRequestContext) {
  await request.post("/api/_test/reset");
  await page.setViewportSize({ width: 1400, height: 900 });
  await signIn(page);
  await openRoom(page, "general");
  await page.getByRole("button", { name: "Automations in this room" }).click();
  return page.locator(".au-roompanel");
}

async function readSecrets(page: Page) {
  const url = (await page.locator('code[data-secret="url"]').textContent())!.trim();
  const secret = (await page.locator('code[data-secret="signing"]').textContent())!.trim();
  return { url, secret };
}

test("a signed webhook automation in #general runs, holds calls while paused, replays them and rotates", async ({ page, request }) => {
  const details = await openGeneralAutomations(page, request);
  await expect(details.getByText("Weekday digest")).toBeVisible();
  await details.getByRole("button", { name: "New", exact: true }).click();

  const editor = page.locator(".qv-modal", { hasText: "New automation" });
  await editor.getByLabel("Name").fill("Deploy digest");
  await editor.getByPlaceholder(/Read yesterday's messages/).fill("Say what was deployed and what to watch for.");
  await editor.getByText("On a schedule", { exact: true }).click();
  await editor.getByRole("button", { name: "Fridays at 16:00" }).click();
  await expect(editor.getByText(/^Every Friday at 16:00, /)).toBeVisible();
  await editor.getByText("Also when its webhook is called").click();
  await editor.getByText("Require signed calls").click();
  await shot(page, "automation-editor");
  await editor.getByRole("button", { name: "Review" }).click();

  const review = page.locator(".qv-modal", { hasText: "Review" });
  await expect(review.getByText(/^Its next runs/)).toBeVisible();
  await review.getByRole("button", { name: "Save", exact: true }).click();

  const step = page.locator(".qv-modal", { hasText: "Its webhook" });
  await expect(step.getByText("Webhook URL")).toBeVisible();
  await expect(step.getByText("Signing secret")).toBeVisible();
  await expect(step.getByText(/X-Quorvane-Signature: sha256=/)).toBeVisible();
  const first = await readSecrets(page);
  expect(first.url).toContain("/api/hooks/");
  await step.getByRole("button", { name: "Done" }).click();
  await expect(details.getByText("Deploy digest")).toBeVisible();

  // A signed call runs it; its answer posts in #general with a tag that opens the run.
  const body = JSON.stringify({ service: "web", version: "0.7.0" });
  const called = await request.post(first.url, { data: body, headers: { "Content-Type": "application/json", "X-Quorvane-Signature": sign(first.secret, body) } });
  expect(called.status()).toBe(202);
  await page.keyboard.press("Escape");
  const tag = page.locator(".au-tag", { hasText: "Deploy digest" });
  await expect(tag).toBeVisible();
  await tag.click();

  const detail = page.locator("aside.au-detail");
  await expect(detail.locator("h3")).toHaveText("Deploy digest");
  const runs = detail.locator(".au-run");
  await expect(runs).toHaveCount(1);
  await expect(runs.first()).toContainText("Webhook");
  await expect(runs.first()).toContainText("Done");
  await expect(runs.first().getByText(/Deploy digest\*?\*? for #general/)).toBeVisible();
  await shot(page, "automations-page");

  // A badly signed call runs nothing.
  const bad = await request.post(first.url, { data: body, headers: { "Content-Type": "application/json", "X-Quorvane-Signature": sign("not the secret", body) } });
  expect(bad.status()).toBe(401);

  // Paused, a call is held; Replay waits for Resume.
  await detail.getByRole("button", { name: "Pause" }).click();
  await expect(detail.getByRole("button", { name: "Resume" })).toBeVisible();
  const held = await request.post(first.url, { data: body, headers: { "Content-Type": "application/json", "X-Hub-Signature-256": sign(first.secret, body) } });
  expect(held.status()).toBe(202);
  await page.evaluate(() => window.dispatchEvent(new Event("focus")));
  await expect(detail.getByText(/1 call/)).toBeVisible();
  await expect(detail.getByRole("button", { name: "Replay" })).toBeDisabled();
  await detail.getByRole("button", { name: "Resume" }).click();
  await expect(detail.getByRole("button", { name: "Replay" })).toBeEnabled();
  await detail.getByRole("button", { name: "Replay" }).click();
  await expect(page.getByText("Replaying 1")).toBeVisible();
  await expect(runs.filter({ hasText: "Replayed webhook" })).toHaveCount(1);
  await expect(runs.filter({ hasText: "Replayed webhook" })).toContainText("Done");
  await expect(runs).toHaveCount(2);

  // Rotating shows a new address and a new secret, once.
  await detail.getByRole("button", { name: "Rotate" }).click();
  await detail.getByRole("button", { name: "The old URL stops working" }).click();
  await expect(page.locator(".qv-modal", { hasText: "Its webhook" }).getByText("Signing secret")).toBeVisible();
  const second = await readSecrets(page);
  expect(second.url).not.toBe(first.url);
  expect(second.secret).not.toBe(first.secret);
  await page.locator(".qv-modal", { hasText: "Its webhook" }).getByRole("button", { name: "Done" }).click();
  const old = await request.post(first.url, { data: body, headers: { "X-Quorvane-Signature": sign(first.secret, body) } });
  expect(old.status()).toBe(404);
});

test("a trial started with a webhook automation is followed while its webhook step is open", async ({ page, request }) => {
  const details = await openGeneralAutomations(page, request);
  await details.getByRole("button", { name: "New", exact: true }).click();
  const editor = page.locator(".qv-modal", { hasText: "New automation" });
  await editor.getByLabel("Name").fill("Release check");
  await editor.getByPlaceholder(/Read yesterday's messages/).fill("Check the release notes.");
  await editor.getByText("Also when its webhook is called").click();
  await editor.getByRole("button", { name: "Review" }).click();
  const created = page.waitForResponse((r) => r.url().endsWith("/api/automations") && r.request().method() === "POST");
  await page.locator(".qv-modal", { hasText: "Review" }).getByRole("button", { name: "Save and try it once" }).click();
  const { automation } = (await (await created).json()) as { automation: { id: string } };

  // The trial ends while the webhook's address is still being read.
  const step = page.locator(".qv-modal", { hasText: "Its webhook" });
  await expect(step.getByText("Webhook URL")).toBeVisible();
  const login = (await (await request.post("/api/auth/login", { data: { email: demoEmail(), password: demoPassword() } })).json()) as { token: string; me: { workspace: { id: string } } };
  const headers = { Authorization: `Bearer ${login.token}`, "X-Workspace-Id": login.me.workspace.id };
  await expect
    .poll(async () => ((await (await request.get(`/api/automations/runs?automationId=${automation.id}`, { headers })).json()) as { runs: { status: string }[] }).runs[0]?.status)
    .toBe("completed");
  await step.getByRole("button", { name: "Done" }).click();

  const row = details.locator(".au-row", { hasText: "Release check" });
  await expect(row).toBeVisible();
  await expect(row.locator(".au-pill")).toHaveText("On");
});
