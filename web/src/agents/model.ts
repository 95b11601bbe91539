import type { Gateway, Member } from "../api/types";
import { acpAgentName, runtimeName } from "../workspace/agentRules";

/*
 * The agent record as the agent views read and write it: values and defaults, the shared words,
 * and the helpers for handles, runtimes, models and templates.
 */

export type Runtime = "claude-code" | "codex" | "acp";
export type AccessLevel = "read_only" | "edit" | "full";
export type PermissionMode = "deny" | "ask";
export type SessionMode = "headless" | "visible";
export type PickSome = "all" | "none" | string[];

export interface AcpCommand {
  preset: string | null;
  command: string;
  args: string[];
}

export interface InheritChoice {
  instructions: boolean;
  settingsRules: boolean;
  commands: boolean;
  subagents: boolean;
  mcpServers: string[];
  skills: PickSome;
  plugins: PickSome;
}

export const DEFAULT_INHERIT: InheritChoice = Object.freeze({
  instructions: true,
  settingsRules: true,
  commands: true,
  subagents: true,
  mcpServers: [] as string[],
  skills: "all",
  plugins: "all",
}) as InheritChoice;

interface AgentTemplate {
  id: string;
  label: string;
  description: string;
  accessLevel: AccessLevel;
  commandGroups: string[];
  web: boolean;
}

interface CommandGroup {
  id: string;
  label: string;
  description: string;
  writes?: boolean;
  network?: boolean;
}

export interface AgentCapabilities {
  templates: AgentTemplate[];
  groups: CommandGroup[];
}

export interface AcpAdapter {
  preset: string;
  name: string;
  command: string;
  args: string[];
  path?: string;
  capabilities?: { agentName?: string; version?: string; resume?: boolean; images?: boolean; models?: string[]; asksPermission?: boolean } | null;
}

/** What a computer's gateway says about one runtime. */
export interface RuntimeReport {
  runtime: string;
  version?: string;
  signedIn?: boolean;
  models?: string[];
  visible?: boolean;
  contract?: { profiles?: string[] };
  acpAgents?: AcpAdapter[];
}

interface ComputerDefaults {
  inherit?: InheritChoice;
  template?: string;
  accessLevel?: AccessLevel;
  commandGroups?: string[];
  web?: boolean;
}

export interface ComputerSetup {
  defaults?: ComputerDefaults | null;
  inventory?: unknown;
}

/** The editable values of an agent, as its form holds them. */
export interface AgentFormValues {
  name: string;
  handle: string;
  purpose: string;
  instructions: string;
  verbose: boolean;
  starters: string[];
  gatewayId: string | null;
  runtime: Runtime;
  acp: AcpCommand | null;
  model: string;
  workdir: string;
  sessionMode: SessionMode;
  template: string;
  accessLevel: AccessLevel;
  commandGroups: string[];
  web: boolean;
  permissionMode: PermissionMode;
  sessionAccess: boolean;
  inherit: InheritChoice;
}

/** The abilities part of the values, which templates set. */
export type Abilities = Pick<AgentFormValues, "template" | "accessLevel" | "commandGroups" | "web">;

const NEW_AGENT_TEMPLATE = "researcher";
const DEFAULT_COMMAND_GROUPS = ["git-read", "gh-read"];

// ---------------------------------------------------------------------------------------
// Words

const CLAUDE_MODEL_OPTIONS: readonly { id: string; label: string }[] = [
  { id: "", label: "Default (Claude Code's choice)" },
  { id: "opus", label: "Opus · most capable" },
  { id: "sonnet", label: "Sonnet · balanced" },
  { id: "haiku", label: "Haiku · fastest" },
];

export function modelLabel(model: string | null | undefined): string {
  switch (model ?? "") {
    case "":
      return "Default model";
    case "opus":
      return "Opus";
    case "sonnet":
      return "Sonnet";
    case "haiku":
      return "Haiku";
    default:
      return model!;
  }
}

const ACCESS_LEVEL_LABELS: Readonly<Record<AccessLevel, string>> = {
  read_only: "Read only",
  edit: "Can edit files",
  full: "Full access",
};

export function accessLevelLabel(level: unknown): string {
  return ACCESS_LEVEL_LABELS[level as AccessLevel] ?? ACCESS_LEVEL_LABELS.read_only;
}

export const JOB_CHIPS: Readonly<Record<string, string>> = { status_reporter: "Reporter", stand_in: "Stand-in" };

export { acpAgentName, runtimeName };

// ---------------------------------------------------------------------------------------
// Values

