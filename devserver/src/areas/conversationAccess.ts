import type { Ctx } from "../routing.ts";
import { HttpError } from "../http.ts";
import { publishConversation } from "../messaging.ts";
import type { ConversationRecord, MemberRecord } from "../types.ts";
import { notFound } from "./util.ts";

/*
 * What other areas ask of conversations: one a member may read or post in, and the direct message
 * between two people.
 */

/** The conversation with that id if the signed-in member may read it; 404 otherwise. */
export function readableConversation(ctx: Ctx, id: string) {
  const membership = ctx.membership();
  const conversation = ctx.app.store.conversations.get(id);
  if (!conversation || !ctx.app.store.canRead(conversation, membership.member)) throw notFound("conversation");
  return { ...membership, conversation };
}

/** A conversation the member may read and write in; `refusal` says what they can't do otherwise. */
export function postableConversation(ctx: Ctx, id: string, refusal = "You can't post in this conversation.") {
  const found = readableConversation(ctx, id);
  if (!ctx.app.store.canPost(found.conversation, found.member)) throw new HttpError(403, refusal);
  return found;
}

/** The existing direct message between exactly these members (of the given purpose), if any. */
export function findDm(conversations: ConversationRecord[], memberIds: string[], purpose?: ConversationRecord["purpose"]) {
  const wanted = [...new Set(memberIds)].sort().join(",");
  return conversations.find(
    (c) => c.kind === "dm" && c.purpose === purpose && [...c.memberIds].sort().join(",") === wanted && !c.archivedAt,
  );
}

/** The direct message between `from` and `to`, made (and announced) when they have none yet. */
export function directMessageBetween(app: Ctx["app"], from: MemberRecord, to: MemberRecord): ConversationRecord {
  const existing = findDm(app.store.conversationsOf(from.workspaceId), [from.id, to.id]);
  if (existing) return existing;
  const dm = app.store.addConversation({ workspaceId: from.workspaceId, createdBy: from.id, createdAt: app.store.now(), kind: "dm", memberIds: [from.id, to.id] });
  publishConversation(app, dm);
  return dm;
}
