/*
 * The notes taker: in the window of whoever turned notes on, one transcription session per voice
 * in the room, and the heard lines posted to the server in batches.
 */

import { ApiError } from "../api/request";
import { connectVoiceProvider, type VoiceLink } from "../voice/link";
import type { HuddlesApi } from "./api";
import type { HuddleMedia } from "./media";
import type { NotesLineOut } from "./types";

const RETRY_MS = 5000;
export const MAX_FAILURES = 12;
const RENEW_AFTER_MS = 3_000_000;
const RENEW_LATEST_MS = 360_000;
const POST_EVERY_MS = 2000;
const POST_LINES = 50;
const QUEUE_LINES = 2000;
const STOP_LINES = 500;

export type TranscriptionStep =
  | { kind: "start"; id: string }
  | { kind: "stop"; id: string }
  | { kind: "done"; id: string; text: string }
  | { kind: "failed"; id: string }
  | { kind: "error"; message: string };

/** The transcription session's events, as steps of a line maker. */
export function transcriptionEvents(event: unknown): TranscriptionStep[] {
  if (!event || typeof event !== "object") return [];
  const e = event as Record<string, unknown>;
  const id = typeof e.item_id === "string" ? e.item_id : "";
  switch (e.type) {
    case "input_audio_buffer.speech_started":
      return id ? [{ kind: "start", id }] : [];
    case "input_audio_buffer.speech_stopped":
      return id ? [{ kind: "stop", id }] : [];
    case "conversation.item.input_audio_transcription.completed":
      return id ? [{ kind: "done", id, text: typeof e.transcript === "string" ? e.transcript : "" }] : [];
    case "conversation.item.input_audio_transcription.failed":
      return id ? [{ kind: "failed", id }] : [];
    case "error": {
      const error = (e.error && typeof e.error === "object" ? e.error : {}) as Record<string, unknown>;
      const message = (typeof error.message === "string" && error.message) || (typeof error.code === "string" && error.code) || "The voice service reported an error.";
      return [{ kind: "error", message }];
    }
    default:
      return [];
  }
}

/** The heard lines of one voice in one session. */
export class NotesLineMaker {
  private pending = new Map<string, { startedAt: string | null; endedAt: string | null }>();
  private ready: NotesLineOut[] = [];

  constructor(
    private readonly speaker: string,
    private readonly session: string,
    private readonly now: () => number = Date.now,
  ) {}

  apply(step: TranscriptionStep): void {
    const at = new Date(this.now()).toISOString();
    switch (step.kind) {
      case "start":
        this.pending.set(step.id, { startedAt: at, endedAt: null });
        break;
      case "stop": {
        const item = this.pending.get(step.id) ?? { startedAt: null, endedAt: null };
        item.endedAt = at;
        this.pending.set(step.id, item);
        break;
      }
      case "failed":
        this.pending.delete(step.id);
        break;
      case "done": {
        const item = this.pending.get(step.id);
        this.pending.delete(step.id);
        const text = step.text.replace(/\s+/g, " ").trim().slice(0, 4000);
        if (!text) break;
        this.ready.push({
          id: `${this.session}:${step.id}`.slice(0, 200),
          speaker: this.speaker,
          text,
          startedAt: item?.startedAt ?? at,
          endedAt: item?.endedAt ?? at,
        });
        break;
      }
      default:
        break;
    }
  }

  get speaking(): boolean {
    return [...this.pending.values()].some((p) => p.startedAt !== null && p.endedAt === null);
  }

  take(): NotesLineOut[] {
    const out = this.ready;
    this.ready = [];
    return out;
  }
}

/** Lines waiting to be posted: the newest 2,000 at most. */
export class NotesLineQueue {
  private lines: NotesLineOut[] = [];

  add(lines: NotesLineOut[]): void {
    if (!lines.length) return;
    this.lines.push(...lines);
    if (this.lines.length > QUEUE_LINES) this.lines.splice(0, this.lines.length - QUEUE_LINES);
  }

  take(n = POST_LINES): NotesLineOut[] {
    return this.lines.splice(0, n);
  }

  putBack(lines: NotesLineOut[]): void {
    this.lines.unshift(...lines);
    if (this.lines.length > QUEUE_LINES) this.lines.splice(QUEUE_LINES);
  }

