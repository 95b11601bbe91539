/* The first-run flow's steps, templates and the rules its buttons follow. */
import type { AgentAppearance } from "../api/agentAvatars";
import type { Gateway, Me, Member } from "../api/types";
import type { AnyIconName } from "../ui";

export const ONBOARDING_STEPS = [
  { id: "you", label: "You", hint: "Name and role" },
  { id: "space", label: "Workspace", hint: "Join or create" },
  { id: "team", label: "Teammates", hint: "Invite people" },
  { id: "computer", label: "Computer", hint: "Where agents run" },
  { id: "agent", label: "First agent", hint: "Pick a starting point" },
  { id: "try", label: "Try it", hint: "Mention it once" },
] as const;

export interface AgentTemplate {
  id: "research" | "code" | "review" | "blank";
  name: string;
  purpose: string;
  icon: AnyIconName;
  access: "read_only" | "edit" | "full";
  model: string;
  blurb: string;
  instructions: string;
  folder: string;
}

export const AGENT_TEMPLATES: readonly AgentTemplate[] = [
  {
    id: "research",
    name: "Scout",
    purpose: "Research",
    icon: "telescope",
    access: "read_only",
    model: "haiku",
    blurb: "Answers questions with sources. Reads, never changes anything.",
    instructions: "Research questions for the team. Cite sources with links. Prefer short tables over long prose.",
    folder: "~/research",
  },
  {
    id: "code",
    name: "Builder",
    purpose: "Code",
    icon: "code-xml",
    access: "edit",
    model: "sonnet",
    blurb: "Makes small, reviewable changes in one repository.",
    instructions: "Make small, reviewable changes. Explain what you changed and why. Never touch migrations.",
    folder: "~/code/your-repo",
  },
  {
    id: "review",
    name: "Reviewer",
    purpose: "Review",
    icon: "scan-search",
    access: "read_only",
    model: "sonnet",
    blurb: "Reads diffs and docs, flags risks and missing tests.",
    instructions: "Review changes for bugs, risky patterns and missing tests. Be specific and brief.",
    folder: "~/code/your-repo",
  },
  { id: "blank", name: "", purpose: "", icon: "sparkle", access: "read_only", model: "", blurb: "Start from scratch with your own instructions.", instructions: "", folder: "~/work" },
];

export const ACCESS_LABELS: Readonly<Record<string, string>> = { read_only: "Read only", edit: "Can edit files", full: "Full access" };
export const modelLabel = (model: string) => (model ? model.charAt(0).toUpperCase() + model.slice(1) : "");

/** Trimmed, something, "@", something, ".", something. */
export const looksLikeEmail = (text: string) => /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(text.trim());

/** What the invite-code field keeps: upper-case letters and digits, at most 8. */
export const codeOf = (typed: string) => typed.toUpperCase().replace(/[^A-Z0-9]/g, "").slice(0, 8);
/** The code as shown and sent: a hyphen after the fourth character. */
export const codeShown = (code: string) => (code.length > 4 ? `${code.slice(0, 4)}-${code.slice(4)}` : code);

interface ComputerSetup {
  gateway: Gateway;
  /** Held only here, for the commands on screen; never stored or logged. */
  token: string;
  commands: string[];
  viaApp: boolean;
}

export interface OnboardingDraft {
  name: string;
  title: string;
  mode: "join" | "create" | null;
  code: string;
  wsName: string;
  joined: { me: Me; how: "join" | "create"; workspaceId: string; workspaceName: string; mail: boolean; files: boolean; inviteCode: string; features: readonly string[] } | null;
  rooms: string[];
  people: { name: string; handle: string }[];
  serverMail: boolean | null;
  invites: string[];
  invited: string[];
  computerName: string;
  computer: ComputerSetup | null;
  connected: Gateway | null;
  template: AgentTemplate["id"] | null;
  agentName: string;
  workdir: string;
  instructions: string;
  agentAppearance: AgentAppearance | null;
  agent: Member | null;
}

/** Which step the side list may open. */
export function reachable(index: number, done: ReadonlySet<number>, current: number, joined: boolean): boolean {
  if (done.has(index) || index === current) return true;
  return done.has(index - 1) && (index <= 1 || joined);
}

export type LeftButton = "cancel" | "back" | "sign-out" | null;

/** The button at the left of a step's foot. */
export function leftButton(index: number, fromExisting: boolean, joined: boolean): LeftButton {
  if (fromExisting && index <= 1 && !joined) return "cancel";
  if (index >= 1) return "back";
  return fromExisting ? "cancel" : "sign-out";
}

/** Plausible addresses typed and not sent yet, trimmed and lower-cased, each once. */
export function newInvites(fields: readonly string[], invited: readonly string[]): string[] {
  const sent = new Set(invited.map((a) => a.toLowerCase()));
  const out: string[] = [];
  for (const field of fields) {
    const address = field.trim().toLowerCase();
    if (looksLikeEmail(address) && !sent.has(address) && !out.includes(address)) out.push(address);
  }
  return out;
}

export function sendLabel(count: number): string {
  if (count === 0) return "Send invites";
  return `Send ${count} ${count === 1 ? "invite" : "invites"}`;
}

/** The handle the preview shows for an agent not made yet. */
export function previewHandle(agentHandle: string | null | undefined, typedName: string): string {
  if (agentHandle) return agentHandle;
  const made = typedName.toLowerCase().replace(/[^a-z0-9]+/g, "-").replace(/^-+|-+$/g, "");
  return made || "agent";
}

/** The first letters of up to two words, upper-case; "?" for none. */
export function tileLetters(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean).slice(0, 2);
  return words.length ? words.map((w) => [...w][0]!.toUpperCase()).join("") : "?";
}

export const firstName = (name: string) => name.trim().split(/\s+/)[0] ?? "";
/** "ana.ruiz@x.io" is shown as "Ana.ruiz". */
export const nameOfAddress = (address: string) => {
  const local = address.split("@")[0] ?? "";
  return local.charAt(0).toUpperCase() + local.slice(1);
};
