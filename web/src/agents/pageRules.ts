import type { Gateway, Member } from "../api/types";
import type { AnyIconName } from "../ui";
import { firstName } from "../lib/format";
import { computerWord } from "../lib/shell";
import { AGENT_FIELD_GROUPS, type FieldGroup, type FormField } from "./agentForm";
import { canManageAgentConfig, isAgentOwner, runtimeName } from "../workspace/agentRules";

/* Which tabs of an agent's page each viewer sees, what they show beside their labels, and its state. */

export type AgentTabId = "overview" | "runs-on" | "abilities" | "tools" | "inherits" | "sharing" | "ownership" | "versions" | "calls" | "memory" | "activity" | "usage";

export interface AgentTab {
  id: AgentTabId;
  label: string;
  icon: AnyIconName;
  group?: FieldGroup;
}

const AGENT_TABS: readonly AgentTab[] = [
  { id: "overview", label: "Overview", icon: "bot", group: "overview" },
  { id: "runs-on", label: "Runs on", icon: "monitor", group: "runsOn" },
  { id: "abilities", label: "What it can do", icon: "shield-check", group: "abilities" },
  { id: "tools", label: "Tools", icon: "settings" },
  { id: "inherits", label: "From its computer", icon: "download", group: "inherits" },
  { id: "sharing", label: "Sharing", icon: "users" },
  { id: "ownership", label: "Ownership", icon: "key-round" },
  { id: "versions", label: "Versions", icon: "history" },
  { id: "calls", label: "Calls", icon: "phone" },
  { id: "memory", label: "Memory", icon: "brain" },
  { id: "activity", label: "Activity", icon: "activity" },
  { id: "usage", label: "Usage", icon: "chart-column" },
];

/** The tabs whose content is in the interface; the others aren't offered. */
const BUILT_AGENT_TABS: ReadonlySet<AgentTabId> = new Set(["overview", "runs-on", "abilities", "tools", "inherits", "sharing", "ownership", "versions", "activity", "memory", "calls", "usage"]);

export interface TabViewer {
  me: Member;
  features: readonly string[];
  voice?: boolean;
  built?: ReadonlySet<AgentTabId>;
}

/** The tabs this viewer sees of this agent, in order. */
export function visibleTabs(agent: Member, viewer: TabViewer): AgentTab[] {
  const { me, features } = viewer;
  const built = viewer.built ?? BUILT_AGENT_TABS;
  const a = agent.agent;
  const manages = canManageAgentConfig(agent, me);
  const owner = a?.ownerMemberId === me.id;
  const noJob = !a?.job;
  const has = (f: string) => features.includes(f);
  const shown = (tab: AgentTab): boolean => {
    switch (tab.id) {
      case "inherits":
        return manages;
      case "sharing":
        return owner;
      case "ownership":
        return has("agent-ownership") && noJob && (isAgentOwner(agent, me) || (a?.maintainers ?? []).includes(me.id));
      case "versions":
        return has("agent-configs") && noJob && (manages || Boolean(a?.configShared) || Boolean(a?.copiedFrom));
      case "calls":
        return Boolean(viewer.voice);
      case "usage":
        return manages && has("usage");
      default:
        return true;
    }
  };
  return AGENT_TABS.filter((tab) => built.has(tab.id) && shown(tab));
}

export interface Readiness {
  computer: Gateway | undefined;
  online: boolean;
  busy: boolean;
  word: "Working" | "Ready" | "Computer offline" | "No computer";
}

export function agentReadiness(computer: Gateway | undefined, busy: boolean): Readiness {
  const online = Boolean(computer?.online);
  const word = busy ? "Working" : online ? "Ready" : computer ? "Computer offline" : "No computer";
  return { computer, online, busy, word };
}

export interface TabMeta {
  text: string;
  tone: "warn" | "on" | "off" | "count";
}

/** What the page has loaded about the agent: its memories that aren't superseded, and its runs this week. */
export interface TabCounts {
  memories: number | null;
  runsThisWeek: number | null;
}

