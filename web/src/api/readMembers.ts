import { booleanOrAbsent, fieldsBeyond, isRecord, listOf, pictureAddress, textOrAbsent, textsOf, withoutDirectionControls } from "../lib/outside";
import { answerOf, choiceOf, idOf, readOne, textNullOrAbsent, textOrNull } from "./recordFields";
import type { Member, MemberStatus, User } from "./types";

/*
 * Members (people and agents), the signed-in user and who is online, as the server sends them:
 * read once where they enter, so views never meet a field of another type. A member without an
 * id, a kind, a handle or a name is left out; any other field that isn't what it should be is
 * absent.
 */

type AgentSettings = NonNullable<Member["agent"]>;

/** A name as shown: text without direction controls, or undefined. */
export function nameOrAbsent(value: unknown): string | undefined {
  return typeof value === "string" ? withoutDirectionControls(value) : undefined;
}

/** A picture's address as an `<img>` may take it, or null as given; undefined for anything else. */
export function pictureOrNull(value: unknown): string | null | undefined {
  return value === null ? null : pictureAddress(value);
}

/** A status: null when cleared; undefined when it isn't a status at all. */
function readMemberStatus(value: unknown): MemberStatus | null | undefined {
  if (value === null) return null;
  if (!isRecord(value)) return undefined;
  return { emoji: textOrAbsent(value.emoji) ?? "", text: textOrAbsent(value.text) ?? "", expiresAt: textOrNull(value.expiresAt) };
}

const AGENT_FIELDS = new Set([
  "ownerMemberId",
  "runtime",
  "gatewayId",
  "shareMode",
  "shares",
  "maintainers",
  "ownership",
  "needsOwnerSince",
  "job",
  "model",
  "permissionMode",
  "sessionMode",
  "requireApproval",
  "workdir",
  "accessLevel",
  "pausedAt",
]);

function readShare(value: unknown): { memberId: string; permission: string } | null {
  if (!isRecord(value)) return null;
  const memberId = idOf(value.memberId);
  return memberId ? { memberId, permission: textOrAbsent(value.permission) ?? "use" } : null;
}

/**
 * An agent's settings: the fields the interface relies on, read; the rest kept for the areas that
 * read them, still unknown. Without an owner it reads as owned by nobody here.
 */
function readAgentSettings(value: unknown): AgentSettings | undefined {
  if (!isRecord(value)) return undefined;
  return fieldsBeyond(value, AGENT_FIELDS, {
    ownerMemberId: textOrAbsent(value.ownerMemberId) ?? "",
    // (named as the interface names any runtime it doesn't know)
    runtime: choiceOf(value.runtime, ["claude-code", "codex", "acp"] as const) ?? "claude-code",
    gatewayId: textOrNull(value.gatewayId),
    shareMode: choiceOf(value.shareMode, ["everyone", "people", "private"] as const),
    shares: Array.isArray(value.shares) ? listOf(value.shares, readShare, "an agent's share") : undefined,
    maintainers: Array.isArray(value.maintainers) ? textsOf(value.maintainers) : undefined,
    ownership: choiceOf(value.ownership, ["workspace"] as const),
    needsOwnerSince: textNullOrAbsent(value.needsOwnerSince),
    job: choiceOf(value.job, ["stand_in", "status_reporter"] as const),
    model: textOrAbsent(value.model),
    permissionMode: textOrAbsent(value.permissionMode),
    sessionMode: textOrAbsent(value.sessionMode),
    requireApproval: booleanOrAbsent(value.requireApproval),
    workdir: textOrAbsent(value.workdir),
    accessLevel: choiceOf(value.accessLevel, ["read_only", "edit", "full"] as const),
    pausedAt: textNullOrAbsent(value.pausedAt),
  });
}

/** A member, or null when it lacks an id, a kind, a handle or a name it can be shown by. */
export function readMember(value: unknown): Member | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  const kind = choiceOf(value.kind, ["human", "agent"] as const);
  const handle = nameOrAbsent(value.handle);
  const displayName = nameOrAbsent(value.displayName);
  if (!id || !kind || handle === undefined || displayName === undefined) return null;
  return {
    id,
    kind,
    handle,
    displayName,
    photoUrl: pictureOrNull(value.photoUrl),
    portraitId: textNullOrAbsent(value.portraitId),
    email: textOrAbsent(value.email),
    role: choiceOf(value.role, ["owner", "member"] as const),
    title: textOrAbsent(value.title),
    pronouns: textOrAbsent(value.pronouns),
    about: textOrAbsent(value.about),
    timeZone: textOrAbsent(value.timeZone),
    status: readMemberStatus(value.status),
    hidden: booleanOrAbsent(value.hidden),
    removedAt: textNullOrAbsent(value.removedAt),
    joinedAt: textOrAbsent(value.joinedAt),
    agent: readAgentSettings(value.agent),
  };
}

/** The members of a list that can be read; the others are left out and told once. */
export function readMembers(value: unknown): Member[] {
  return listOf(value, readMember, "a member");
}

/**
 * A member from a single answer or event: told once and null when it can't be read.
 */
export function readOneMember(value: unknown): Member | null {
  return readOne(value, readMember, "a member");
}

/** The member a call answers with; a call whose answer can't be read fails with a sentence saying so. */
export function memberAnswer(value: unknown): Member {
  return answerOf(value, readMember, "a member");
}

/** The signed-in user, or null without an id. A name or address that isn't text reads as empty. */
export function readUser(value: unknown): User | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  if (!id) return null;
  return {
    id,
    name: nameOrAbsent(value.name) ?? "",
    email: textOrAbsent(value.email) ?? "",
    title: textOrAbsent(value.title),
    pronouns: textOrAbsent(value.pronouns),
    timeZone: textOrAbsent(value.timeZone),
    about: textOrAbsent(value.about),
    status: readMemberStatus(value.status),
    photoUrl: pictureOrNull(value.photoUrl),
  };
}

/** Who is online, away and in a huddle: ids only, nothing for an answer that isn't one. */
export function readMemberPresence(value: unknown): { onlineMemberIds: string[]; awayMemberIds: string[]; huddleMemberIds: string[] } {
  const answer = isRecord(value) ? value : {};
  return {
    onlineMemberIds: textsOf(answer.onlineMemberIds),
    awayMemberIds: textsOf(answer.awayMemberIds),
    huddleMemberIds: textsOf(answer.huddleMemberIds),
  };
}
