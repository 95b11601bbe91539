/**
 * The settings navigation: which sections exist, when each is offered, how paired sections merge
 * into one entry, and which entry a target lands on. Pure rules; the page draws them.
 */
import type { SettingsTarget } from "../workspace/navigation";

import type { AnyIconName } from "../ui";
import { readPref, writePref } from "../lib/preferences";
import { useState } from "react";

export type Tone = "count" | "on" | "off" | "warn";

export const SETTINGS_GROUPS = [
  { id: "you", label: "Your account" },
  { id: "workspace", label: "Workspace" },
  { id: "services", label: "Services" },
  { id: "extend", label: "Extend" },
  { id: "oversight", label: "Oversight" },
] as const;
type GroupId = (typeof SETTINGS_GROUPS)[number]["id"];

export interface SettingsEntry {
  key: string;
  group: GroupId;
  label: string;
  icon: AnyIconName;
  leading?: React.ReactNode;
  meta?: string | number | null;
  tone?: Tone;
  target: SettingsTarget;
}

interface AccountSectionDef {
  id: string;
  label: string;
  icon: AnyIconName;
  feature?: string;
}

const ACCOUNT_SECTIONS: readonly AccountSectionDef[] = [
  { id: "you", label: "Signed in", icon: "user" },
  { id: "notifications", label: "Notifications", icon: "bell" },
  { id: "appearance", label: "Appearance", icon: "palette" },
  { id: "messages", label: "Messages & media", icon: "message-square" },
  { id: "accessibility", label: "Accessibility", icon: "accessibility" },
  { id: "ai", label: "AI tools and tokens", icon: "key-round" },
  { id: "device", label: "This device", icon: "laptop" },
  { id: "usage", label: "Your usage", icon: "chart-column", feature: "usage" },
];

type Badge = "members" | "files" | "mail" | "voice" | "huddles" | "emoji" | "publicLinks";

interface WorkspaceSectionDef {
  id: string;
  label: string;
  icon: AnyIconName;
  group: GroupId;
  badge?: Badge;
  feature?: string;
}

const WORKSPACE_SECTIONS: readonly WorkspaceSectionDef[] = [
  { id: "overview", label: "Overview", icon: "info", group: "workspace" },
  { id: "members", label: "Members", icon: "users", group: "workspace", badge: "members" },
  { id: "invitations", label: "Invitations", icon: "user-plus", group: "workspace" },
  { id: "storage", label: "File storage", icon: "hard-drive", group: "services", badge: "files" },
  { id: "email", label: "Email", icon: "mail", group: "services", badge: "mail" },
  { id: "transcription", label: "Transcription", icon: "captions", group: "services" },
  { id: "memory", label: "Memory", icon: "brain", group: "extend", feature: "agent-memory" },
  { id: "voice", label: "Voice calls", icon: "phone", group: "services", badge: "voice", feature: "voice" },
  { id: "huddles", label: "Huddles", icon: "headphones", group: "services", badge: "huddles", feature: "huddles" },
  { id: "emoji", label: "Custom emoji", icon: "smile", group: "extend", badge: "emoji" },
  { id: "skills", label: "Skills", icon: "lightbulb", group: "extend" },
  { id: "commands", label: "Commands", icon: "terminal", group: "extend" },
  { id: "api", label: "API tokens", icon: "key-round", group: "extend", feature: "api-tokens" },
  { id: "connections", label: "Connections", icon: "plug-zap", group: "extend", feature: "connections" },
  { id: "bots", label: "Relays", icon: "webhook", group: "extend", feature: "bots" },
  { id: "knowledge", label: "Knowledge", icon: "book-open", group: "extend", feature: "knowledge" },
  { id: "usage", label: "Usage", icon: "chart-column", group: "oversight", feature: "usage" },
  { id: "links", label: "Public links", icon: "globe", group: "oversight", badge: "publicLinks", feature: "files-share" },
  { id: "audit", label: "Audit and pause", icon: "history", group: "oversight", feature: "audit" },
];

const MERGED_SECTIONS: readonly { first: string; second: string; label: string; secondTitle: string }[] = [
  { first: "profile", second: "account:you", label: "Profile & account", secondTitle: "Signed in" },
  { first: "account:appearance", second: "account:messages", label: "Appearance", secondTitle: "Messages & media" },
  { first: "account:ai", second: "account:usage", label: "AI tools & usage", secondTitle: "Your usage" },
  { first: "workspace:members", second: "workspace:invitations", label: "Members & invites", secondTitle: "Invitations" },
  { first: "workspace:storage", second: "workspace:email", label: "Storage & email", secondTitle: "Email" },
  { first: "workspace:voice", second: "workspace:huddles", label: "Calls & huddles", secondTitle: "Huddles" },
  { first: "workspace:skills", second: "workspace:commands", label: "Skills & commands", secondTitle: "Commands" },
  { first: "workspace:connections", second: "workspace:bots", label: "Connections & Relays", secondTitle: "Relays" },
];

