import type { Member, Message } from "../api/types";
import { firstName, formatWhen, formatWhenToday, joinWithAnd, pluralize } from "../lib/format";

/** System events whose cards other areas draw, in the order they are checked. */
const CARD_EVENTS: readonly string[] = [
  "capability_request",
  "guideline_updated",
  "responder_changed",
  "followup",
  "stand_in_digest",
  "public_link_request",
  "owner_ask",
  "cross_post",
  "knowledge_held",
  "automation_run",
  "automation_proposal",
];

const PEOPLE_EVENTS = new Set(["people_added", "people_removed", "person_joined", "person_left"]);

export interface SystemLookups {
  member: (id: string) => Member | null | undefined;
  meId: string;
  /** The message stands in a room (not a direct message or agent chat). */
  inRoom: boolean;
}

export type SystemLine =
  | { kind: "card"; event: string }
  | { kind: "divider"; event: string; text: string; title: string }
  | { kind: "paused"; text: string; time: string }
  | { kind: "people"; event: string; actor: string; action: string; time: string }
  | { kind: "agent"; event: string; actor: string; verb: "removed" | "brought"; agent: string; place: string; time: string; scope?: string };

function record(value: unknown): Record<string, unknown> | undefined {
  return value && typeof value === "object" ? (value as Record<string, unknown>) : undefined;
}

function stringId(value: unknown): string | undefined {
  return typeof value === "string" && value ? value : undefined;
}

/** What a system message says; nothing without its system record. */
export function describeSystemMessage(message: Message, lookups: SystemLookups): SystemLine | undefined {
  const system = record(message.system);
  const event = stringId(system?.event);
  if (!system || !event) return undefined;
  if (CARD_EVENTS.includes(event)) return { kind: "card", event };

  const { member, meId } = lookups;
  const actorId = stringId(system.actorId);
  const actorName = (id: string | undefined) => firstName(id ? member(id)?.displayName : undefined);
  const agentId = stringId(system.agentId);
  const agentMember = agentId ? member(agentId) : undefined;
  const agent = agentMember?.displayName || "An agent";
  const time = formatWhen(message.createdAt);

  switch (event) {
    case "agent_eval": {
      const cases = typeof system.evalCases === "number" ? system.evalCases : 0;
      return {
        kind: "divider",
        event,
        text: `${actorName(actorId)} evaluated ${agent} · ${pluralize(cases, "case")} · ${time}`,
        title: `Answers to ${agent}'s evaluation cases aren't posted here: see its settings, under Versions.`,
      };
    }
    case "chat_reset":
      return {
        kind: "divider",
        event,
        text: `New conversation · ${time}`,
        title: `${agent} starts a fresh session from here. Everything above stays readable.`,
      };
    case "chat_switch":
      return {
        kind: "divider",
        event,
        text: `Picked up again · ${formatWhenToday(message.createdAt)}`,
        title: `Picked up again: ${agent} continues this conversation's session.`,
      };
    case "chat_paused":
      return { kind: "paused", text: message.body ?? "", time };
    default:
      break;
  }

  if (PEOPLE_EVENTS.has(event)) {
    const actor = actorId && actorId === meId ? "You" : actorName(actorId);
    const ids = Array.isArray(system.memberIds) ? system.memberIds.filter((id): id is string => typeof id === "string") : [];
    const names = joinWithAnd(ids.map((id) => (id === meId ? "you" : firstName(member(id)?.displayName))));
    const action =
      event === "people_added" ? `added ${names}` : event === "people_removed" ? `removed ${names}` : event === "person_joined" ? "joined" : "left";
    return { kind: "people", event, actor, action, time };
  }

  const place = lookups.inRoom ? "the room" : "the conversation";
  const line: SystemLine = {
    kind: "agent",
    event,
    actor: actorName(actorId),
    verb: event === "agent_left" ? "removed" : "brought",
    agent,
    place,
    time,
  };
  const scopeLabel = stringId(system.scopeLabel);
  if (event !== "agent_left" && scopeLabel) {
    const ownerId = agentMember?.agent?.ownerMemberId;
    const elsewhere = ownerId && ownerId !== meId ? ` · runs on ${actorName(ownerId)}'s computer` : "";
    line.scope = `${scopeLabel}${elsewhere}`;
  }
  return line;
}
