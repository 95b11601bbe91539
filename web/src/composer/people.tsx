import { useEffect, useMemo, useState } from "react";
import { hasFeature } from "../api/features";
import type { Conversation } from "../api/types";
import { firstName } from "../lib/format";
import { Icon } from "../ui";
import { useOptionalWorkspace } from "../workspace/context";
import { offersRoomMention, type MentionCandidate, type RoomMentionInfo } from "./suggestions";

/*
 * Who can be mentioned, whether the whole room can be, and the note telling
 * what happens when someone else's agent is mentioned.
 */

/** People in the workspace's order, then the agents the user may use (stand-ins left out). */
export function useMentionCandidates(): MentionCandidate[] {
  const workspace = useOptionalWorkspace();
  const people = workspace?.people;
  const agents = workspace?.agents;
  const canUseAgent = workspace?.canUseAgent;
  const agentOnline = workspace?.agentOnline;
  return useMemo(() => {
    if (!people || !agents || !canUseAgent || !agentOnline) return [];
    return [
      ...people.map((m) => ({ id: m.id, name: m.displayName, handle: m.handle, kind: "human" as const, offline: false })),
      ...agents
        .filter((m) => canUseAgent(m) && m.agent?.job !== "stand_in")
        .map((m) => ({ id: m.id, name: m.displayName, handle: m.handle, kind: "agent" as const, offline: !agentOnline(m.id) })),
    ];
  }, [people, agents, canUseAgent, agentOnline]);
}

/** The whole-room mention of a conversation, when the server offers it there. */
export function useRoomMentionInfo(conversation: Conversation | null | undefined): RoomMentionInfo | undefined {
  const workspace = useOptionalWorkspace();
  if (!workspace || !conversation || !hasFeature(workspace, "room-mention")) return undefined;
  const people = (conversation.memberIds ?? []).filter((id) => workspace.member(id)?.kind !== "agent").length;
  if (!offersRoomMention(conversation.kind, people)) return undefined;
  return { people, aliases: hasFeature(workspace, "channel-mention") };
}

// ---------------------------------------------------------------------------------------
// Disclosure

const DISCLOSURE_CACHE_MS = 60_000;

export interface Disclosure {
  agentId: string;
  approval?: { required?: boolean; coveredInAdvance?: boolean; approverIds?: string[] };
  otherPersonsComputer?: boolean;
  runsOn?: { computerName?: string };
}

const disclosures = new Map<string, { at: number; answer: Promise<Disclosure | null> }>();

function disclosureOf(fetch: () => Promise<unknown>, key: string): Promise<Disclosure | null> {
  const cached = disclosures.get(key);
  if (cached && Date.now() - cached.at < DISCLOSURE_CACHE_MS) return cached.answer;
  const answer = fetch().then(
    (value) => (value && typeof value === "object" ? (value as Disclosure) : null),
    () => null,
  );
  disclosures.set(key, { at: Date.now(), answer });
  return answer;
}

/** "Ana or Bo", "Ana, Bo or Cy". */
function orList(names: readonly string[]): string {
  if (names.length <= 1) return names[0] ?? "";
  return `${names.slice(0, -1).join(", ")} or ${names[names.length - 1]}`;
}

/** The sentence about one agent, or null when there is nothing to tell. */
function disclosureSentence(agentName: string, answer: Disclosure, nameOf: (id: string) => string | undefined): string | null {
  const parts: string[] = [];
  const approval = answer.approval;
  if (approval?.required && !approval.coveredInAdvance) {
    const names = (approval.approverIds ?? []).map((id) => firstName(nameOf(id) ?? "someone") || "someone");
    parts.push(`${names.length > 0 ? orList(names) : "Its owner"} approves first and sees this message`);
  } else if (approval?.required) {
    parts.push("allowed in advance here");
  }
  if (answer.otherPersonsComputer && answer.runsOn?.computerName) {
    parts.push(`runs on ${answer.runsOn.computerName}, where its owner can see what it works on`);
  }
  return parts.length > 0 ? `${agentName}: ${parts.join("; ")}.` : null;
}

/** Tells what happens when the message reaches agents that belong to someone else. */
export function AgentDisclosureNote({ agentIds, roomId }: { agentIds: readonly string[]; roomId: string | null | undefined }) {
  const workspace = useOptionalWorkspace();
  const [text, setText] = useState("");
  const key = agentIds.join(",");
  const meId = workspace?.me.id;
  const enabled = Boolean(workspace && hasFeature(workspace, "work-view"));

  useEffect(() => {
    setText("");
    if (!workspace || !enabled || !roomId) return undefined;
    const others = agentIds
      .map((id) => workspace.member(id))
      .filter((agent) => agent && agent.kind === "agent" && agent.agent?.ownerMemberId !== meId);
    if (others.length === 0) return undefined;
    let live = true;
    void Promise.all(
      others.map((agent) =>
        disclosureOf(() => workspace.api.disclosure(agent!.id, roomId), `${agent!.id}|${roomId}`).then((answer) =>
          answer ? disclosureSentence(agent!.displayName, answer, (id) => workspace.member(id)?.displayName) : null,
        ),
      ),
    ).then((sentences) => {
      if (live) setText(sentences.filter(Boolean).join(" "));
    });
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the agents are keyed by their joined ids; the workspace's other changes don't touch the sentence
  }, [key, roomId, enabled, meId, workspace?.api]);

  if (!text) return null;
  return (
    <div className="qv-composer__disclosure" role="note">
      <Icon name="eye" size={14} />
      <span>{text}</span>
    </div>
  );
}
