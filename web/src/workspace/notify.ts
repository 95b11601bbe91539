import type { NotifyTarget } from "../api/types";
import { invoke } from "../lib/bridge";
import {
  decideNotification,
  NotificationBurst,
  readNotificationPrefs,
  type NotifyKind,
} from "../lib/preferences";
import { inShell, isMac, isQuiet, showSystemNotification } from "../lib/shell";

/**
 * One way to tell the person something outside the view they look at: a sound
 * and/or a system notification, under the device's preferences and do not
 * disturb, with bursts about one place merged and sounds kept from piling up.
 */

export type { NotifyKind } from "../lib/preferences";

export interface Notice {
  kind: NotifyKind;
  title: string;
  body: string;
  target: NotifyTarget;
  /** Burst key, e.g. "room:" + room id; notices with a key may be merged. */
  key?: string;
  /** The title of a merged notification for `count` held notices. */
  burstTitle?: (count: number) => string;
  /** The person is looking at what the notice is about. */
  viewing?: boolean;
  /** The place is muted: nothing shows or sounds. */
  muted?: boolean;
}

export const SOUND_FILES: Readonly<Record<NotifyKind, string>> = {
  message: "message",
  mention: "mention",
  agent: "agent",
  needsYou: "needs-you",
  error: "error",
};

const SOUND_PRIORITY: Readonly<Record<NotifyKind, number>> = {
  message: 0,
  agent: 1,
  mention: 2,
  error: 3,
  needsYou: 4,
};

export interface Tone {
  pitch: number;
  /** Start offset in seconds. */
  at: number;
  /** Ring time in seconds. */
  ring: number;
  gain: number;
  bell?: boolean;
}

const tone = (pitch: number, at: number, ring: number, gain: number, bell = false): Tone => ({ pitch, at, ring, gain, bell });

/** The fallback when no sound file can be played. */
export const SYNTH_TONES: Readonly<Record<NotifyKind, readonly Tone[]>> = {
  message: [tone(880, 0, 0.28, 0.55)],
  mention: [tone(1046.5, 0, 0.22, 0.5), tone(1318.5, 0.09, 0.32, 0.55)],
  agent: [tone(784, 0, 0.22, 0.4), tone(987.8, 0.08, 0.22, 0.42), tone(1174.7, 0.16, 0.4, 0.48)],
  needsYou: [tone(1568, 0, 0.9, 0.42, true), tone(1568, 0.32, 1.1, 0.36, true)],
  error: [tone(392, 0, 0.2, 0.5), tone(311.1, 0.12, 0.34, 0.5)],
};

export const BURST_WINDOW_MS = 5000;
export const BURST_RELEASE_DELAY_MS = 5050;
export const SOUND_GAP_MS = 1500;

// ---------------------------------------------------------------------------------------
// Audio

let context: AudioContext | null = null;
let contextFailed = false;
const decoded = new Map<string, AudioBuffer>();