interface VersionRef {
  version?: number | null;
  latestVersion?: number | null;
}

const versionNumber = (value: unknown): number | null => (typeof value === "number" && Number.isFinite(value) ? value : null);

/** What a tab shows beside its label. */
export function tabMeta(
  tab: AgentTab,
  agent: Member,
  dirty: (fields: readonly FormField[]) => FormField[],
  readiness: Readiness,
  counts: TabCounts = { memories: null, runsThisWeek: null },
): TabMeta | null {
  if (tab.group && dirty(AGENT_FIELD_GROUPS[tab.group]).length > 0) return { text: "Unsaved", tone: "warn" };
  const a = agent.agent;
  switch (tab.id) {
    case "runs-on":
      if (!readiness.computer) return { text: "None", tone: "off" };
      return readiness.online ? { text: "Online", tone: "on" } : { text: "Offline", tone: "off" };
    case "sharing": {
      if (a?.shareMode === "everyone") return { text: "Everyone", tone: "count" };
      const people = a?.shareMode === "people" ? (a.shares ?? []).filter((s) => s.memberId !== a.ownerMemberId).length : 0;
      return people > 0 ? { text: String(people), tone: "count" } : { text: "Only you", tone: "count" };
    }
    case "ownership":
      if (a?.needsOwnerSince) return { text: "Needs owner", tone: "warn" };
      return a?.ownership === "workspace" ? { text: "Workspace", tone: "count" } : null;
    case "versions": {
      const copied = (a?.copiedFrom ?? null) as VersionRef | null;
      const using = versionNumber(copied?.version);
      const newest = versionNumber(copied?.latestVersion);
      if (using !== null && newest !== null && newest > using) return { text: "Update", tone: "warn" };
      const own = versionNumber((a?.configVersion as VersionRef | null | undefined)?.version);
      return own !== null ? { text: `v${own}`, tone: "count" } : null;
    }
    case "memory":
      return counts.memories !== null ? { text: String(counts.memories), tone: "count" } : null;
    case "activity":
      return counts.runsThisWeek ? { text: String(counts.runsThisWeek), tone: "count" } : null;
    default:
      return null;
  }
}

/** The label of the "From <computer>" tab. */
export function inheritsLabel(computer: Gateway | undefined): string {
  return computer ? `From ${computer.name}` : `From its ${computerWord}`;
}

/** The line under the agent's name on its Overview tab. */
export function agentStatusLine(agent: Member, me: Member, readiness: Readiness, owner: Member | undefined): string {
  const parts: string[] = [];
  const name = readiness.computer?.name;
  if (readiness.busy) parts.push("Working now");
  else if (readiness.online) parts.push("Ready");
  else if (readiness.computer) parts.push(`${name} is offline`);
  else parts.push("No computer yet");
  if (readiness.online && name) parts.push(`on ${name}`);
  parts.push(runtimeName(agent.agent?.runtime, agent.agent?.acp));
  const purpose = typeof agent.agent?.purpose === "string" ? agent.agent.purpose.trim() : "";
  if (purpose) parts.push(purpose);
  if (agent.agent && agent.agent.ownerMemberId !== me.id && owner) parts.push(`${firstName(owner.displayName)}'s`);
  return parts.join(" · ");
}

// ---------------------------------------------------------------------------------------
// The one pending request to open an agent chat's history import.

let pendingImport: string | null = null;
const importListeners = new Set<(chatId: string) => void>();

export function requestHistoryImport(chatId: string): void {
  pendingImport = chatId;
  for (const listener of [...importListeners]) listener(chatId);
}

export function takeHistoryImportRequest(chatId: string): boolean {
  if (pendingImport !== chatId) return false;
  pendingImport = null;
  return true;
}

export function onHistoryImportRequest(listener: (chatId: string) => void): () => void {
  importListeners.add(listener);
  return () => importListeners.delete(listener);
}
