import type { Token } from "./timeReader";

/*
 * How a composer line is read as a command: the line itself, argument tokens
 * and mentions among them, the command records, which commands a
 * conversation offers and in which order the menu lists them.
 */

export type { Token };

export const COMMAND_NAME_PATTERN = /^[a-z][a-z0-9-]{0,31}$/;
const COMMAND_GROUPS = ["you", "messages", "agents", "skills", "workspace"] as const;
export type CommandGroup = (typeof COMMAND_GROUPS)[number];
export const COMMAND_GROUP_LABELS: Record<CommandGroup, string> = {
  you: "You",
  messages: "Messages",
  agents: "Agents",
  skills: "Skills",
  workspace: "Workspace",
};
export type Place = "room" | "dm" | "group" | "agent";
const ALL_PLACES: readonly Place[] = ["room", "dm", "group", "agent"];

export interface MemberRef {
  id: string;
  handle: string;
  name: string;
  kind: "agent" | "human";
}

export interface CommandContext {
  place: Place;
  inThread: boolean;
  roomId: string | null;
  decisions: number;
  running: number;
  canAttach: true | string;
  chatAgentName?: string | null;
  chatRuntime?: string | null;
  managesChatAgent?: boolean;
}

export interface CommandEnv {
  now: Date;
  members: MemberRef[];
  meId: string;
  dayFirst: boolean;
  chatAgentId?: string | null;
  privateRoom?: boolean;
}

export type ReadAnswer<T = unknown> = { ok: true; value: T } | { ok: false; error: string };

export type CommandValue =
  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- each built-in's reader gives its own shape
  | { kind: "builtin"; name: string; args: any }
  | { kind: "custom" | "relay"; name: string; commandId: string; args: { text: string } }
  | { kind: "skill"; name: string; skill: string; args: { agent: MemberRef; text: string } };

type CommandSource = "builtin" | "custom" | "relay" | "skill";

export interface SlashCommand {
  name: string;
  aliases: string[];
  group: CommandGroup;
  description: string;
  args: { name: string; optional?: boolean }[];
  examples: string[];
  places: readonly Place[];
  posts: boolean;
  source: CommandSource;
  available: (context: CommandContext) => boolean | string;
  read: (rest: string, env: CommandEnv) => ReadAnswer<CommandValue>;
}

interface PickOption {
  id: string;
  label: string;
  detail?: string;
  agent?: boolean;
}

export type CommandOutcome =
  | { kind: "done" }
  | { kind: "error"; message: string; sendAsText?: string }
  | { kind: "preview"; where: string; body: string; note: string; action: string; confirm: () => Promise<CommandOutcome> }
  | { kind: "confirm"; text: string; action: string; confirm: () => Promise<CommandOutcome> }
  | { kind: "pick"; title: string; note?: string; options: PickOption[]; choose: (id: string) => Promise<CommandOutcome> }
  | { kind: "await"; runId: string; title: string; mode: "insert" | "show"; done: string; insertable: boolean }
  | { kind: "result"; title: string; text: string; insertable: boolean; icon?: string }
  | { kind: "help"; query: string };

export interface CommandCatalog {
  catchup: { defaultAgentId: string | null; yourAgentId: string | null };
  skills: { name: string; description: string; agentIds: string[] }[];
  custom: { id: string; name: string; description: string; agentId: string; requiresApproval: boolean }[];
  relays?: { id: string; name: string; description: string; relayName: string; usage: string; roomIds: string[] }[];
}

export const EMPTY_CATALOG: CommandCatalog = { catchup: { defaultAgentId: null, yourAgentId: null }, skills: [], custom: [] };

export interface BuiltinDefinition {
  name: string;
  aliases?: string[];
  group: CommandGroup;
  description: string;
  args?: { name: string; optional?: boolean }[];
  examples?: string[];
  places?: readonly Place[];
  posts?: boolean;
  available?: (context: CommandContext) => boolean | string;
  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- each built-in's reader gives its own shape
  read?: (rest: string, env: CommandEnv) => ReadAnswer<any>;
}

