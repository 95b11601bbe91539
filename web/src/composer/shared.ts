import type { Conversation, Member, Message, Run } from "../api/types";

/*
 * Small conversation functions that several views share: day-and-time words,
 * which agents can be mentioned, whether an agent took part in a message,
 * and who may decide an ask.
 */

/** The longest conversation guideline for agents. */
export const guidelineMaxChars = 4000;

const clock = (at: Date) => at.toLocaleTimeString("en-US", { hour: "numeric", minute: "2-digit" });

function dayOffset(at: Date, now: Date): number {
  const start = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
  return Math.round((start(at) - start(now)) / 86_400_000);
}

/** "today at 3:05 PM", "tomorrow at …", "yesterday at …", else "Mar 4 at …" (with the year when not this year). */
export function formatDayTime(instant: Date | string | number, now: Date = new Date()): string {
  const at = new Date(instant);
  const offset = dayOffset(at, now);
  if (offset === 0) return `today at ${clock(at)}`;
  if (offset === 1) return `tomorrow at ${clock(at)}`;
  if (offset === -1) return `yesterday at ${clock(at)}`;
  const day = at.toLocaleDateString("en-US", {
    month: "short",
    day: "numeric",
    year: at.getFullYear() === now.getFullYear() ? undefined : "numeric",
  });
  return `${day} at ${clock(at)}`;
}

/** Agents that can be mentioned in a conversation: shown, no system job, usable, and in a private room present in it. */
export function mentionableAgents(
  conversation: Pick<Conversation, "kind" | "private" | "memberIds" | "agents"> | null | undefined,
  agents: readonly Member[],
  canUse: (agent: Member) => boolean,
): Member[] {
  const inRoom = new Set([...(conversation?.memberIds ?? []), ...(conversation?.agents ?? []).map((a) => a.memberId)]);
  return agents.filter(
    (agent) =>
      agent.kind === "agent" &&
      !agent.hidden &&
      !agent.agent?.job &&
      canUse(agent) &&
      !(conversation?.kind === "room" && conversation.private && !inRoom.has(agent.id)),
  );
}

/** Whether the member wrote the message or ran a run it started. */
export function agentInvolvedInMessage(message: Pick<Message, "id" | "authorMemberId">, memberId: string, runs: readonly Run[]): boolean {
  if (message.authorMemberId === memberId) return true;
  return runs.some((run) => run.agentMemberId === memberId && run.triggerMessageId === message.id);
}

export interface DecidableAsk {
  status: string;
  requesterId?: string | null;
  requestedBy?: string | null;
}

/** A pending ask may be decided by whoever asked it, or by someone allowed to decide it. */
export function canDecideAsk(ask: DecidableAsk, meId: string, mayDecide: boolean): boolean {
  if (ask.status !== "pending") return false;
  return mayDecide || (ask.requesterId ?? ask.requestedBy) === meId;
}