const str = (value: unknown, fallback = ""): string => (typeof value === "string" ? value : fallback);
const bool = (value: unknown, fallback: boolean): boolean => (typeof value === "boolean" ? value : fallback);
const strings = (value: unknown, fallback: string[]): string[] =>
  Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : [...fallback];

function readAcp(value: unknown): AcpCommand | null {
  if (!value || typeof value !== "object") return null;
  const v = value as Record<string, unknown>;
  return { preset: typeof v.preset === "string" && v.preset ? v.preset : null, command: str(v.command), args: strings(v.args, []) };
}

function readPick(value: unknown, fallback: PickSome): PickSome {
  if (value === "all" || value === "none") return value;
  if (Array.isArray(value)) return strings(value, []);
  return fallback;
}

function readInherit(value: unknown): InheritChoice {
  if (!value || typeof value !== "object") return { ...DEFAULT_INHERIT, mcpServers: [] };
  const v = value as Record<string, unknown>;
  return {
    instructions: bool(v.instructions, true),
    settingsRules: bool(v.settingsRules, true),
    commands: bool(v.commands, true),
    subagents: bool(v.subagents, true),
    mcpServers: strings(v.mcpServers, []),
    skills: readPick(v.skills, "all"),
    plugins: readPick(v.plugins, "all"),
  };
}

function oneOf<T extends string>(value: unknown, allowed: readonly T[], fallback: T): T {
  return allowed.includes(value as T) ? (value as T) : fallback;
}

/** The editable values of a member's agent, or of a new agent on that computer. */
export function agentFormValues(member: Member | null | undefined, gatewayId: string | null = null): AgentFormValues {
  const a = (member?.agent ?? {}) as Record<string, unknown>;
  return {
    name: member?.displayName ?? "",
    handle: member?.handle ?? "",
    purpose: str(a.purpose),
    instructions: str(a.instructions),
    verbose: bool(a.verbose, false),
    starters: strings(a.starters, []),
    gatewayId: member ? (typeof a.gatewayId === "string" ? a.gatewayId : null) : gatewayId,
    runtime: oneOf<Runtime>(a.runtime, ["claude-code", "codex", "acp"], "claude-code"),
    acp: readAcp(a.acp),
    model: str(a.model),
    workdir: str(a.workdir),
    sessionMode: oneOf<SessionMode>(a.sessionMode, ["headless", "visible"], "headless"),
    template: str(a.template, NEW_AGENT_TEMPLATE) || NEW_AGENT_TEMPLATE,
    accessLevel: oneOf<AccessLevel>(a.accessLevel, ["read_only", "edit", "full"], "read_only"),
    commandGroups: strings(a.commandGroups, DEFAULT_COMMAND_GROUPS),
    web: bool(a.web, true),
    permissionMode: oneOf<PermissionMode>(a.permissionMode, ["deny", "ask"], "deny"),
    sessionAccess: bool(a.sessionAccess, false),
    inherit: readInherit(a.inherit),
  };
}

// ---------------------------------------------------------------------------------------
// Handles and templates

/** A handle made from a name, free among the taken ones. */
export function makeHandle(name: string, taken: Iterable<string>): string {
  let base = name
    .toLowerCase()
    .normalize("NFKD")
    .replace(/[^a-z0-9_-]+/g, "-")
    .replace(/^[-_]+|[-_]+$/g, "")
    .slice(0, 24);
  if (base.length < 2) base = `member-${base}`.slice(0, 24);
  const used = new Set(taken);
  let handle = base;
  for (let n = 2; used.has(handle); n++) handle = `${base}-${n}`;
  return handle;
}

/** A handle as typed: lower-case, without a leading "@". */
export function typedHandle(text: string): string {
  return text.toLowerCase().replace(/^@/, "");
}

const SUGGESTIONS: readonly [string, RegExp][] = [
  ["researcher", /research|explor|find|learn|analy|read|summar|watch|track/],
  ["repo_helper", /review|test|qa|repo|check|ci\b/],
  ["builder", /build|code|dev|engineer|fix|implement|write|front|back/],
];

/** The template a purpose suggests, or null. */
export function suggestTemplate(purpose: string): string | null {
  const text = purpose.toLowerCase();
  return SUGGESTIONS.find(([, words]) => words.test(text))?.[0] ?? null;
}

const sameIds = (a: readonly string[], b: readonly string[]) => {
  if (a.length !== b.length) return false;
  const set = new Set(a);
  return b.every((id) => set.has(id)) && new Set(b).size === set.size;
};

