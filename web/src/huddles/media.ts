import { loadRoomKit } from "./loadRoomKit";
import type { KitParticipant, KitRoom, KitTrack, RoomKit } from "./roomKit";

type HuddlePhase = "connecting" | "live" | "reconnecting" | "ended";

export interface VideoFeed {
  memberId: string;
  source: "screen" | "camera";
  sid: string;
  local: boolean;
}

interface PublishAllowance {
  camera: boolean;
  screen: boolean;
  reactions: boolean;
}

export interface HuddleMediaView {
  phase: HuddlePhase;
  muted: boolean;
  cameraOn: boolean;
  sharing: boolean;
  speaking: string[];
  silent: string[];
  present: string[];
  videos: VideoFeed[];
  soundBlocked: boolean;
  error: string | null;
  allowed: PublishAllowance;
}

export interface AudioSource {
  identity: string;
  agent: boolean;
  local: boolean;
  track: MediaStreamTrack;
}

export interface HuddleReaction {
  id: string;
  memberId: string;
  emoji: string;
}

export const HUDDLE_REACTIONS = ["👍", "❤️", "😂", "🎉", "👏", "😮", "🙌", "🔥"] as const;

export const NEWER_SERVER_TEXTS = {
  camera: "Cameras need a newer Quorvane server. Ask whoever runs yours to update it.",
  screen: "Screen sharing needs a newer Quorvane server. Ask whoever runs yours to update it.",
  reactions: "Reactions need a newer Quorvane server. Ask whoever runs yours to update it.",
} as const;

export const LOST_CONNECTION = "The connection to the huddle was lost.";
export const OTHER_DEVICE = "You joined this huddle on another device.";

const TOPIC_REACTION = "huddle.reaction";

/**
 * How long joining the media server may take. An address that answers but isn't a media server
 * leaves the media kit retrying for minutes; past this the join fails with a sentence instead.
 */
const CONNECT_LIMIT_MS = 20_000;
const NO_MEDIA_ANSWER = "its media server didn't answer.";
const MEDIA_REFUSED = "its media server didn't let you in.";
const KIT_MISSING = "the app couldn't load what huddles need. Reload it and try again.";

/**
 * Why joining failed, in our words whichever side gave up first: the kit's own texts ("could not
 * establish signal connection: …") are not for people. Only a refusal is told apart from silence.
 */
function connectCause(failure: unknown): string {
  const fault = failure as { name?: unknown; reason?: unknown; status?: unknown } | null;
  const refused = fault?.name === "ConnectionError" && (fault.reason === 0 || fault.status === 401 || fault.status === 403);
  return refused ? MEDIA_REFUSED : NO_MEDIA_ANSWER;
}

/** The work's own result, or a failure with `sentence` once `ms` have passed without one. */
function withinLimit<T>(work: Promise<T>, ms: number, sentence: string): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(sentence)), ms);
    work.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (failure: unknown) => {
        clearTimeout(timer);
        reject(failure instanceof Error ? failure : new Error(String(failure)));
      },
    );
  });
}

type DeviceKind = "audioinput" | "audiooutput" | "videoinput";
const KIND_WORDS: Record<DeviceKind, string> = { audioinput: "Microphone", audiooutput: "Speaker", videoinput: "Camera" };

/** The sentence for a microphone or camera that didn't start. */
function deviceSentence(kind: "microphone" | "camera", failure: unknown): string {
  const name = (failure as { name?: string } | null)?.name;
  const message = failure instanceof Error ? failure.message : String(failure);
  switch (name) {
    case "NotAllowedError":
      return `Quorvane can't use the ${kind}. Allow it in System Settings › Privacy & Security › ${kind === "microphone" ? "Microphone" : "Camera"}, then try again.`;
    case "NotFoundError":
      return `No ${kind} was found. Plug one in, then try again.`;
    case "NotReadableError":
      return `The ${kind} is busy in another app. Close it there, then try again.`;
    default:
      return `The ${kind} didn't start: ${message}`;
  }
}