/** The feed services whose targets stand for the Connections section with that service open. */
export const CONNECTION_SERVICES = ["github", "linear", "sentry", "pagerduty", "vercel", "jira", "stripe", "bitbucket"];

const pairOf = (key: string) => MERGED_SECTIONS.find((p) => p.first === key || p.second === key);

export function mergedKeyFor(key: string, present: readonly string[]): string {
  const pair = pairOf(key);
  if (!pair) return key;
  if (present.includes(pair.first)) return pair.first;
  if (present.includes(pair.second)) return pair.second;
  return key;
}

export function mergedParts(key: string, present: readonly string[]): string[] {
  const pair = MERGED_SECTIONS.find((p) => p.first === key);
  return pair ? [pair.first, pair.second].filter((k) => present.includes(k)) : [key];
}

/** The title a part carries when it is the second of a merged entry. */
export function partTitle(key: string): string | null {
  return MERGED_SECTIONS.find((p) => p.second === key)?.secondTitle ?? null;
}

function isSecondPart(key: string, present: readonly string[]): boolean {
  const pair = MERGED_SECTIONS.find((p) => p.second === key);
  return Boolean(pair && present.includes(pair.first));
}

/** What the navigation depends on besides the section tables. */
export interface NavFacts {
  features: readonly string[];
  isOwner: boolean;
  workspaceName: string;
  capabilities: { files?: boolean; mail?: boolean; voice?: boolean; huddles?: boolean; publicLinks?: boolean };
  people: number;
  customEmoji: number;
  agents: number;
  computers: { online: number; total: number };
  /** Whether a body is built for a key; a key without one is never offered. */
  hasBody: (key: string) => boolean;
}

function accountSections(facts: NavFacts): AccountSectionDef[] {
  return ACCOUNT_SECTIONS.filter((s) => (!s.feature || facts.features.includes(s.feature)) && facts.hasBody(`account:${s.id}`));
}

function workspaceSections(facts: NavFacts): WorkspaceSectionDef[] {
  return WORKSPACE_SECTIONS.filter((s) => {
    if (s.feature && !facts.features.includes(s.feature)) return false;
    if (s.id === "usage" && !facts.isOwner) return false;
    if (s.id === "bots" && !facts.isOwner && !facts.features.includes("relay-dms")) return false;
    return facts.hasBody(`workspace:${s.id}`);
  });
}

const onOff = (on: boolean | undefined): { meta: string; tone: Tone } => (on ? { meta: "On", tone: "on" } : { meta: "Off", tone: "off" });

function badgeOf(badge: Badge | undefined, facts: NavFacts): { meta?: string | number | null; tone?: Tone } {
  switch (badge) {
    case "members":
      return { meta: facts.people, tone: "count" };
    case "emoji":
      return facts.customEmoji > 0 ? { meta: facts.customEmoji, tone: "count" } : {};
    case "files":
      return onOff(facts.capabilities.files);
    case "mail":
      return onOff(facts.capabilities.mail);
    case "voice":
      return onOff(facts.capabilities.voice);
    case "huddles":
      return onOff(facts.capabilities.huddles);
    case "publicLinks":
      return onOff(facts.capabilities.publicLinks);
    default:
      return {};
  }
}

/** Every entry before merging, in navigation order. */
function allEntries(facts: NavFacts): SettingsEntry[] {
  const entries: SettingsEntry[] = [];
  // The profile entry carries the "Signed in" part even before the profile form is built.
  if (facts.hasBody("profile") || facts.hasBody("account:you")) {
    entries.push({ key: "profile", group: "you", label: "Profile", icon: "user", target: { tab: "profile" } });
  }
  for (const s of accountSections(facts)) {
    entries.push({ key: `account:${s.id}`, group: "you", label: s.label, icon: s.icon, target: { tab: "account", accountPart: s.id } });
  }
  for (const s of workspaceSections(facts)) {
    entries.push({
      key: `workspace:${s.id}`,
      group: s.group,
      label: s.label,
      icon: s.icon,
      ...badgeOf(s.badge, facts),
      target: { tab: "workspace", workspaceSection: s.id },
    });
    if (s.id === "invitations") entries.push(...peopleEntries(facts));
  }
  if (!entries.some((e) => e.key === "agents" || e.key === "computers")) {
    // Without an invitations section the two still belong to the workspace group, after its sections.
    const at = entries.findIndex((e) => e.group !== "you" && e.group !== "workspace");
    entries.splice(at < 0 ? entries.length : at, 0, ...peopleEntries(facts));
  }
  return entries;
}

