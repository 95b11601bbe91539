import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../api/request";
import type { VoiceCallAction } from "../voice/voiceApi";
import { HuddleAgentBridge, HuddleAgentBridges, TOPIC_AGENT_ASK, type BridgeMedia } from "./agentBridge";
import { SpeakerTrail, classifyTurn, mentionsAgent, peopleChangeNote, workUpdateNote } from "./agentRules";
import type { AudioSource, HuddleMediaView } from "./media";
import { huddle } from "./testHuddle";
import type { HuddleRecord } from "./types";

describe("mentionsAgent", () => {
  const reviewer = { name: "Reviewer", handle: "rev" };
  it.each([
    ["can rev look at this", true],
    ["reverse the order", false],
    ["REV, you there?", true],
    ["ask Reviewer please", true],
    ["prev was fine", false],
    ["レビューrev", false], // a letter of another script right before it
    ["rev。次は", true], // punctuation after it
    ["", false],
  ])("%j → %s", (text, named) => {
    expect(mentionsAgent(text, reviewer)).toBe(named);
  });

  it("reads a handle's dashes and dots as spaces, matching any white space", () => {
    const agent = { name: "Build Bot", handle: "@build-bot.v2" };
    expect(mentionsAgent("hey build\tbot v2, status?", agent)).toBe(true);
    expect(mentionsAgent("Build, status?", agent)).toBe(true);
    expect(mentionsAgent("rebuild it", agent)).toBe(false);
  });
});

describe("classifyTurn", () => {
  const base = { agent: { name: "Scout", handle: "scout" }, otherAgents: [{ name: "Quill", handle: "quill" }], askedAt: null, talkingAtStart: false, spokeAt: null };
  it.each([
    ["asked 20 s after Ask", { text: "what changed?", startedAt: 120_000, askedAt: 100_000 }, "asked"],
    ["40 s after Ask is not asked", { text: "what changed?", startedAt: 140_000, askedAt: 100_000 }, null],
    ["a turn begun just before Ask", { text: "what changed?", startedAt: 99_000, askedAt: 100_000 }, "asked"],
    ["named", { text: "Scout, what changed?", startedAt: 1 }, "named"],
    ["another agent named right after this one spoke", { text: "Quill, your turn", startedAt: 10_000, spokeAt: 8000 }, null],
    ["a follow-up right after it spoke", { text: "and the tests?", startedAt: 10_000, spokeAt: 5000 }, "follow-up"],
    ["while it was talking", { text: "wait", startedAt: 10_000, talkingAtStart: true }, "follow-up"],
    ["too long after it spoke", { text: "and the tests?", startedAt: 20_000, spokeAt: 5000 }, null],
    ["empty", { text: "  ", startedAt: 1, askedAt: 0 }, null],
  ])("%s", (_name, facts, kind) => {
    expect(classifyTurn({ ...base, ...facts })).toBe(kind);
  });
});

describe("SpeakerTrail", () => {
  it("names the nearest speaker within 1.5 s before or 2.5 s after their span", () => {
    const trail = new SpeakerTrail();
    trail.mark(["maya"], 1000);
    trail.mark(["maya"], 1500); // same list: no new mark
    trail.mark([], 4000);
    trail.mark(["theo"], 10_000);
    expect(trail.size()).toBe(3);
    expect(trail.who(2000)).toBe("maya");
    expect(trail.who(6000)).toBe("maya"); // 2 s after Maya's span
    expect(trail.who(7000)).toBeNull();
    expect(trail.who(8600)).toBe("theo"); // 1.4 s before Theo's
  });

  it("keeps two minutes of marks", () => {
    const trail = new SpeakerTrail();
    for (let i = 0; i < 10; i++) trail.mark([i % 2 ? "a" : "b"], i * 30_000);
    expect(trail.size()).toBeLessThanOrEqual(6);
  });
});

describe("notes the agent is told", () => {
  it("says what finished, failed, or waits for approval only after a status was told", () => {
    const action = { request: "Fix the flaky test", result: "Done.", error: null };
    expect(workUpdateNote("Scout", { ...action, status: "done" }, true)).toBe(
      `Scout finished "Fix the flaky test". Its answer: Done.\nSay the gist in a sentence or two of plain speech, to whoever asked. The full answer is in the huddle's thread.`,
    );
    expect(workUpdateNote("Scout", { ...action, status: "failed", error: null }, true)).toBe(`Scout couldn't finish "Fix the flaky test": it stopped. Say so briefly.`);
    expect(workUpdateNote("Scout", { ...action, status: "approval" }, false)).toBeNull();
    expect(workUpdateNote("Scout", { ...action, status: "approval" }, true)).toContain("is waiting for approval before Scout starts");
    expect(workUpdateNote("Scout", { ...action, status: "working" }, true)).toBeNull();
  });

  it("tells who joined and left, and who is there now", () => {
    const name = (id: string) => id.toUpperCase();
    expect(peopleChangeNote(["a", "b"], ["a", "c"], name)).toBe("C joined the huddle. B left. In it now: A, C.");
    expect(peopleChangeNote(["a"], [], name)).toBe("A left. Nobody else is in it now.");
    expect(peopleChangeNote(["a"], ["a"], name)).toBeNull();
  });
});

