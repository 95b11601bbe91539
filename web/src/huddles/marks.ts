import { invoke } from "../lib/bridge";
import { inShell, isMac } from "../lib/shell";

/*
 * Screen marks: while the user shares a whole monitor, the same fading marks drawn over it in the
 * huddle window are drawn on that monitor too, in a click-through overlay the host keeps out of the
 * capture. Only the desktop shell on macOS offers such overlays.
 */

export const marksSupported: boolean = inShell && isMac;

export type MarksState = { kind: "off" } | { kind: "window" } | { kind: "unknown" } | { kind: "on"; display: string; several: boolean };

/** One store for the page; listeners hear only real changes. */
export class MarksStore {
  private state: MarksState = { kind: "off" };
  private text = JSON.stringify(this.state);
  private listeners = new Set<() => void>();

  get = (): MarksState => this.state;

  set(next: MarksState): void {
    const text = JSON.stringify(next);
    if (text === this.text) return;
    this.state = next;
    this.text = text;
    for (const listener of [...this.listeners]) listener();
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
}

export const marksState = new MarksStore();

export interface MarksDisplay {
  id: number;
  name: string;
  x: number;
  y: number;
  width: number;
  height: number;
  scale: number;
}

export interface MarksDisplays {
  displays: MarksDisplay[];
  cursor: { x: number; y: number } | null;
}

export interface SharedPicture {
  surface: string | null;
  width: number;
  height: number;
}

/** The display a shared picture shows, and whether that is sure; null when none fits. */
export function matchDisplay(picture: SharedPicture, answer: MarksDisplays): { display: MarksDisplay; sure: boolean } | null {
  if ((picture.surface && picture.surface !== "monitor") || !(picture.width > 0) || !(picture.height > 0)) return null;
  const ratio = picture.width / picture.height;
  const pixels = (d: MarksDisplay) => ({ w: Math.round(d.width * d.scale), h: Math.round(d.height * d.scale) });
  const candidates = answer.displays.filter((d) => {
    const { w, h } = pixels(d);
    return w > 0 && h > 0 && Math.abs(w / h / ratio - 1) <= 0.01 && picture.width <= w + 2 && picture.height <= h + 2;
  });
  if (candidates.length === 0) return null;
  if (candidates.length === 1) return { display: candidates[0]!, sure: true };
  const cursor = answer.cursor;
  const under = cursor ? candidates.find((d) => cursor.x >= d.x && cursor.x < d.x + d.width && cursor.y >= d.y && cursor.y < d.y + d.height) : undefined;
  if (under) return { display: under, sure: true };
  const exact = candidates.filter((d) => pixels(d).w === picture.width && pixels(d).h === picture.height);
  if (exact.length === 1) return { display: exact[0]!, sure: true };
  return { display: candidates[0]!, sure: false };
}

export interface MarksLabels {
  label: string;
  note: string | null;
  hint: string | null;
}

/** How the user's own shared screen is labelled in the huddle window. */
export function marksLabels(state: MarksState): MarksLabels {
  if (state.kind === "on") {
    return {
      label: "You're sharing your screen",
      note: state.several ? `Marks show on ${state.display} too` : "Marks show on it too",
      hint: "Everyone's marks show over your screen as well, and fade there too. They're left out of what you share.",
    };
  }
  if (state.kind === "window") {
    return {
      label: "You're sharing a window",
      note: "Marks show only here",
      hint: "Marks show over your own screen when you share a whole screen. A window can move, so they stay here.",
    };
  }
  return { label: "You're sharing your screen", note: null, hint: null };
}

export interface MarksWindow {
  win: Window;
  doc: Document;
  root: HTMLElement;
}

let opened = 0;

/** Opens an overlay window for marks; null when none could be opened. */
export async function openMarksWindow(): Promise<MarksWindow | null> {
  opened += 1;
  if (inShell) {
    try {
      await invoke("screen_marks_expect");
    } catch {
      return null;
    }
  }
  const win = window.open("about:blank", `quorvane-screen-marks-${opened}`, inShell ? "popup=yes" : "popup=yes,width=640,height=360");
  let doc: Document | null;
  try {
    doc = win?.document ?? null;
  } catch {
    doc = null;
  }
  if (!win || !doc) return null;
  doc.title = "Drawings on your screen";
  const style = doc.createElement("style");
  style.textContent = "html,body{margin:0;padding:0;background:transparent;overflow:hidden;width:100%;height:100%}canvas{display:block}";
  doc.head.appendChild(style);
  const root = doc.createElement("div");
  root.className = "hd-marks-root";
  doc.body.appendChild(root);
  return { win, doc, root };
}

export async function closeMarksWindow(overlay: MarksWindow | null): Promise<void> {
  if (inShell) {
    await invoke("screen_marks_close").catch(() => undefined);
    return;
  }
  overlay?.win.close();
}

/** The displays the host knows, or this one screen outside the shell. */
export async function marksDisplays(picture: SharedPicture): Promise<MarksDisplays> {
  if (!inShell) return { displays: [{ id: 0, name: "This screen", x: 0, y: 0, width: picture.width, height: picture.height, scale: 1 }], cursor: null };
  try {
    return await invoke<MarksDisplays>("screen_marks_displays");
  } catch {
    return { displays: [], cursor: null };
  }
}
