/*
 * One call with an agent, from start to end: the server's call record, the provider link, the
 * transcript, handing work to the agent and telling the voice how that work goes.
 */
import { ApiError } from "../api/request";
import { callsUnavailableReason, connectVoiceProvider, openCallMicrophone, type Levels, type ProviderConnect, type VoiceLink } from "./link";
import { providerEvents, RESPONSE_CREATE, systemNoteMessage, toolOutputMessage, type ProviderStep } from "./providerEvents";
import { TranscriptBook, type TranscriptTurn } from "./transcriptBook";
import type { EndReason, VoiceApi, VoiceCall, VoiceCallAction } from "./voiceApi";

type CallPhase = "starting" | "connecting" | "live" | "ending" | "ended" | "failed";

export interface VoiceCallView {
  phase: CallPhase;
  purpose: "chat" | "setup";
  callId: string | null;
  roomId: string | null;
  agentId: string | null;
  agentName: string;
  cardMessageId: string | null;
  muted: boolean;
  speaking: "caller" | "agent" | null;
  turns: TranscriptTurn[];
  connectedAt: number | null;
  maxSeconds: number;
  actions: VoiceCallAction[];
  error: string | null;
  endReason: EndReason | null;
  durationSeconds: number | null;
}

export interface AgentSetupHandle {
  fill(values: Record<string, unknown>): unknown;
  review(): unknown;
}

export interface PermissionLike {
  id: string;
  summary?: string;
  title?: string;
}

/** What a session reaches outside itself; tests give stand-ins. */
export interface SessionDeps {
  unavailable: () => string | null;
  microphone: () => Promise<MediaStream>;
  connect: (connect: ProviderConnect, mic: MediaStream, onEvent: (event: unknown) => void, onLost: (message: string) => void) => Promise<VoiceLink>;
  now: () => number;
  setInterval: (fn: () => void, ms: number) => unknown;
  clearInterval: (handle: unknown) => void;
  setTimeout: (fn: () => void, ms: number) => unknown;
  clearTimeout: (handle: unknown) => void;
  warn: (message: string) => void;
}

export interface SessionOptions {
  api: Pick<VoiceApi, "start" | "get" | "connected" | "transcript" | "work" | "end">;
  purpose: "chat" | "setup";
  roomId: string | null;
  agentId: string | null;
  agentName: string;
  callerName: string;
  maxCallMinutes?: number;
  setup?: () => AgentSetupHandle | null;
  deps?: Partial<SessionDeps>;
}

const TICK_MS = 1_000;
const SOON_POST_MS = 1_500;
const POST_MS = 20_000;
const STUCK_MS = 20_000;
const WARN_LEFT_S = 60;
const GOODBYE_SPEAKING_MS = 6_000;
const GOODBYE_MS = 1_500;
const GOODBYE_AFTER_SPEECH_MS = 600;
const QUOTE = 200;
const ANSWER = 1_500;
const CHECK_ANSWER = 600;

export const WARNING_NOTE = "About a minute is left on this call. Start wrapping up, and offer to continue in the chat.";

const defaultDeps = (): SessionDeps => ({
  unavailable: () => callsUnavailableReason(),
  microphone: () => openCallMicrophone(),
  connect: (connect, mic, onEvent, onLost) => connectVoiceProvider(connect, mic, onEvent, onLost),
  now: () => Date.now(),
  setInterval: (fn, ms) => setInterval(fn, ms),
  clearInterval: (h) => clearInterval(h as ReturnType<typeof setInterval>),
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
  warn: (message) => console.warn(message),
});

const messageOf = (error: unknown, fallback: string) => (error instanceof Error && error.message ? error.message : fallback);

export class VoiceCallSession {
  private view: VoiceCallView;
  private listeners = new Set<() => void>();
  private deps: SessionDeps;
  private book: TranscriptBook;
  private link: VoiceLink | null = null;
  private mic: MediaStream | null = null;
  private tick: unknown = null;
  private goodbye: unknown = null;
  private lastSent = 0;
  private flushing = false;
  private responding = false;
  private respondAt = 0;
  private wantsResponse = false;
  private answered = new Set<string>();
  private told = new Map<string, string>();
  private warned = false;
  private readonly maxCallMinutes: number;