/** A built-in command from its definition, with the defaults filled in. */
export function builtinCommand(definition: BuiltinDefinition): SlashCommand {
  const reader = definition.read ?? (() => ({ ok: true as const, value: {} }));
  return {
    name: definition.name,
    aliases: definition.aliases ?? [],
    group: definition.group,
    description: definition.description,
    args: definition.args ?? [],
    examples: definition.examples ?? [],
    places: definition.places ?? ALL_PLACES,
    posts: definition.posts ?? false,
    source: "builtin",
    available: definition.available ?? (() => true),
    read: (rest, env) => {
      const answer = reader(rest, env);
      return answer.ok ? { ok: true, value: { kind: "builtin", name: definition.name, args: answer.value } } : answer;
    },
  };
}

export function conversationPlace(conversation: { kind: string; memberIds?: readonly string[] }): Place {
  if (conversation.kind === "room") return "room";
  if (conversation.kind === "agent") return "agent";
  return (conversation.memberIds?.length ?? 0) > 2 ? "group" : "dm";
}

// ---------------------------------------------------------------------------------------
// Lines

export type CommandLine = { kind: "escaped"; text: string } | { kind: "command"; name: string; rest: string } | { kind: "text"; text: string };

export function parseCommandLine(text: string): CommandLine {
  const trimmed = text.replace(/^\s+/, "");
  if (trimmed.startsWith("//")) return { kind: "escaped", text: trimmed.slice(1) };
  const match = /^\/([A-Za-z][A-Za-z0-9-]*)(?=\s|$)/.exec(trimmed);
  if (match) return { kind: "command", name: match[1]!.toLowerCase(), rest: trimmed.slice(match[0].length).trim() };
  return { kind: "text", text };
}

/** The typed line as the menu reads it: "/na" → {name "na", args null}. */
export function parseSlashInput(text: string): { name: string; args: string | null } | null {
  if (!text.startsWith("/") || text.startsWith("//") || /[\r\n]/.test(text)) return null;
  const match = /^\/([A-Za-z0-9-]*)/.exec(text)!;
  const after = text.slice(match[0].length);
  const name = match[1]!.toLowerCase();
  if (after === "") return { name, args: null };
  if (!/^\s/.test(after)) return null;
  return { name, args: after.slice(1) };
}

export function findCommand(commands: readonly SlashCommand[], name: string): SlashCommand | undefined {
  const wanted = name.toLowerCase();
  return commands.find((c) => c.name === wanted) ?? commands.find((c) => c.aliases.includes(wanted));
}

export function commandState(command: SlashCommand, context: CommandContext): boolean | string {
  if (!command.places.includes(context.place)) return false;
  return command.available(context);
}

export function readCommand(
  commands: readonly SlashCommand[],
  line: string,
  context: CommandContext,
  env: CommandEnv,
): (ReadAnswer<CommandValue> & { command?: SlashCommand }) | null {
  const parsed = parseCommandLine(line);
  if (parsed.kind !== "command") return null;
  const command = findCommand(commands, parsed.name);
  if (!command) {
    return { ok: false, error: `There's no /${parsed.name} command. Type / to see them all, or start with // to send it as text.` };
  }
  const state = commandState(command, context);
  if (state === false) return { ok: false, error: `/${parsed.name} doesn't work here.`, command };
  if (typeof state === "string") return { ok: false, error: state, command };
  return { ...command.read(parsed.rest, env), command };
}

export function commandUsage(command: Pick<SlashCommand, "name" | "args">): string {
  return [`/${command.name}`, ...command.args.map((a) => (a.optional ? `[${a.name}]` : `<${a.name}>`))].join(" ");
}

// ---------------------------------------------------------------------------------------
// Tokens and mentions

export function tokenizeArgs(text: string): Token[] {
  const tokens: Token[] = [];
  let i = 0;
  while (i < text.length) {
    const ch = text[i]!;
    if (/\s/.test(ch)) {
      i++;
      continue;
    }
    const close = ch === '"' ? '"' : ch === "\u201C" ? "\u201D" : null;
    if (close) {
      const end = text.indexOf(close, i + 1);
      const inner = end < 0 ? text.slice(i + 1) : text.slice(i + 1, end);
      tokens.push({ text: inner.trim(), quoted: true });
      i = end < 0 ? text.length : end + 1;
      continue;
    }
    let j = i;
    while (j < text.length && !/\s/.test(text[j]!)) j++;
    tokens.push({ text: text.slice(i, j), quoted: false });
    i = j;
  }
  return tokens;
}

