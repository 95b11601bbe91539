import { describe, expect, it, vi } from "vitest";
import { ApiError } from "../api/request";
import { VoiceCallSession, WARNING_NOTE, type SessionOptions } from "./session";
import type { VoiceCall, VoiceCallAction } from "./voiceApi";

function harness(over: Partial<SessionOptions> = {}, maxSeconds = 900) {
  let now = 1_000_000;
  const timers: { fn: () => void; at: number; every: number | null; gone: boolean }[] = [];
  const sent: unknown[] = [];
  let onEvent: (e: unknown) => void = () => {};
  const link = { providerCallId: "rtc_1", send: (m: unknown) => sent.push(m), setMuted: vi.fn(), levels: () => ({ caller: 0.2, agent: 0.5 }), close: vi.fn() };
  const api = {
    start: vi.fn(async () => ({ call: { id: "call_1", cardMessageId: "m1", maxSeconds, actions: [] }, connect: { url: "u", clientSecret: "s" } })),
    get: vi.fn(async () => ({ id: "call_1", endReason: "voice_off" }) as VoiceCall),
    connected: vi.fn(async () => ({})),
    transcript: vi.fn(async () => ({ id: "call_1", status: "live", actions: [] }) as unknown as VoiceCall),
    work: vi.fn(async (_id: string, request: string) => ({ id: "a1", request, status: "queued" }) as VoiceCallAction),
    end: vi.fn(async (_id: string, reason: string) => ({ endReason: reason, actions: [], durationSeconds: 12 })),
  };
  const session = new VoiceCallSession({
    api: api as unknown as SessionOptions["api"],
    purpose: "chat",
    roomId: "chat1",
    agentId: "scout",
    agentName: "Scout",
    callerName: "Maya",
    maxCallMinutes: 15,
    ...over,
    deps: {
      unavailable: () => null,
      microphone: async () => ({ getTracks: () => [] }) as unknown as MediaStream,
      connect: async (_c, _m, handler) => {
        onEvent = handler;
        return link;
      },
      now: () => now,
      setInterval: (fn, ms) => {
        const t = { fn, at: now + ms, every: ms, gone: false };
        timers.push(t);
        return t;
      },
      clearInterval: (t) => ((t as { gone: boolean }).gone = true),
      setTimeout: (fn, ms) => {
        const t = { fn, at: now + ms, every: null, gone: false };
        timers.push(t);
        return t;
      },
      clearTimeout: (t) => ((t as { gone: boolean }).gone = true),
      warn: () => {},
      ...over.deps,
    },
  });
  const advance = async (ms: number) => {
    const end = now + ms;
    for (;;) {
      const next = timers.filter((t) => !t.gone && t.at <= end).sort((a, b) => a.at - b.at)[0];
      if (!next) break;
      now = next.at;
      if (next.every) next.at += next.every;
      else next.gone = true;
      next.fn();
      await Promise.resolve();
    }
    now = end;
    for (let i = 0; i < 5; i++) await Promise.resolve();
  };
  const notes = () =>
    sent
      .filter((m) => (m as { item?: { role?: string } }).item?.role === "system")
      .map((m) => (m as { item: { content: { text: string }[] } }).item.content[0]!.text);
  return { session, api, link, sent, notes, advance, event: (e: unknown) => onEvent(e), setNow: (n: number) => (now = n) };
}

const live = async (h: ReturnType<typeof harness>) => {
  await h.session.start();
  expect(h.session.snapshot().phase).toBe("live");
};