/** The page's single audio context; null when the platform has none. */
export function audioContext(): AudioContext | null {
  if (context || contextFailed) return context;
  const Constructor =
    typeof window === "undefined"
      ? undefined
      : (window.AudioContext ?? (window as unknown as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext);
  if (!Constructor) return null;
  try {
    context = new Constructor();
  } catch {
    contextFailed = true;
  }
  return context;
}

export function isAudioReady(): boolean {
  if (inShell && isMac) return true;
  // Asking must not create the context: one made before a gesture only earns an autoplay warning.
  return context?.state === "running";
}

async function runningContext(): Promise<AudioContext | null> {
  const ctx = audioContext();
  if (!ctx) return null;
  if (ctx.state !== "running") {
    try {
      await ctx.resume();
    } catch {
      return null;
    }
  }
  return ctx.state === "running" ? ctx : null;
}

let unlocking = false;

/**
 * Resumes the audio context on every key or pointer press until it runs. The context itself is
 * made on the first press or the first sound, not at start: making one starts the engine's audio
 * service and costs the first screen a few hundred milliseconds.
 */
export function unlockAudio(): void {
  if (unlocking) return;
  unlocking = true;
  const events = ["pointerdown", "keydown"] as const;
  const stop = () => {
    for (const type of events) window.removeEventListener(type, attempt, true);
  };
  function attempt() {
    const ctx = audioContext();
    if (!ctx) {
      stop();
      return;
    }
    if (ctx.state === "running") {
      stop();
      return;
    }
    ctx.resume().then(
      () => {
        if (ctx.state === "running") stop();
      },
      () => {},
    );
  }
  for (const type of events) window.addEventListener(type, attempt, true);
  // A context some sound already made is resumed at once.
  if (context) attempt();
}

async function soundBuffer(ctx: AudioContext, name: string): Promise<AudioBuffer | null> {
  const cached = decoded.get(name);
  if (cached) return cached;
  try {
    const response = await fetch(`/sounds/${name}.wav`);
    if (!response.ok) return null;
    const buffer = await ctx.decodeAudioData(await response.arrayBuffer());
    decoded.set(name, buffer);
    return buffer;
  } catch {
    return null;
  }
}

async function playFile(name: string, volume: number): Promise<boolean> {
  if (inShell) {
    try {
      // The host may play it itself; where it can't, it answers false and the page plays it.
      if ((await invoke<boolean>("play_sound", { name, volume })) === true) return true;
    } catch {
      // A failing command counts as false.
    }
  }
  const ctx = await runningContext();
  if (!ctx) return false;
  const buffer = await soundBuffer(ctx, name);
  if (!buffer) return false;
  try {
    const source = ctx.createBufferSource();
    const gain = ctx.createGain();
    gain.gain.value = volume;
    source.buffer = buffer;
    source.connect(gain);
    gain.connect(ctx.destination);
    source.start();
    return true;
  } catch {
    return false;
  }
}

const PARTIALS = [
  [1, 1],
  [2, 0.22],
  [3, 0.06],
] as const;
const BELL_PARTIALS = [
  [1, 1],
  [2.76, 0.34],
  [5.4, 0.12],
] as const;

async function playTones(kind: NotifyKind, volume: number): Promise<boolean> {
  const ctx = await runningContext();
  if (!ctx) return false;
  try {
    const master = ctx.createGain();
    master.gain.value = Math.min(1, volume) * 0.6;
    const filter = ctx.createBiquadFilter();
    filter.type = "lowpass";
    filter.frequency.value = 6000;
    master.connect(filter);
    filter.connect(ctx.destination);
    const t0 = ctx.currentTime + 0.01;
    for (const { pitch, at, ring, gain, bell } of SYNTH_TONES[kind]) {
      const t = t0 + at;
      for (const [ratio, amplitude] of bell ? BELL_PARTIALS : PARTIALS) {
        const oscillator = ctx.createOscillator();
        const envelope = ctx.createGain();
        oscillator.type = "sine";
        oscillator.frequency.value = pitch * ratio;
        envelope.gain.setValueAtTime(0.0001, t);
        envelope.gain.exponentialRampToValueAtTime(gain * amplitude, t + 0.006);
        envelope.gain.exponentialRampToValueAtTime(0.0001, t + ring / Math.pow(ratio, 0.35));
        oscillator.connect(envelope);
        envelope.connect(master);
        oscillator.start(t);
        oscillator.stop(t + ring + 0.05);
      }
    }
    return true;
  } catch {
    return false;
  }
}

/** Plays a kind's sound file, or its synthesised tones when the file can't be played. */
export async function playNotificationSound(kind: NotifyKind, volume: number): Promise<boolean> {
  if (!(volume > 0)) return false;
  const level = Math.min(volume, 1);
  if (await playFile(SOUND_FILES[kind], level)) return true;
  return playTones(kind, level);
}

/** Plays a named sound file (no synthesised fallback). */
export async function playSoundNamed(name: string, volume: number): Promise<boolean> {
  if (!(volume > 0)) return false;
  return playFile(name, Math.min(volume, 1));
}

export function playHuddleRing(volume: number): Promise<boolean> {
  return playSoundNamed("huddle-ring", volume);
}

export function playHuddleJoinLeave(which: "join" | "leave", volume: number): Promise<boolean> {
  return playSoundNamed(which === "join" ? "huddle-join" : "huddle-leave", volume);
}

let lastSound: { kind: NotifyKind; at: number } | null = null;

/** Skips a sound within 1.5 s of the last one unless it matters more. */
function playWithPriority(kind: NotifyKind, volume: number): void {
  const now = Date.now();
  if (lastSound && now - lastSound.at < SOUND_GAP_MS && SOUND_PRIORITY[kind] <= SOUND_PRIORITY[lastSound.kind]) return;
  lastSound = { kind, at: now };
  void playNotificationSound(kind, volume);
}

// ---------------------------------------------------------------------------------------
// Notices

const burst = new NotificationBurst<Notice>(BURST_WINDOW_MS);
const pendingReleases = new Map<string, ReturnType<typeof setTimeout>>();

function showMerged(held: Notice[], osSound: boolean): void {
  const last = held[held.length - 1]!;
  const title = held.length > 1 && last.burstTitle ? last.burstTitle(held.length) : last.title;
  void showSystemNotification(title, last.body, { target: last.target, systemSound: osSound }).catch(() => false);
}

function releaseBurstLater(key: string, osSound: boolean, delay = BURST_RELEASE_DELAY_MS): void {
  if (pendingReleases.has(key)) return;
  pendingReleases.set(
    key,
    setTimeout(() => {
      pendingReleases.delete(key);
      const now = Date.now();
      const held = burst.release(key, now);
      if (held.length > 0) {
        showMerged(held, osSound);
        return;
      }
      // A newer burst opened meanwhile and holds notices of its own: release them when it ends.
      const until = burst.heldUntil(key);
      if (until !== null) releaseBurstLater(key, osSound, Math.max(0, until - now) + (BURST_RELEASE_DELAY_MS - BURST_WINDOW_MS));
    }, delay),
  );
}

/** Raises a notice; never throws. */
export async function notify(notice: Notice): Promise<void> {
  try {
    const prefs = readNotificationPrefs();
    const decision = decideNotification(notice.kind, prefs, {
      focused: document.hasFocus() && document.visibilityState === "visible",
      viewing: notice.viewing === true,
      muted: notice.muted === true,
      quiet: isQuiet(),
      audioReady: isAudioReady(),
    });
    if (decision.sound) playWithPriority(decision.sound, prefs.volume);
    if (!decision.toast) return;
    if (notice.key) {
      const now = Date.now();
      // Notices still held by a burst that has ended go out now rather than being replaced.
      const overdue = burst.release(notice.key, now);
      if (overdue.length > 0) showMerged(overdue, decision.osSound);
      if (burst.offer(notice.key, notice, now) === "held") {
        releaseBurstLater(notice.key, decision.osSound);
        return;
      }
    }
    await showSystemNotification(notice.title, notice.body, { target: notice.target, systemSound: decision.osSound });
  } catch {
    // Notifications only improve the experience; a failure stays silent.
  }
}
