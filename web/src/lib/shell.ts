import * as bridge from "./bridge";
import type { NotifyTarget } from "../api/types";

/**
 * Everything that needs the desktop host goes through these wrappers, and each
 * one has a sensible behaviour in a plain browser.
 *
 * Host commands used here: "save_download", "local_hostname", "tray_open_main",
 * and the window shell's facilities: "open_url" {url}, "clipboard_write_text"
 * {text}, "notification_permission_granted", "notification_request_permission",
 * "notification_send" {title, body, sound?, extra?} with clicks arriving as the
 * host event "notification:action" {extra}, "home_dir", "window_set_badge_count"
 * {count}, "dialog_open" {directory, multiple, defaultPath, title},
 * "window_start_dragging", "window_toggle_maximize"; the host event
 * "frame:navigating" {url} tells of a frame that starts loading a page it chose.
 */

// ---------------------------------------------------------------------------------------
// Platform flags (fixed for the page's life)

const userAgent = typeof navigator === "undefined" ? "" : navigator.userAgent;

export const inShell: boolean = bridge.inShell();
export const isMac: boolean = /Macintosh|Mac OS X/.test(userAgent);
export const isWindows: boolean = userAgent.includes("Windows");

/** "Mac", "PC" or "computer" for the given user agent. */
export function computerKind(agent: string = userAgent): "Mac" | "PC" | "computer" {
  if (/Macintosh|Mac OS X/.test(agent)) return "Mac";
  if (agent.includes("Windows")) return "PC";
  return "computer";
}

/** The word for this device in interface texts. */
export const computerWord = computerKind();
/** Shortcut hints are this followed directly by the key ("Ctrl+K", "⌘K"). */
export const modKeyLabel: string = isMac ? "⌘" : "Ctrl+";
/** The window has no system title bar and the page draws its own drag strip. */
export const ownTitleBar: boolean = inShell && isMac;

/** The sound a system notification asks the system for. */
export const SYSTEM_SOUND: string = isWindows ? "Default" : isMac ? "Glass" : "message-new-instant";

/** The host's failure as an Error carrying its sentence. */
function hostError(cause: unknown): Error {
  if (cause instanceof Error) return cause;
  return new Error(typeof cause === "string" ? cause : "The app couldn't do that.");
}

// ---------------------------------------------------------------------------------------
// Opening, copying, saving

const OUTSIDE_SCHEMES = /^(https?|mailto):/i;

/**
 * Opens an http, https or mailto address outside the app; any other address is refused (false).
 * In the app the host's failure is thrown. A browser hands no window back for a page opened
 * without its opener, so there the address counts as opened once it was handed over.
 */
export async function openExternal(url: string): Promise<boolean> {
  if (!OUTSIDE_SCHEMES.test(url)) return false;
  if (inShell) {
    try {
      await bridge.invoke("open_url", { url });
    } catch (cause) {
      throw hostError(cause);
    }
    return true;
  }
  window.open(url, "_blank", "noopener,noreferrer");
  return true;
}

type Strategy<T> = (value: T) => unknown;

/** Runs the strategies in order; true at the first that neither throws nor answers false. */
export async function firstSuccess<T>(value: T, strategies: Strategy<T>[]): Promise<boolean> {
  for (const strategy of strategies) {
    try {
      if ((await strategy(value)) !== false) return true;
    } catch {
      // Try the next one.
    }
  }
  return false;
}

/** The last-resort copy through a hidden text area and the document's copy command. */
export function execCopy(text: string): boolean {
  const focused = document.activeElement as HTMLElement | null;
  const area = document.createElement("textarea");
  area.value = text;
  area.readOnly = true;
  area.setAttribute("style", "position:fixed;top:0;left:0;opacity:0;pointer-events:none");
  document.body.appendChild(area);
  try {
    area.select();
    area.setSelectionRange(0, text.length);
    return document.execCommand("copy");
  } catch {
    return false;
  } finally {
    area.remove();
    focused?.focus?.();
  }
}

const webClipboard = async (text: string) => {
  if (!navigator.clipboard?.writeText) return false;
  await navigator.clipboard.writeText(text);
  return true;
};

/** Copies text by the first way that works; never throws. */
export function copyText(text: string): Promise<boolean> {
  const strategies: Strategy<string>[] = [webClipboard, execCopy];
  if (inShell) strategies.unshift((value) => bridge.invoke("clipboard_write_text", { text: value }));
  return firstSuccess(text, strategies);
}

/**
 * Saves a text file: in the app into the Downloads folder (answering its path),
 * in a browser as a download (answering null). The host's refusal rejects with its sentence.
 */