describe("VoiceCallSession", () => {
  it("answers a tool call reported twice only once", async () => {
    const h = harness();
    await live(h);
    h.event({ type: "response.function_call_arguments.done", call_id: "c1", name: "ask_agent_work", arguments: '{"request":" fix the test "}' });
    h.event({ type: "response.done", response: { output: [{ type: "function_call", call_id: "c1", name: "ask_agent_work", arguments: "{}" }] } });
    await h.advance(0);
    expect(h.api.work).toHaveBeenCalledTimes(1);
    expect(h.api.work).toHaveBeenCalledWith("call_1", "fix the test");
  });

  it("refuses work on a setup call, and reads back a closed form", async () => {
    const h = harness({ purpose: "setup", roomId: null, agentId: null, agentName: "Guide", setup: () => null });
    await live(h);
    h.event({ type: "response.function_call_arguments.done", call_id: "c1", name: "ask_agent_work", arguments: '{"request":"x"}' });
    h.event({ type: "response.function_call_arguments.done", call_id: "c2", name: "show_review", arguments: "" });
    await h.advance(0);
    const outputs = h.sent.filter((m) => (m as { item?: { type?: string } }).item?.type === "function_call_output").map((m) => JSON.parse((m as { item: { output: string } }).item.output));
    expect(outputs).toEqual([{ error: "There's no agent to hand work to on this call." }, { error: "The setup form was closed." }]);
  });

  it.each([
    ["the agent stops speaking", true, true, 600],
    ["nobody speaks", false, false, 1_500],
    ["the agent keeps speaking", true, false, 6_000],
  ])("hangs up after end_call when %s", async (_, speaking, stops, wait) => {
    const h = harness();
    await live(h);
    if (speaking) h.event({ type: "output_audio_buffer.started" });
    h.event({ type: "response.function_call_arguments.done", call_id: "c9", name: "end_call", arguments: "" });
    await h.advance(100);
    if (stops) h.event({ type: "output_audio_buffer.stopped" });
    await h.advance(wait - (stops ? 0 : 100) - 1);
    expect(h.api.end).not.toHaveBeenCalled();
    await h.advance(2);
    expect(h.api.end).toHaveBeenCalledWith("call_1", "hung_up", []);
  });

  it.each([
    [300, "daily_limit"],
    [900, "time_limit"],
  ])("with %i s left ends by itself as %s, warning once a minute before", async (maxSeconds, reason) => {
    const h = harness({}, maxSeconds);
    await live(h);
    await h.advance((maxSeconds - 61) * 1000);
    expect(h.notes()).toEqual([]);
    await h.advance(5_000);
    expect(h.notes()).toEqual([WARNING_NOTE]);
    await h.advance(60_000);
    expect(h.notes()).toEqual([WARNING_NOTE]);
    expect(h.api.end).toHaveBeenCalledWith("call_1", reason, []);
    expect(h.session.snapshot().phase).toBe("ended");
  });

  it("tells the voice once when work goes queued, working, done, and not of approval it already said", async () => {
    const h = harness();
    await live(h);
    const record = (status: string, id = "a1") =>
      ({ id: "call_1", status: "live", actions: [{ id, request: "fix it", status, result: status === "done" ? "Fixed." : null }] }) as unknown as VoiceCall;
    h.session.onCall(record("queued"));
    h.session.onCall(record("working"));
    h.session.onCall(record("done"));
    h.session.onCall(record("done"));
    expect(h.notes()).toHaveLength(1);
    expect(h.notes()[0]).toMatch(/^Scout finished "fix it"\. Its answer: Fixed\.\nTell Maya the gist/);
    h.event({ type: "response.function_call_arguments.done", call_id: "c1", name: "ask_agent_work", arguments: '{"request":"deploy"}' });
    h.api.work.mockResolvedValueOnce({ id: "a2", request: "deploy", status: "approval" });
    await h.advance(0);
    h.session.onCall(record("approval", "a2"));
    expect(h.notes()).toHaveLength(1);
  });

  it("ends as the server says when a transcript post is answered 409", async () => {
    const h = harness();
    await live(h);
    h.api.transcript.mockRejectedValueOnce(new ApiError("The call has ended.", 409, {}));
    await h.advance(20_000);
    expect(h.session.snapshot()).toMatchObject({ phase: "ended", endReason: "voice_off" });
  });

  it("closes quietly when hung up while starting", async () => {
    const h = harness();
    let release!: () => void;
    h.api.start.mockImplementationOnce(
      () => new Promise((resolve) => (release = () => resolve({ call: { id: "call_1", cardMessageId: "m1", maxSeconds: 900, actions: [] }, connect: { url: "u", clientSecret: "s" } }))),
    );
    const starting = h.session.start();
    await Promise.resolve();
    await Promise.resolve();
    await h.session.hangUp();
    release();
    await starting;
    expect(h.session.snapshot().phase).toBe("ended");
    expect(h.api.end).toHaveBeenCalledTimes(1);
    expect(h.api.end).toHaveBeenCalledWith("call_1", "hung_up", []);
    expect(h.api.connected).not.toHaveBeenCalled();
  });

  it("fails before any server call when calls can't be made here", async () => {
    const h = harness({ deps: { unavailable: () => "This window can't use a microphone." } });
    await h.session.start();
    expect(h.session.snapshot()).toMatchObject({ phase: "failed", error: "This window can't use a microphone.", endReason: "failed" });
    expect(h.api.start).not.toHaveBeenCalled();
  });
});
