import { answerOf, choiceOf, countOf, idOf, textOrNull } from "../api/recordFields";
import { booleanOrAbsent, isRecord, listOf, textOrAbsent, textsOf } from "../lib/outside";
import type { CommandCatalog } from "./language";

/*
 * The server's catalogue of slash commands and the workspace's own commands, as the server sends
 * them: read once where they enter. A command without a name (or an id, where it has one) is left
 * out; any other field of the wrong type is its default.
 */

type CommandAudience = "everyone" | "people" | "rooms";

export interface WorkspaceCommand {
  id: string;
  name: string;
  description: string;
  template: string;
  agentId: string;
  folder: string;
  requiresApproval: boolean;
  audience: CommandAudience;
  audienceMembers: string[];
  audienceRooms: string[];
  enabled: boolean;
  uses: number;
  lastUsedAt: string | null;
}

export interface CommandUse {
  id: string;
  memberId: string;
  roomId: string;
  createdAt: string;
  input: string;
  run?: { status: string };
}

type Skill = CommandCatalog["skills"][number];
type Custom = CommandCatalog["custom"][number];
type Relay = NonNullable<CommandCatalog["relays"]>[number];

function readSkill(value: unknown): Skill | null {
  if (!isRecord(value)) return null;
  const name = idOf(value.name);
  return name ? { name, description: textOrAbsent(value.description) ?? "", agentIds: textsOf(value.agentIds) } : null;
}

function readCustom(value: unknown): Custom | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  const name = idOf(value.name);
  if (!id || !name) return null;
  return { id, name, description: textOrAbsent(value.description) ?? "", agentId: textOrAbsent(value.agentId) ?? "", requiresApproval: value.requiresApproval === true };
}

function readRelay(value: unknown): Relay | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  const name = idOf(value.name);
  if (!id || !name) return null;
  return {
    id,
    name,
    description: textOrAbsent(value.description) ?? "",
    relayName: textOrAbsent(value.relayName) ?? "",
    usage: textOrAbsent(value.usage) ?? "",
    roomIds: textsOf(value.roomIds),
  };
}

/** The catalogue of commands; an answer of another shape reads as an empty catalogue. */
export function readCatalog(value: unknown): CommandCatalog {
  const answer = isRecord(value) ? value : {};
  const catchup = isRecord(answer.catchup) ? answer.catchup : {};
  const catalog: CommandCatalog = {
    catchup: { defaultAgentId: idOf(catchup.defaultAgentId) ?? null, yourAgentId: idOf(catchup.yourAgentId) ?? null },
    skills: listOf(answer.skills, readSkill, "a skill command"),
    custom: listOf(answer.custom, readCustom, "a workspace command"),
  };
  if (Array.isArray(answer.relays)) catalog.relays = listOf(answer.relays, readRelay, "a relay command");
  return catalog;
}

/** A workspace's own command as its settings list it, or null without an id or a name. */
function readWorkspaceCommand(value: unknown): WorkspaceCommand | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  const name = idOf(value.name);
  if (!id || !name) return null;
  return {
    id,
    name,
    description: textOrAbsent(value.description) ?? "",
    template: textOrAbsent(value.template) ?? "",
    agentId: textOrAbsent(value.agentId) ?? "",
    folder: textOrAbsent(value.folder) ?? "",
    requiresApproval: value.requiresApproval === true,
    audience: choiceOf(value.audience, ["everyone", "people", "rooms"] as const) ?? "everyone",
    audienceMembers: textsOf(value.audienceMembers),
    audienceRooms: textsOf(value.audienceRooms),
    enabled: booleanOrAbsent(value.enabled) ?? true,
    uses: countOf(value.uses),
    lastUsedAt: textOrNull(value.lastUsedAt),
  };
}

/** The workspace's commands and who /catchup asks. */
export function readWorkspaceCommands(value: unknown): { commands: WorkspaceCommand[]; catchupAgentId: string | null } {
  const answer = isRecord(value) ? value : {};
  return { commands: listOf(answer.commands, readWorkspaceCommand, "a workspace command"), catchupAgentId: idOf(answer.catchupAgentId) ?? null };
}

/** A command a save answers with; an answer that can't be read fails with a sentence saying so. */
export function workspaceCommandAnswer(value: unknown): WorkspaceCommand {
  return answerOf(value, readWorkspaceCommand, "a workspace command");
}

function readUse(value: unknown): CommandUse | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  if (!id) return null;
  const use: CommandUse = {
    id,
    memberId: textOrAbsent(value.memberId) ?? "",
    roomId: textOrAbsent(value.roomId) ?? "",
    createdAt: textOrAbsent(value.createdAt) ?? "",
    input: textOrAbsent(value.input) ?? "",
  };
  if (isRecord(value.run) && typeof value.run.status === "string") use.run = { status: value.run.status };
  return use;
}

/** A command's uses that can be read; the others are left out and told once. */
export function readCommandUses(value: unknown): CommandUse[] {
  return listOf(value, readUse, "a command's use");
}
