/**
 * Preferences of this device (not of the account), one storage key each, and
 * the rule that decides whether a notice shows and sounds. Every read tolerates
 * missing keys, unreadable storage and broken JSON; every write ignores failure.
 */

export const THEME_KEY = "quorvane.theme.v1";
export const NOTIFICATIONS_KEY = "quorvane.notifications.v1";
export const SOUNDS_KEY = "quorvane.sounds.v2";
export const OLD_SOUNDS_KEY = "quorvane.sounds.v1";
export const FILE_PREVIEWS_KEY = "quorvane.filePreviews.v1";
export const COLLAPSED_PREVIEWS_KEY = "quorvane.filePreviews.collapsed.v1";
export const JOIN_MUTED_KEY = "quorvane.huddles.joinMuted.v1";

export function readPref(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writePref(key: string, text: string): void {
  try {
    window.localStorage.setItem(key, text);
  } catch {
    // Storage full or disabled: the preference lasts for this page only.
  }
}

// ---------------------------------------------------------------------------------------
// Theme

export type Theme = "light" | "dark" | "system";

export function readTheme(): Theme {
  const stored = readPref(THEME_KEY);
  return stored === "light" || stored === "dark" ? stored : "system";
}

function applyTheme(theme: Theme): void {
  document.documentElement.setAttribute("data-theme", theme);
}

export function setTheme(theme: Theme): void {
  writePref(THEME_KEY, theme);
  applyTheme(theme);
}

let themeFollowed = false;

/** Applies the stored theme and follows changes made in the app's other windows. */
export function initTheme(): void {
  applyTheme(readTheme());
  if (themeFollowed) return;
  themeFollowed = true;
  window.addEventListener("storage", (event) => {
    if (event.key === THEME_KEY) applyTheme(readTheme());
  });
}

// ---------------------------------------------------------------------------------------
// Notifications and sounds

export const NOTIFY_KINDS = ["message", "mention", "agent", "needsYou", "error"] as const;
export type NotifyKind = (typeof NOTIFY_KINDS)[number];
type KindFlags = Record<NotifyKind, boolean>;

export interface SoundPrefs {
  sounds: boolean;
  /** 0 to 1. */
  volume: number;
  /** May this kind make a sound. */
  sound: KindFlags;
  /** May this kind sound while the window has the focus. */
  whenFocused: KindFlags;
}

export interface NotificationPrefs extends SoundPrefs {
  toasts: boolean;
}

const DEFAULT_VOLUME = 0.8;

const allKinds = (value: boolean): KindFlags =>
  Object.fromEntries(NOTIFY_KINDS.map((kind) => [kind, value])) as KindFlags;

export function defaultSoundPrefs(): SoundPrefs {
  return {
    sounds: true,
    volume: DEFAULT_VOLUME,
    sound: allKinds(true),
    whenFocused: { ...allKinds(true), message: false },
  };
}

export function toastsEnabled(): boolean {
  return readPref(NOTIFICATIONS_KEY) !== "off";
}

export function setToastsEnabled(on: boolean): void {
  writePref(NOTIFICATIONS_KEY, on ? "on" : "off");
}

function overlayFlags(defaults: KindFlags, stored: unknown): KindFlags {
  const flags = { ...defaults };
  if (stored && typeof stored === "object") {
    for (const kind of NOTIFY_KINDS) {
      const value = (stored as Record<string, unknown>)[kind];
      if (typeof value === "boolean") flags[kind] = value;
    }
  }
  return flags;
}

export function readSoundPrefs(): SoundPrefs {
  const defaults = defaultSoundPrefs();
  const current = readPref(SOUNDS_KEY);
  const text = current ?? readPref(OLD_SOUNDS_KEY);
  if (text === null) return defaults;
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    return defaults;
  }
  if (!stored || typeof stored !== "object") return defaults;
  const s = stored as Record<string, unknown>;
  return {
    sounds: typeof s.sounds === "boolean" ? s.sounds : defaults.sounds,
    volume: typeof s.volume === "number" && Number.isFinite(s.volume) ? Math.min(1, Math.max(0, s.volume)) : defaults.volume,
    sound: overlayFlags(defaults.sound, s.sound),
    // The earlier version's focus choices meant something else; they are not carried over.
    whenFocused: current !== null ? overlayFlags(defaults.whenFocused, s.whenFocused) : defaults.whenFocused,
  };
}

