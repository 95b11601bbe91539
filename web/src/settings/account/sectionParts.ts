/**
 * The parts of "This device" and "Signed in": each a lazily loaded body of another area, or `null`
 * while that body isn't built, and a part without a body is not shown.
 */
import { lazy, type ComponentType, type LazyExoticComponent } from "react";

type PartBody = LazyExoticComponent<ComponentType<Record<string, never>>>;

export interface SectionPart {
  id: string;
  /** Only inside the desktop app. */
  desktopOnly: boolean;
  /** "This device": a row of the Preferences group, or a section below it. */
  place?: "preferences" | "below";
  /** The section's search phrases that this part brings. */
  phrases: readonly string[];
  body: PartBody | null;
}

function part(load: () => Promise<ComponentType<Record<string, never>>>): PartBody {
  return lazy(async () => ({ default: await load() }));
}

export const DEVICE_PARTS: readonly SectionPart[] = [
  { id: "app-icon", desktopOnly: true, place: "preferences", phrases: ["App icon"], body: part(() => import("./AppIconPicker").then((m) => m.AppIconPicker)) },
  { id: "close-to-tray", desktopOnly: true, place: "preferences", phrases: [], body: part(() => import("../../tray/closeToTray").then((m) => m.CloseToTrayToggle)) },
  {
    id: "keep-awake",
    desktopOnly: true,
    place: "below",
    phrases: ["Options", "Keep the display on too", "Only while plugged in", "Open Quorvane at login"],
    body: part(() => import("../../keepawake/KeepAwakeSettings").then((m) => m.KeepAwakeSettings)),
  },
  {
    id: "transcription",
    desktopOnly: true,
    place: "below",
    phrases: ["Transcription"],
    body: part(() => import("../../speech/TranscriptionSections").then((m) => m.TranscriptionSettings)),
  },
];

export const SIGNED_IN_PARTS: readonly SectionPart[] = [
  { id: "about", desktopOnly: true, phrases: ["About this app"], body: part(() => import("../../updates/AboutThisApp").then((m) => m.AboutThisApp)) },
];

/** The parts a section shows here: built, and for the desktop app only when inside it. */
export function shownParts(parts: readonly SectionPart[], inDesktop: boolean): SectionPart[] {
  return parts.filter((p) => p.body && (inDesktop || !p.desktopOnly));
}

