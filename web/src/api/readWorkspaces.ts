import { booleanOrAbsent, isRecord, listOf, numberOrAbsent, textOrAbsent, textsOf } from "../lib/outside";
import { UNREADABLE_ANSWER } from "./errors";
import { nameOrAbsent, pictureOrNull, readMember, readUser } from "./readMembers";
import { answerOf, choiceOf, idOf, readOne, textNullOrAbsent } from "./recordFields";
import { DEFAULT_CAPABILITIES, type Capabilities, type Me, type Workspace, type WorkspaceSummary } from "./types";

/*
 * Workspaces, their capabilities and the signed-in person's own answer, as the server sends them:
 * read once where they enter. A workspace without an id or a name is left out (an event carrying
 * one changes nothing); a capability that isn't what it should be is off.
 */

/** The workspace's capabilities; what isn't told, or isn't of its type, is off. */
export function readCapabilities(value: unknown): Capabilities {
  if (!isRecord(value)) return { ...DEFAULT_CAPABILITIES, features: [] };
  return {
    features: textsOf(value.features),
    files: value.files === true,
    mail: value.mail === true,
    voice: booleanOrAbsent(value.voice),
    huddles: booleanOrAbsent(value.huddles),
    publicLinks: booleanOrAbsent(value.publicLinks),
    huddleLinkGuests: booleanOrAbsent(value.huddleLinkGuests),
    maxUploadBytes: numberOrAbsent(value.maxUploadBytes) ?? DEFAULT_CAPABILITIES.maxUploadBytes,
    transcription: textOrAbsent(value.transcription) ?? DEFAULT_CAPABILITIES.transcription,
    messageDeleteMinutes: numberOrAbsent(value.messageDeleteMinutes),
  };
}

/** A workspace, or null without an id or a name. */
export function readWorkspace(value: unknown): Workspace | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  const name = nameOrAbsent(value.name);
  if (!id || name === undefined) return null;
  return {
    id,
    name,
    logoUrl: pictureOrNull(value.logoUrl),
    serverVersion: textOrAbsent(value.serverVersion),
    capabilities: readCapabilities(value.capabilities),
    inviteCode: textOrAbsent(value.inviteCode),
    description: textOrAbsent(value.description),
    inviteCreatedAt: textNullOrAbsent(value.inviteCreatedAt),
    inviteCreatedBy: textNullOrAbsent(value.inviteCreatedBy),
    inviteUses: numberOrAbsent(value.inviteUses),
  };
}

/** A workspace from a single answer or event: told once and null when it can't be read. */
export function readOneWorkspace(value: unknown): Workspace | null {
  return readOne(value, readWorkspace, "a workspace");
}

/** The workspace a call answers with; a call whose answer can't be read fails with a sentence saying so. */
export function workspaceAnswer(value: unknown): Workspace {
  return answerOf(value, readWorkspace, "a workspace");
}

function readWorkspaceSummary(value: unknown): WorkspaceSummary | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  const name = nameOrAbsent(value.name);
  if (!id || name === undefined) return null;
  return {
    id,
    name,
    logoUrl: pictureOrNull(value.logoUrl),
    role: choiceOf(value.role, ["owner", "member"] as const),
    memberId: textOrAbsent(value.memberId),
    agents: numberOrAbsent(value.agents),
    unread: numberOrAbsent(value.unread),
    mentions: numberOrAbsent(value.mentions),
  };
}

/** The workspaces of a directory answer that can be read; the others are left out and told once. */
export function readWorkspaceSummaries(value: unknown): WorkspaceSummary[] {
  return listOf(value, readWorkspaceSummary, "a workspace");
}

/**
 * The signed-in person's answer: whatever part of it can't be read is absent (without a user the
 * token reads as no longer good; without a member or workspace there is none to open).
 */
export function readMe(value: unknown): Me {
  if (!isRecord(value)) return {};
  const me: Me = {};
  if (value.user !== undefined && value.user !== null) {
    const user = readOne(value.user, readUser, "the signed-in user");
    if (user) me.user = user;
  }
  if (value.member !== undefined && value.member !== null) {
    const member = readOne(value.member, readMember, "a member");
    if (member) me.member = member;
  }
  if (value.workspace === null) me.workspace = null;
  else if (value.workspace !== undefined) {
    const workspace = readOneWorkspace(value.workspace);
    if (workspace) me.workspace = workspace;
  }
  if (Array.isArray(value.workspaces)) me.workspaces = readWorkspaceSummaries(value.workspaces);
  return me;
}

/** A sign-in's answer: its token and who it is for; one without either fails with a sentence saying so. */
export function readSignInAnswer(value: unknown): { token: string; me: Me } {
  const token = isRecord(value) ? idOf(value.token) : undefined;
  const me = readMe(isRecord(value) ? value.me : undefined);
  if (!token || !me.user) throw new Error(UNREADABLE_ANSWER);
  return { token, me };
}
