/**
 * How the interface looks on this device: the stored record, the colour themes and the CSS made
 * for them, and putting it all on the document root (attributes and --ts only). It runs at start-up
 * in every page, so it stays small and imports no view code.
 */
import { useEffect, useState, type CSSProperties, type KeyboardEvent as ReactKeyboardEvent, type PointerEvent as ReactPointerEvent } from "react";
import { invoke, inShell } from "./bridge";
import {
  TEXT_SCALES,
  accessibilityAttributes,
  readAccessibility,
  type AccessibilitySettings,
  type Motion,
} from "./accessibility";
import { readPref, writePref } from "./preferences";

export const APPEARANCE_KEY = "quorvane.appearance.v1";
export const APPEARANCE_CSS_KEY = "quorvane.appearance.css.v1";
const SIDEBAR_WIDTH_KEY = "quorvane.sidebarWidth.v1";
const APPEARANCE_EVENT = "quorvane:appearance";
export const SIDEBAR_WIDTH_EVENT = "quorvane:sidebar-width";
const THEME_STYLE_ID = "qv-color-theme";

// ---------------------------------------------------------------------------------------
// Colour themes

interface ColorSet {
  accent: string;
  on: string;
  link: string;
}

export interface ColorTheme {
  id: string;
  name: string;
  group: "classic" | "solid" | "gradient" | "contrast";
  sidebar: { stops: string[]; accent: string; accentOn: string; text?: [number, number, number]; active?: number; ground?: string };
  light: ColorSet;
  dark: ColorSet;
}

const theme = (
  id: string,
  name: string,
  group: ColorTheme["group"],
  stops: string[],
  accent: string,
  accentOn: string,
  light: [string, string, string],
  dark: [string, string, string],
  extra: { text?: [number, number, number]; active?: number; ground?: string } = {},
): ColorTheme => ({
  id,
  name,
  group,
  sidebar: { stops, accent, accentOn, ...extra },
  light: { accent: light[0], on: light[1], link: light[2] },
  dark: { accent: dark[0], on: dark[1], link: dark[2] },
});

export const COLOR_THEMES: readonly ColorTheme[] = [
  theme("quorvane", "Quorvane", "classic", ["#1B1A17"], "#C6E84B", "#131210", ["#1B1A17", "#FCFBF8", "#1B5FD0"], ["#FCFBF8", "#131210", "#6DB3FF"]),
  theme("plum", "Plum", "solid", ["#3D1F42"], "#F2B8EC", "#2A0F2E", ["#7B2D80", "#FFFFFF", "#86308C"], ["#E5A8E8", "#1E0B21", "#E9B2EC"]),
  theme("pine", "Pine", "solid", ["#123A31"], "#7FE0B5", "#0B2620", ["#17694F", "#FFFFFF", "#12674D"], ["#6FD3A6", "#0B2620", "#7FDDB4"]),
  theme("harbor", "Harbor", "solid", ["#14294A"], "#8CCBFF", "#0B1A33", ["#1D5FC4", "#FFFFFF", "#1B5FD0"], ["#79B8FF", "#0B1A33", "#8CC4FF"]),
  theme("clay", "Clay", "solid", ["#4A231A"], "#FFB48C", "#2E120B", ["#A8401C", "#FFFFFF", "#A13D1A"], ["#F59B72", "#2E120B", "#F7AA85"]),
  theme("slate", "Slate", "solid", ["#2A3038"], "#B4BEFF", "#1A1F33", ["#4A55C8", "#FFFFFF", "#3F4BC0"], ["#A3ADFF", "#1A1F33", "#B0B9FF"]),
  theme("contrast-night", "Night contrast", "contrast", ["#000000"], "#FFE14D", "#000000", ["#000000", "#FFFFFF", "#0A3BA8"], ["#FFE14D", "#000000", "#9CD0FF"], {
    text: [1, 0.9, 0.8],
    active: 0.22,
  }),
  theme("contrast-ocean", "Ocean contrast", "contrast", ["#001A3D"], "#5CF2FF", "#001A3D", ["#00367A", "#FFFFFF", "#00367A"], ["#5CF2FF", "#001A3D", "#7FEAFF"], {
    text: [1, 0.92, 0.82],
    active: 0.2,
  }),
  theme("dusk", "Dusk", "gradient", ["#4A1D6A", "#2B1B4F", "#15182F"], "#FFB870", "#2B1405", ["#6A2E9A", "#FFFFFF", "#6A2E9A"], ["#D3A8FF", "#1D0B33", "#D9B6FF"]),
  theme("aurora", "Aurora", "gradient", ["#0F3A3F", "#121A33", "#0A0E19"], "#7A91FF", "#0B1020", ["#3B55D9", "#FFFFFF", "#3651D0"], ["#7A91FF", "#0B1020", "#A9B8FF"], {
    ground:
      "radial-gradient(900px 620px at 6% 0%,rgba(26,150,140,.34),transparent 62%),radial-gradient(800px 600px at 100% 0%,rgba(96,84,210,.30),transparent 60%),radial-gradient(900px 700px at 80% 110%,rgba(36,70,190,.32),transparent 60%),linear-gradient(180deg,#0B1220 0%,#0A0E19 100%)",
  }),
  theme("sunset", "Sunset", "gradient", ["#7E2938", "#4F1F4F", "#241634"], "#FFC58F", "#3A1405", ["#A3304A", "#FFFFFF", "#A3304A"], ["#FF9DAE", "#33101A", "#FFB0BE"], {
    text: [0.94, 0.84, 0.74],
  }),
];