export function joinTokens(tokens: readonly Token[]): string {
  return tokens
    .map((t) => t.text)
    .join(" ")
    .trim();
}

const MENTION_WORD = /^@([A-Za-z0-9_-]+)[.,;:!?]*$/;

/** The member a token names ("@maya,"); null for an unknown handle; undefined when it isn't a mention. */
export function mentionOfWord(token: Token, env: Pick<CommandEnv, "members">): MemberRef | null | undefined {
  if (token.quoted) return undefined;
  const match = MENTION_WORD.exec(token.text);
  if (!match) return undefined;
  const handle = match[1]!.toLowerCase();
  return env.members.find((m) => m.handle.toLowerCase() === handle) ?? null;
}

export function takeMention(
  tokens: readonly Token[],
  env: Pick<CommandEnv, "members">,
): { ok: true; person: MemberRef | null; rest: Token[] } | { ok: false; error: string } {
  for (let i = 0; i < tokens.length; i++) {
    const found = mentionOfWord(tokens[i]!, env);
    if (found === undefined) continue;
    if (found === null) return { ok: false, error: `No one here is called ${tokens[i]!.text.replace(/[.,;:!?]+$/, "")}.` };
    return { ok: true, person: found, rest: [...tokens.slice(0, i), ...tokens.slice(i + 1)] };
  }
  return { ok: true, person: null, rest: [...tokens] };
}

// ---------------------------------------------------------------------------------------
// Ranking

export interface RankedCommand {
  command: SlashCommand;
  state: true | string;
}

export function rankCommands(commands: readonly SlashCommand[], query: string, context: CommandContext): RankedCommand[] {
  const q = query.toLowerCase();
  const ranked: { entry: RankedCommand; rank: number; index: number }[] = [];
  commands.forEach((command, index) => {
    const state = commandState(command, context);
    if (state === false) return;
    let rank: number;
    if (!q) rank = 10 + COMMAND_GROUPS.indexOf(command.group);
    else if (command.name === q || command.aliases.includes(q)) rank = 0;
    else if (command.name.startsWith(q)) rank = 1;
    else if (command.aliases.some((a) => a.startsWith(q))) rank = 2;
    else if (command.name.includes(q)) rank = 3;
    else if (
      command.description
        .toLowerCase()
        .split(/\W+/)
        .some((word) => word && word.startsWith(q))
    )
      rank = 4;
    else return;
    if (typeof state === "string") rank += 20;
    ranked.push({ entry: { command, state: state === true ? true : state }, rank, index });
  });
  ranked.sort((a, b) => a.rank - b.rank || (q ? a.entry.command.name.localeCompare(b.entry.command.name) : a.index - b.index));
  return ranked.map((r) => r.entry);
}

export function groupedCommands(commands: readonly SlashCommand[], context: CommandContext) {
  const entries = rankCommands(commands, "", context);
  return COMMAND_GROUPS.map((group) => ({
    group,
    label: COMMAND_GROUP_LABELS[group],
    entries: entries.filter((e) => e.command.group === group),
  })).filter((g) => g.entries.length > 0);
}

// ---------------------------------------------------------------------------------------
// Registry

export interface RegistryInput {
  builtins: readonly SlashCommand[];
  reserved: ReadonlySet<string>;
  custom: { id: string; name: string; description: string; agentName: string; requiresApproval: boolean }[];
  relays: NonNullable<CommandCatalog["relays"]>;
  skills: { name: string; description: string; agents: MemberRef[] }[];
}

const cut = (text: string, max: number) => (text.length > max ? text.slice(0, max) : text);

