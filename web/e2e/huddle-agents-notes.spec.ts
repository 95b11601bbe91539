import { expect, test, type Page } from "@playwright/test";
import config from "./playwright.config";
import { installRelayRoomKit } from "./relayRoomKit";
import { openRoom, postAs, signIn } from "./support";

// Notes and an agent in a huddle, over the devserver's relay room. Chromium's stand-in microphone
// gives the page a voice; the voice service's end of each peer connection is stood in in the page
// (offers still go to the devserver's stand-ins), and the test speaks through it.

const args = (config.use?.launchOptions?.args ?? []) as string[];
test.use({
  launchOptions: { ...config.use?.launchOptions, args: [...args, "--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream"] },
  permissions: ["microphone"],
});

const VOICE_STAND_IN = () => {
  type Channel = { readyState: string; kind: string; onopen?: () => void; onclose?: () => void; onmessage?: (m: { data: string }) => void; send(t: string): void; close(): void };
  const voice = {
    channels: [] as Channel[],
    sent: [] as { kind: string; message: Record<string, unknown> }[],
    emit(kind: string, event: unknown) {
      for (const c of voice.channels) if (c.kind === kind && c.readyState === "open") c.onmessage?.({ data: JSON.stringify(event) });
    },
  };
  (window as unknown as { __voice: typeof voice }).__voice = voice;
  (globalThis as { __relayLocalAudio?: boolean }).__relayLocalAudio = true;
  let lastKind = "";
  const realFetch = window.fetch.bind(window);
  window.fetch = (input: RequestInfo | URL, init?: RequestInit) => {
    const url = String(input instanceof Request ? input.url : input);
    if (url.includes("/stand-in/")) lastKind = url.includes("/listen") ? "listen" : "voice";
    return realFetch(input, init);
  };
  class StandInPeer {
    connectionState = "new";
    onconnectionstatechange: (() => void) | null = null;
    ontrack: ((e: { streams: MediaStream[] }) => void) | null = null;
    private channel: Channel | null = null;
    createDataChannel() {
      const channel: Channel = {
        readyState: "connecting",
        kind: "",
        send: (text: string) => voice.sent.push({ kind: channel.kind, message: JSON.parse(text) }),
        close() {
          this.readyState = "closed";
        },
      };
      this.channel = channel;
      voice.channels.push(channel);
      return channel;
    }
    addTrack() {}
    async createOffer() {
      return { type: "offer", sdp: "v=0\r\ns=window\r\n" };
    }
    async setLocalDescription() {}
    async setRemoteDescription() {
      const channel = this.channel!;
      channel.kind = lastKind;
      if (channel.kind === "voice") {
        const context = new AudioContext();
        const out = context.createMediaStreamDestination();
        context.createOscillator().connect(out);
        this.ontrack?.({ streams: [out.stream] });
      }
      setTimeout(() => {
        this.connectionState = "connected";
        channel.readyState = "open";
        channel.onopen?.();
      }, 50);
    }
    close() {}
  }
  (window as unknown as { RTCPeerConnection: unknown }).RTCPeerConnection = StandInPeer;
};

const emit = (page: Page, kind: "listen" | "voice", event: unknown) =>
  page.evaluate(([k, e]) => (window as unknown as { __voice: { emit(k: string, e: unknown): void } }).__voice.emit(k as string, e), [kind, event] as const);
const sentTo = (page: Page, kind: string) =>
  page.evaluate((k) => (window as unknown as { __voice: { sent: { kind: string; message: Record<string, unknown> }[] } }).__voice.sent.filter((s) => s.kind === k).map((s) => s.message), kind);

