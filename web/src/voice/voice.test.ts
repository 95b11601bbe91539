import { describe, expect, it, vi } from "vitest";
import { formatCallClock, formatCallLength } from "./callClock";
import { callsUnavailableReason, connectVoiceProvider, ENDED_BY_PROVIDER, LOST, NO_ANSWER, providerCallIdFrom, type VoiceSeam } from "./link";
import { providerEvents, toolArgs, toolOutputMessage } from "./providerEvents";
import { TranscriptBook } from "./transcriptBook";

describe("providerEvents", () => {
  it.each([
    ["a tool call's arguments event", { type: "response.function_call_arguments.done", call_id: "c1", name: "end_call", arguments: '{"a":1}' }, [{ kind: "tool", callId: "c1", name: "end_call", args: { a: 1 } }]],
    [
      "the same call inside response.done",
      { type: "response.done", response: { output: [{ type: "function_call", call_id: "c1", name: "end_call", arguments: "" }, { type: "message" }] } },
      [{ kind: "tool", callId: "c1", name: "end_call", args: {} }, { kind: "response", active: false }],
    ],
    ["response.done with a call that has no call_id", { type: "response.done", response: { output: [{ type: "function_call", name: "x" }] } }, [{ kind: "response", active: false }]],
    ["speech starting with an item", { type: "input_audio_buffer.speech_started", item_id: "i1" }, [{ kind: "speaking", who: "caller" }, { kind: "turn-start", id: "i1", role: "caller" }]],
    ["an assistant message item", { type: "response.output_item.added", item: { type: "message", role: "assistant", id: "a1" } }, [{ kind: "turn-start", id: "a1", role: "agent" }]],
    ["a function call item", { type: "response.output_item.added", item: { type: "function_call", id: "f1" } }, []],
    ["the agent's words", { type: "response.audio_transcript.delta", item_id: "a1", delta: "Hi" }, [{ kind: "words", id: "a1", role: "agent", delta: "Hi" }]],
    ["a completed caller turn without text", { type: "conversation.item.input_audio_transcription.completed", item_id: "i1" }, [{ kind: "said", id: "i1", role: "caller", text: "" }]],
    ["an error with only a code", { type: "error", error: { code: "rate_limited" } }, [{ kind: "error", message: "rate_limited" }]],
    ["an error with nothing", { type: "error" }, [{ kind: "error", message: "The voice service reported an error." }]],
    ["an unknown event", { type: "rate_limits.updated" }, []],
    ["not an object", "hello", []],
  ])("%s", (_, event, steps) => {
    expect(providerEvents(event)).toEqual(steps);
  });

  it.each([
    [{ a: 1 }, { a: 1 }],
    ['{"request":"x"}', { request: "x" }],
    ["", {}],
    ["[1,2]", {}],
    ["{broken", {}],
    [42, {}],
  ])("reads tool arguments %j", (value, args) => {
    expect(toolArgs(value)).toEqual(args);
  });

  it("sends tool output as text", () => {
    expect(toolOutputMessage("c1", { ok: true }).item.output).toBe('{"ok":true}');
    expect(toolOutputMessage("c1", "plain").item.output).toBe("plain");
  });
});

describe("TranscriptBook", () => {
  let t = 0;
  const book = () => new TranscriptBook(() => new Date(Date.UTC(2026, 0, 1, 0, 0, t++)));

  it("keeps words after a turn is final out, and a blank final keeps what was gathered", () => {
    const b = book();
    b.apply({ kind: "words", id: "a", role: "caller", delta: "hello " });
    b.apply({ kind: "words", id: "a", role: "caller", delta: "there" });
    expect(b.apply({ kind: "said", id: "a", role: "caller", text: "   " })).toBe(true);
    expect(b.apply({ kind: "words", id: "a", role: "caller", delta: " more" })).toBe(false);
    expect(b.list().map((x) => [x.text, x.final])).toEqual([["hello there", true]]);
  });

  it("hands each final turn over once, and again after markUnsent", () => {
    const b = book();
    b.apply({ kind: "said", id: "1", role: "caller", text: "one" });
    b.apply({ kind: "words", id: "2", role: "agent", delta: "tw" });
    expect(b.takeUnsent().map((x) => x.text)).toEqual(["one"]);
    b.apply({ kind: "said", id: "2", role: "agent", text: "two" });
    expect(b.takeUnsent().map((x) => x.text)).toEqual(["two"]);
    expect(b.takeUnsent()).toEqual([]);
    b.markUnsent(["1"]);
    expect(b.takeUnsent().map((x) => x.id)).toEqual(["1"]);
  });

  it("ignores empty ids, repeated starts and blank turns in the list", () => {
    const b = book();
    expect(b.apply({ kind: "turn-start", id: "", role: "caller" })).toBe(false);
    expect(b.apply({ kind: "turn-start", id: "x", role: "caller" })).toBe(true);
    expect(b.apply({ kind: "turn-start", id: "x", role: "caller" })).toBe(false);
    expect(b.apply({ kind: "words", id: "x", role: "caller", delta: "" })).toBe(false);
    expect(b.list()).toEqual([]);
  });
});