function customCommandEntry(custom: RegistryInput["custom"][number]): SlashCommand {
  const description = cut((custom.description || `Runs ${custom.agentName}`) + (custom.requiresApproval ? " · needs approval" : ""), 140);
  return {
    name: custom.name,
    aliases: [],
    group: "workspace",
    description,
    args: [{ name: "text", optional: true }],
    examples: [],
    places: ALL_PLACES,
    posts: true,
    source: "custom",
    available: () => true,
    read: (rest) => ({ ok: true, value: { kind: "custom", name: custom.name, commandId: custom.id, args: { text: rest.trim() } } }),
  };
}

function relayCommandEntry(relay: NonNullable<CommandCatalog["relays"]>[number]): SlashCommand {
  const usage = relay.usage.trim().replace(/^[[<(](.*)[\]>)]$/, "$1");
  return {
    name: relay.name,
    aliases: [],
    group: "workspace",
    description: cut(`${relay.description || `Asks ${relay.relayName}`} · ${relay.relayName}`, 140),
    args: [{ name: usage || "text", optional: true }],
    examples: [],
    places: ["room"],
    posts: false,
    source: "relay",
    available: (context) =>
      !context.roomId || relay.roomIds.includes(context.roomId)
        ? true
        : `${relay.relayName} isn't in this room. A workspace owner adds it in Settings › Workspace › Relays.`,
    read: (rest) => ({ ok: true, value: { kind: "relay", name: relay.name, commandId: relay.id, args: { text: rest.trim() } } }),
  };
}

function skillCommandEntry(skill: RegistryInput["skills"][number], name: string): SlashCommand {
  const handles = skill.agents.map((a) => `@${a.handle}`);
  return {
    name,
    aliases: [],
    group: "skills",
    description: cut(skill.description.replace(/\s+/g, " ").trim() || `Use the ${skill.name} skill`, 120),
    args: [
      { name: "@agent", optional: true },
      { name: "text", optional: true },
    ],
    examples: [skill.agents[0] ? `/${name} @${skill.agents[0].handle} …` : `/${name} …`],
    places: ALL_PLACES,
    posts: true,
    source: "skill",
    available: () => (skill.agents.length > 0 ? true : "No agent you can use has this skill."),
    read: (rest, env) => {
      const taken = takeMention(tokenizeArgs(rest), env);
      if (!taken.ok) return taken;
      let agent = taken.person;
      if (agent && !skill.agents.some((a) => a.id === agent!.id)) {
        return {
          ok: false,
          error: `@${agent.handle} doesn't have the ${skill.name} skill. Agents that do: ${handles.length ? handles.join(", ") : "none you can use"}.`,
        };
      }
      if (!agent) {
        agent = skill.agents.find((a) => a.id === env.chatAgentId) ?? (skill.agents.length === 1 ? skill.agents[0]! : null);
      }
      if (!agent) {
        return {
          ok: false,
          error: `Which agent? Agents with ${skill.name}: ${handles.join(", ")}. /${name} @${skill.agents[0]?.handle ?? "agent"} …`,
        };
      }
      return { ok: true, value: { kind: "skill", name, skill: skill.name, args: { agent, text: joinTokens(taken.rest) } } };
    },
  };
}

export function buildCommandRegistry(input: RegistryInput): SlashCommand[] {
  const reserved = new Set(input.reserved);
  const custom: SlashCommand[] = [];
  for (const entry of input.custom) {
    if (!COMMAND_NAME_PATTERN.test(entry.name) || reserved.has(entry.name)) continue;
    custom.push(customCommandEntry(entry));
  }
  for (const c of custom) reserved.add(c.name);
  const relays: SlashCommand[] = [];
  for (const relay of input.relays) {
    if (!COMMAND_NAME_PATTERN.test(relay.name) || reserved.has(relay.name)) continue;
    reserved.add(relay.name);
    relays.push(relayCommandEntry(relay));
  }
  const skills: SlashCommand[] = [];
  for (const skill of input.skills) {
    if (!COMMAND_NAME_PATTERN.test(skill.name)) continue;
    skills.push(skillCommandEntry(skill, reserved.has(skill.name) ? `${skill.name}-skill` : skill.name));
  }
  return [...input.builtins, ...custom, ...relays, ...skills];
}