function peopleEntries(facts: NavFacts): SettingsEntry[] {
  const out: SettingsEntry[] = [];
  if (facts.hasBody("agents")) {
    out.push({ key: "agents", group: "workspace", label: "Agents", icon: "bot", meta: facts.agents > 0 ? facts.agents : null, tone: "count", target: { tab: "agents" } });
  }
  if (facts.hasBody("computers")) {
    const { online, total } = facts.computers;
    out.push({
      key: "computers",
      group: "workspace",
      label: "Computers",
      icon: "laptop",
      ...(total > 0 ? { meta: `${online}/${total}`, tone: online > 0 ? ("on" as const) : ("off" as const) } : {}),
      target: { tab: "computers" },
    });
  }
  return out;
}

/** The navigation: entries merged into their pairs, with joint labels and no On/Off on merged pairs. */
export function navigationEntries(facts: NavFacts): { entries: SettingsEntry[]; present: string[] } {
  const all = allEntries(facts);
  const present = all.map((e) => e.key);
  const entries = all
    .filter((e) => mergedKeyFor(e.key, present) === e.key)
    .map((e) => {
      const parts = mergedParts(e.key, present);
      if (parts.length < 2) return e;
      const pair = pairOf(e.key)!;
      const merged: SettingsEntry = { ...e, label: pair.label };
      if (e.tone === "on" || e.tone === "off") {
        delete merged.meta;
        delete merged.tone;
      }
      return merged;
    });
  return { entries, present };
}

// ---------------------------------------------------------------------------------------
// Where a target lands

function sectionKeyFor(target: SettingsTarget, present: readonly string[], remembered: { account: string | null; workspace: string | null }): string {
  if (target.tab === "account") {
    const first = present.find((k) => k.startsWith("account:"))?.slice(8) ?? "you";
    const part = target.accountPart ?? (target.accountSection === "ai-tools" ? "ai" : null) ?? remembered.account ?? first;
    return `account:${part}`;
  }
  if (target.tab === "workspace") {
    const first = present.find((k) => k.startsWith("workspace:"))?.slice(10) ?? "overview";
    let section = target.workspaceSection ?? null;
    if (section && CONNECTION_SERVICES.includes(section)) section = "connections";
    return `workspace:${section ?? remembered.workspace ?? first}`;
  }
  return target.tab;
}

export interface ActiveEntry {
  key: string;
  entry: SettingsEntry | null;
  find: string | null;
}

export function activeEntryFor(
  target: SettingsTarget,
  entries: readonly SettingsEntry[],
  present: readonly string[],
  remembered: { account: string | null; workspace: string | null },
): ActiveEntry {
  const key = sectionKeyFor(target, present, remembered);
  const lead = mergedKeyFor(key, present);
  const entry = entries.find((e) => e.key === lead) ?? null;
  const find = target.find ? target.find : isSecondPart(key, present) ? `part:${key}` : null;
  return { key, entry, find };
}

// ---------------------------------------------------------------------------------------
// The remembered section of a group

const rememberKey = (group: string) => `quorvane.section.${group}.v1`;

function readRememberedSection(group: string, offered: readonly string[]): string | null {
  const stored = readPref(rememberKey(group));
  return stored !== null && offered.includes(stored) ? stored : null;
}

function rememberSection(group: string, id: string): void {
  writePref(rememberKey(group), id);
}

export function useRememberedSection(group: string, offered: readonly string[], wanted: string | null | undefined): [string, (id: string) => void] {
  const [chosen, setChosen] = useState<string | null>(() => (wanted && offered.includes(wanted) ? wanted : readRememberedSection(group, offered)));
  const [lastWanted, setLastWanted] = useState(wanted);
  let current = chosen;
  if (wanted !== lastWanted) {
    setLastWanted(wanted);
    if (wanted && offered.includes(wanted)) {
      setChosen(wanted);
      current = wanted;
    }
  }
  const active = current && offered.includes(current) ? current : (offered[0] ?? "");
  const choose = (id: string) => {
    setChosen(id);
    rememberSection(group, id);
  };
  return [active, choose];
}
