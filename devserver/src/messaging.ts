import type { DevServer } from "./routing.ts";
import type { Store } from "./store.ts";
import type { Attachment, ConversationRecord, MemberRecord, MessageRecord } from "./types.ts";

/** Handles mentioned in a body: "@maya" but not "team@maya", "@@maya" or a longer "@maya-2". */
const MENTION = /(?<![A-Za-z0-9_@])@([A-Za-z0-9_-]+)/g;
const ROOM_WORDS = new Set(["room", "channel", "all", "everyone", "here"]);

export function mentionsIn(app: DevServer, workspaceId: string, body: string): { ids: string[]; room: boolean } {
  const ids = new Set<string>();
  let room = false;
  for (const match of body.matchAll(MENTION)) {
    const handle = match[1]!;
    if (ROOM_WORDS.has(handle.toLowerCase())) room = true;
    const member = app.store.memberByHandle(workspaceId, handle);
    if (member) ids.add(member.id);
  }
  return { ids: [...ids], room };
}

/** Tells everyone who can read the conversation; each person gets their own view of it. */
export function publishConversation(app: DevServer, conversation: ConversationRecord): void {
  app.hub.publishEach(conversation.workspaceId, (member) => {
    if (conversation.memberIds.includes(member.id) || conversation.observerIds.includes(member.id)) {
      return { type: "conversation.updated", conversation: app.store.conversationView(conversation, member) };
    }
    return null;
  });
}

/** Tells one member (all their sockets) how a conversation looks to them now. */
export function publishConversationTo(app: DevServer, conversation: ConversationRecord, member: MemberRecord): void {
  app.hub.publishEach(conversation.workspaceId, (other) =>
    other.id === member.id ? { type: "conversation.updated", conversation: app.store.conversationView(conversation, member) } : null,
  );
}

export function publishMessage(app: DevServer, type: "message.created" | "message.updated", message: MessageRecord): void {
  const conversation = app.store.conversations.get(message.roomId);
  if (!conversation) return;
  app.hub.publish(message.workspaceId, { type, message: app.store.messageView(message) }, (member) =>
    app.store.canRead(conversation, member),
  );
}

type PostedListener = (app: DevServer, message: MessageRecord) => void;
const postedListeners = new Set<PostedListener>();

/** Hears every message posted through `postMessage` (relays hear their rooms this way). */
export function onMessagePosted(listener: PostedListener): void {
  postedListeners.add(listener);
}

/** The fields every new message record has, before it has any replies, reactions or edits. */
export type NewMessageFields = Pick<MessageRecord, "workspaceId" | "roomId" | "authorMemberId"> & Partial<MessageRecord>;

/** A message record with the defaults of a fresh message; the caller keeps it and tells readers. */
export function newMessageRecord(store: Store, fields: NewMessageFields): MessageRecord {
  return {
    id: fields.id ?? store.newId("msg"),
    parentId: null,
    kind: "message",
    body: "",
    // The store's clock only moves when a time is taken from it.
    createdAt: fields.createdAt ?? store.now(),
    editedAt: null,
    deleted: false,
    pinned: false,
    reactions: [],
    attachments: [],
    replyCount: 0,
    lastReplyAt: null,
    replyAuthorIds: [],
    roomMention: false,
    mentionIds: [],
    ...fields,
    seq: fields.seq ?? store.nextSeq(),
  };
}

/** Adds a message (or a reply) to a conversation and tells every reader. */
export function postMessage(
  app: DevServer,
  conversation: ConversationRecord,
  author: MemberRecord | null,
  body: string,
  parent: MessageRecord | null,
  attachments: Attachment[] = [],
  extra: Partial<Pick<MessageRecord, "observerNote">> = {},
  prepare?: (message: MessageRecord) => void,
): MessageRecord {
  const store = app.store;
  const mentions = mentionsIn(app, conversation.workspaceId, body);
  const message: MessageRecord = {
    id: store.newId("msg"),
    workspaceId: conversation.workspaceId,
    roomId: conversation.id,
    parentId: parent?.id ?? null,
    authorMemberId: author?.id ?? null,
    kind: "message",
    body,
    createdAt: store.now(),
    editedAt: null,
    deleted: false,
    pinned: false,
    reactions: [],
    attachments,
    replyCount: 0,
    lastReplyAt: null,
    replyAuthorIds: [],
    roomMention: mentions.room,
    mentionIds: mentions.ids,
    seq: store.nextSeq(),
    ...extra,
  };
  prepare?.(message);
  store.messages.set(message.id, message);
  publishMessage(app, "message.created", message);
  if (parent) {
    parent.replyCount++;
    parent.lastReplyAt = message.createdAt;
    if (author) parent.replyAuthorIds = [author.id, ...parent.replyAuthorIds.filter((id) => id !== author.id)].slice(0, 3);
    publishMessage(app, "message.updated", parent);
  }
  for (const listener of postedListeners) listener(app, message);
  return message;
}