/** The first template whose abilities these are, else "custom". */
export function matchTemplate(capabilities: AgentCapabilities | null, abilities: Omit<Abilities, "template">): string {
  const found = (capabilities?.templates ?? []).find(
    (t) =>
      t.id !== "custom" &&
      t.accessLevel === abilities.accessLevel &&
      t.web === abilities.web &&
      (t.accessLevel === "full" || sameIds(t.commandGroups, abilities.commandGroups)),
  );
  return found?.id ?? "custom";
}

/** Takes a template's abilities; "custom" or an unknown id keeps them as they are. */
export function applyTemplate<T extends Abilities>(capabilities: AgentCapabilities | null, abilities: T, templateId: string): T {
  const template = templateId === "custom" ? undefined : capabilities?.templates.find((t) => t.id === templateId);
  if (!template) return { ...abilities, template: "custom" };
  return { ...abilities, template: template.id, accessLevel: template.accessLevel, commandGroups: [...template.commandGroups], web: template.web };
}

function joinPhrases(phrases: string[]): string {
  if (phrases.length <= 1) return phrases[0] ?? "";
  return `${phrases.slice(0, -1).join(", ")} and ${phrases[phrases.length - 1]}`;
}

/** What an agent can do, in one sentence. */
export function describeAbilities(capabilities: AgentCapabilities | null, name: string, abilities: Abilities, permissionMode: string): string {
  if (abilities.accessLevel === "full") return `${name} can do anything on its computer, as you: any command, any file.`;
  const phrases = [abilities.accessLevel === "edit" ? "read and edit files in its folder" : "read files in its folder"];
  for (const group of capabilities?.groups ?? []) {
    if (abilities.commandGroups.includes(group.id)) phrases.push(group.label.charAt(0).toLowerCase() + group.label.slice(1));
  }
  if (abilities.template === "repo_helper") phrases.push("run its tests and builds");
  if (abilities.web) phrases.push("use the web");
  const otherwise = permissionMode === "ask" ? "asks you in Quorvane" : "is told no";
  return `${name} can ${joinPhrases(phrases)}. Anything else, it ${otherwise}.`;
}

// ---------------------------------------------------------------------------------------
// Computers, runtimes and models

export function runtimeReports(computer: Gateway | null | undefined): RuntimeReport[] | null {
  const runtimes = computer?.info?.runtimes;
  return Array.isArray(runtimes) ? (runtimes as RuntimeReport[]) : null;
}

export function runtimeReport(computer: Gateway | null | undefined, runtime: string): RuntimeReport | undefined {
  return runtimeReports(computer)?.find((r) => r.runtime === runtime);
}

export interface Option<T extends string = string> {
  id: T;
  label: string;
  disabled?: boolean;
}

/** The runtimes offered for a computer; ACP when allowed or already chosen. */
export function runtimeOptions(computer: Gateway | null | undefined, current: string, acpAllowed: boolean): Option<Runtime>[] {
  const ids: Runtime[] = ["claude-code", "codex"];
  if (acpAllowed || current === "acp") ids.push("acp");
  const reports = runtimeReports(computer);
  const where = computer?.name || "this computer";
  return ids.map((id) => {
    if (id === "acp") {
      if (!computer || acpRuntimeInfo(computer)) return { id, label: "Other agent (ACP)" };
      return { id, label: `Other agent (ACP): update ${computer.name}'s gateway`, disabled: current !== "acp" };
    }
    const name = runtimeName(id);
    if (!reports) return { id, label: name };
    const entry = reports.find((r) => r.runtime === id);
    if (entry?.version) return { id, label: `${name} ${entry.version}${entry.signedIn === false ? " (not signed in)" : ""}` };
    return { id, label: `${name} (not on ${where})`, disabled: current !== id };
  });
}

/** The runtime a new agent on this computer starts with. */
export function defaultRuntime(computer: Gateway | null | undefined): Runtime {
  const reports = runtimeReports(computer);
  if (!reports) return "claude-code";
  const has = (id: string) => Boolean(reports.find((r) => r.runtime === id)?.version);
  return has("codex") && !has("claude-code") ? "codex" : "claude-code";
}

export function acpRuntimeInfo(computer: Gateway | null | undefined): RuntimeReport | undefined {
  const entry = runtimeReport(computer, "acp");
  return entry?.version ? entry : undefined;
}

export function acpAgentsOf(computer: Gateway | null | undefined): AcpAdapter[] {
  const agents = acpRuntimeInfo(computer)?.acpAgents;
  return Array.isArray(agents) ? agents : [];
}

function acpCapabilities(computer: Gateway | null | undefined, acp: AcpCommand | null | undefined): AcpAdapter["capabilities"] | undefined {
  if (!acp?.preset) return undefined;
  return acpAgentsOf(computer).find((a) => a.preset === acp.preset)?.capabilities ?? undefined;
}

