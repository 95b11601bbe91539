import type { Approval, Conversation, Member, Message, PermissionRequest, Run } from "../api/types";
import { summarizeFileNames } from "../lib/format";
import { clipSummary } from "../lib/clipRecord";
import { notificationKind } from "../lib/preferences";
import { markdownToPlainText } from "../markdown/text";
import type { Notice } from "./notify";
import { botPostNotifies, findMessageInState, mentionsHandle, type WorkspaceState } from "./rules";

/*
 * What the workspace tells the person outside the view they look at: which
 * events raise a notice, and its words. Pure, so each rule can be checked
 * without a page; the provider hands the answers to `notify`.
 */

export interface FollowState {
  following: boolean;
  muted: boolean;
}

export const NOT_FOLLOWED: FollowState = { following: false, muted: false };

function cut(text: string, length: number): string {
  return text.length > length ? text.slice(0, length) : text;
}

function memberName(state: WorkspaceState, id: string | null | undefined): string | undefined {
  return (id && state.members[id]?.displayName) || undefined;
}

/** Where a run's notice leads: its trigger message, in its thread unless that is the trigger itself. */
function runTarget(run: Run): Notice["target"] {
  const messageId = run.triggerMessageId ?? "";
  const root = run.threadRootId && run.threadRootId !== messageId ? run.threadRootId : null;
  return { kind: "message", roomId: run.roomId, messageId, parentId: root };
}

export interface MessageNoticeInput {
  /** The state from before the event. */
  state: WorkspaceState;
  message: Message;
  conversation: Conversation | undefined;
  me: Pick<Member, "id" | "handle">;
  /** The thread's follow state; replies only. */
  follow: FollowState;
}

/** The notice a new message raises, or null when it raises none. */
export function messageNotice({ state, message, conversation, me, follow }: MessageNoticeInput): Notice | null {
  if (message.kind !== "message" || message.authorMemberId === me.id) return null;
  if (!conversation || conversation.notify === "off") return null;

  const author = message.authorMemberId ? state.members[message.authorMemberId] : undefined;
  const mentioned = mentionsHandle(message.body, me.handle);
  const addressed = mentioned || Boolean(message.roomMention);
  const direct = conversation.kind === "dm";
  const root = message.parentId ? findMessageInState(state, message.parentId) : undefined;
  const threadIsMine = Boolean(root && root.authorMemberId === me.id);
  const byAgent = author?.kind === "agent";
  const agentAnswer = byAgent && (conversation.kind === "agent" || threadIsMine);

  const reply = Boolean(message.parentId);
  if (reply && follow.muted && !mentioned) return null;

  const publishRequest = message.app?.card === "publish_request" && message.app.status === "open";
  const ownsAuthor = byAgent && author?.agent?.ownerMemberId === me.id;
  const needsYou = publishRequest && (conversation.kind === "agent" || threadIsMine || ownsAuthor);

  const worth =
    conversation.notify === "all" ||
    conversation.kind !== "room" ||
    addressed ||
    agentAnswer ||
    needsYou ||
    (reply && follow.following) ||
    botPostNotifies(message, conversation);
  if (!worth) return null;

  const place =
    conversation.kind === "room" ? `#${conversation.name ?? ""}` : conversation.kind === "agent" ? "your private chat" : "a direct message";
  const attachments = message.attachments ?? [];
  const clip = attachments.map(clipSummary).find((summary): summary is string => Boolean(summary));
  const body =
    markdownToPlainText(message.body ?? "") ||
    (publishRequest ? `${message.app?.appName ?? "An app"} is ready to publish · Preview it, then publish or decline.` : "") ||
    clip ||
    summarizeFileNames(attachments.map((a) => a.name));
  const kind = notificationKind({ needsYou, fromAgent: agentAnswer, mentionsYou: addressed, directMessage: direct });
  const who = author?.displayName || message.bot?.name || "Someone";

  return {
    kind,
    title: `${who} in ${place}`,
    body: cut(body, 180),
    target: { kind: "message", roomId: message.roomId, messageId: message.id, parentId: message.parentId },
    key: kind === "needsYou" ? undefined : `room:${message.roomId}`,
    burstTitle: (count) => `${count} new messages in ${place}`,
    viewing: state.activeConversationId === message.roomId,
  };
}

/** Notices for approvals whose run wasn't among the previous ones. */
export function approvalNotices(state: WorkspaceState, previous: readonly Approval[], next: readonly Approval[]): Notice[] {
  const known = new Set(previous.map((a) => a.run?.id));
  return next
    .filter((a) => a.run && !known.has(a.run.id))
    .map((approval) => {
      const run = approval.run;
      const requester = memberName(state, run.requestedBy) ?? "Someone";
      const agent = memberName(state, run.agentMemberId) ?? "your agent";
      return {
        kind: "needsYou" as const,
        title: `${requester} asks ${agent} in ${approval.where}`,
        body: `${cut(markdownToPlainText(approval.text ?? ""), 160)} · Approve or decline in Quorvane.`,
        target: runTarget(run),
      };
    });
}

/** Notices for permission requests whose id is new. */
export function permissionNotices(
  state: WorkspaceState,
  previous: readonly PermissionRequest[],
  next: readonly PermissionRequest[],
): Notice[] {
  const known = new Set(previous.map((p) => p.id));
  return next
    .filter((p) => !known.has(p.id))
    .map((request) => ({
      kind: "needsYou" as const,
      title: `${memberName(state, request.agentMemberId) ?? "Your agent"} needs your OK`,
      body: `${cut(request.summary ?? "", 160)} · in ${request.where ?? ""}. Allow or deny it in Quorvane.`,
      target: { kind: "conversation" as const, id: request.roomId },
    }));
}

export interface UsageNotice {
  agentId?: string | null;
  period?: string;
  level?: string;
  onExceed?: string;
}

/** The notice of a budget that is used up or 80% used. */
export function budgetNotice(state: WorkspaceState, notice: UsageNotice): Notice {
  const agent = notice.agentId ? state.members[notice.agentId] : undefined;
  const period = notice.period === "day" ? "daily" : `${notice.period ?? ""}ly`;
  const whose = agent ? `${agent.displayName}'s ${period} budget` : "The workspace's cap";
  const reached = notice.level === "reached";
  return {
    kind: "needsYou",
    title: `${whose} is ${reached ? "used up" : "80% used"}`,
    body:
      reached && notice.onExceed === "pause"
        ? "New requests wait until it starts again, or until it's raised."
        : "See its usage in Settings.",
    target: { kind: "settings", tab: agent ? "agents" : "workspace" },
  };
}

/**
 * Notices of a run that changed: it started and the person asked to hear
 * about that, or a run the person requested failed.
 */
export function runNotices(
  state: WorkspaceState,
  previous: Run | undefined,
  run: Run,
  meId: string,
  notifyWhenStarts: ReadonlySet<string>,
): Notice[] {
  const notices: Notice[] = [];
  const agent = memberName(state, run.agentMemberId) ?? "An agent";
  if (run.status === "running" && previous?.status !== "running" && notifyWhenStarts.has(run.id)) {
    notices.push({ kind: "agent", title: `${agent} started`, body: "It's working on your request now.", target: runTarget(run) });
  }
  if (run.status === "failed" && previous && previous.status !== "failed" && run.requestedBy === meId) {
    notices.push({
      kind: "error",
      title: `${agent} couldn't finish`,
      body: cut(run.error || "Its run failed.", 180),
      target: runTarget(run),
      viewing: state.activeConversationId === run.roomId,
    });
  }
  return notices;
}