export async function saveDownload(name: string, contents: string): Promise<string | null> {
  if (inShell) {
    try {
      return await bridge.invoke<string>("save_download", { name, contents });
    } catch (cause) {
      throw hostError(cause);
    }
  }
  const url = URL.createObjectURL(new Blob([contents], { type: "text/markdown" }));
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.style.display = "none";
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
  return null;
}

/** The user's home folder in the app; null in a browser or when the host can't tell. */
export async function homeDirectory(): Promise<string | null> {
  if (!inShell) return null;
  try {
    const home = await bridge.invoke<string>("home_dir");
    return typeof home === "string" && home ? home : null;
  } catch {
    return null;
  }
}

let hostnameAsk: Promise<string | null> | null = null;

/** This computer's host name; asked once per page, a failure (null) included. */
export function localHostname(): Promise<string | null> {
  if (!hostnameAsk) {
    hostnameAsk = inShell
      ? bridge.invoke<string>("local_hostname").then(
          (name) => (typeof name === "string" && name ? name : null),
          () => null,
        )
      : Promise.resolve(null);
  }
  return hostnameAsk;
}

// ---------------------------------------------------------------------------------------
// System notifications

let permission: boolean | null = null;
let permissionAsk: Promise<boolean> | null = null;

async function askPermission(): Promise<boolean | null> {
  if (inShell) {
    try {
      if (await bridge.invoke<boolean>("notification_permission_granted")) return true;
      return (await bridge.invoke<string>("notification_request_permission")) === "granted";
    } catch {
      return null;
    }
  }
  if (typeof Notification === "undefined") return false;
  if (Notification.permission === "granted") return true;
  try {
    return (await Notification.requestPermission()) === "granted";
  } catch {
    return null;
  }
}

/** Whether system notifications may show; the first definite answer (a refusal too) is kept. */
export function notificationPermission(): Promise<boolean> {
  if (permission !== null) return Promise.resolve(permission);
  if (!permissionAsk) {
    permissionAsk = askPermission().then((answer) => {
      permissionAsk = null;
      if (answer !== null) permission = answer;
      return answer ?? false;
    });
  }
  return permissionAsk;
}

let clicksInstalled = false;

/** In the app, a click on a system notification brings the main window up at its target. */
export function listenNotificationClicks(): void {
  if (!inShell || clicksInstalled) return;
  clicksInstalled = true;
  bridge
    .listen<{ extra?: { target?: NotifyTarget | null } } | null>("notification:action", (payload) => {
      const target = payload?.extra?.target ?? null;
      bridge.invoke("tray_open_main", { target }).catch(() => {});
    })
    .catch(() => {
      clicksInstalled = false;
    });
}

/** The host event of a frame that starts loading a page it chose itself. */
export const FRAME_NAVIGATING_EVENT = "frame:navigating";

/** The address in a "frame:navigating" event; null when the payload doesn't carry one. */
export function readFrameNavigating(payload: unknown): string | null {
  if (!payload || typeof payload !== "object") return null;
  const url = (payload as { url?: unknown }).url;
  return typeof url === "string" && url.length > 0 ? url : null;
}

/**
 * In the app, hears each frame of this page that starts loading a page of its own choosing (a link
 * in it, a script setting its location), before that page is there; a frame our page points
 * somewhere is not told. In a browser nothing is heard. Answers the function that stops listening.
 */
export function listenFrameNavigations(handler: (url: string) => void): () => void {
  if (!inShell) return () => {};
  let stop: (() => void) | null = null;
  let stopped = false;
  bridge
    .listen<unknown>(FRAME_NAVIGATING_EVENT, (payload) => {
      const url = readFrameNavigating(payload);
      if (url !== null) handler(url);
    })
    .then(
      (unlisten) => {
        if (stopped) unlisten();
        else stop = unlisten;
      },
      () => undefined,
    );
  return () => {
    stopped = true;
    stop?.();
  };
}

export interface SystemNotificationOptions {
  /** Let the system play its notification sound. */
  systemSound?: boolean;
  target?: NotifyTarget | null;
}

/** Raises a system notification; false when permission is missing. */
export async function showSystemNotification(
  title: string,
  body: string,
  options: SystemNotificationOptions = {},
): Promise<boolean> {
  if (!(await notificationPermission())) return false;
  const { systemSound = false, target = null } = options;
  if (inShell) {
    listenNotificationClicks();
    const notice: Record<string, unknown> = { title, body };
    if (systemSound) notice.sound = SYSTEM_SOUND;
    if (target) notice.extra = { target };
    await bridge.invoke("notification_send", notice).catch(() => {});
    return true;
  }
  try {
    const notification = new Notification(title, { body, silent: !systemSound });
    notification.onclick = () => {
      window.focus();
      if (target?.kind === "message") {
        jumpToMessage({ roomId: target.roomId, messageId: target.messageId, parentId: target.parentId });
      } else if (target?.kind === "settings") {
        window.dispatchEvent(new CustomEvent("quorvane:open-settings", { detail: { tab: target.tab, accountPart: target.accountPart } }));
      }
    };
  } catch {
    // Some browsers allow notifications only from a service worker.
  }
  return true;
}