  get size(): number {
    return this.lines.length;
  }
}

/** Whether a session is due for renewal: past renewAt once quiet, or 6 minutes past it regardless. */
export function renewDue(renewAt: number, speaking: boolean, now: number): boolean {
  if (now < renewAt) return false;
  return !speaking || now >= renewAt + RENEW_LATEST_MS;
}

/** An error that ends the taker, and whether it is told (409 is not). */
function stoppingError(failure: unknown): { stop: boolean; message: string | null } {
  if (failure instanceof ApiError && (failure.status === 409 || failure.status === 403 || failure.status === 404)) {
    return { stop: true, message: failure.status === 409 ? null : failure.message };
  }
  return { stop: false, message: null };
}

interface Voice {
  identity: string;
  trackId: string;
  track: MediaStreamTrack;
  heard: NotesLineMaker | null;
  link: VoiceLink | null;
  nodes: { source: MediaStreamAudioSourceNode; out: MediaStreamAudioDestinationNode } | null;
  renewAt: number;
  opening: boolean;
  failures: number;
  retryAt: number;
  dropped: boolean;
}

export interface TakerDeps {
  connect: typeof connectVoiceProvider;
  audioContext: () => AudioContext | null;
  now: () => number;
  setInterval: (fn: () => void, ms: number) => unknown;
  clearInterval: (handle: unknown) => void;
}

export type TakerMedia = Pick<HuddleMedia, "audioSources" | "onAudio">;

export interface TakerOptions {
  huddles: Pick<HuddlesApi, "listen" | "noteLines">;
  huddleId: string;
  onStopped: (message: string | null) => void;
  deps?: Partial<TakerDeps>;
}

function defaultDeps(): TakerDeps {
  return {
    connect: connectVoiceProvider,
    audioContext: () => {
      try {
        return window.AudioContext ? new window.AudioContext() : null;
      } catch {
        return null;
      }
    },
    now: () => Date.now(),
    setInterval: (fn, ms) => setInterval(fn, ms),
    clearInterval: (h) => clearInterval(h as ReturnType<typeof setInterval>),
  };
}

export class HuddleNotesTaker {
  private deps: TakerDeps;
  private media: TakerMedia | null = null;
  private context: AudioContext | null;
  private voices = new Map<string, Voice>();
  private queue = new NotesLineQueue();
  private lastFlush = 0;
  private flushing = false;
  private stopped = false;
  private sessions = 0;
  private tick: unknown;
  private offAudio: (() => void) | null = null;

  constructor(private readonly o: TakerOptions) {
    this.deps = { ...defaultDeps(), ...o.deps };
    this.context = this.deps.audioContext();
    this.tick = this.deps.setInterval(() => this.onTick(), 1000);
  }

  get huddleId(): string {
    return this.o.huddleId;
  }

  get running(): boolean {
    return !this.stopped;
  }

  /** Lines waiting to be posted (tests). */
  get queued(): number {
    return this.queue.size;
  }

  attach(media: TakerMedia): void {
    if (this.stopped || media === this.media) return;
    this.offAudio?.();
    this.media = media;
    this.offAudio = media.onAudio(() => this.follow());
    this.follow();
  }

  private follow(): void {
    const media = this.media;
    if (!media || this.stopped) return;
    const live = new Map(media.audioSources().filter((s) => s.track.readyState !== "ended").map((s) => [s.identity, s.track]));
    for (const voice of [...this.voices.values()]) {
      const track = live.get(voice.identity);
      if (track && track.id === voice.trackId) continue;
      this.close(voice);
      this.voices.delete(voice.identity);
    }
    for (const [identity, track] of live) {
      if (this.voices.has(identity)) continue;
      const voice: Voice = { identity, trackId: track.id, track, heard: null, link: null, nodes: null, renewAt: 0, opening: false, failures: 0, retryAt: 0, dropped: false };
      this.voices.set(identity, voice);
      void this.open(voice, false);
    }
  }

  private close(voice: Voice): void {
    if (voice.heard) this.queue.add(voice.heard.take());
    voice.link?.close();
    voice.link = null;
    this.free(voice.nodes);
    voice.nodes = null;
  }

