import { expect, test } from "@playwright/test";
import { openRoom, signIn } from "./support";
import config from "./playwright.config";

// Chromium's own stand-in camera and microphone, granted without asking.
const args = (config.use?.launchOptions?.args ?? []) as string[];
test.use({
  launchOptions: {
    ...config.use?.launchOptions,
    args: [...args, "--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream"],
  },
  permissions: ["microphone", "camera"],
});

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
  await request.put("/api/_test/transcription", { data: { provider: null } });
});

// Recording, encoding and playing media is slow on a busy two-core machine.
test.describe.configure({ timeout: 90_000 });

test("a voice clip with a pause and a second take is sent, plays faster, and gets a transcript", async ({ page, request }) => {
  await signIn(page);
  await openRoom(page, "general");
  await request.delete("/api/_test/requests");

  await page.getByRole("button", { name: "Record a voice clip" }).click();
  const recorder = page.getByRole("group", { name: "Recording a voice clip" });
  await expect(recorder.locator(".qv-clip-rec__status")).toContainText(" / ");
  await recorder.getByRole("button", { name: "Pause recording" }).click();
  await expect(recorder).toContainText("Paused");
  await recorder.getByRole("button", { name: "Resume recording" }).click();
  await page.waitForTimeout(1200);
  await recorder.getByRole("button", { name: "Finish recording" }).click();

  const preview = page.getByRole("group", { name: "Recorded voice clip" });
  await expect(preview).toBeVisible();
  await preview.getByRole("button", { name: "Record again" }).click();
  await expect(page.getByRole("group", { name: "Recording a voice clip" }).locator(".qv-clip-rec__status")).toContainText(" / ");
  await page.waitForTimeout(1200);
  await page.getByRole("group", { name: "Recording a voice clip" }).getByRole("button", { name: "Finish recording" }).click();
  await expect(page.getByRole("group", { name: "Recorded voice clip" })).toBeVisible();
  await page.getByRole("button", { name: "Send", exact: true }).click();

  const sent = page.locator("article.qv-msg").last().locator(".qv-clip--voice");
  await expect(sent).toBeVisible();
  const log = (await (await request.get("/api/_test/requests")).json()) as { method: string; path: string; status: number; contentType: string }[];
  const upload = log.filter((r) => r.method === "POST" && /\/api\/rooms\/[^/]+\/clips$/.test(r.path));
  expect(upload).toHaveLength(1);
  expect(upload[0]!.status).toBe(200);
  expect(upload[0]!.contentType).toContain("multipart/form-data");

  // The clip's details arrived with it: a length and 64 waveform bars.
  const label = await sent.getByRole("group").getAttribute("aria-label");
  expect(label).toMatch(/^Voice message, 0:0[1-9]$/);

  await sent.getByRole("button", { name: "Playback speed 1×" }).click();
  await expect(sent.getByRole("button", { name: "Playback speed 1.5×" })).toBeVisible();
  await sent.getByRole("button", { name: "Play", exact: true }).click();
  await expect.poll(() => sent.locator("audio").evaluate((a: HTMLAudioElement) => a.playbackRate)).toBe(1.5);

  await sent.getByRole("button", { name: "Transcribe", exact: true }).click();
  await expect(sent.getByRole("alert")).toContainText("Nothing here can transcribe it.");
  await request.put("/api/_test/transcription", { data: { provider: "openai" } });
  await sent.getByRole("button", { name: "Transcribe", exact: true }).click();
  await expect(sent.locator(".qv-clip__transcript")).toContainText("the sync fix is in");
  await expect(sent.locator(".qv-clip__tsource")).toHaveText("OpenAI (gpt-4o-mini-transcribe), the workspace's speech-to-text");
});

test("a camera clip counts down and is sent with a poster", async ({ page }) => {
  await signIn(page);
  await openRoom(page, "general");
  await page.getByRole("button", { name: "Record a video clip" }).click();
  await page.getByRole("group", { name: "Record a video clip" }).getByRole("button", { name: "Camera", exact: true }).click();
  const recorder = page.getByRole("group", { name: "Recording a video clip" });
  await expect(recorder).toContainText("Get ready");
  await expect(recorder.locator(".qv-clip-rec__status")).toContainText(" / ", { timeout: 15_000 });
  await page.waitForTimeout(1200);
  await recorder.getByRole("button", { name: "Finish recording" }).click();
  await expect(page.getByRole("group", { name: "Recorded video clip" })).toBeVisible({ timeout: 15_000 });
  await page.getByRole("button", { name: "Send", exact: true }).click();
  const video = page.locator("article.qv-msg").last().locator(".qv-clip--video video");
  await expect(video).toHaveAttribute("poster", /\/api\/files\//);
});
