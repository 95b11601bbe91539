/**
 * Which component draws each settings section, and each part of "This device" and "Signed in".
 *
 * Every key is listed; `null` means its body is not built yet, and such a key is not offered: no
 * navigation entry, no search match, and a target naming it falls back as for a missing feature.
 * An area that builds a body replaces its `null` with a loader and touches nothing else.
 */
import { lazy, type ComponentType, type LazyExoticComponent } from "react";
import type { SectionProps } from "./sectionProps";

export type SectionBody = LazyExoticComponent<ComponentType<SectionProps>>;

/** Loads one component of a module (named in `load`, so the dead-code check sees it) as a lazily loaded body. */
function body(load: () => Promise<ComponentType<SectionProps>>): SectionBody {
  return lazy(async () => ({ default: await load() }));
}

export const SECTION_BODIES: Readonly<Record<string, SectionBody | null>> = {
  // Your account
  profile: body(() => import("../profile/ProfileSection").then((m) => m.ProfileSection)),
  "account:you": body(() => import("./account/SignedInSection").then((m) => m.SignedInSection)),
  "account:notifications": body(() => import("./account/NotificationSettings").then((m) => m.NotificationSettings)),
  "account:appearance": body(() => import("./appearance/AppearanceSections").then((m) => m.AppearanceSection)),
  "account:messages": body(() => import("./appearance/AppearanceSections").then((m) => m.MessagesSection)),
  "account:accessibility": body(() => import("./appearance/AppearanceSections").then((m) => m.AccessibilitySection)),
  "account:ai": body(() => import("../ai-tools/ConnectAiToolsSection").then((m) => m.AiToolsAccountSection)),
  "account:device": body(() => import("./account/DeviceSection").then((m) => m.DeviceSection)),
  "account:usage": body(() => import("../usage/UsageReport").then((m) => m.MyUsageSection)),
  // Workspace
  agents: body(() => import("../agents/AgentsPage").then((m) => m.AgentsPage)),
  computers: body(() => import("../computers/ComputersSection").then((m) => m.ComputersSection)),
  "workspace:overview": body(() => import("../workspace-admin/WorkspaceOverview").then((m) => m.WorkspaceOverview)),
  "workspace:members": body(() => import("../workspace-admin/MembersSection").then((m) => m.MembersSection)),
  "workspace:invitations": body(() => import("../workspace-admin/InvitationsSection").then((m) => m.InvitationsSection)),
  "workspace:audit": body(() => import("../workspace-admin/AuditSection").then((m) => m.AuditSection)),
  "workspace:storage": body(() => import("../workspace-admin/StorageSection").then((m) => m.StorageSection)),
  "workspace:email": body(() => import("../workspace-admin/EmailSection").then((m) => m.EmailSection)),
  "workspace:transcription": body(() => import("../speech/TranscriptionSections").then((m) => m.WorkspaceTranscriptionSection)),
  "workspace:memory": body(() => import("../memory/MemorySettingsSection").then((m) => m.MemorySettingsSection)),
  "workspace:voice": body(() => import("../voice/VoiceSettings").then((m) => m.VoiceSettings)),
  "workspace:huddles": body(() => import("../huddles/HuddleSettings").then((m) => m.HuddleSettings)),
  "workspace:emoji": body(() => import("../emoji/CustomEmojiSettings").then((m) => m.CustomEmojiSettings)),
  "workspace:skills": body(() => import("../agents/SkillsSection").then((m) => m.SkillsSection)),
  "workspace:commands": body(() => import("../commands/CommandsSettings").then((m) => m.CommandsSettings)),
  "workspace:api": body(() => import("../ai-tools/ApiTokensSection").then((m) => m.WorkspaceApiTokensSection)),
  "workspace:connections": body(() => import("../integrations/ConnectionsSettings").then((m) => m.ConnectionsSettings)),
  "workspace:bots": body(() => import("../integrations/RelaysSettings").then((m) => m.RelaysSettings)),
  "workspace:knowledge": body(() => import("../knowledge/KnowledgeSettings").then((m) => m.KnowledgeSettings)),
  "workspace:usage": body(() => import("../usage/UsageReport").then((m) => m.WorkspaceUsageSection)),
  "workspace:links": body(() => import("../files/PublicLinksSettings").then((m) => m.PublicLinksSettings)),
};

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
  { id: "app-icon", desktopOnly: true, place: "preferences", phrases: ["App icon"], body: part(() => import("./account/AppIconPicker").then((m) => m.AppIconPicker)) },
  { id: "close-to-tray", desktopOnly: true, place: "preferences", phrases: [], body: part(() => import("../tray/closeToTray").then((m) => m.CloseToTrayToggle)) },
  {
    id: "keep-awake",
    desktopOnly: true,
    place: "below",
    phrases: ["Options", "Keep the display on too", "Only while plugged in", "Open Quorvane at login"],
    body: part(() => import("../keepawake/KeepAwakeSettings").then((m) => m.KeepAwakeSettings)),
  },
  {
    id: "transcription",
    desktopOnly: true,
    place: "below",
    phrases: ["Transcription"],
    body: part(() => import("../speech/TranscriptionSections").then((m) => m.TranscriptionSettings)),
  },
];

export const SIGNED_IN_PARTS: readonly SectionPart[] = [
  { id: "about", desktopOnly: true, phrases: ["About this app"], body: part(() => import("../updates/AboutThisApp").then((m) => m.AboutThisApp)) },
];

/** The parts a section shows here: built, and for the desktop app only when inside it. */
export function shownParts(parts: readonly SectionPart[], inDesktop: boolean): SectionPart[] {
  return parts.filter((p) => p.body && (inDesktop || !p.desktopOnly));
}

export function hasBody(key: string): boolean {
  return Boolean(SECTION_BODIES[key]);
}

/**
 * The search phrases of what is shown: a key without a body brings none, and phrases of parts
 * that aren't shown are left out.
 */
export function offeredPhrases(all: Readonly<Record<string, readonly string[]>>, inDesktop: boolean): Record<string, readonly string[]> {
  const missing = (parts: readonly SectionPart[]) => {
    const shown = new Set(shownParts(parts, inDesktop));
    return new Set(parts.filter((p) => !shown.has(p)).flatMap((p) => p.phrases));
  };
  const gone: Record<string, Set<string>> = { "account:device": missing(DEVICE_PARTS), "account:you": missing(SIGNED_IN_PARTS) };
  const out: Record<string, readonly string[]> = {};
  for (const [key, phrases] of Object.entries(all)) {
    if (!hasBody(key)) continue;
    out[key] = phrases.filter((p) => !gone[key]?.has(p));
  }
  return out;
}