// ---------------------------------------------------------------------------------------------
// The bridge over a fake link, voice client, media and clock

const AGENT = "0b6c5f2e-1111-4aaa-8bbb-123456789abc";

class FakeMedia implements BridgeMedia {
  view = { speaking: [] as string[] } as unknown as HuddleMediaView;
  sources: AudioSource[] = [];
  listeners = new Set<() => void>();
  audio = new Set<() => void>();
  data = new Map<string, (value: unknown, sender: string) => void>();
  audioSources = () => this.sources;
  onAudio = (l: () => void) => {
    this.audio.add(l);
    return () => this.audio.delete(l);
  };
  subscribe = (l: () => void) => {
    this.listeners.add(l);
    return () => this.listeners.delete(l);
  };
  snapshot = () => this.view;
  onData = (topic: string, l: (value: unknown, sender: string) => void) => {
    this.data.set(topic, l);
    return () => this.data.delete(topic);
  };
  identity = () => "maya";
  speak(ids: string[]) {
    this.view = { ...this.view, speaking: ids };
    for (const l of this.listeners) l();
  }
}

const fakeNode = () => ({ connect: vi.fn(), disconnect: vi.fn() });
const fakeContext = () =>
  ({
    resume: () => Promise.resolve(),
    close: () => Promise.resolve(),
    createMediaStreamDestination: () => ({ stream: { getAudioTracks: () => [{ id: "agent-voice" }] } }),
    createMediaStreamSource: fakeNode,
  }) as unknown as AudioContext;

function setup(options: { maxSeconds?: number; maxCallMinutes?: number } = {}) {
  let onEvent: (event: unknown) => void = () => undefined;
  const sent: Record<string, unknown>[] = [];
  const link = { providerCallId: "rtc_1", send: (m: unknown) => sent.push(m as Record<string, unknown>), setMuted: vi.fn(), levels: () => ({ caller: 0, agent: 0 }), close: vi.fn() };
  const record: HuddleRecord = { ...huddle({ id: "hud_1" }), agents: [{ agentId: AGENT, addedBy: "maya", connected: true }] };
  const actions: VoiceCallAction[] = [];
  const voice = {
    connected: vi.fn(() => Promise.resolve({})),
    work: vi.fn((_id: string, request: string) => {
      const action: VoiceCallAction = { id: `act_${actions.length + 1}`, request, status: "queued" };
      actions.push(action);
      return Promise.resolve(action);
    }),
    transcript: vi.fn(() => Promise.resolve({ id: "call_1", status: "live" as const, agentId: AGENT, connectedAt: null, transcript: [], actions: actions.map((a) => ({ ...a })) })),
    end: vi.fn(() => Promise.resolve({ endReason: "hung_up" as const, actions: [], durationSeconds: 1 })),
    readNotes: vi.fn(() => Promise.resolve({ summary: "x" })),
    suggestNotes: vi.fn(() => Promise.resolve({ result: "Waiting for a person." })),
  };
  const room = { localParticipant: { publishTrack: vi.fn(() => Promise.resolve()) }, connect: vi.fn(() => Promise.resolve()), disconnect: vi.fn(() => Promise.resolve()), on: vi.fn() };
  const huddles = {
    addAgent: vi.fn(() => Promise.resolve({ huddle: record, call: { id: "call_1", maxSeconds: options.maxSeconds ?? 900, actions: [] }, voice: { url: "u", clientSecret: "s" }, media: { url: "ws", token: "t" } })),
    get: vi.fn(() => Promise.resolve(record)),
  };
  const media = new FakeMedia();
  const bridge = new HuddleAgentBridge({
    huddles,
    voice,
    huddleId: "hud_1",
    agent: { id: AGENT, name: "Scout", handle: "scout" },
    nameOf: (id) => ({ maya: "Maya Lind", theo: "Theo Park" })[id] ?? "Someone",
    onHuddle: vi.fn(),
    maxCallMinutes: options.maxCallMinutes ?? 15,
    otherAgents: () => [],
    deps: {
      unavailable: () => null,
      audioContext: fakeContext,
      connect: vi.fn(async (_c, _m, e, _l, o) => {
        onEvent = e;
        o?.onVoice?.({} as MediaStream);
        return link;
      }),
      loadKit: () =>
        Promise.resolve({
          Room: function Room() {
            return room;
          },
          RoomEvent: { Disconnected: "disconnected" },
          DisconnectReason: { PARTICIPANT_REMOVED: 4, ROOM_DELETED: 5, DUPLICATE_IDENTITY: 2 },
          Track: { Source: { Microphone: "microphone" } },
        } as never),
    },
  });
  const notes = () => sent.filter((m) => m.type === "conversation.item.create" && (m.item as { type: string }).type === "message").map((m) => ((m.item as { content: { text: string }[] }).content[0]!.text));
  const outputs = () => sent.filter((m) => (m.item as { type?: string } | undefined)?.type === "function_call_output").map((m) => JSON.parse((m.item as { output: string }).output));
  const emit = (event: unknown) => onEvent(event);
  const say = (id: string, text: string) => {
    emit({ type: "input_audio_buffer.speech_started", item_id: id });
    emit({ type: "conversation.item.input_audio_transcription.completed", item_id: id, transcript: text });
  };
  const tool = async (id: string, name: string, args: unknown) => {
    emit({ type: "response.function_call_arguments.done", call_id: id, name, arguments: JSON.stringify(args) });
    await vi.advanceTimersByTimeAsync(0);
  };
  return { bridge, media, voice, huddles, sent, notes, outputs, emit, say, tool, room, actions, record };
}

