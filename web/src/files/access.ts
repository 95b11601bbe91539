/* Who can open a file, from where it was shared. */
import type { Conversation, Member } from "../api/types";
import type { FileRecord } from "./filesApi";
import { firstName } from "../lib/format";

export interface FileAccess {
  scope: "conversation" | "workspace" | "private";
  label: string;
  short: string;
  where: string;
  agentsLine: string;
  people: Member[];
  agents: Member[];
}

const CLOSING = "Agents never browse Files on their own.";
const withClosing = (first: string) => (first ? `${first} ${CLOSING}` : CLOSING);

export interface AccessInputs {
  conversation: Conversation | undefined;
  createdAt?: string;
  me: Member;
  member: (id: string) => Member | undefined;
  workspaceName: string;
  workspaceAgents: Member[];
  workspacePeople: Member[];
}

function agentsThen(conversation: Conversation, createdAt: string | undefined, member: (id: string) => Member | undefined): Member[] {
  const at = createdAt ? Date.parse(createdAt) : Number.POSITIVE_INFINITY;
  return (conversation.agents ?? [])
    .filter((a) => !a.visibleFrom || Date.parse(a.visibleFrom) <= at)
    .map((a) => member(a.memberId))
    .filter((m): m is Member => Boolean(m));
}

export function describeFileAccess({ conversation, createdAt, me, member, workspaceName, workspaceAgents, workspacePeople }: AccessInputs): FileAccess {
  if (!conversation) {
    return { scope: "conversation", label: "Only the people in it", short: "Private", where: "a conversation", agentsLine: CLOSING, people: [], agents: [] };
  }
  const people = conversation.memberIds.map(member).filter((m): m is Member => Boolean(m) && m!.kind === "human");
  const names = (list: Member[]) => list.map((a) => a.displayName).join(", ");
  if (conversation.kind === "agent") {
    const agent = member(conversation.agentId ?? "") ?? people.find((p) => p.kind === "agent");
    const name = agent?.displayName ?? "the agent";
    return {
      scope: "private",
      label: "Only you",
      short: "Only you",
      where: `Your chat with ${name}`,
      agentsLine: withClosing(`${name} can read it, only when you ask in your chat.`),
      people: [me],
      agents: agent ? [agent] : [],
    };
  }
  if (conversation.kind === "dm") {
    const others = people.filter((p) => p.id !== me.id);
    const firsts = others.map((p) => firstName(p.displayName));
    const agents = agentsThen(conversation, createdAt, member);
    return {
      scope: "conversation",
      label: firsts.length ? `Only you and ${firsts.join(" & ")}` : "Only you",
      short: firsts.length ? `You & ${firsts.join(", ")}` : "Only you",
      where: firsts.length ? `DM with ${firsts.join(", ")}` : "your notes to self",
      agentsLine: withClosing(agents.length ? `${names(agents)} can read it, only when asked in this DM.` : "No agent can read it."),
      people: [me, ...others],
      agents,
    };
  }
  const room = `#${conversation.name ?? ""}`;
  if (conversation.private) {
    const agents = agentsThen(conversation, createdAt, member);
    return {
      scope: "conversation",
      label: `Only the people in ${room}`,
      short: room,
      where: `${room}, a private room`,
      agentsLine: withClosing(agents.length ? `${names(agents)} can read it, only when asked in this room.` : "No agent can read it."),
      people,
      agents,
    };
  }
  const everyone = workspacePeople.every((p) => conversation.memberIds.includes(p.id));
  return {
    scope: "workspace",
    label: everyone ? `Everyone in ${workspaceName}` : `Everyone in ${room}`,
    short: room,
    where: room,
    agentsLine: withClosing("Agents can read it when someone asks them to, in any room or chat."),
    people,
    agents: workspaceAgents,
  };
}

/** A file may go to other conversations: its own answer, else a public room, else it's the viewer's (or their agent's). */
export function maySharefile(file: { canShare?: boolean; uploadedBy?: string | null }, conversation: Conversation | undefined, me: Member, member: (id: string) => Member | undefined): boolean {
  if (typeof file.canShare === "boolean") return file.canShare;
  if (conversation?.kind === "room" && !conversation.private) return true;
  if (!file.uploadedBy) return false;
  if (file.uploadedBy === me.id) return true;
  const uploader = member(file.uploadedBy);
  return uploader?.kind === "agent" && uploader.agent?.ownerMemberId === me.id;
}

/** May this file be shared outside its conversation: its own answer, else by the place and who shared it. */
export function maySharePublicly(file: FileRecord, ws: { state: { conversations: { get(id: string): Conversation | undefined } }; me: { id: string }; member: (id: string | undefined) => Member | undefined }): boolean {
  if (typeof file.canShare === "boolean") return file.canShare;
  const conversation = file.roomId ? ws.state.conversations.get(file.roomId) : undefined;
  if (conversation?.kind === "room" && !conversation.private) return true;
  if (file.uploadedBy === ws.me.id) return true;
  return ws.member(file.uploadedBy ?? undefined)?.agent?.ownerMemberId === ws.me.id;
}