export function themeById(id: unknown): ColorTheme {
  return COLOR_THEMES.find((t) => t.id === id) ?? COLOR_THEMES[0]!;
}

function channels(hex: string): [number, number, number] {
  const n = parseInt(hex.slice(1), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

/** Colour a mixed towards b: per channel a × f + b × (1 − f). */
function mix(a: string, b: string, f: number): string {
  const [x, y] = [channels(a), channels(b)];
  return "#" + x.map((c, i) => Math.round(c * f + y[i]! * (1 - f)).toString(16).padStart(2, "0")).join("").toUpperCase();
}

function at(hex: string, opacity: number): string {
  return `rgba(${channels(hex).join(",")},${opacity})`;
}

export interface SidebarPalette {
  base: string;
  fill: string;
  text: string;
  muted: string;
  faint: string;
  active: number;
  accent: string;
  accentOn: string;
}

export function sidebarPalette(t: ColorTheme): SidebarPalette {
  const stops = t.sidebar.stops;
  const base = stops[stops.length - 1]!;
  const fill =
    stops.length === 1 ? base : `linear-gradient(180deg,${stops.map((s, i) => `${s} ${Math.round((i / (stops.length - 1)) * 100)}%`).join(",")})`;
  const [f1, f2, f3] = t.sidebar.text ?? [0.92, 0.8, 0.66];
  return {
    base,
    fill,
    text: mix("#FFFFFF", base, f1),
    muted: mix("#FFFFFF", base, f2),
    faint: mix("#FFFFFF", base, f3),
    active: t.sidebar.active ?? 0.13,
    accent: t.sidebar.accent,
    accentOn: t.sidebar.accentOn,
  };
}

function accentVariables(c: ColorSet, dark: boolean): string[] {
  const m = dark ? "#FFFFFF" : "#000000";
  const o = (d: number, l: number) => at(c.link, dark ? d : l);
  return [
    `--accent:${c.accent}`,
    `--accent-on:${c.on}`,
    `--action-primary-bg:${c.accent}`,
    `--action-primary-bg-hover:${mix(c.accent, m, 0.86)}`,
    `--action-primary-bg-active:${mix(c.accent, m, 0.74)}`,
    `--action-primary-text:${c.on}`,
    `--control-checked:${c.accent}`,
    `--focus-ring:0 0 0 1.5px ${c.accent},0 0 0 4.5px ${at(c.accent, dark ? 0.32 : 0.3)}`,
    `--text-link:${c.link}`,
    `--link-bg:${o(0.13, 0.09)}`,
    `--link-bg-hover:${o(0.22, 0.16)}`,
    `--mention-bg:${o(0.13, 0.09)}`,
    `--mention-text:${c.link}`,
    `--reaction-mine-bg:${o(0.16, 0.1)}`,
    `--reaction-mine-bg-hover:${o(0.25, 0.17)}`,
    `--reaction-mine-line:${o(0.6, 0.55)}`,
    `--reaction-mine-text:${c.link}`,
    `--hyperlink:${c.link}`,
    `--hyperlink-hover:${mix(c.link, m, 0.75)}`,
    `--hyperlink-line:${at(c.link, 0.55)}`,
  ];
}

/** The CSS for a colour theme; the default theme is the stylesheet's own look and gives "". */
export function themeCss(t: ColorTheme): string {
  if (t.id === COLOR_THEMES[0]!.id) return "";
  const r = `:root[data-color-theme="${t.id}"]`;
  const p = sidebarPalette(t);
  const sidebar = [
    `--hallway-bg:${p.base}`,
    `--hallway-fill:${p.fill}`,
    ...(t.sidebar.ground ? [`--hallway-ground:${t.sidebar.ground}`] : []),
    `--hallway-bg-hover:rgba(255,255,255,.07)`,
    `--hallway-bg-active:rgba(255,255,255,${p.active})`,
    `--hallway-line:rgba(255,255,255,.1)`,
    `--hallway-text:${p.text}`,
    `--hallway-text-muted:${p.muted}`,
    `--hallway-text-faint:${p.faint}`,
    `--hallway-text-strong:#FFFFFF`,
    `--hallway-icon:${p.muted}`,
    `--hallway-accent:${p.accent}`,
    `--hallway-accent-text:${p.accent}`,
    `--hallway-accent-on:${p.accentOn}`,
    `--focus-ring-on-dark:0 0 0 1.5px ${p.accent},0 0 0 4.5px ${at(p.accent, 0.3)}`,
  ];
  const glow = (dark: boolean) => `--glow:${t.group === "contrast" ? "transparent" : at(p.accent, dark ? 0.16 : 0.4)}`;
  const darkVars = [...accentVariables(t.dark, true), glow(true)].join(";");
  return [
    `${r}{${[...sidebar, ...accentVariables(t.light, false), glow(false)].join(";")}}`,
    `${r}[data-theme="dark"]{${darkVars}}`,
    `@media (prefers-color-scheme: dark){${r}[data-theme="system"]{${darkVars}}}`,
  ].join("\n");
}

// ---------------------------------------------------------------------------------------
// The stored record

export interface AppearanceSettings extends AccessibilitySettings {
  colorTheme: string;
  density: "comfortable" | "compact";
  grouping: boolean;
}

function parseAppearance(text: string | null): AppearanceSettings {
  let record: unknown;
  try {
    record = text ? JSON.parse(text) : {};
  } catch {
    record = {};
  }
  const r = (record && typeof record === "object" ? record : {}) as Record<string, unknown>;
  return {
    colorTheme: themeById(r.colorTheme).id,
    density: r.density === "compact" ? "compact" : "comfortable",
    grouping: r.grouping !== false,
    ...readAccessibility(r),
  };
}

export function readAppearance(): AppearanceSettings {
  return parseAppearance(readPref(APPEARANCE_KEY));
}

// ---------------------------------------------------------------------------------------
// Text scale

let appliedScale = 1;

export function setTextScale(scale: number, root: HTMLElement = document.documentElement): void {
  if (scale === appliedScale) return;
  appliedScale = scale;
  root.style.removeProperty("zoom");
  if (scale === 1) root.style.removeProperty("--ts");
  else root.style.setProperty("--ts", String(scale));
  if (inShell()) void zoomHuddleWindows(scale);
}

async function zoomHuddleWindows(scale: number): Promise<void> {
  try {
    const windows = await invoke<{ label: string }[]>("webview_list");
    await Promise.all(
      (windows ?? [])
        .filter((w) => typeof w?.label === "string" && w.label.startsWith("huddle-"))
        .map((w) => invoke("webview_set_zoom", { label: w.label, factor: scale }).catch(() => undefined)),
    );
  } catch {
    // A window that can't be zoomed keeps its size.
  }
}

/** Applies the remembered scale to a huddle window that just opened (it may not be ready at first). */
export function syncHuddleZoom(): void {
  if (!inShell()) return;
  for (const delay of [0, 250, 750, 1500]) setTimeout(() => void zoomHuddleWindows(appliedScale), delay);
}

/** Ctrl/Cmd with =/+, -/_ and 0 step the text size instead of zooming the webview. */
export function textSizeKeyScale(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">, current: number): number | null {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return null;
  const index = TEXT_SCALES.indexOf(current as (typeof TEXT_SCALES)[number]);
  if (event.key === "=" || event.key === "+") return TEXT_SCALES[Math.min(TEXT_SCALES.length - 1, index + 1)]!;
  if (event.key === "-" || event.key === "_") return TEXT_SCALES[Math.max(0, index - 1)]!;
  if (event.key === "0" && !event.shiftKey) return 1;
  return null;
}

let keysInstalled = false;

function installTextSizeKeys(win: Window): void {
  if (keysInstalled) return;
  keysInstalled = true;
  win.addEventListener("keydown", (event) => {
    const current = readAppearance().textScale;
    const next = textSizeKeyScale(event, current);
    if (next === null) return;
    event.preventDefault();
    if (next !== current) updateAppearance({ textScale: next });
  });
}

// ---------------------------------------------------------------------------------------
// Motion: forcing reduce or full by rewriting the stylesheets' media rules

const REDUCED = /\(\s*prefers-reduced-motion\s*:\s*(reduce|no-preference)\s*\)/gi;
const ALWAYS = "(min-width:0px)";
const NEVER = "(max-width:-1px)";

export function rewriteMotionMedia(text: string, motion: Motion): string {
  if (motion === "system" || !/prefers-reduced-motion/i.test(text)) return text;
  const result = text.replace(REDUCED, (_all, value: string) => {
    const reduce = value.toLowerCase() === "reduce";
    return reduce === (motion === "reduce") ? ALWAYS : NEVER;
  });
  const bare = result.replace(/^screen and /i, "");
  if (bare === ALWAYS) return "all";
  if (bare === NEVER) return "not all";
  return result;
}

let appliedMotion: Motion = "system";
const trackedDocuments = new Set<Document>();
const firstSeen = new WeakMap<CSSMediaRule, string>();
const watchers = new Map<Document, () => void>();

function rewriteRules(rules: CSSRuleList, motion: Motion): void {
  for (const rule of Array.from(rules)) {
    if (typeof CSSMediaRule !== "undefined" && rule instanceof CSSMediaRule) {
      let original = firstSeen.get(rule);
      if (original === undefined && /prefers-reduced-motion/i.test(rule.media.mediaText)) {
        original = rule.media.mediaText;
        firstSeen.set(rule, original);
      }
      if (original !== undefined) {
        const wanted = rewriteMotionMedia(original, motion);
        if (rule.media.mediaText !== wanted) rule.media.mediaText = wanted;
      }
    }
    const children = (rule as CSSGroupingRule).cssRules;
    if (children) rewriteRules(children, motion);
  }
}

function rewriteDocument(doc: Document, motion: Motion): void {
  for (const sheet of Array.from(doc.styleSheets)) {
    let rules: CSSRuleList;
    try {
      rules = sheet.cssRules;
    } catch {
      continue;
    }
    rewriteRules(rules, motion);
  }
}

function watch(doc: Document, always: boolean): () => void {
  let frame = 0;
  const schedule = () => {
    if (frame) return;
    const view = doc.defaultView ?? window;
    frame = view.requestAnimationFrame(() => {
      frame = 0;
      if (always || appliedMotion !== "system") rewriteDocument(doc, appliedMotion);
    });
  };
  const observer = new MutationObserver(schedule);
  observer.observe(doc.head, { childList: true, subtree: true, characterData: true });
  doc.addEventListener("load", schedule, true);
  return () => {
    observer.disconnect();
    doc.removeEventListener("load", schedule, true);
    if (frame) (doc.defaultView ?? window).cancelAnimationFrame(frame);
  };
}

function applyMotion(motion: Motion): void {
  trackedDocuments.add(document);
  if (motion === appliedMotion) return;
  appliedMotion = motion;
  for (const doc of trackedDocuments) rewriteDocument(doc, motion);
  if (motion !== "system" && !watchers.has(document)) watchers.set(document, watch(document, false));
}

/** Puts another document (a huddle window's) under the motion setting; answers the stop function. */
export function adoptReducedMotion(doc: Document): () => void {
  trackedDocuments.add(doc);
  rewriteDocument(doc, appliedMotion);
  const stop = watch(doc, true);
  return () => {
    stop();
    trackedDocuments.delete(doc);
  };
}

export function prefersReducedMotion(): boolean {
  const motion = readAppearance().motion;
  if (motion === "reduce") return true;
  if (motion === "full") return false;
  try {
    return window.matchMedia("(prefers-reduced-motion: reduce)").matches;
  } catch {
    return false;
  }
}

// ---------------------------------------------------------------------------------------
// Applying, storing and following

export function applyAppearance(settings: AppearanceSettings, doc: Document = document): void {
  const root = doc.documentElement;
  const css = themeCss(themeById(settings.colorTheme));
  let style = doc.getElementById(THEME_STYLE_ID);
  if (!style) {
    style = doc.createElement("style");
    style.id = THEME_STYLE_ID;
    doc.head.appendChild(style);
  }
  if (style.textContent !== css) style.textContent = css;
  root.setAttribute("data-color-theme", themeById(settings.colorTheme).id);
  root.setAttribute("data-density", settings.density);
  for (const [name, value] of Object.entries(accessibilityAttributes(settings))) {
    if (value === null) root.removeAttribute(name);
    else root.setAttribute(name, value);
  }
  setTextScale(settings.textScale, root);
  applyMotion(settings.motion);
  writePref(APPEARANCE_CSS_KEY, css);
}

export function updateAppearance(change: Partial<AppearanceSettings>): AppearanceSettings {
  const next = { ...readAppearance(), ...change };
  writePref(APPEARANCE_KEY, JSON.stringify(next));
  applyAppearance(next);
  window.dispatchEvent(new Event(APPEARANCE_EVENT));
  return next;
}

let followed = false;

export function initAppearance(): void {
  applyAppearance(readAppearance());
  installTextSizeKeys(window);
  if (followed) return;
  followed = true;
  window.addEventListener("storage", (event) => {
    if (event.key !== APPEARANCE_KEY) return;
    applyAppearance(readAppearance());
    window.dispatchEvent(new Event(APPEARANCE_EVENT));
  });
}

export function useAppearance(): AppearanceSettings {
  const [settings, setSettings] = useState(readAppearance);
  useEffect(() => {
    const reread = () => setSettings(readAppearance());
    window.addEventListener(APPEARANCE_EVENT, reread);
    return () => window.removeEventListener(APPEARANCE_EVENT, reread);
  }, []);
  return settings;
}

// ---------------------------------------------------------------------------------------
// Sidebar width

const SIDEBAR_MIN = 200;
const SIDEBAR_MAX = 480;
const SIDEBAR_DEFAULT = 248;
export const SIDEBAR_WIDTHS = [
  { id: "narrow", label: "Narrow", width: 216 },
  { id: "default", label: "Default", width: 248 },
  { id: "wide", label: "Wide", width: 300 },
] as const;

export function boundSidebarWidth(width: number, windowWidth?: number): number {
  const upper = windowWidth === undefined ? SIDEBAR_MAX : Math.max(SIDEBAR_MIN, Math.min(SIDEBAR_MAX, Math.floor(0.45 * windowWidth)));
  return Math.round(Math.max(SIDEBAR_MIN, Math.min(upper, width)));
}

export function readSidebarWidth(): number {
  const stored = Number(readPref(SIDEBAR_WIDTH_KEY));
  return Number.isFinite(stored) && stored > 0 ? boundSidebarWidth(stored) : SIDEBAR_DEFAULT;
}

function saveSidebarWidth(width: number): void {
  writePref(SIDEBAR_WIDTH_KEY, String(width));
}

export function setSidebarWidthPreset(width: number): void {
  saveSidebarWidth(boundSidebarWidth(width));
  window.dispatchEvent(new Event(SIDEBAR_WIDTH_EVENT));
}

export interface SidebarHandleProps {
  role: "separator";
  "aria-orientation": "vertical";
  "aria-label": string;
  "aria-valuemin": number;
  "aria-valuemax": number;
  "aria-valuenow": number;
  tabIndex: number;
  title: string;
  onPointerDown: (event: ReactPointerEvent<HTMLElement>) => void;
  onDoubleClick: () => void;
  onKeyDown: (event: ReactKeyboardEvent<HTMLElement>) => void;
}

/** The sidebar's width and its resize handle; the frame draws the handle (its look is the frame's). */
export function useSidebarWidth(): { width: number; style: CSSProperties; dragging: boolean; handle: SidebarHandleProps } {
  const [width, setWidthState] = useState(readSidebarWidth);
  const [dragging, setDragging] = useState(false);

  useEffect(() => {
    const reread = () => setWidthState(boundSidebarWidth(readSidebarWidth(), window.innerWidth));
    window.addEventListener(SIDEBAR_WIDTH_EVENT, reread);
    return () => window.removeEventListener(SIDEBAR_WIDTH_EVENT, reread);
  }, []);

  const set = (next: number) => {
    const bounded = boundSidebarWidth(next, window.innerWidth);
    setWidthState(bounded);
    saveSidebarWidth(bounded);
    return bounded;
  };

  const onPointerDown = (event: ReactPointerEvent<HTMLElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    const target = event.currentTarget;
    const startX = event.clientX;
    const start = width;
    let last = start;
    try {
      target.setPointerCapture(event.pointerId);
    } catch {
      // Capture is a nicety; the moves still arrive on the window.
    }
    const body = document.body.style;
    const [cursor, select] = [body.cursor, body.userSelect];
    body.cursor = "col-resize";
    body.userSelect = "none";
    setDragging(true);
    const move = (e: PointerEvent) => {
      last = boundSidebarWidth(start + (e.clientX - startX), window.innerWidth);
      setWidthState(last);
    };
    const end = () => {
      body.cursor = cursor;
      body.userSelect = select;
      setDragging(false);
      saveSidebarWidth(last);
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", end);
      window.removeEventListener("pointercancel", end);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", end);
    window.addEventListener("pointercancel", end);
  };

  const onKeyDown = (event: ReactKeyboardEvent<HTMLElement>) => {
    const step = event.shiftKey ? 48 : 16;
    const next =
      event.key === "ArrowRight" ? width + step : event.key === "ArrowLeft" ? width - step : event.key === "Home" ? SIDEBAR_MIN : event.key === "End" ? SIDEBAR_MAX : null;
    if (next === null) return;
    event.preventDefault();
    set(next);
  };

  return {
    width,
    style: { "--sidebar-width": `${width}px` } as CSSProperties,
    dragging,
    handle: {
      role: "separator",
      "aria-orientation": "vertical",
      "aria-label": "Resize the sidebar",
      "aria-valuemin": SIDEBAR_MIN,
      "aria-valuemax": SIDEBAR_MAX,
      "aria-valuenow": width,
      tabIndex: 0,
      title: "Drag to resize · double-click to reset",
      onPointerDown,
      onDoubleClick: () => set(SIDEBAR_DEFAULT),
      onKeyDown,
    },
  };
}
