/*
 * One clip recording, from asking for the devices to the finished file. The view draws its state;
 * the devices, the recorder and the clock come from outside, so the rules can run on stand-ins.
 */
import { attachClip, clipFileName } from "../lib/clipRecord";
import { clipPoster, screenWithCamera } from "./media";
import { moveMoovFirst } from "./mp4";
import { baseType, clipPlan, deviceErrorText, pickClipMime, type ClipDevice, type ClipKind, type ClipPlan } from "./plan";
import { waveformPeaks } from "./waveform";

export type ClipSource = "camera" | "screen" | "screen-camera";
type RecorderPhase = "choose" | "starting" | "countdown" | "recording" | "paused" | "finishing" | "error" | "done";

export interface RecorderEnv {
  media: MediaDevices | undefined;
  Recorder: typeof MediaRecorder | undefined;
  now: () => number;
  mac: boolean;
  /** Level analyser on the recording's audio; null when it can't be built. */
  analyser?: (stream: MediaStream) => { level(): number; close(): void } | null;
  poster?: (video: Blob) => Promise<Blob | null>;
  combine?: typeof screenWithCamera;
}

export interface RecorderView {
  phase: RecorderPhase;
  source: ClipSource | null;
  count: number;
  elapsedMs: number;
  error: string | null;
  levels: readonly number[];
  preview: MediaStream | null;
}

const NOTHING_RECORDED = "Nothing was recorded. Try again.";
const LEVEL_MS = 50;
const TICK_MS = 200;
const METER_SAMPLES = 800;

class Overtaken extends Error {}