describe("call times", () => {
  it.each([
    [3725, "1:02:05"],
    [65, "1:05"],
    [59.9, "0:59"],
    [-3, "0:00"],
  ])("formatCallClock(%d)", (s, text) => expect(formatCallClock(s)).toBe(text));
  it.each([
    [59.6, "1 min"],
    [125, "2 min 5 s"],
    [42, "42 s"],
    [-1, "0 s"],
  ])("formatCallLength(%d)", (s, text) => expect(formatCallLength(s)).toBe(text));
});

describe("callsUnavailableReason", () => {
  it.each([
    [{}, "Mozilla/5.0 (Windows NT 10.0)", "This window can't make calls: its web view has no WebRTC. Update Quorvane and your system, then try again."],
    [{}, "Mozilla/5.0 (X11; Linux x86_64)", "Calls need WebRTC, which this system's web view (WebKitGTK) doesn't offer. Make calls from Quorvane on a Mac or Windows PC."],
    [{ RTCPeerConnection: class {}, navigator: {} }, "", "This window can't use a microphone."],
    [{ RTCPeerConnection: class {}, navigator: { mediaDevices: { getUserMedia: () => {} } } }, "", null],
  ])("%#", (scope, ua, reason) => {
    expect(callsUnavailableReason(scope as never, ua)).toBe(reason);
  });
  it.each([
    ["https://api.example/v1/realtime/calls/abc/", "abc"],
    ["/calls/abc", "abc"],
    [null, null],
  ])("reads the provider's call id from %s", (location, id) => expect(providerCallIdFrom(location)).toBe(id));
});

// --- the link over a stand-in network -------------------------------------------------------------

class FakeChannel {
  readyState = "connecting";
  onopen: (() => void) | null = null;
  onclose: (() => void) | null = null;
  onmessage: ((m: { data: string }) => void) | null = null;
  sent: string[] = [];
  send(text: string) {
    this.sent.push(text);
  }
  close() {
    this.readyState = "closed";
  }
  opened() {
    this.readyState = "open";
    this.onopen?.();
  }
}

class FakePeer {
  connectionState = "new";
  channel = new FakeChannel();
  onconnectionstatechange: (() => void) | null = null;
  ontrack: unknown = null;
  closed = 0;
  tracks: unknown[] = [];
  addTrack(track: unknown) {
    this.tracks.push(track);
  }
  createDataChannel() {
    return this.channel;
  }
  async createOffer() {
    return { type: "offer", sdp: "v=0 offer" };
  }
  async setLocalDescription() {}
  async setRemoteDescription() {}
  close() {
    this.closed += 1;
  }
  state(s: string) {
    this.connectionState = s;
    this.onconnectionstatechange?.();
  }
}

function world(answer: { status: number; body: string; location?: string }, openChannel = true) {
  const peer = new FakePeer();
  const timers: { fn: () => void; at: number; gone: boolean }[] = [];
  let now = 0;
  const track = { enabled: true, stop: vi.fn(), kind: "audio" };
  const mic = { getAudioTracks: () => [track], getTracks: () => [track] } as unknown as MediaStream;
  const fetch = vi.fn(async () => {
    if (openChannel) queueMicrotask(() => peer.channel.opened());
    return new Response(answer.body, { status: answer.status, headers: answer.location ? { Location: answer.location } : {} });
  });
  const seam: Partial<VoiceSeam> = {
    peer: () => peer as unknown as RTCPeerConnection,
    fetch,
    audioContext: () => null,
    audioElement: () => ({}) as HTMLAudioElement,
    setTimeout: (fn, ms) => {
      const t = { fn, at: now + ms, gone: false };
      timers.push(t);
      return t;
    },
    clearTimeout: (t) => {
      (t as { gone: boolean }).gone = true;
    },
  };
  const advance = (ms: number) => {
    now += ms;
    for (const t of timers) if (!t.gone && t.at <= now) {
      t.gone = true;
      t.fn();
    }
  };
  return { peer, seam, fetch, track, mic, advance };
}

