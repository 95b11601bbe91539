/*
 * One agent in a huddle, run from the window of whoever added it: the other voices mixed into a
 * realtime voice session for the agent, the agent's voice published into the room as its own
 * participant, the decision when it is spoken to, its tools, and the transcript on its call.
 */

import { ApiError } from "../api/request";
import { callsUnavailableReason, connectVoiceProvider, type VoiceLink } from "../voice/link";
import { RESPONSE_CREATE, providerEvents, systemNoteMessage, toolOutputMessage } from "../voice/providerEvents";
import { TranscriptBook, type SentTurn } from "../voice/transcriptBook";
import type { EndReason, VoiceApi, VoiceCallAction } from "../voice/voiceApi";
import { ASK_FOR_MS, SpeakerTrail, classifyTurn, isAgentIdText, peopleChangeNote, turnNote, workUpdateNote, type AgentNames } from "./agentRules";
import type { HuddlesApi } from "./api";
import type { HuddleMedia } from "./media";
import { loadRoomKit } from "./loadRoomKit";
import type { KitRoom, RoomKit } from "./roomKit";
import type { AgentJoinAnswer, HuddleRecord } from "./types";

export const TOPIC_AGENT_ASK = "huddle.agent.ask";
const VOICE_WAIT_MS = 10_000;
const NO_MIX = "This window can't mix the huddle's sound for an agent.";

type BridgePhase = "starting" | "connecting" | "live" | "ending" | "ended" | "failed";

export interface AgentBridgeView {
  phase: BridgePhase;
  huddleId: string;
  agentId: string;
  agentName: string;
  callId: string | null;
  connectedAt: number | null;
  maxSeconds: number;
  actions: VoiceCallAction[];
  askedBy: string | null;
  error: string | null;
}

/** What the bridge uses of the huddle media. */
export type BridgeMedia = Pick<HuddleMedia, "audioSources" | "onAudio" | "subscribe" | "snapshot" | "onData" | "identity">;

export interface BridgeDeps {
  connect: typeof connectVoiceProvider;
  audioContext: () => AudioContext | null;
  loadKit: () => Promise<RoomKit>;
  unavailable: () => string | null;
  now: () => number;
  setTimeout: (fn: () => void, ms: number) => unknown;
  clearTimeout: (handle: unknown) => void;
  setInterval: (fn: () => void, ms: number) => unknown;
  clearInterval: (handle: unknown) => void;
}

export interface BridgeOptions {
  huddles: Pick<HuddlesApi, "addAgent" | "get">;
  voice: Pick<VoiceApi, "connected" | "work" | "transcript" | "end" | "readNotes" | "suggestNotes">;
  huddleId: string;
  agent: { id: string; name: string; handle: string };
  nameOf: (memberId: string) => string;
  onHuddle: (record: HuddleRecord) => void;
  maxCallMinutes: number;
  otherAgents: () => AgentNames[];
  deps?: Partial<BridgeDeps>;
}