test("Maya takes notes in a huddle, adds Scout, hands it work by voice, and removing Scout ends its call", async ({ page, request }) => {
  test.setTimeout(150_000);
  await request.post("/api/_test/reset");
  expect((await request.post("/api/_test/huddles/media", { data: {} })).ok()).toBe(true);
  await request.put("/api/_test/voice", { data: { on: true } });
  const { roomId } = await postAs(request, "general", "priya", "Huddle in five.");
  await page.addInitScript(installRelayRoomKit);
  await page.addInitScript(VOICE_STAND_IN);
  await signIn(page);
  await openRoom(page, "general");

  await page.getByRole("button", { name: /^Start a huddle/ }).click();
  const stage = page.getByRole("dialog", { name: "Huddle" });
  await expect(stage.getByRole("status").first()).toHaveText("Waiting for others to join");

  // Notes on: Maya's own voice is heard on its own session, and what she says becomes a line.
  await stage.getByRole("button", { name: "Take notes: who says what, and what shared screens show" }).click();
  await expect(stage.getByText("Notes are on, taken by your app: who says what, and what shared screens show.")).toBeVisible();
  const pane = page.getByRole("complementary", { name: "Notes" });
  await expect(pane).toBeVisible();
  await expect.poll(async () => (await sentTo(page, "listen")).length === 0 && (await page.evaluate(() => (window as unknown as { __voice: { channels: { kind: string; readyState: string }[] } }).__voice.channels.some((c) => c.kind === "listen" && c.readyState === "open")))).toBe(true);
  await emit(page, "listen", { type: "input_audio_buffer.speech_started", item_id: "i1" });
  await emit(page, "listen", { type: "input_audio_buffer.speech_stopped", item_id: "i1" });
  await emit(page, "listen", { type: "conversation.item.input_audio_transcription.completed", item_id: "i1", transcript: "We ship the sync fix on Friday." });
  await pane.getByRole("tab", { name: /^Who said what/ }).click();
  await expect(pane.getByText("We ship the sync fix on Friday.")).toBeVisible({ timeout: 15_000 });
  await expect(pane.locator(".qv-notes__who strong")).toHaveText("Maya Chen");
  await expect(pane.getByRole("tab", { name: "Who said what · 1" })).toBeVisible();

  // Scout joins as its own participant in the room.
  await stage.getByRole("button", { name: "Add an agent" }).click();
  const dialog = page.getByRole("dialog", { name: "Add to the huddle" });
  await dialog.getByRole("radio", { name: /Scout/ }).check();
  await expect(dialog.getByText(/^Scout will hear everyone in the huddle and answer when someone says its name\./)).toBeVisible();
  await dialog.getByRole("button", { name: "Add Scout" }).click();
  const tile = stage.getByRole("group", { name: "Scout, agent, listening, added by you" });
  await expect(tile).toBeVisible({ timeout: 20_000 });
  await expect(stage.getByText("Scout is listening to this huddle")).toBeVisible();

  // A line naming Scout is for it; it hands the work over through its tool.
  await emit(page, "voice", { type: "input_audio_buffer.speech_started", item_id: "u1" });
  await emit(page, "voice", { type: "conversation.item.input_audio_transcription.completed", item_id: "u1", transcript: "Scout, can you fix the flaky upload test?" });
  await expect
    .poll(async () => (await sentTo(page, "voice")).map((m) => ((m.item as { content?: { text: string }[] } | undefined)?.content?.[0]?.text ?? m.type)))
    .toEqual(expect.arrayContaining([expect.stringMatching(/^That was someone in the huddle\. They said your name/), "response.create"]));
  await emit(page, "voice", { type: "response.created" });
  await emit(page, "voice", { type: "response.function_call_arguments.done", call_id: "tool_1", name: "ask_agent_work", arguments: '{"request":"Fix the flaky upload test"}' });
  await expect
    .poll(async () => (await sentTo(page, "voice")).filter((m) => (m.item as { type?: string } | undefined)?.type === "function_call_output").map((m) => JSON.parse((m.item as { output: string }).output).status))
    .toEqual(["started"]);
  await stage.getByRole("button", { name: "The huddle's thread" }).click();
  await expect(page.locator(".hw-side").getByText("Fix the flaky upload test", { exact: true })).toBeVisible();
  // Its answer lands in the thread, and Scout is told once that it finished.
  await expect(page.locator(".hw-side").getByText(/^Done: Fix the flaky upload test\./)).toBeVisible({ timeout: 15_000 });
  const finished = async () =>
    (await sentTo(page, "voice")).filter((m) => ((m.item as { content?: { text: string }[] } | undefined)?.content?.[0]?.text ?? "").startsWith('Scout finished "Fix the flaky upload test"')).length;
  await expect.poll(finished, { timeout: 15_000 }).toBe(1);

  // Removing Scout takes it out of the room and ends its call.
  await tile.getByRole("button", { name: "Remove Scout from the huddle" }).click();
  await expect(tile).toBeHidden();
  await expect
    .poll(() => page.evaluate(() => (window as unknown as { __voice: { channels: { kind: string; readyState: string }[] } }).__voice.channels.filter((c) => c.kind === "voice").map((c) => c.readyState)))
    .toEqual(["closed"]);
  const live = await (await request.get(`/api/_test/huddles/room/${roomId}`)).json();
  expect(live.agents).toEqual([]);
  expect(live.agentsEver).toHaveLength(1);
});
