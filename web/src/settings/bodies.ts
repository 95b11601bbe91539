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

/** Loads one named export of a module as a lazily loaded body. */
function body<M>(load: () => Promise<M>, name: keyof M): SectionBody {
  return lazy(async () => ({ default: (await load())[name] as ComponentType<SectionProps> }));
}

export const SECTION_BODIES: Readonly<Record<string, SectionBody | null>> = {
  // Your account
  profile: body(() => import("../profile/ProfileSection"), "ProfileSection"),
  "account:you": body(() => import("./account/SignedInSection"), "SignedInSection"),
  "account:notifications": body(() => import("./account/NotificationSettings"), "NotificationSettings"),
  "account:appearance": body(() => import("./appearance/AppearanceSections"), "AppearanceSection"),
  "account:messages": body(() => import("./appearance/AppearanceSections"), "MessagesSection"),
  "account:accessibility": body(() => import("./appearance/AppearanceSections"), "AccessibilitySection"),
  "account:ai": body(() => import("../ai-tools/ConnectAiToolsSection"), "AiToolsAccountSection"),
  "account:device": body(() => import("./account/DeviceSection"), "DeviceSection"),
  "account:usage": body(() => import("../usage/UsageReport"), "MyUsageSection"),
  // Workspace
  agents: body(() => import("../agents/AgentsPage"), "AgentsPage"),
  computers: body(() => import("../computers/ComputersSection"), "ComputersSection"),
  "workspace:overview": body(() => import("../workspace-admin/WorkspaceOverview"), "WorkspaceOverview"),
  "workspace:members": body(() => import("../workspace-admin/MembersSection"), "MembersSection"),
  "workspace:invitations": body(() => import("../workspace-admin/InvitationsSection"), "InvitationsSection"),
  "workspace:audit": body(() => import("../workspace-admin/AuditSection"), "AuditSection"),
  "workspace:storage": body(() => import("../workspace-admin/StorageSection"), "StorageSection"),
  "workspace:email": body(() => import("../workspace-admin/EmailSection"), "EmailSection"),
  "workspace:transcription": body(() => import("../speech/TranscriptionSections"), "WorkspaceTranscriptionSection"),
  "workspace:memory": body(() => import("../memory/MemorySettingsSection"), "MemorySettingsSection"),
  "workspace:voice": body(() => import("../voice/VoiceSettings"), "VoiceSettings"),
  "workspace:huddles": body(() => import("../huddles/HuddleSettings"), "HuddleSettings"),
  "workspace:emoji": body(() => import("../emoji/CustomEmojiSettings"), "CustomEmojiSettings"),
  "workspace:skills": body(() => import("../agents/SkillsSection"), "SkillsSection"),
  "workspace:commands": body(() => import("../commands/CommandsSettings"), "CommandsSettings"),
  "workspace:api": body(() => import("../ai-tools/ApiTokensSection"), "WorkspaceApiTokensSection"),
  "workspace:connections": body(() => import("../integrations/ConnectionsSettings"), "ConnectionsSettings"),
  "workspace:bots": body(() => import("../integrations/RelaysSettings"), "RelaysSettings"),
  "workspace:knowledge": body(() => import("../knowledge/KnowledgeSettings"), "KnowledgeSettings"),
  "workspace:usage": body(() => import("../usage/UsageReport"), "WorkspaceUsageSection"),
  "workspace:links": body(() => import("../files/PublicLinksSettings"), "PublicLinksSettings"),
};

export type PartBody = LazyExoticComponent<ComponentType<Record<string, never>>>;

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

function part<M>(load: () => Promise<M>, name: keyof M): PartBody {
  return lazy(async () => ({ default: (await load())[name] as ComponentType<Record<string, never>> }));
}

export const DEVICE_PARTS: readonly SectionPart[] = [
  { id: "app-icon", desktopOnly: true, place: "preferences", phrases: ["App icon"], body: part(() => import("./account/AppIconPicker"), "AppIconPicker") },
  { id: "close-to-tray", desktopOnly: true, place: "preferences", phrases: [], body: part(() => import("../tray/closeToTray"), "CloseToTrayToggle") },
  {
    id: "keep-awake",
    desktopOnly: true,
    place: "below",
    phrases: ["Options", "Keep the display on too", "Only while plugged in", "Open Quorvane at login"],
    body: part(() => import("../keepawake/KeepAwakeSettings"), "KeepAwakeSettings"),
  },
  {
    id: "transcription",
    desktopOnly: true,
    place: "below",
    phrases: ["Transcription"],
    body: part(() => import("../speech/TranscriptionSections"), "TranscriptionSettings"),
  },
];

export const SIGNED_IN_PARTS: readonly SectionPart[] = [
  { id: "about", desktopOnly: true, phrases: ["About this app"], body: part(() => import("../updates/AboutThisApp"), "AboutThisApp") },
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