const PERMISSION_FAULT = /insufficient permissions|not allowed to publish/i;

/** WebRTC as this web view offers it. */
export function webRtcSupported(): boolean {
  return typeof RTCPeerConnection !== "undefined" && typeof navigator !== "undefined" && typeof navigator.mediaDevices?.getUserMedia === "function";
}

export function canChooseOutput(): boolean {
  return typeof HTMLMediaElement !== "undefined" && "setSinkId" in HTMLMediaElement.prototype;
}

export function canCaptureScreen(): boolean {
  return typeof navigator !== "undefined" && typeof navigator.mediaDevices?.getDisplayMedia === "function";
}

function sameView(a: unknown, b: unknown): boolean {
  if (Array.isArray(a) && Array.isArray(b)) return a.length === b.length && a.every((item, i) => (typeof item === "object" ? JSON.stringify(item) === JSON.stringify(b[i]) : item === b[i]));
  if (a && b && typeof a === "object" && typeof b === "object") return JSON.stringify(a) === JSON.stringify(b);
  return a === b;
}

function randomId(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  return `r${Date.now().toString(36)}${Math.random().toString(36).slice(2)}`;
}

function isAgentMeta(metadata: string | undefined): boolean {
  if (!metadata) return false;
  try {
    return (JSON.parse(metadata) as { kind?: unknown })?.kind === "agent";
  } catch {
    return false;
  }
}

const START_VIEW: HuddleMediaView = {
  phase: "connecting",
  muted: false,
  cameraOn: false,
  sharing: false,
  speaking: [],
  silent: [],
  present: [],
  videos: [],
  soundBlocked: false,
  error: null,
  allowed: { camera: true, screen: true, reactions: true },
};

type DataListener = (value: unknown, sender: string) => void;

/** This window's connection to one huddle's media room. */
export class HuddleMedia {
  private view: HuddleMediaView = START_VIEW;
  private room: KitRoom | null = null;
  private kit: RoomKit | null = null;
  private listeners = new Set<() => void>();
  private reactionListeners = new Set<(reaction: HuddleReaction) => void>();
  private audioListeners = new Set<() => void>();
  private dataListeners = new Map<string, Set<DataListener>>();
  private audio: AudioSource[] = [];
  private audioKey = "";
  private tracks = new Map<string, KitTrack>();
  private sink: HTMLElement | null = null;
  private leaving = false;
  connectedAt: number | null = null;