describe("connectVoiceProvider", () => {
  const connect = { url: "https://voice.example/v1/realtime/calls", clientSecret: "ek_123" };

  it("posts the offer with the secret, reads the call id and passes channel events on", async () => {
    const w = world({ status: 201, body: "v=0 answer", location: "/v1/realtime/calls/rtc_9/" });
    const events: unknown[] = [];
    const link = await connectVoiceProvider(connect, w.mic, (e) => events.push(e), vi.fn(), { seam: w.seam });
    expect(w.fetch).toHaveBeenCalledWith(connect.url, {
      method: "POST",
      body: "v=0 offer",
      headers: { Authorization: "Bearer ek_123", "Content-Type": "application/sdp" },
    });
    expect(link.providerCallId).toBe("rtc_9");
    w.peer.channel.onmessage?.({ data: '{"type":"session.created"}' });
    w.peer.channel.onmessage?.({ data: "not json" });
    expect(events).toEqual([{ type: "session.created" }]);
    link.setMuted(true);
    expect(w.track.enabled).toBe(false);
  });

  it("fails with the status and the first 200 characters of a refusal, and stops the microphone", async () => {
    const w = world({ status: 401, body: "x".repeat(500) });
    await expect(connectVoiceProvider(connect, w.mic, vi.fn(), vi.fn(), { seam: w.seam })).rejects.toThrow(`The voice service didn't take the call (401: ${"x".repeat(200)}).`);
    expect(w.track.stop).toHaveBeenCalled();
    expect(w.peer.closed).toBe(1);
  });

  it.each([
    [
      "an answer the browser can't read as a call",
      (w: ReturnType<typeof world>) => {
        w.peer.setRemoteDescription = () => Promise.reject(new DOMException("Failed to execute 'setRemoteDescription' on 'RTCPeerConnection': Failed to parse SessionDescription. <html> Expect line: v=", "OperationError"));
      },
      "The voice service's answer wasn't a call the browser could join.",
    ],
    [
      "no answer at all",
      (w: ReturnType<typeof world>) => {
        w.fetch.mockImplementation(() => Promise.reject(new TypeError("Failed to fetch")));
      },
      "The voice service couldn't be reached.",
    ],
  ])("says in words that the voice service failed on %s, and stops the microphone", async (_, breakIt, sentence) => {
    const w = world({ status: 201, body: "<html>not a call</html>" });
    breakIt(w);
    const failure = await connectVoiceProvider(connect, w.mic, vi.fn(), vi.fn(), { seam: w.seam }).then(
      () => null,
      (error: unknown) => error as Error,
    );
    expect(failure?.message).toBe(sentence);
    expect(w.track.stop).toHaveBeenCalled();
    expect(w.peer.closed).toBe(1);
  });

  it("gives up after 20 s without a channel", async () => {
    const w = world({ status: 201, body: "v=0" }, false);
    const opening = connectVoiceProvider(connect, w.mic, vi.fn(), vi.fn(), { seam: w.seam });
    await vi.waitFor(() => expect(w.fetch).toHaveBeenCalled());
    await Promise.resolve();
    w.advance(20_000);
    await expect(opening).rejects.toThrow(NO_ANSWER);
  });

  it("waits 8 s for a dropped connection, then reports it lost once", async () => {
    const w = world({ status: 201, body: "v=0" });
    const onLost = vi.fn();
    await connectVoiceProvider(connect, w.mic, vi.fn(), onLost, { seam: w.seam });
    w.peer.state("disconnected");
    w.advance(7_000);
    w.peer.state("connected");
    w.advance(2_000);
    expect(onLost).not.toHaveBeenCalled();
    w.peer.state("disconnected");
    w.advance(8_000);
    expect(onLost).toHaveBeenCalledWith(LOST);
    w.peer.state("failed");
    expect(onLost).toHaveBeenCalledTimes(1);
  });

  it("closes once, with no onLost after it", async () => {
    const w = world({ status: 201, body: "v=0" });
    const onLost = vi.fn();
    const link = await connectVoiceProvider(connect, w.mic, vi.fn(), onLost, { seam: w.seam });
    link.close();
    link.close();
    expect(w.peer.closed).toBe(1);
    w.peer.state("failed");
    w.peer.channel.onclose?.();
    expect(onLost).not.toHaveBeenCalled();
  });

  it("tells when the provider closes the channel", async () => {
    const w = world({ status: 201, body: "v=0" });
    const onLost = vi.fn();
    await connectVoiceProvider(connect, w.mic, vi.fn(), onLost, { seam: w.seam });
    w.peer.channel.onclose?.();
    expect(onLost).toHaveBeenCalledWith(ENDED_BY_PROVIDER);
  });
});