export function writeSoundPrefs(prefs: SoundPrefs): void {
  const { sounds, volume, sound, whenFocused } = prefs;
  writePref(SOUNDS_KEY, JSON.stringify({ sounds, volume, sound, whenFocused }));
}

export function readNotificationPrefs(): NotificationPrefs {
  return { toasts: toastsEnabled(), ...readSoundPrefs() };
}

// ---------------------------------------------------------------------------------------
// File previews and huddles

export function filePreviewsOn(): boolean {
  return readPref(FILE_PREVIEWS_KEY) !== "off";
}

export function setFilePreviews(on: boolean): void {
  writePref(FILE_PREVIEWS_KEY, on ? "on" : "off");
  window.dispatchEvent(new Event("quorvane:file-previews"));
}

const MAX_COLLAPSED = 500;

function collapsedPreviews(): string[] {
  const text = readPref(COLLAPSED_PREVIEWS_KEY);
  if (!text) return [];
  try {
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) && value.every((id) => typeof id === "string") ? value : [];
  } catch {
    return [];
  }
}

export function isPreviewCollapsed(fileId: string): boolean {
  return collapsedPreviews().includes(fileId);
}

export function setPreviewCollapsed(fileId: string, collapsed: boolean): void {
  const ids = collapsedPreviews().filter((id) => id !== fileId);
  if (collapsed) ids.push(fileId);
  writePref(COLLAPSED_PREVIEWS_KEY, JSON.stringify(ids.slice(-MAX_COLLAPSED)));
}

export function joinMutedPref(): boolean {
  return readPref(JOIN_MUTED_KEY) === "on";
}

export function setJoinMuted(on: boolean): void {
  writePref(JOIN_MUTED_KEY, on ? "on" : "off");
}

// ---------------------------------------------------------------------------------------
// Decisions

export interface NoticeFacts {
  /** The notice needs the user to act (an approval, a question). */
  needsYou?: boolean;
  /** An agent's answer. */
  fromAgent?: boolean;
  mentionsYou?: boolean;
  directMessage?: boolean;
}

export function notificationKind(facts: NoticeFacts): NotifyKind {
  if (facts.needsYou) return "needsYou";
  if (facts.fromAgent) return "agent";
  if (facts.mentionsYou || facts.directMessage) return "mention";
  return "message";
}

export interface NotificationContext {
  /** Do not disturb. */
  quiet: boolean;
  /** The conversation is muted. */
  muted: boolean;
  /** The window has the focus and is visible. */
  focused: boolean;
  /** The user is looking at what the notice is about. */
  viewing: boolean;
  /** The page may play sounds (it has had a user gesture). */
  audioReady: boolean;
}

export interface NotificationDecision {
  toast: boolean;
  /** The kind whose sound the page plays itself, or null. */
  sound: NotifyKind | null;
  /** Let the system notification make its sound instead. */
  osSound: boolean;
}

export function decideNotification(
  kind: NotifyKind,
  prefs: NotificationPrefs,
  context: NotificationContext,
): NotificationDecision {
  if (context.quiet || context.muted) return { toast: false, sound: null, osSound: false };
  const toast = prefs.toasts && !(context.focused && context.viewing);
  const allowedWhileFocused =
    prefs.whenFocused[kind] && (!context.viewing || kind === "needsYou" || kind === "error");
  const maySound =
    prefs.sounds && prefs.sound[kind] && prefs.volume > 0 && (!context.focused || allowedWhileFocused);
  if (!maySound) return { toast, sound: null, osSound: false };
  if (context.audioReady) return { toast, sound: kind, osSound: false };
  return { toast, sound: null, osSound: toast };
}

/** Merges rapid notices per key: the first of a window shows, the rest are held for its end. */
export class NotificationBurst<T = unknown> {
  private bursts = new Map<string, { since: number; held: T[] }>();

  constructor(readonly windowMs: number) {}

  offer(key: string, notice: T, now: number): "show" | "held" {
    const burst = this.bursts.get(key);
    if (!burst || now - burst.since >= this.windowMs) {
      this.bursts.set(key, { since: now, held: [] });
      return "show";
    }
    burst.held.push(notice);
    return "held";
  }

  /** When the open burst of a key that holds notices ends; null when nothing is held. */
  heldUntil(key: string): number | null {
    const burst = this.bursts.get(key);
    return burst && burst.held.length > 0 ? burst.since + this.windowMs : null;
  }

  release(key: string, now: number): T[] {
    const burst = this.bursts.get(key);
    if (!burst || now - burst.since < this.windowMs) return [];
    this.bursts.delete(key);
    return burst.held;
  }
}