function defaultAcpChoice(computer: Gateway | null | undefined): AcpCommand {
  const first = acpAgentsOf(computer)[0];
  return first ? { preset: first.preset, command: first.command, args: [...(first.args ?? [])] } : { preset: null, command: "", args: [] };
}

type RunsOnValues = Pick<AgentFormValues, "runtime" | "model" | "sessionMode" | "acp">;

/** Values with another runtime: the model goes unless the runtime stays; ACP runs headless. */
export function withRuntime<T extends RunsOnValues>(values: T, runtime: Runtime, computer: Gateway | null | undefined): T {
  const next: T = { ...values, runtime, model: runtime === values.runtime ? values.model : "" };
  if (runtime === "acp") {
    next.sessionMode = "headless";
    next.acp = values.acp ?? defaultAcpChoice(computer);
  }
  return next;
}

/** Values with another ACP command: the model stays only for the same adapter and program. */
export function withAcp<T extends RunsOnValues>(values: T, acp: AcpCommand): T {
  const same = values.acp?.preset === acp.preset && values.acp?.command === acp.command;
  return { ...values, acp, model: same ? values.model : "" };
}

/** The models offered; a current one no longer listed stays as one more choice. */
export function modelOptions(runtime: string, computer: Gateway | null | undefined, current: string, acp: AcpCommand | null | undefined): Option[] {
  let options: Option[];
  if (runtime === "acp") {
    options = [{ id: "", label: "Default (the agent's choice)" }, ...(acpCapabilities(computer, acp)?.models ?? []).map((id) => ({ id, label: id }))];
  } else if (runtime === "codex") {
    const models = runtimeReport(computer, "codex")?.models;
    options = [{ id: "", label: "Default (Codex's choice)" }, ...(Array.isArray(models) ? models : []).map((id) => ({ id, label: id }))];
  } else {
    options = CLAUDE_MODEL_OPTIONS.map((o) => ({ ...o }));
  }
  if (current && !options.some((o) => o.id === current)) options.push({ id: current, label: current });
  return options;
}

/** The folder an agent gets when none is chosen. */
export function defaultFolder(computer: Gateway | null | undefined, handle: string): string {
  const root = typeof (computer?.info as { workRoot?: unknown } | undefined)?.workRoot === "string" ? ((computer!.info as { workRoot: string }).workRoot) : "";
  return root ? `${root.replace(/\/+$/, "")}/${handle}` : `~/.quorvane/agents/${handle}`;
}

// ---------------------------------------------------------------------------------------
// Command lines

const needsQuotes = (part: string) => part === "" || /[\s"'\\]/.test(part);

/** The command and its arguments as one line, quoting what needs it. */
export function formatCommandLine(acp: Pick<AcpCommand, "command" | "args"> | null | undefined): string {
  if (!acp?.command) return "";
  return [acp.command, ...acp.args].map((part) => (needsQuotes(part) ? `"${part.replace(/["\\]/g, (c) => `\\${c}`)}"` : part)).join(" ");
}

/** Reads a typed command line into the program and its arguments. */
export function splitCommandLine(line: string): { command: string; args: string[] } {
  const parts: string[] = [];
  let current: string | null = null;
  let quote: string | null = null;
  for (let i = 0; i < line.length; i++) {
    const c = line[i]!;
    if (quote) {
      if (c === quote) quote = null;
      else if (quote === '"' && c === "\\" && (line[i + 1] === '"' || line[i + 1] === "\\")) current += line[++i]!;
      else current += c;
    } else if (c === '"' || c === "'") {
      quote = c;
      current ??= "";
    } else if (/\s/.test(c)) {
      if (current !== null) parts.push(current);
      current = null;
    } else {
      current = (current ?? "") + c;
    }
  }
  if (current !== null) parts.push(current);
  return { command: parts[0] ?? "", args: parts.slice(1) };
}

// ---------------------------------------------------------------------------------------
// Errors

export interface AgentErrors {
  name?: string;
  handle?: string;
  computer?: string;
  general?: string;
}

/** A failed create or save as the errors shown by its fields. */
export function agentSaveErrors(error: unknown): AgentErrors {
  const status = (error as { status?: unknown } | null)?.status;
  if (status === 409) return { handle: "Another member already uses that handle." };
  const message = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  if (/^handle:/i.test(message)) return { handle: message.replace(/^handle:\s*/i, "Use ").replace(/^Use use\b/, "Use") };
  if (/^name:/i.test(message)) return { name: "Give it a name." };
  if (message.includes("computer")) return { computer: message };
  return { general: message || "Something went wrong." };
}