  constructor(private readonly loadKit: () => Promise<RoomKit> = loadRoomKit) {
    if (typeof document !== "undefined") {
      this.sink = document.createElement("div");
      this.sink.setAttribute("data-huddle-audio", "");
      this.sink.hidden = true;
      document.body.appendChild(this.sink);
    }
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  snapshot = (): HuddleMediaView => this.view;

  private write(patch: Partial<HuddleMediaView>): void {
    let changed = false;
    const next = { ...this.view };
    for (const key of Object.keys(patch) as (keyof HuddleMediaView)[]) {
      if (!sameView(next[key], patch[key])) {
        (next as Record<string, unknown>)[key] = patch[key];
        changed = true;
      }
    }
    if (!changed) return;
    this.view = next;
    for (const listener of [...this.listeners]) listener();
  }

  async connect(url: string, token: string, { muted }: { muted: boolean }): Promise<void> {
    let room: KitRoom;
    let kit: RoomKit;
    try {
      kit = await this.loadKit();
    } catch (failure) {
      this.write({ phase: "ended" });
      throw new Error(`Couldn't connect to the huddle: ${KIT_MISSING}`, { cause: failure });
    }
    try {
      this.kit = kit;
      room = new kit.Room({
        adaptiveStream: true,
        dynacast: true,
        disconnectOnPageLeave: true,
        audioCaptureDefaults: { echoCancellation: true, noiseSuppression: true, autoGainControl: true },
        videoCaptureDefaults: { resolution: kit.VideoPresets.h540.resolution },
      });
      this.room = room;
      this.listen(kit, room);
      if (this.leaving) throw new Error("left");
      await withinLimit(room.connect(url, token, { autoSubscribe: true }), CONNECT_LIMIT_MS, NO_MEDIA_ANSWER);
    } catch (failure) {
      this.write({ phase: "ended" });
      throw new Error(`Couldn't connect to the huddle: ${connectCause(failure)}`, { cause: failure });
    }
    if (this.room !== room) return;
    this.connectedAt = Date.now();
    this.write({ phase: "live", soundBlocked: !room.canPlaybackAudio });
    if (!muted) {
      try {
        await room.localParticipant.setMicrophoneEnabled(true);
      } catch (failure) {
        this.write({ error: deviceSentence("microphone", failure) });
      }
    }
    await room.startAudio().catch(() => undefined);
    this.refresh();
  }

  private listen(kit: RoomKit, room: KitRoom): void {
    const E = kit.RoomEvent;
    const refresh = () => this.room === room && this.refresh();
    room.on(E.TrackSubscribed, (track: KitTrack, _pub: unknown, participant: KitParticipant) => {
      if (track.kind === "audio" && this.sink) {
        const element = track.attach();
        element.setAttribute("data-member", participant.identity);
        this.sink.appendChild(element);
      }
      refresh();
    });
    room.on(E.TrackUnsubscribed, (track: KitTrack) => {
      if (track.kind === "audio") for (const element of track.detach()) element.remove();
      refresh();
    });
    room.on(E.ActiveSpeakersChanged, (speakers: KitParticipant[]) => {
      if (this.room === room) this.write({ speaking: speakers.map((s) => s.identity).sort() });
    });
    for (const event of [E.TrackMuted, E.TrackUnmuted, E.LocalTrackPublished, E.LocalTrackUnpublished, E.TrackPublished, E.TrackUnpublished, E.ParticipantConnected, E.ParticipantDisconnected, E.ParticipantPermissionsChanged]) {
      room.on(event, refresh);
    }
    room.on(E.DataReceived, (payload: Uint8Array, participant?: KitParticipant, _kind?: unknown, topic?: string) => this.received(payload, participant, topic));
    const reconnecting = () => this.room === room && this.write({ phase: "reconnecting" });
    room.on(E.Reconnecting, reconnecting);
    room.on(E.SignalReconnecting, reconnecting);
    room.on(E.Reconnected, () => {
      if (this.room !== room) return;
      this.write({ phase: "live" });
      this.refresh();
    });
    room.on(E.AudioPlaybackStatusChanged, () => this.room === room && this.write({ soundBlocked: !room.canPlaybackAudio }));
    room.on(E.Disconnected, (reason?: number) => {
      if (this.room !== room && !this.leaving) return;
      let error: string | null;
      if (this.leaving || reason === undefined || reason === null) error = null;
      else if (reason === kit.DisconnectReason.DUPLICATE_IDENTITY) error = OTHER_DEVICE;
      else if (reason === kit.DisconnectReason.PARTICIPANT_REMOVED || reason === kit.DisconnectReason.ROOM_DELETED) error = null;
      else error = LOST_CONNECTION;
      this.write({ error, phase: "ended", speaking: [], videos: [] });
    });
  }

  private received(payload: Uint8Array, participant: KitParticipant | undefined, topic: string | undefined): void {
    if (!participant || !topic) return;
    if (topic === TOPIC_REACTION) {
      const value = parse(payload) as { emoji?: unknown } | null;
      const emoji = value?.emoji;
      if (typeof emoji !== "string" || !(HUDDLE_REACTIONS as readonly string[]).includes(emoji)) return;
      this.emitReaction({ id: randomId(), memberId: participant.identity, emoji });
      return;
    }
    const listeners = this.dataListeners.get(topic);
    if (!listeners?.size) return;
    const value = parse(payload);
    if (value === undefined) return;
    for (const listener of [...listeners]) listener(value, participant.identity);
  }

  private emitReaction(reaction: HuddleReaction): void {
    for (const listener of [...this.reactionListeners]) listener(reaction);
  }

  private participants(): KitParticipant[] {
    const room = this.room;
    if (!room) return [];
    return [room.localParticipant, ...room.remoteParticipants.values()];
  }

  private refresh(): void {
    const room = this.room;
    const kit = this.kit;
    if (!room || !kit) return;
    const list = this.participants();
    const present = list.map((p) => p.identity).sort();
    const silent = list.filter((p) => !p.isMicrophoneEnabled).map((p) => p.identity).sort();
    const screens: VideoFeed[] = [];
    const cameras: VideoFeed[] = [];
    this.tracks.clear();
    const audio: AudioSource[] = [];
    for (const participant of list) {
      const local = participant === room.localParticipant;
      for (const pub of participant.trackPublications.values()) {
        if (pub.kind !== "video" || !pub.track || pub.isMuted) continue;
        const source = pub.source === kit.Track.Source.ScreenShare ? "screen" : pub.source === kit.Track.Source.Camera ? "camera" : null;
        if (!source) continue;
        this.tracks.set(pub.trackSid, pub.track);
        (source === "screen" ? screens : cameras).push({ memberId: participant.identity, source, sid: pub.trackSid, local });
      }
      const mic = participant.getTrackPublication(kit.Track.Source.Microphone);
      if (mic?.track) audio.push({ identity: participant.identity, agent: isAgentMeta(participant.metadata), local, track: mic.track.mediaStreamTrack });
    }
    const key = audio.map((a) => `${a.identity}:${a.track?.id}`).join("|");
    if (key !== this.audioKey) {
      this.audioKey = key;
      this.audio = audio;
      for (const listener of [...this.audioListeners]) listener();
    }
    const me = room.localParticipant;
    const permissions = me.permissions;
    let allowed: PublishAllowance;
    if (permissions) {
      const sources = (permissions.canPublishSources ?? []).map((s) => kit.Track.sourceFromProto(s));
      const may = (source: string) => permissions.canPublish !== false && (sources.length === 0 || sources.includes(source));
      allowed = { camera: may(kit.Track.Source.Camera), screen: may(kit.Track.Source.ScreenShare), reactions: permissions.canPublishData !== false };
    } else allowed = { camera: true, screen: true, reactions: true };
    this.write({
      present,
      silent,
      videos: [...screens, ...cameras],
      muted: !me.isMicrophoneEnabled,
      cameraOn: me.isCameraEnabled,
      sharing: me.isScreenShareEnabled,
      allowed,
    });
  }

  async setMuted(muted: boolean): Promise<void> {
    const room = this.room;
    if (!room) return;
    this.write({ error: null });
    try {
      await room.localParticipant.setMicrophoneEnabled(!muted);
    } catch (failure) {
      this.write({ error: deviceSentence("microphone", failure) });
    }
    this.refresh();
  }

  async setCamera(on: boolean): Promise<void> {
    const room = this.room;
    if (!room) return;
    this.write({ error: null });
    try {
      await room.localParticipant.setCameraEnabled(on);
    } catch (failure) {
      if (PERMISSION_FAULT.test(failure instanceof Error ? failure.message : String(failure))) {
        await room.localParticipant.setCameraEnabled(false).catch(() => undefined);
        this.write({ error: NEWER_SERVER_TEXTS.camera });
      } else this.write({ error: deviceSentence("camera", failure) });
    }
    this.refresh();
  }

  async setSharing(on: boolean): Promise<void> {
    const room = this.room;
    if (!room) return;
    const before = this.view.error;
    this.write({ error: null });
    try {
      await room.localParticipant.setScreenShareEnabled(
        on,
        { audio: false, selfBrowserSurface: "exclude", surfaceSwitching: "include", contentHint: "detail" },
        { simulcast: false },
      );
    } catch (failure) {
      const name = (failure as { name?: string } | null)?.name;
      const message = failure instanceof Error ? failure.message : String(failure);
      if (PERMISSION_FAULT.test(message)) {
        await room.localParticipant.setScreenShareEnabled(false).catch(() => undefined);
        this.write({ error: NEWER_SERVER_TEXTS.screen });
      } else if (name === "NotAllowedError" || name === "AbortError") {
        // The picker was cancelled: nothing changes.
        this.write({ error: before });
      } else this.write({ error: `Screen sharing didn't start: ${message}` });
    }
    this.refresh();
  }

  react(emoji: string): void {
    if (this.view.phase !== "live" || !this.view.allowed.reactions || !this.room) return;
    this.emitReaction({ id: randomId(), memberId: this.room.localParticipant.identity, emoji });
    this.publish(TOPIC_REACTION, { emoji });
  }

  sendData(topic: string, value: unknown): void {
    if (this.view.phase !== "live") return;
    this.publish(topic, value);
  }

  private publish(topic: string, value: unknown): void {
    const room = this.room;
    if (!room) return;
    try {
      const bytes = new TextEncoder().encode(JSON.stringify(value));
      void room.localParticipant.publishData(bytes, { reliable: true, topic }).catch(() => undefined);
    } catch {
      // Best effort: a message that can't be sent is dropped.
    }
  }

  onData(topic: string, listener: DataListener): () => void {
    let set = this.dataListeners.get(topic);
    if (!set) this.dataListeners.set(topic, (set = new Set()));
    set.add(listener);
    return () => set!.delete(listener);
  }

  onReaction(listener: (reaction: HuddleReaction) => void): () => void {
    this.reactionListeners.add(listener);
    return () => this.reactionListeners.delete(listener);
  }

  onAudio(listener: () => void): () => void {
    this.audioListeners.add(listener);
    return () => this.audioListeners.delete(listener);
  }

  audioSources(): AudioSource[] {
    return this.audio;
  }

  /** Who this window is in the room (null before it connects). */
  identity(): string | null {
    return this.room?.localParticipant.identity ?? null;
  }

  track(sid: string): KitTrack | undefined {
    return this.tracks.get(sid);
  }

  async devices(kind: DeviceKind): Promise<{ list: { id: string; label: string }[]; active: string }> {
    let found: MediaDeviceInfo[];
    try {
      const kit = this.kit ?? (await this.loadKit());
      found = await kit.getLocalDevices(kind, false);
    } catch {
      found = [];
    }
    const list = found.filter((d) => d.deviceId).map((d, i) => ({ id: d.deviceId, label: d.label || `${KIND_WORDS[kind]} ${i + 1}` }));
    return { list, active: this.room?.getActiveDevice(kind) ?? "default" };
  }

  async useDevice(kind: DeviceKind, id: string): Promise<void> {
    await this.room?.switchActiveDevice(kind, id);
    this.refresh();
  }

  async startSound(): Promise<void> {
    await this.room?.startAudio().catch(() => undefined);
    this.write({ soundBlocked: Boolean(this.room) && !this.room!.canPlaybackAudio });
  }

  async startVideo(): Promise<void> {
    await this.room?.startVideo().catch(() => undefined);
  }

  disconnect(): void {
    this.leaving = true;
    const room = this.room;
    if (room) void room.disconnect().catch(() => undefined);
    this.room = null;
    this.tracks.clear();
    this.sink?.remove();
    this.sink = null;
    if (this.audio.length) {
      this.audio = [];
      this.audioKey = "";
      for (const listener of [...this.audioListeners]) listener();
    }
    this.write({ phase: "ended", speaking: [], videos: [], cameraOn: false, sharing: false });
  }
}

function parse(payload: Uint8Array): unknown {
  try {
    return JSON.parse(new TextDecoder().decode(payload));
  } catch {
    return undefined;
  }
}
