import type { ReactNode } from "react";
import { Badge } from "../ui";
import type { RowOption } from "./kit";
import type { AccessLevel, AgentCapabilities, PermissionMode, Runtime } from "./model";

/* The choices of what an agent may do, in the words each runtime needs. */

const ACCESS_DETAILS: Record<AccessLevel, Record<"claude" | "codex" | "acp", string>> = {
  read_only: {
    claude: "Reads files in its folder and searches the web. Can't change anything.",
    codex: "Reads files and runs commands that only read, in Codex's sandbox. Can't change anything.",
    acp: "Reads, searches and uses the web. Edits and commands are beyond it.",
  },
  edit: {
    claude: "Also creates and edits files in its folder. Can't run commands.",
    codex: "Also creates and edits files in its folder, and runs commands there: sandboxed, without network.",
    acp: "Also edits files in its folder. Commands are beyond it unless a rule allows them.",
  },
  full: {
    claude: "Edits files and runs any command on that computer, without asking first.",
    codex: "Runs without Codex's sandbox: any command, any file, the network, without asking first.",
    acp: "Every step it asks to take is allowed: any command, any file, without asking you first.",
  },
};

const ACCESS_LABELS: Record<AccessLevel, string> = { read_only: "Read only", edit: "Can edit files", full: "Full access" };

const FULL_ACCESS_WARNING: ReactNode = (
  <>
    <strong>Only for agents you trust with this computer.</strong> It can install software, delete files and use your network as you. Everything it does is
    listed in the thread's activity log.
  </>
);

const flavour = (runtime: Runtime | string) => (runtime === "codex" ? "codex" : runtime === "acp" ? "acp" : "claude");

export function accessLevelOptions(runtime: Runtime | string): RowOption<AccessLevel>[] {
  return (["read_only", "edit", "full"] as const).map((id) => ({
    id,
    label: ACCESS_LABELS[id],
    tag: id === "read_only" ? <Badge tone="muted">default</Badge> : undefined,
    detail: ACCESS_DETAILS[id][flavour(runtime)],
    warning: id === "full" ? FULL_ACCESS_WARNING : undefined,
  }));
}

export function permissionModeOptions(runtime: Runtime | string, accessLevel: AccessLevel): RowOption<PermissionMode>[] {
  let ask: string;
  if (accessLevel === "full") ask = "Full access never needs to ask.";
  else if (runtime === "codex") ask = "When Codex needs to step outside its sandbox, you get a notification and Allow or Deny. No answer in 10 minutes denies it.";
  else if (runtime === "acp") ask = "When the agent asks before a step its access doesn't allow, you get a notification and Allow or Deny. No answer in 10 minutes denies it.";
  else ask = "You get a notification and Allow or Deny on its request. No answer in 10 minutes denies it.";
  return [
    { id: "deny", label: "Deny it", detail: "It's told no and carries on without it." },
    { id: "ask", label: "Ask me in Quorvane", detail: ask },
  ];
}

export function templateOptions(capabilities: AgentCapabilities | null, suggested?: string | null): RowOption[] {
  return (capabilities?.templates ?? []).map((t) => ({
    id: t.id,
    label: t.label,
    tag: suggested === t.id ? <Badge tone="info">suggested</Badge> : undefined,
    detail: t.description,
    warning: t.accessLevel === "full" ? "It runs any command as you. Keep it to agents you'd hand your terminal." : undefined,
  }));
}