describe("HuddleAgentBridge", () => {
  beforeEach(() => vi.useFakeTimers({ now: 1_000_000 }));
  afterEach(() => vi.useRealTimers());

  it("joins the room as the agent with its voice, and hears people and guests but never agents", async () => {
    const t = setup();
    t.media.sources = [
      { identity: "maya", agent: false, local: true, track: { id: "m1", readyState: "live" } as MediaStreamTrack },
      { identity: "guest:g1", agent: false, local: false, track: { id: "g1", readyState: "live" } as MediaStreamTrack },
      { identity: "quill", agent: true, local: false, track: { id: "q1", readyState: "live" } as MediaStreamTrack },
      { identity: "theo", agent: false, local: false, track: { id: "t1", readyState: "ended" } as MediaStreamTrack },
    ];
    vi.stubGlobal("MediaStream", class {});
    await t.bridge.start(t.media);
    expect(t.bridge.snapshot().phase).toBe("live");
    expect(t.room.localParticipant.publishTrack).toHaveBeenCalledWith({ id: "agent-voice" }, { name: "voice", source: "microphone" });
    expect(t.bridge.mixedTracks().sort()).toEqual(["g1", "m1"]);
    vi.unstubAllGlobals();
  });

  it("answers each tool once, with its errors, and hands work over", async () => {
    const t = setup();
    await t.bridge.start(t.media);
    await t.tool("c1", "ask_agent_work", { request: "  " });
    await t.tool("c2", "ask_agent_work", { request: "Fix the flaky test" });
    await t.tool("c2", "ask_agent_work", { request: "Fix the flaky test" }); // repeated call id
    await t.tool("c3", "nope", {});
    await t.tool("c4", "suggest_notes_fix", { correction: "Thursday", line: 3.7, why: " said twice " });
    await t.tool("c5", "read_notes", { after: 12 });
    expect(t.outputs()).toEqual([
      { error: "Say what to ask it." },
      { status: "started", note: "Scout is on it; the request is in the huddle's thread. Say so in a few words, then stay quiet until spoken to. Its answer comes as a system message." },
      { error: "There's no tool called nope." },
      { ok: true, note: "Waiting for a person. Say in a few words that you suggested it." },
      { notes: { summary: "x" } },
    ]);
    expect(t.voice.work).toHaveBeenCalledTimes(1);
    expect(t.voice.suggestNotes).toHaveBeenCalledWith("call_1", { correction: "Thursday", line: 3, why: "said twice" });
    expect(t.voice.readNotes).toHaveBeenCalledWith("call_1", "12");
  });

  it("tells the finished note once while flushes repeat the status", async () => {
    const t = setup();
    await t.bridge.start(t.media);
    await t.tool("c1", "ask_agent_work", { request: "Fix the flaky test" });
    t.actions[0]!.status = "done";
    t.actions[0]!.result = "Fixed.";
    await vi.advanceTimersByTimeAsync(25_000);
    await vi.advanceTimersByTimeAsync(25_000);
    expect(t.voice.transcript.mock.calls.length).toBeGreaterThan(1);
    expect(t.notes().filter((n) => n.startsWith("Scout finished"))).toHaveLength(1);
  });

  it.each([
    ["time_limit", 900, 15],
    ["daily_limit", 300, 15],
  ])("warns once a minute before the end, then ends with %s", async (reason, maxSeconds, maxCallMinutes) => {
    const t = setup({ maxSeconds, maxCallMinutes });
    await t.bridge.start(t.media);
    await vi.advanceTimersByTimeAsync((maxSeconds - 59) * 1000);
    await vi.advanceTimersByTimeAsync(5000);
    expect(t.notes().filter((n) => n.startsWith("About a minute is left"))).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(t.bridge.snapshot().phase).toBe("ended");
    expect(t.voice.end).toHaveBeenCalledWith("call_1", reason, expect.any(Array));
  });

  it("hangs up when a transcript flush answers 409", async () => {
    const t = setup();
    await t.bridge.start(t.media);
    t.voice.transcript.mockRejectedValueOnce(new ApiError("voice.ended: the call has ended.", 409));
    t.say("u1", "hello all");
    await vi.advanceTimersByTimeAsync(3000);
    expect(t.bridge.snapshot().phase).toBe("ended");
  });

  it("takes Ask from a member through the room, never from a link guest", async () => {
    const t = setup();
    await t.bridge.start(t.media);
    const ask = t.media.data.get(TOPIC_AGENT_ASK)!;
    ask({ agentId: AGENT }, "guest:lg_1");
    expect(t.bridge.snapshot().askedBy).toBeNull();
    ask({ agentId: "not-an-id" }, "theo");
    expect(t.bridge.snapshot().askedBy).toBeNull();
    ask({ agentId: AGENT }, "theo");
    expect(t.bridge.snapshot().askedBy).toBe("theo");
    t.say("u1", "what changed in sync?");
    expect(t.notes()).toContain("Theo Park pressed Ask: that was meant for you. Answer them.");
    expect(t.sent.filter((m) => m.type === "response.create")).toHaveLength(1);
  });

  it("names the speaker from the trail when someone says its name", async () => {
    const t = setup();
    await t.bridge.start(t.media);
    t.media.speak(["maya"]);
    t.say("u1", "Scout, can you check the build?");
    expect(t.notes()).toContain("That was Maya Lind. They said your name: answer if they're talking to you, otherwise call stay_quiet.");
  });

  it("sends who spoke each caller turn with the transcript, and again with the end", async () => {
    const t = setup();
    await t.bridge.start(t.media);
    t.media.speak(["theo"]);
    t.say("u1", "Scout, can you check the build?");
    t.media.speak([]);
    t.emit({ type: "response.output_item.added", item: { id: "a1", type: "message", role: "assistant" } });
    t.emit({ type: "response.output_audio_transcript.done", item_id: "a1", transcript: "On it." });
    await vi.advanceTimersByTimeAsync(3000);
    const who = (turns: { id: string; speaker?: string }[]) => turns.map((turn) => [turn.id, turn.speaker ?? null]);
    expect(who(t.voice.transcript.mock.calls.flatMap((call) => (call as unknown as [string, { id: string; speaker?: string }[]])[1]))).toEqual([
      ["u1", "theo"],
      ["a1", null],
    ]);
    await t.bridge.hangUp();
    expect(who((t.voice.end.mock.calls[0] as unknown as [string, string, { id: string; speaker?: string }[]])[2])).toEqual([
      ["u1", "theo"],
      ["a1", null],
    ]);
  });

  it("hangs up when the record no longer lists it and the server agrees", async () => {
    const t = setup();
    await t.bridge.start(t.media);
    t.huddles.get.mockResolvedValueOnce({ ...t.record, agents: [] });
    t.bridge.onHuddle({ ...t.record, agents: [] });
    await vi.advanceTimersByTimeAsync(0);
    expect(t.bridge.snapshot().phase).toBe("ended");
    expect(t.voice.end).toHaveBeenCalledWith("call_1", "hung_up", expect.any(Array));
  });
});

describe("HuddleAgentBridges", () => {
  it("replaces an agent's bridge, and removes only the very bridge it is given", () => {
    const reg = new HuddleAgentBridges();
    const make = () => ({ agentId: "a", subscribe: () => () => undefined, snapshot: () => ({ agentId: "a" }) }) as unknown as HuddleAgentBridge;
    const first = make();
    const second = make();
    reg.add(first);
    reg.add(second);
    reg.remove("a", first);
    expect(reg.get("a")).toBe(second);
    reg.remove("a");
    expect(reg.snapshot()).toEqual([]);
  });
});
