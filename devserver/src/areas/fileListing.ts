import type { Ctx } from "../routing.ts";
import type { Store } from "../store.ts";
import type { ConversationRecord, FileRecord, MemberRecord, MessageRecord } from "../types.ts";
import { notFound } from "./util.ts";

/* The files a member may see, each with the message and conversation it was shared in. */

/** Where a file was shared: the first message that carries it. */
function homeOf(store: Store, fileId: string): MessageRecord | undefined {
  let found: MessageRecord | undefined;
  for (const message of store.messages.values()) {
    if (message.deleted || !message.attachments.some((a) => a.id === fileId)) continue;
    if (!found || message.createdAt < found.createdAt) found = message;
  }
  return found;
}

export function isPrivate(conversation: ConversationRecord): boolean {
  return conversation.kind !== "room" || conversation.private;
}

export interface Listed {
  file: FileRecord;
  message: MessageRecord | undefined;
  conversation: ConversationRecord | undefined;
}

export function visibleFiles(store: Store, member: MemberRecord): Listed[] {
  const out: Listed[] = [];
  for (const file of store.files.values()) {
    if (file.workspaceId !== member.workspaceId || file.name === "poster.jpg" || file.emoji) continue;
    const message = homeOf(store, file.id);
    const conversation = message ? store.conversations.get(message.roomId) : undefined;
    if (message ? !conversation || !store.canRead(conversation, member) : file.uploadedBy !== member.id) continue;
    out.push({ file, message, conversation });
  }
  return out;
}

/** The file named by the path's fileId, when the caller may open it. */
export function readableFile(ctx: Ctx) {
  const { member, workspace } = ctx.membership();
  const listed = visibleFiles(ctx.app.store, member).find((l) => l.file.id === ctx.params.fileId);
  if (!listed) throw notFound("file");
  return { member, workspace, listed };
}