  private free(nodes: Voice["nodes"]): void {
    if (!nodes) return;
    try {
      nodes.source.disconnect();
    } catch {
      // Already gone.
    }
  }

  private async open(voice: Voice, renewal: boolean): Promise<void> {
    const context = this.context;
    if (voice.opening || (voice.link && !renewal) || this.stopped || !context || this.deps.now() < voice.retryAt) return;
    voice.opening = true;
    let nodes: Voice["nodes"] = null;
    try {
      const answer = await this.o.huddles.listen(this.o.huddleId);
      if (this.stopped || this.voices.get(voice.identity) !== voice) return;
      const out = context.createMediaStreamDestination();
      const source = context.createMediaStreamSource(new MediaStream([voice.track]));
      source.connect(out);
      nodes = { source, out };
      this.sessions += 1;
      const maker = new NotesLineMaker(voice.identity, `s${this.sessions}-${this.deps.now().toString(36)}`, this.deps.now);
      const link = await this.deps.connect(
        answer.connect,
        out.stream,
        (event) => {
          for (const step of transcriptionEvents(event)) {
            if (step.kind === "error") console.warn("notes transcription:", step.message);
            else maker.apply(step);
          }
        },
        () => {
          if (voice.link === link) voice.dropped = true;
        },
        { play: false },
      );
      if (this.stopped || this.voices.get(voice.identity) !== voice) {
        link.close();
        this.free(nodes);
        return;
      }
      if (renewal) this.close(voice);
      voice.link = link;
      voice.nodes = nodes;
      voice.heard = maker;
      const renewAt = Date.parse(answer.renewAt);
      voice.renewAt = Number.isFinite(renewAt) ? renewAt : this.deps.now() + RENEW_AFTER_MS;
      voice.failures = 0;
      voice.dropped = false;
    } catch (failure) {
      this.free(nodes);
      const stopping = stoppingError(failure);
      if (stopping.stop) {
        void this.end(stopping.message);
        return;
      }
      voice.failures += 1;
      voice.retryAt = this.deps.now() + RETRY_MS * voice.failures;
      if (voice.failures >= 4) console.warn(`notes: couldn't hear ${voice.identity}:`, failure instanceof Error ? failure.message : failure);
    } finally {
      voice.opening = false;
    }
  }

  private onTick(): void {
    if (this.stopped) return;
    const now = this.deps.now();
    for (const voice of this.voices.values()) {
      if (voice.heard) this.queue.add(voice.heard.take());
      if (voice.dropped) {
        voice.dropped = false;
        this.close(voice);
        voice.failures += 1;
        voice.retryAt = now + RETRY_MS;
        continue;
      }
      if (!voice.link && !voice.opening && voice.failures < MAX_FAILURES) void this.open(voice, false);
      else if (voice.link && !voice.opening && renewDue(voice.renewAt, voice.heard?.speaking ?? false, now)) void this.open(voice, true);
    }
    if (this.queue.size && now - this.lastFlush >= POST_EVERY_MS) void this.post();
  }

  private async post(): Promise<void> {
    if (this.flushing) return;
    this.flushing = true;
    this.lastFlush = this.deps.now();
    const lines = this.queue.take(POST_LINES);
    try {
      await this.o.huddles.noteLines(this.o.huddleId, lines);
    } catch (failure) {
      const stopping = stoppingError(failure);
      if (stopping.stop) void this.end(stopping.message);
      else this.queue.putBack(lines);
    } finally {
      this.flushing = false;
    }
  }

  private async end(message: string | null): Promise<void> {
    if (this.stopped) return;
    await this.stop();
    this.o.onStopped(message);
  }

  /** Stops hearing, and posts what was heard (at most 500 lines). */
  async stop(): Promise<void> {
    if (this.stopped) return;
    this.stopped = true;
    this.deps.clearInterval(this.tick);
    this.offAudio?.();
    this.offAudio = null;
    for (const voice of this.voices.values()) this.close(voice);
    this.voices.clear();
    const rest = this.queue.take(STOP_LINES);
    for (let i = 0; i < rest.length; i += POST_LINES) {
      await this.o.huddles.noteLines(this.o.huddleId, rest.slice(i, i + POST_LINES)).catch(() => undefined);
    }
    void this.context?.close().catch(() => undefined);
    this.context = null;
  }
}