function defaultDeps(): BridgeDeps {
  return {
    connect: connectVoiceProvider,
    audioContext: () => {
      try {
        const Context = window.AudioContext ?? (window as unknown as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext;
        return Context ? new Context() : null;
      } catch {
        return null;
      }
    },
    loadKit: loadRoomKit,
    unavailable: () => callsUnavailableReason(),
    now: () => Date.now(),
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
    setInterval: (fn, ms) => setInterval(fn, ms),
    clearInterval: (h) => clearInterval(h as ReturnType<typeof setInterval>),
  };
}

const message = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

export class HuddleAgentBridge {
  private view: AgentBridgeView;
  private listeners = new Set<() => void>();
  private deps: BridgeDeps;
  private context: AudioContext | null = null;
  private mix: MediaStreamAudioDestinationNode | null = null;
  private sources = new Map<string, MediaStreamAudioSourceNode>();
  private link: VoiceLink | null = null;
  private room: KitRoom | null = null;
  private book: TranscriptBook;
  private trail = new SpeakerTrail();
  private turns = new Map<string, { startedAt: number; talking: boolean; speaker: string | null }>();
  private lastSent = 0;
  private flushing = false;
  private responding = false;
  private respondAt = 0;
  private wantsResponse = false;
  private agentTalking = false;
  private agentSpokeAt: number | null = null;
  private askedAt: number | null = null;
  private answered = new Set<string>();
  private told = new Map<string, string>();
  private permissionsTold = new Set<string>();
  private warned = false;
  private goodbye: unknown = null;
  private lastPeople: string[] | null = null;
  private checking = false;
  private tick: unknown = null;
  private unsubscribe: (() => void)[] = [];
  private media: BridgeMedia | null = null;
  private hungUp = false;

  constructor(private readonly o: BridgeOptions) {
    this.deps = { ...defaultDeps(), ...o.deps };
    this.book = new TranscriptBook(() => new Date(this.deps.now()));
    this.view = {
      phase: "starting",
      huddleId: o.huddleId,
      agentId: o.agent.id,
      agentName: o.agent.name,
      callId: null,
      connectedAt: null,
      maxSeconds: o.maxCallMinutes * 60,
      actions: [],
      askedBy: null,
      error: null,
    };
  }

  get agentId(): string {
    return this.o.agent.id;
  }

  get open(): boolean {
    return this.view.phase !== "ended" && this.view.phase !== "failed";
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  snapshot = (): AgentBridgeView => this.view;

  private write(patch: Partial<AgentBridgeView>): void {
    this.view = { ...this.view, ...patch };
    for (const listener of [...this.listeners]) listener();
  }

  // ---- start ----

  async start(media: BridgeMedia): Promise<void> {
    const reason = this.deps.unavailable();
    if (reason) return this.fail(reason, null);
    this.context = this.deps.audioContext();
    if (!this.context) return this.fail(NO_MIX, null);
    try {
      await this.context.resume().catch(() => undefined);
      this.mix = this.context.createMediaStreamDestination();
      this.attach(media);
      const answer: AgentJoinAnswer = await this.o.huddles.addAgent(this.o.huddleId, this.o.agent.id);
      this.o.onHuddle(answer.huddle);
      if (this.hungUp || !this.open) {
        this.o.voice.end(answer.call.id, "hung_up", this.withSpeakers(this.book.everything())).catch(() => undefined);
        return;
      }
      this.write({
        phase: "connecting",
        callId: answer.call.id,
        maxSeconds: answer.call.maxSeconds,
        actions: Array.isArray(answer.call.actions) ? (answer.call.actions as VoiceCallAction[]) : [],
      });
      this.lastPeople = answer.huddle.participants.map((p) => p.memberId);
      let gotVoice: (stream: MediaStream) => void = () => undefined;
      const voice = new Promise<MediaStream>((resolve) => (gotVoice = resolve));
      const link = await this.deps.connect(answer.voice, this.mix.stream, (event) => this.onEvent(event), (lost) => this.fail(lost), {
        play: false,
        onVoice: (stream) => gotVoice(stream),
      });
      if (!this.open) {
        link.close();
        return;
      }
      this.link = link;
      await this.o.voice.connected(answer.call.id, link.providerCallId);
      if (!this.open) return;
      await this.joinRoom(answer, voice);
      if (!this.open) return;
      this.write({ phase: "live", connectedAt: this.deps.now() });
      this.tick = this.deps.setInterval(() => this.onTick(), 1000);
    } catch (failure) {
      if (!this.open) return;
      this.fail(message(failure), this.view.phase === "connecting" ? "never_connected" : "failed");
    }
  }

  private async joinRoom(answer: AgentJoinAnswer, voice: Promise<MediaStream>): Promise<void> {
    const name = this.o.agent.name;
    let timer: unknown = null;
    const stream = await Promise.race([
      voice,
      new Promise<never>((_, reject) => (timer = this.deps.setTimeout(() => reject(new Error(`${name}'s voice didn't arrive from the voice service.`)), VOICE_WAIT_MS))),
    ]).finally(() => this.deps.clearTimeout(timer));
    if (!this.open || !this.context) return;
    const out = this.context.createMediaStreamDestination();
    this.context.createMediaStreamSource(stream).connect(out);
    const kit = await this.deps.loadKit();
    const room = new kit.Room({ disconnectOnPageLeave: true });
    this.room = room;
    room.on(kit.RoomEvent.Disconnected, (reason?: number) => {
      if (!this.open || this.view.phase === "ending" || this.room !== room) return;
      if (reason === kit.DisconnectReason.PARTICIPANT_REMOVED || reason === kit.DisconnectReason.ROOM_DELETED) void this.hangUp();
      else this.fail(`${name} lost its connection to the huddle.`);
    });
    await room.connect(answer.media.url, answer.media.token, { autoSubscribe: false });
    const track = out.stream.getAudioTracks()[0];
    if (!track) throw new Error(`${name}'s voice didn't start.`);
    await room.localParticipant.publishTrack(track, { name: "voice", source: kit.Track.Source.Microphone });
  }

  // ---- media ----

  attach(media: BridgeMedia): void {
    if (media === this.media || !this.open) return;
    for (const off of this.unsubscribe) off();
    this.media = media;
    this.unsubscribe = [
      media.onAudio(() => this.remix()),
      media.subscribe(() => this.markSpeakers()),
      media.onData(TOPIC_AGENT_ASK, (value, sender) => {
        const agentId = (value as { agentId?: unknown } | null)?.agentId;
        if (!isAgentIdText(agentId) || agentId !== this.o.agent.id) return;
        // Work is handed over in the adder's name: only members may ask, never a link guest.
        if (sender.startsWith("guest:")) return;
        this.ask(sender);
      }),
    ];
    this.remix();
    this.markSpeakers();
  }

  private remix(): void {
    const media = this.media;
    if (!media || !this.context || !this.mix) return;
    const inputs = media.audioSources().filter((s) => !s.agent && s.identity !== this.o.agent.id && s.track.readyState !== "ended");
    const keep = new Set(inputs.map((s) => s.track.id));
    for (const [id, node] of this.sources) {
      if (keep.has(id)) continue;
      node.disconnect();
      this.sources.delete(id);
    }
    for (const source of inputs) {
      if (this.sources.has(source.track.id)) continue;
      try {
        const node = this.context.createMediaStreamSource(new MediaStream([source.track]));
        node.connect(this.mix);
        this.sources.set(source.track.id, node);
      } catch {
        // A track that can't be mixed is left out.
      }
    }
  }

  private markSpeakers(): void {
    const media = this.media;
    if (!media) return;
    const agents = new Set(media.audioSources().filter((s) => s.agent).map((s) => s.identity));
    const speaking = media.snapshot().speaking.filter((id) => id !== this.o.agent.id && !agents.has(id));
    this.trail.mark(speaking, this.deps.now());
  }

  /** Mixed inputs, by track id (tests). */
  mixedTracks(): string[] {
    return [...this.sources.keys()];
  }

  // ---- asking and hearing ----

  ask(memberId: string): void {
    if (this.view.phase !== "live") return;
    this.askedAt = this.deps.now();
    this.write({ askedBy: memberId });
  }

  private onEvent(event: unknown): void {
    if (!this.open) return;
    const type = (event as { type?: unknown } | null)?.type;
    if (type === "output_audio_buffer.started") this.agentTalking = true;
    if (type === "output_audio_buffer.stopped" || type === "output_audio_buffer.cleared") {
      this.agentTalking = false;
      this.agentSpokeAt = this.deps.now();
      if (this.goodbye !== null) this.scheduleGoodbye(600);
    }
    for (const step of providerEvents(event)) {
      switch (step.kind) {
        case "turn-start":
          if (step.role === "caller" && !this.turns.has(step.id)) {
            const now = this.deps.now();
            this.turns.set(step.id, { startedAt: now, talking: this.agentTalking, speaker: this.trail.who(now) });
          }
          this.book.apply(step);
          break;
        case "words":
          this.book.apply(step);
          break;
        case "said":
          this.book.apply(step);
          if (step.role === "caller") this.heard(step.id, step.text);
          break;
        case "response":
          if (step.active) {
            this.responding = true;
            this.respondAt = this.deps.now();
          } else {
            this.responding = false;
            this.speak();
          }
          break;
        case "tool":
          if (this.answered.has(step.callId)) break;
          this.answered.add(step.callId);
          void this.tool(step.callId, step.name, step.args);
          break;
        case "error":
          console.warn("voice provider (huddle):", step.message);
          break;
        default:
          break;
      }
    }
  }

  private heard(turnId: string, text: string): void {
    if (this.view.phase !== "live") return;
    const turn = this.turns.get(turnId) ?? { startedAt: this.deps.now(), talking: false, speaker: this.trail.who(this.deps.now()) };
    const kind = classifyTurn({
      text,
      agent: this.o.agent,
      otherAgents: this.o.otherAgents(),
      startedAt: turn.startedAt,
      askedAt: this.askedAt,
      talkingAtStart: turn.talking,
      spokeAt: this.agentSpokeAt,
    });
    if (!kind) return;
    let speaker = turn.speaker;
    if (kind === "asked") {
      speaker = this.view.askedBy ?? speaker;
      this.askedAt = null;
      this.write({ askedBy: null });
    }
    turn.speaker = speaker;
    this.turns.set(turnId, turn);
    this.tell(turnNote(kind, speaker ? this.o.nameOf(speaker) : null), true);
  }

  private tell(text: string, respond: boolean): void {
    this.link?.send(systemNoteMessage(text));
    if (respond) {
      this.wantsResponse = true;
      this.speak();
    }
  }

  private speak(): void {
    if (!this.wantsResponse || this.responding || this.view.phase !== "live") return;
    const media = this.media;
    if (media) {
      const agents = new Set(media.audioSources().filter((s) => s.agent && s.identity !== this.o.agent.id).map((s) => s.identity));
      if (media.snapshot().speaking.some((id) => agents.has(id))) return;
    }
    this.wantsResponse = false;
    this.responding = true;
    this.respondAt = this.deps.now();
    this.link?.send(RESPONSE_CREATE);
  }

  // ---- tools ----

  private answer(callId: string, output: unknown, respond = true): void {
    this.link?.send(toolOutputMessage(callId, output));
    if (respond) {
      this.wantsResponse = true;
      this.speak();
    }
  }

  private async tool(callId: string, name: string, args: Record<string, unknown>): Promise<void> {
    const agent = this.o.agent.name;
    const call = this.view.callId;
    try {
      switch (name) {
        case "ask_agent_work": {
          if (!call) return this.answer(callId, { error: `There's no way to reach ${agent} right now.` });
          const request = typeof args.request === "string" ? args.request.trim() : "";
          if (!request) return this.answer(callId, { error: "Say what to ask it." });
          const action = await this.o.voice.work(call, request);
          this.write({ actions: [...this.view.actions.filter((a) => a.id !== action.id), action] });
          this.told.set(action.id, action.status);
          const waiting = action.status === "approval";
          return this.answer(callId, {
            status: waiting ? "waiting_for_approval" : "started",
            note: waiting
              ? `${agent}'s owner approves this first. Say it's waiting for approval.`
              : `${agent} is on it; the request is in the huddle's thread. Say so in a few words, then stay quiet until spoken to. Its answer comes as a system message.`,
          });
        }
        case "check_agent_work":
          return this.answer(callId, {
            requests: this.view.actions.map((a) => ({
              request: a.request,
              status: a.status,
              ...(a.status === "done" ? { answer: (a.result ?? "").slice(0, 600) } : {}),
              ...(a.error ? { problem: a.error } : {}),
            })),
          });
        case "stay_quiet":
          return this.answer(callId, { ok: true }, false);
        case "read_notes": {
          if (!call) return this.answer(callId, { error: "The notes can't be read right now." });
          const after = typeof args.after === "number" && args.after > 0 ? Math.floor(args.after) : undefined;
          const notes = await this.o.voice.readNotes(call, after !== undefined ? String(after) : undefined);
          return this.answer(callId, { notes });
        }
        case "suggest_notes_fix": {
          if (!call) return this.answer(callId, { error: "Corrections can't be suggested right now." });
          const correction = typeof args.correction === "string" ? args.correction.trim() : "";
          if (!correction) return this.answer(callId, { error: "Say what the correction is." });
          const body: Record<string, unknown> = { correction };
          if (typeof args.about === "string" && args.about.trim()) body.about = args.about.trim();
          if (typeof args.line === "number" && args.line > 0) body.line = Math.floor(args.line);
          if (typeof args.why === "string" && args.why.trim()) body.why = args.why.trim();
          const result = (await this.o.voice.suggestNotes(call, body)) as { result?: string } | null;
          return this.answer(callId, { ok: true, note: `${result?.result ?? "The correction was suggested."} Say in a few words that you suggested it.` });
        }
        case "leave_huddle":
          this.answer(callId, { ok: true }, false);
          this.scheduleGoodbye(this.agentTalking ? 6000 : 1500);
          return;
        default:
          return this.answer(callId, { error: `There's no tool called ${name}.` });
      }
    } catch (failure) {
      this.answer(callId, { error: message(failure) });
    }
  }

  private scheduleGoodbye(ms: number): void {
    if (this.goodbye !== null) this.deps.clearTimeout(this.goodbye);
    this.goodbye = this.deps.setTimeout(() => void this.hangUp(), ms);
  }

  // ---- server updates ----

  private onCall(actions: VoiceCallAction[], status: string): void {
    if (this.view.phase === "live") {
      for (const action of actions) {
        const before = this.told.get(action.id);
        if (before === action.status) continue;
        const note = workUpdateNote(this.o.agent.name, action, before !== undefined);
        this.told.set(action.id, action.status);
        if (note) this.tell(note, true);
      }
    }
    this.write({ actions });
    if (status === "ended") void this.hangUp();
  }

  onHuddle(record: HuddleRecord): void {
    if (record.id !== this.o.huddleId || !this.open || this.view.phase === "starting") return;
    if (record.status !== "live") {
      void this.hangUp();
      return;
    }
    if (!record.agents.some((a) => a.agentId === this.o.agent.id)) {
      if (this.checking) return;
      this.checking = true;
      this.o.huddles
        .get(record.id)
        .then(
          (fresh) => {
            if (fresh.status !== "live" || !fresh.agents.some((a) => a.agentId === this.o.agent.id)) void this.hangUp();
          },
          () => undefined,
        )
        .finally(() => (this.checking = false));
      return;
    }
    const people = record.participants.map((p) => p.memberId);
    const before = this.lastPeople ?? people;
    this.lastPeople = people;
    if (this.view.phase !== "live") return;
    const note = peopleChangeNote(before, people, this.o.nameOf);
    if (note) this.tell(note, false);
  }

  onPermission(permission: { id: string; summary: string }, canDecide: boolean): void {
    if (this.view.phase !== "live" || this.permissionsTold.has(permission.id)) return;
    this.permissionsTold.add(permission.id);
    const who = canDecide ? "The person who added you can allow or deny it on their screen: say so." : "Its owner decides; say it's waiting for them.";
    this.tell(`${this.o.agent.name} is asking permission to: ${permission.summary}. ${who}`, true);
  }

  // ---- time ----

  private onTick(): void {
    if (this.view.phase !== "live") return;
    const now = this.deps.now();
    const remaining = this.view.maxSeconds - (now - (this.view.connectedAt ?? now)) / 1000;
    if (remaining <= 60 && !this.warned) {
      this.warned = true;
      this.tell("About a minute is left before you have to leave this huddle (the call minutes of the person who added you). Say so in a sentence.", true);
    }
    if (remaining <= 0) {
      void this.hangUp(this.view.maxSeconds < this.o.maxCallMinutes * 60 ? "daily_limit" : "time_limit");
      return;
    }
    if (this.askedAt !== null && now - this.askedAt > ASK_FOR_MS) {
      this.askedAt = null;
      this.write({ askedBy: null });
    }
    if (this.responding && !this.agentTalking && now - this.respondAt > 20_000) this.responding = false;
    this.speak();
    const unsent = this.book.list().some((t) => t.final && !t.sent);
    const working = this.view.actions.some((a) => a.status !== "done" && a.status !== "failed");
    const wait = unsent ? 1500 : working ? 3000 : 20_000;
    if (now - this.lastSent >= wait) void this.flush();
  }

  private async flush(): Promise<void> {
    const call = this.view.callId;
    if (this.flushing || !call) return;
    this.flushing = true;
    this.lastSent = this.deps.now();
    const turns = this.withSpeakers(this.book.takeUnsent());
    try {
      const answer = await this.o.voice.transcript(call, turns);
      if (this.open) this.onCall(answer.actions, answer.status);
    } catch (failure) {
      this.book.markUnsent(turns.map((t) => t.id));
      if (failure instanceof ApiError && failure.status === 409) void this.hangUp();
    } finally {
      this.flushing = false;
    }
  }

  /** Caller turns carry who spoke them, as remembered when each began. */
  private withSpeakers(turns: SentTurn[]): SentTurn[] {
    return turns.map((t) => {
      const speaker = t.role === "caller" ? this.turns.get(t.id)?.speaker : undefined;
      return speaker ? { ...t, speaker } : t;
    });
  }

  // ---- ending ----

  async hangUp(reason: EndReason = "hung_up"): Promise<void> {
    this.hungUp = true;
    if (!this.open || this.view.phase === "ending") return;
    const call = this.view.callId;
    this.write({ phase: "ending" });
    this.stop();
    if (call) await this.o.voice.end(call, reason, this.withSpeakers(this.book.everything())).catch(() => undefined);
    this.write({ phase: "ended" });
  }

  private fail(error: string, reason: EndReason | null = "failed"): void {
    if (!this.open) return;
    const call = this.view.callId;
    this.stop();
    this.write({ phase: "failed", error });
    if (call && reason) this.o.voice.end(call, reason, this.withSpeakers(this.book.everything())).catch(() => undefined);
  }

  private stop(): void {
    if (this.tick !== null) this.deps.clearInterval(this.tick);
    if (this.goodbye !== null) this.deps.clearTimeout(this.goodbye);
    this.tick = null;
    this.goodbye = null;
    for (const off of this.unsubscribe) off();
    this.unsubscribe = [];
    this.link?.close();
    this.link = null;
    const room = this.room;
    this.room = null;
    if (room) void room.disconnect().catch(() => undefined);
    for (const node of this.sources.values()) node.disconnect();
    this.sources.clear();
    void this.context?.close().catch(() => undefined);
    this.context = null;
  }
}

/** The agents this window runs in its huddle, for React's external-store hook. */
export class HuddleAgentBridges {
  private bridges = new Map<string, HuddleAgentBridge>();
  private views: AgentBridgeView[] = [];
  private listeners = new Set<() => void>();
  private offs = new Map<HuddleAgentBridge, () => void>();

  add(bridge: HuddleAgentBridge): void {
    const old = this.bridges.get(bridge.agentId);
    if (old) this.offs.get(old)?.();
    this.bridges.set(bridge.agentId, bridge);
    this.offs.set(bridge, bridge.subscribe(() => this.changed()));
    this.changed();
  }

  remove(agentId: string, bridge?: HuddleAgentBridge): void {
    const found = this.bridges.get(agentId);
    if (!found || (bridge && found !== bridge)) return;
    this.offs.get(found)?.();
    this.offs.delete(found);
    this.bridges.delete(agentId);
    this.changed();
  }

  get(agentId: string): HuddleAgentBridge | undefined {
    return this.bridges.get(agentId);
  }

  all(): HuddleAgentBridge[] {
    return [...this.bridges.values()];
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  snapshot = (): AgentBridgeView[] => this.views;

  private changed(): void {
    this.views = [...this.bridges.values()].map((b) => b.snapshot());
    for (const listener of [...this.listeners]) listener();
  }
}