  constructor(private options: SessionOptions) {
    this.deps = { ...defaultDeps(), ...options.deps };
    this.book = new TranscriptBook(() => new Date(this.deps.now()));
    this.maxCallMinutes = options.maxCallMinutes ?? 15;
    this.view = {
      phase: "starting",
      purpose: options.purpose,
      callId: null,
      roomId: options.roomId,
      agentId: options.agentId,
      agentName: options.agentName,
      cardMessageId: null,
      muted: false,
      speaking: null,
      turns: [],
      connectedAt: null,
      maxSeconds: this.maxCallMinutes * 60,
      actions: [],
      error: null,
      endReason: null,
      durationSeconds: null,
    };
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  snapshot = (): VoiceCallView => this.view;

  get open(): boolean {
    return this.view.phase !== "ended" && this.view.phase !== "failed";
  }

  levels(): Levels {
    return this.link?.levels() ?? { caller: 0, agent: 0 };
  }

  private set(change: Partial<VoiceCallView>) {
    this.view = { ...this.view, ...change };
    for (const listener of this.listeners) listener();
  }

  async start(): Promise<void> {
    const { api } = this.options;
    try {
      const reason = this.deps.unavailable();
      if (reason) throw new Error(reason);
      this.mic = await this.deps.microphone();
      if (!this.open) return this.closeQuietly();
      const answer = await api.start(this.options.purpose === "chat" ? { purpose: "chat", roomId: this.options.roomId ?? "" } : { purpose: "setup" });
      const call = answer.call;
      const wasOpen = this.open;
      if (wasOpen) {
        this.set({ phase: "connecting", callId: call.id, cardMessageId: call.cardMessageId, maxSeconds: call.maxSeconds, actions: call.actions ?? [] });
      } else this.view = { ...this.view, callId: call.id };
      for (const action of call.actions ?? []) this.told.set(action.id, action.status);
      if (!wasOpen) return this.closeQuietly();
      const link = await this.deps.connect(answer.connect, this.mic, (event) => this.onEvent(event), (message) => this.fail(message, "failed"));
      if (!this.open || this.ending()) {
        link.close();
        return this.closeQuietly();
      }
      this.link = link;
      await api.connected(call.id, link.providerCallId);
      if (!this.open || this.ending()) return this.closeQuietly();
      this.set({ phase: "live", connectedAt: this.deps.now() });
      this.tick = this.deps.setInterval(() => this.onTick(), TICK_MS);
    } catch (error) {
      for (const track of this.mic?.getTracks() ?? []) track.stop();
      if (!this.open) return;
      this.fail(messageOf(error, "The call didn't go through."), this.view.phase === "connecting" ? "never_connected" : "failed");
    }
  }

  /** After a hang-up raced start: close what start opened and tell the server, ignoring failures. */
  private closeQuietly(): void {
    this.link?.close();
    this.link = null;
    for (const track of this.mic?.getTracks() ?? []) track.stop();
    const id = this.view.callId;
    if (id && !this.endSent) {
      this.endSent = true;
      this.options.api.end(id, "hung_up", []).catch(() => {});
    }
  }

  private endSent = false;

  private ending(): boolean {
    return this.view.phase === "ending";
  }

  private onEvent(event: unknown): void {
    for (const step of providerEvents(event)) this.onStep(step);
  }

  private onStep(step: ProviderStep): void {
    switch (step.kind) {
      case "turn-start":
      case "words":
      case "said":
        if (this.book.apply(step)) this.set({ turns: this.book.list() });
        return;
      case "speaking":
        this.set({ speaking: step.who });
        if (step.who === null && this.goodbye !== null) this.armGoodbye(GOODBYE_AFTER_SPEECH_MS);
        return;
      case "response":
        this.responding = step.active;
        this.respondAt = this.deps.now();
        if (!step.active) this.speakIfWanted();
        return;
      case "tool":
        if (!step.callId || this.answered.has(step.callId)) return;
        this.answered.add(step.callId);
        void this.answerTool(step.callId, step.name, step.args);
        return;
      case "error":
        this.deps.warn(`Voice service: ${step.message}`);
        return;
      default:
        return;
    }
  }

  private tell(messages: unknown[], wantResponse = true): void {
    for (const message of messages) this.link?.send(message);
    if (wantResponse) {
      this.wantsResponse = true;
      this.speakIfWanted();
    }
  }

  private speakIfWanted(): void {
    if (!this.wantsResponse || this.responding || this.view.phase !== "live") return;
    this.wantsResponse = false;
    this.responding = true;
    this.respondAt = this.deps.now();
    this.link?.send(RESPONSE_CREATE);
  }

  private armGoodbye(ms: number): void {
    if (this.goodbye !== null) this.deps.clearTimeout(this.goodbye);
    this.goodbye = this.deps.setTimeout(() => {
      this.goodbye = null;
      void this.hangUp("hung_up");
    }, ms);
  }

  private async answerTool(callId: string, name: string, args: Record<string, unknown>): Promise<void> {
    const reply = (output: unknown, respond = true) => this.tell([toolOutputMessage(callId, output)], respond);
    const agent = this.view.agentName;
    try {
      switch (name) {
        case "ask_agent_work": {
          const request = typeof args.request === "string" ? args.request.trim() : "";
          if (this.options.purpose === "setup" || !this.view.callId) return reply({ error: "There's no agent to hand work to on this call." });
          if (!request) return reply({ error: "Say what to ask it." });
          const action = await this.options.api.work(this.view.callId, request);
          this.told.set(action.id, action.status);
          this.set({ actions: [...this.view.actions.filter((a) => a.id !== action.id), action] });
          return action.status === "approval"
            ? reply({ status: "waiting_for_approval", note: `${agent}'s owner approves this first. Tell the caller it's waiting for approval.` })
            : reply({ status: "started", note: `${agent} is on it. Keep talking; its answer comes as a system message.` });
        }
        case "check_agent_work":
          return reply({
            requests: this.view.actions.map((a) => ({
              request: a.request,
              status: a.status,
              ...(a.status === "done" ? { answer: (a.result ?? "").slice(0, CHECK_ANSWER) } : {}),
              ...(a.error ? { problem: a.error } : {}),
            })),
          });
        case "end_call":
          reply({ ok: true }, false);
          this.armGoodbye(this.view.speaking === "agent" ? GOODBYE_SPEAKING_MS : GOODBYE_MS);
          return;
        case "fill_agent_setup":
        case "show_review": {
          const handle = this.options.setup?.() ?? null;
          if (!handle) return reply({ error: "The setup form was closed." });
          return reply(name === "fill_agent_setup" ? await handle.fill(args) : await handle.review());
        }
        default:
          return reply({ error: `There's no tool called ${name}.` });
      }
    } catch (error) {
      reply({ error: messageOf(error, "That didn't work.") });
    }
  }

  /** A newer server record of this call. */
  onCall(call: VoiceCall | null | undefined): void {
    if (!call || call.id !== this.view.callId) return;
    const agent = this.view.agentName;
    const caller = this.options.callerName;
    const notes: unknown[] = [];
    for (const action of call.actions ?? []) {
      const before = this.told.get(action.id);
      if (before === action.status) continue;
      this.told.set(action.id, action.status);
      if (this.view.phase !== "live") continue;
      const quote = `"${action.request.slice(0, QUOTE)}"`;
      if (action.status === "done") {
        const answer = action.result ? action.result.slice(0, ANSWER) : "(nothing)";
        notes.push(systemNoteMessage(`${agent} finished ${quote}. Its answer: ${answer}\nTell ${caller} the gist in a sentence or two of plain speech, and offer more detail. The full answer is in their chat.`));
      } else if (action.status === "failed") {
        notes.push(systemNoteMessage(`${agent} couldn't finish ${quote}: ${action.error || "it stopped"}. Tell ${caller} briefly.`));
      } else if (action.status === "approval" && before !== undefined) {
        notes.push(systemNoteMessage(`${quote} is waiting for approval before ${agent} starts. Say so briefly.`));
      }
    }
    if (notes.length) this.tell(notes);
    this.set({ actions: call.actions ?? [] });
    if (call.status === "ended" && this.open && this.view.phase !== "ending") this.finish(call.endReason ?? "hung_up");
  }

  onPermission(permission: PermissionLike, callerDecides: boolean): void {
    const key = `permission:${permission.id}`;
    if (this.view.phase !== "live" || this.told.has(key)) return;
    this.told.set(key, "told");
    const summary = permission.summary ?? permission.title ?? "do something";
    this.tell([
      systemNoteMessage(
        `${this.view.agentName} is asking permission to: ${summary}. ` +
          (callerDecides ? `${this.options.callerName} can allow or deny it on their screen: ask them to.` : "Its owner decides; say it's waiting for them."),
      ),
    ]);
  }

  setMuted(muted: boolean): void {
    this.link?.setMuted(muted);
    this.set({ muted });
  }

  private onTick(): void {
    if (this.view.phase !== "live" || this.view.connectedAt === null) return;
    const now = this.deps.now();
    const left = this.view.maxSeconds - (now - this.view.connectedAt) / 1000;
    if (left <= WARN_LEFT_S && !this.warned) {
      this.warned = true;
      this.tell([systemNoteMessage(WARNING_NOTE)]);
    }
    if (left <= 0) {
      void this.hangUp(this.view.maxSeconds < this.maxCallMinutes * 60 ? "daily_limit" : "time_limit");
      return;
    }
    if (this.responding && this.view.speaking === null && now - this.respondAt > STUCK_MS) {
      this.responding = false;
      this.speakIfWanted();
    }
    const unsent = this.book.list().some((t) => t.final && !t.sent);
    if ((unsent && now - this.lastSent >= SOON_POST_MS) || now - this.lastSent >= POST_MS) void this.flush();
  }

  private async flush(): Promise<void> {
    const id = this.view.callId;
    if (this.flushing || !id) return;
    this.flushing = true;
    this.lastSent = this.deps.now();
    const turns = this.book.takeUnsent();
    try {
      const call = await this.options.api.transcript(id, turns);
      this.onCall(call);
    } catch (error) {
      this.book.markUnsent(turns.map((t) => t.id));
      if (error instanceof ApiError && error.status === 409 && this.open && !this.ending()) {
        const record = await this.options.api.get(id).catch(() => null);
        if (this.open && !this.ending()) this.finish(record?.endReason ?? "hung_up");
      }
    } finally {
      this.flushing = false;
    }
  }

  private stop(): void {
    if (this.tick !== null) this.deps.clearInterval(this.tick);
    this.tick = null;
    if (this.goodbye !== null) this.deps.clearTimeout(this.goodbye);
    this.goodbye = null;
    this.link?.close();
    this.link = null;
    for (const track of this.mic?.getTracks() ?? []) track.stop();
  }

  async hangUp(reason: EndReason = "hung_up"): Promise<void> {
    if (!this.open || this.view.phase === "ending") return;
    const id = this.view.callId;
    const wasLive = this.view.phase === "live" || this.view.phase === "connecting";
    this.set({ phase: "ending" });
    this.stop();
    if (!id || !wasLive) {
      this.set({ phase: "ended", endReason: reason });
      if (id) this.closeQuietly();
      return;
    }
    this.endSent = true;
    try {
      const answer = await this.options.api.end(id, reason, this.book.everything());
      this.set({ phase: "ended", endReason: answer.endReason ?? reason, actions: answer.actions ?? this.view.actions, durationSeconds: answer.durationSeconds ?? null });
    } catch {
      this.set({ phase: "ended", endReason: reason });
    }
  }

  private finish(reason: EndReason): void {
    this.stop();
    const connectedAt = this.view.connectedAt;
    this.set({ phase: "ended", endReason: reason, durationSeconds: connectedAt === null ? 0 : Math.round((this.deps.now() - connectedAt) / 1000) });
  }

  private fail(message: string, reason: EndReason = "failed"): void {
    if (!this.open) return;
    this.stop();
    this.set({ phase: "failed", error: message, endReason: reason });
    const id = this.view.callId;
    if (id && !this.endSent) {
      this.endSent = true;
      this.options.api.end(id, reason, this.book.everything()).catch(() => {});
    }
  }
}