function defaultAnalyser(stream: MediaStream): { level(): number; close(): void } | null {
  try {
    const Context = window.AudioContext ?? (window as unknown as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext;
    if (!Context || stream.getAudioTracks().length === 0) return null;
    const context = new Context();
    const node = context.createAnalyser();
    node.fftSize = 512;
    context.createMediaStreamSource(stream).connect(node);
    const buffer = new Uint8Array(node.fftSize);
    return {
      level() {
        node.getByteTimeDomainData(buffer);
        let sum = 0;
        for (const byte of buffer) {
          const v = (byte - 128) / 128;
          sum += v * v;
        }
        return Math.min(1, Math.sqrt(sum / buffer.length) * 3);
      },
      close: () => void context.close().catch(() => {}),
    };
  } catch {
    return null;
  }
}

export class ClipRecording {
  readonly plan: ClipPlan;
  private view: RecorderView;
  private listeners = new Set<() => void>();
  private generation = 0;
  private cancelled = false;
  private streams: MediaStream[] = [];
  private combined: { stop(): void } | null = null;
  private recorder: MediaRecorder | null = null;
  private chunks: Blob[] = [];
  private samples: number[] = [];
  private timers: ReturnType<typeof setInterval>[] = [];
  private analyser: { level(): number; close(): void } | null = null;
  private startedAt: number | null = null;
  private paused: number | null = null;
  private pausedTotal = 0;
  private type = "";

  constructor(
    readonly kind: ClipKind,
    maxUploadBytes: number,
    private env: RecorderEnv,
    private onDone: (file: File) => void,
    private onCancel: () => void,
  ) {
    this.plan = clipPlan(kind, maxUploadBytes);
    this.view = { phase: kind === "video" ? "choose" : "starting", source: null, count: 0, elapsedMs: 0, error: null, levels: [], preview: null };
  }

  get canShareScreen(): boolean {
    return Boolean(this.env.media?.getDisplayMedia);
  }

  snapshot = (): RecorderView => this.view;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(change: Partial<RecorderView>) {
    this.view = { ...this.view, ...change };
    for (const listener of this.listeners) listener();
  }

  elapsed(): number {
    if (this.startedAt === null) return 0;
    return Math.max(0, (this.paused ?? this.env.now()) - this.startedAt - this.pausedTotal);
  }

  /** Starts recording from a source; a voice clip starts with "camera", which there is the microphone only. */
  async start(source: ClipSource): Promise<void> {
    const generation = ++this.generation;
    this.cancelled = false;
    const opened: MediaStream[] = [];
    const check = () => {
      if (generation !== this.generation || this.cancelled) throw new Overtaken();
    };
    const keep = (stream: MediaStream) => {
      opened.push(stream);
      this.streams.push(stream);
      return stream;
    };
    let device: ClipDevice = "microphone";
    const media = this.env.media;
    const video = this.kind === "video";
    const wantsScreen = video && source !== "camera";
    try {
      let screenAsk: Promise<MediaStream> | null = null;
      if (wantsScreen && media?.getDisplayMedia) screenAsk = media.getDisplayMedia({ video: { frameRate: 30 }, audio: false });
      this.set({ phase: "starting", source, error: null });
      this.type = pickClipMime(this.kind, (t) => Boolean(this.env.Recorder?.isTypeSupported(t))) ?? "";
      if (!this.type || !media?.getUserMedia || !this.env.Recorder) {
        screenAsk?.then((s) => s.getTracks().forEach((t) => t.stop()), () => {});
        throw new Error("This app can't record clips on this computer.");
      }
      if (wantsScreen && !screenAsk) throw new Error("This app can't share your screen on this computer.");
      let screen: MediaStream | null = null;
      if (screenAsk) {
        device = "screen";
        screen = keep(await screenAsk);
        check();
        screen.getVideoTracks()[0]?.addEventListener("ended", () => {
          if (generation === this.generation) this.finish();
        });
      }
      device = "microphone";
      const mic = keep(await media.getUserMedia({ audio: { echoCancellation: true, noiseSuppression: true } }));
      check();
      let videoTracks: MediaStreamTrack[] = [];
      if (video) {
        let camera: MediaStream | null = null;
        if (source !== "screen") {
          device = "camera";
          camera = keep(
            await media.getUserMedia({ video: { width: { ideal: this.plan.width }, height: { ideal: this.plan.height }, frameRate: { ideal: 30 } } }),
          );
          check();
        }
        if (screen && camera) {
          const picture = (this.env.combine ?? screenWithCamera)(screen, camera, { width: this.plan.width, height: this.plan.height });
          this.combined = picture;
          videoTracks = picture.stream.getVideoTracks();
        } else videoTracks = (screen ?? camera)!.getVideoTracks();
      }
      const recording = new MediaStream([...videoTracks, ...mic.getAudioTracks()]);
      this.analyser = (this.env.analyser ?? defaultAnalyser)(recording);
      this.timers.push(
        setInterval(() => {
          if (this.view.phase !== "recording" || !this.analyser) return;
          this.samples.push(this.analyser.level());
          let shown = this.samples.slice(-METER_SAMPLES);
          if ((this.samples.length - shown.length) % 2 === 1) shown = shown.slice(1);
          this.set({ levels: shown });
        }, LEVEL_MS),
      );
      if (video) {
        this.set({ preview: videoTracks.length ? new MediaStream(videoTracks) : null });
        for (const n of [3, 2, 1]) {
          this.set({ phase: "countdown", count: n });
          await new Promise((resolve) => setTimeout(resolve, 1000));
          check();
        }
      }
      const recorder = new this.env.Recorder(recording, {
        mimeType: this.type,
        audioBitsPerSecond: this.plan.audioBitsPerSecond,
        ...(video ? { videoBitsPerSecond: this.plan.videoBitsPerSecond } : {}),
      });
      this.recorder = recorder;
      recorder.ondataavailable = (event) => {
        if (event.data && event.data.size > 0) this.chunks.push(event.data);
      };
      recorder.onstop = () => {
        if (generation === this.generation && !this.cancelled) void this.complete();
      };
      recorder.start(1000);
      this.startedAt = this.env.now();
      this.set({ phase: "recording", elapsedMs: 0, count: 0 });
      this.timers.push(
        setInterval(() => {
          const elapsed = this.elapsed();
          this.set({ elapsedMs: elapsed });
          if (elapsed >= this.plan.maxMs && this.view.phase === "recording") this.finish();
        }, TICK_MS),
      );
    } catch (error) {
      if (error instanceof Overtaken || generation !== this.generation || this.cancelled) {
        for (const stream of opened) stream.getTracks().forEach((track) => track.stop());
        return;
      }
      this.release();
      this.set({ phase: "error", error: deviceErrorText(error, device, this.env.mac) });
    }
  }

  pause(): void {
    if (this.view.phase !== "recording" || !this.recorder) return;
    this.recorder.pause();
    this.paused = this.env.now();
    this.set({ phase: "paused", elapsedMs: this.elapsed() });
  }

  resume(): void {
    if (this.view.phase !== "paused" || !this.recorder) return;
    this.recorder.resume();
    this.pausedTotal += this.env.now() - (this.paused ?? this.env.now());
    this.paused = null;
    this.set({ phase: "recording", elapsedMs: this.elapsed() });
  }

  /** Done, the time limit, or the shared screen ending. */
  finish(): void {
    const recorder = this.recorder;
    if (!recorder || (this.view.phase !== "recording" && this.view.phase !== "paused")) return;
    if (this.paused !== null) {
      this.pausedTotal += this.env.now() - this.paused;
      this.paused = null;
    }
    this.set({ phase: "finishing", elapsedMs: this.elapsed() });
    if (recorder.state !== "inactive") recorder.stop();
    else void this.complete();
  }

  private async complete(): Promise<void> {
    const generation = this.generation;
    const durationMs = Math.round(this.elapsed());
    this.release();
    const type = baseType(this.type);
    const blob = new Blob(this.chunks, { type });
    if (blob.size === 0) {
      this.set({ phase: "error", error: NOTHING_RECORDED });
      return;
    }
    let data: Blob = blob;
    if (type.endsWith("/mp4")) {
      const bytes = new Uint8Array(await blob.arrayBuffer());
      data = new Blob([moveMoovFirst(bytes) as Uint8Array<ArrayBuffer>], { type });
    }
    const poster = this.kind === "video" ? await (this.env.poster ?? clipPoster)(data).catch(() => null) : null;
    if (generation !== this.generation || this.cancelled) return;
    const file = new File([data], clipFileName(this.kind, type), { type });
    attachClip(file, {
      meta: { kind: this.kind === "video" ? "video_clip" : "audio_clip", durationMs, waveform: waveformPeaks(this.samples, 64), transcript: null },
      poster,
    });
    this.set({ phase: "done" });
    this.onDone(file);
  }

  /** Discard: stops everything and tells the composer. */
  cancel(): void {
    this.dispose();
    this.onCancel();
  }

  /** Stops everything without a word (the recorder went away). */
  dispose(): void {
    this.generation += 1;
    this.cancelled = true;
    const recorder = this.recorder;
    if (recorder && recorder.state !== "inactive") {
      try {
        recorder.stop();
      } catch {
        // Already stopped.
      }
    }
    this.release();
  }

  private release(): void {
    for (const timer of this.timers) clearInterval(timer);
    this.timers = [];
    for (const stream of this.streams) stream.getTracks().forEach((track) => track.stop());
    this.streams = [];
    this.combined?.stop();
    this.combined = null;
    this.analyser?.close();
    this.analyser = null;
    if (this.view.preview) this.set({ preview: null });
  }
}
