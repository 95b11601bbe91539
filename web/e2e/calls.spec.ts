import { expect, test, type Page } from "@playwright/test";
import { sidebarRow, signIn } from "./support";
import config from "./playwright.config";

// Chromium's own stand-in microphone; the provider's end of the peer connection is stood in in the
// page (the link's seam), while the offer itself goes to the demo server's provider stand-in.
const args = (config.use?.launchOptions?.args ?? []) as string[];
test.use({
  launchOptions: { ...config.use?.launchOptions, args: [...args, "--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream"] },
  permissions: ["microphone"],
});

const STAND_IN = () => {
  type Channel = { readyState: string; onopen?: () => void; onclose?: () => void; onmessage?: (m: { data: string }) => void; send(t: string): void; close(): void };
  const voice = { channel: null as Channel | null, sent: [] as unknown[], emit: (event: unknown) => voice.channel?.onmessage?.({ data: JSON.stringify(event) }) };
  (window as unknown as { __voice: typeof voice }).__voice = voice;
  class StandInPeer {
    connectionState = "new";
    onconnectionstatechange: (() => void) | null = null;
    ontrack: unknown = null;
    private channel: Channel | null = null;
    createDataChannel() {
      const channel: Channel = {
        readyState: "connecting",
        send: (text: string) => voice.sent.push(JSON.parse(text)),
        close() {
          this.readyState = "closed";
        },
      };
      this.channel = channel;
      voice.channel = channel;
      return channel;
    }
    addTrack() {}
    async createOffer() {
      return { type: "offer", sdp: "v=0\r\ns=window\r\n" };
    }
    async setLocalDescription() {}
    async setRemoteDescription() {
      setTimeout(() => {
        this.connectionState = "connected";
        this.channel!.readyState = "open";
        this.channel!.onopen?.();
      }, 50);
    }
    close() {}
  }
  (window as unknown as { RTCPeerConnection: unknown }).RTCPeerConnection = StandInPeer;
};

const emit = (page: Page, event: unknown) => page.evaluate((e) => (window as unknown as { __voice: { emit(e: unknown): void } }).__voice.emit(e), event);
const sent = (page: Page) => page.evaluate(() => (window as unknown as { __voice: { sent: unknown[] } }).__voice.sent);

test("Maya calls Scout, hands it work by voice, hears when it's done, and the card keeps the call", async ({ page, request }) => {
  test.setTimeout(90_000);
  await request.post("/api/_test/reset");
  await request.put("/api/_test/voice", { data: { on: true } });
  await page.addInitScript(STAND_IN);
  await signIn(page);
  await sidebarRow(page, "Scout").click();
  await page.getByRole("button", { name: "Call Scout" }).click();

  await expect(page.locator("section.vc-bar .vc-bar__status")).toHaveText(/Live/);
  const offers = (await (await request.get("/api/_test/voice/offers")).json()) as unknown[];
  expect(offers).toHaveLength(1);

  await emit(page, { type: "input_audio_buffer.speech_started", item_id: "u1" });
  await emit(page, { type: "conversation.item.input_audio_transcription.delta", item_id: "u1", delta: "Can you fix the flaky upload test?" });
  await emit(page, { type: "conversation.item.input_audio_transcription.completed", item_id: "u1", transcript: "Can you fix the flaky upload test?" });
  await emit(page, { type: "input_audio_buffer.speech_stopped" });
  await expect(page.locator(".vc-bar__caption")).toContainText("You Can you fix the flaky upload test?");

  await emit(page, { type: "response.created" });
  await emit(page, { type: "response.function_call_arguments.done", call_id: "tool_1", name: "ask_agent_work", arguments: '{"request":"Fix the flaky upload test"}' });
  await emit(page, { type: "response.done", response: { output: [{ type: "function_call", call_id: "tool_1", name: "ask_agent_work", arguments: "{}" }] } });
  await expect(page.locator("section.vc-bar .vc-chip")).toContainText("Fix the flaky upload test");
  await expect(page.locator("article.qv-msg", { hasText: "Asked on a call with Scout" })).toBeVisible();
  await expect(page.locator("section.vc-bar .vc-chip--done")).toBeVisible({ timeout: 15_000 });
  // The run the request asked for ends with the answer, so no run card is left working.
  await expect(page.locator("article.qv-msg", { hasText: "Done: Fix the flaky upload test." })).toBeVisible();
  await expect(page.locator(".qv-run")).toHaveCount(0);

  // The done note reaches the provider once, even as later records of the call arrive.
  await expect
    .poll(async () => (await sent(page)).filter((m) => JSON.stringify(m).includes("Scout finished")).length, { timeout: 30_000 })
    .toBe(1);
  await page.waitForTimeout(2_500);
  expect((await sent(page)).filter((m) => JSON.stringify(m).includes("Scout finished")).length).toBe(1);
  const outputs = (await sent(page)).filter((m) => JSON.stringify(m).includes("function_call_output"));
  expect(outputs).toHaveLength(1);

  await page.locator("section.vc-bar").getByRole("button", { name: "End" }).click();
  await expect(page.locator("section.vc-bar .vc-bar__status")).toHaveText(/^Call ended · \d+ s$/);
  const card = page.locator(".vc-card--ended").last();
  await expect(card).toContainText("Call with Scout");
  await expect(card.locator(".vc-card__meta")).toHaveText(/^\d+ s$/);
  await card.locator("summary").click();
  await expect(card).toContainText("Can you fix the flaky upload test?");

  await page.reload();
  await expect(page.locator("article.qv-msg", { hasText: "Done: Fix the flaky upload test." })).toBeVisible();
  await expect(page.locator(".qv-run")).toHaveCount(0);
});