/** Opens the system's notification settings, where the system has such a page. */
export function openNotificationSettings(): void {
  if (!inShell) return;
  const url = isWindows
    ? "ms-settings:notifications"
    : isMac
      ? "x-apple.systempreferences:com.apple.preference.notifications"
      : null;
  if (url) bridge.invoke("open_url", { url }).catch(() => {});
}

/** The window's badge: the count when above 0, cleared otherwise. */
export function setBadgeCount(count: number): void {
  if (!inShell) return;
  bridge.invoke("window_set_badge_count", { count: count > 0 ? count : null }).catch(() => {});
}

// ---------------------------------------------------------------------------------------
// Window dragging (only where the page draws its own title bar)

/** The attribute the window shell handles natively as a drag region. */
export const SHELL_DRAG_REGION_ATTRIBUTE = "data-shell-drag-region";
const CONTROLS =
  'button, a, input, textarea, select, [role="button"], [role="menuitem"], [role="tab"], [contenteditable=""], [contenteditable="true"], [data-no-drag]';

let dragInstalled = false;

export function installDragStrip(): void {
  if (!ownTitleBar || dragInstalled) return;
  dragInstalled = true;
  document.addEventListener("mousedown", (event) => {
    if (event.button !== 0) return;
    const target = event.target as Element | null;
    if (!target?.closest) return;
    if (target.hasAttribute(SHELL_DRAG_REGION_ATTRIBUTE)) return;
    if (!target.closest(`[data-drag-strip], [${SHELL_DRAG_REGION_ATTRIBUTE}]`)) return;
    if (target.closest(CONTROLS)) return;
    if (event.detail === 2) bridge.invoke("window_toggle_maximize").catch(() => {});
    else if (event.detail === 1) bridge.invoke("window_start_dragging").catch(() => {});
  });
}

// ---------------------------------------------------------------------------------------
// Folders and names

/** Lets the person pick an agent's folder; home-relative ("~…") where possible, null when cancelled. */
export async function pickAgentFolder(initialPath?: string | null): Promise<string | null> {
  if (!inShell) return null;
  const home = ((await homeDirectory()) ?? "").replace(/[/\\]+$/, "");
  const initial = (initialPath ?? "").trim();
  const defaultPath = initial ? (home ? initial.replace(/^~(?=$|[/\\])/, home) : initial) : home;
  let chosen: unknown;
  try {
    chosen = await bridge.invoke("dialog_open", {
      directory: true,
      multiple: false,
      defaultPath: defaultPath || undefined,
      title: "Choose the agent's folder",
    });
  } catch (cause) {
    throw hostError(cause);
  }
  const path: unknown = Array.isArray(chosen) ? chosen[0] : chosen;
  if (typeof path !== "string" || !path) return null;
  if (home && path === home) return "~";
  if (home && (path.startsWith(home + "/") || path.startsWith(home + "\\"))) return "~" + path.slice(home.length);
  return path;
}

/** The name offered for a new agent computer: not a taken one unless every candidate is. */
export function defaultComputerName(
  displayName: string | null | undefined,
  hostName: string | null | undefined,
  taken: readonly string[],
  kind: string = computerKind(),
): string {
  const first = (displayName ?? "").trim().split(/\s+/)[0] || "Someone";
  const personal = `${first}'s ${kind}`;
  if (!taken.includes(personal)) return personal;
  const fromHost = (hostName ?? "")
    .replace(/\.local$/i, "")
    .replace(/[-_]+/g, " ")
    .trim()
    .slice(0, 60);
  if (fromHost && !taken.includes(fromHost)) return fromHost;
  return `${personal} (app)`;
}

// ---------------------------------------------------------------------------------------
// Do not disturb and jumping to a message

let quietUntil: number | null = null;

/** Sets the do-not-disturb end (an ISO time), or clears it with null. */
export function setQuietUntil(iso: string | null): void {
  const at = iso ? Date.parse(iso) : NaN;
  quietUntil = Number.isNaN(at) ? null : at;
}

export function isQuiet(now: number = Date.now()): boolean {
  return quietUntil !== null && now < quietUntil;
}

export interface JumpTarget {
  roomId: string;
  messageId: string;
  parentId: string | null;
}

/** Asks the workspace frame to open a message. */
export function jumpToMessage(target: JumpTarget): void {
  window.dispatchEvent(new CustomEvent<JumpTarget>("quorvane:jump", { detail: target }));
}
