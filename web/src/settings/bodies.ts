/**
 * Which component draws each settings section. Every key of `BUILT_SECTIONS`
 * (`workspace/builtSections.ts`) has its lazily loaded body here, and no other key has one; the
 * parts of "This device" and "Signed in" are listed with those sections (`account/sectionParts.ts`).
 */
import { lazy, type ComponentType, type LazyExoticComponent } from "react";
import { DEVICE_PARTS, shownParts, SIGNED_IN_PARTS, type SectionPart } from "./account/sectionParts";
import { hasBody, type BuiltSection } from "../workspace/builtSections";
import type { SectionProps } from "./sectionProps";

export type SectionBody = LazyExoticComponent<ComponentType<SectionProps>>;

/** Loads one component of a module (named in `load`, so the dead-code check sees it) as a lazily loaded body. */
function body(load: () => Promise<ComponentType<SectionProps>>): SectionBody {
  return lazy(async () => ({ default: await load() }));
}

const BODIES = {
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
} satisfies Record<BuiltSection, SectionBody>;

export const SECTION_BODIES: Readonly<Record<string, SectionBody | null>> = BODIES;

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
