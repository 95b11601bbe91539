import { randomBytes } from "node:crypto";
import { TokenTable } from "./auth.ts";
import type {
  Capabilities,
  ConversationRecord,
  FileRecord,
  GatewayRecord,
  HeldRecord,
  InboxBook,
  MemberRecord,
  OwnerAskRecord,
  MessageRecord,
  PermissionRecord,
  RunRecord,
  UserRecord,
  WorkspaceRecord,
} from "./types.ts";

export interface ChatConversation {
  id: string;
  title: string;
  startedAt: string;
  imported?: { id: string; runtime: string; computerName: string; cwd: string; resumable: boolean; skipped: number; sessionId: string };
}

export interface ChatConversations {
  current: string;
  list: ChatConversation[];
  /** Sessions whose new turns were appended since. */
  appended?: string[];
}

const SERVER_VERSION = "0.9.4";
export const MESSAGE_PAGE_SIZE = 60;

export const DEFAULT_CAPABILITIES: Capabilities = {
  features: [],
  files: true,
  // The demo server sends mail through its own settings, for every workspace.
  mail: true,
  voice: false,
  huddles: false,
  publicLinks: false,
  huddleLinkGuests: false,
  maxUploadBytes: 25 * 1024 * 1024,
  transcription: "off",
  messageDeleteMinutes: 60,
};

/** The whole in-memory state of the stand-in server. */
export class Store {
  users = new Map<string, UserRecord>();
  workspaces = new Map<string, WorkspaceRecord>();
  members = new Map<string, MemberRecord>();
  conversations = new Map<string, ConversationRecord>();
  messages = new Map<string, MessageRecord>();
  files = new Map<string, FileRecord>();
  gateways = new Map<string, GatewayRecord>();
  runs = new Map<string, RunRecord>();
  /** What GET /api/server and each workspace say the server runs; a test control changes it. */
  serverVersion = SERVER_VERSION;
  permissions = new Map<string, PermissionRecord>();
  /** Inbox bookkeeping by member id. */
  inbox = new Map<string, InboxBook>();
  held = new Map<string, HeldRecord>();
  ownerAsks = new Map<string, OwnerAskRecord>();
  /** Each agent chat's conversations, by chat id; messages without a conversation belong to the current one. */
  agentChats = new Map<string, ChatConversations>();
  tokens = new TokenTable();
  /** Presence as reported over the event stream, by member id. */
  presence = new Map<string, { active: boolean; available: boolean; at: number }>();

  private seq = 0;
  private lastTime = 0;

  /** This server's own address, for the paths of seeded files. */
  origin = "http://127.0.0.1";

  constructor(readonly maxUploadBytes: number = DEFAULT_CAPABILITIES.maxUploadBytes) {}

  newId(prefix: string): string {
    return `${prefix}_${randomBytes(6).toString("hex")}`;
  }

  /** Keeps an uploaded file of a workspace; its name is already cleaned by the caller. */
  addFile(workspaceId: string, uploadedBy: string, name: string, contentType: string, data: Buffer, createdAt = new Date().toISOString()): FileRecord {
    const file: FileRecord = { id: this.newId("file"), workspaceId, name, contentType, size: data.length, data, createdAt, uploadedBy };
    this.files.set(file.id, file);
    return file;
  }

  nextSeq(): number {
    return ++this.seq;
  }

  /**
   * A strictly increasing time for what is posted now, so live posts keep their order. Messages
   * may still share a time (a made-up room can ask for it, as imports do on a real server); pages
   * cut by time answer those as a real server would.
   */
  now(at?: number): string {
    const wanted = at ?? Date.now();
    this.lastTime = Math.max(wanted, this.lastTime + 1);
    return new Date(this.lastTime).toISOString();
  }

  /** Adds a room or direct message: empty settings unless `fields` gives them. */
  addConversation(
    fields: Partial<ConversationRecord> &
      Pick<ConversationRecord, "kind" | "memberIds" | "workspaceId" | "createdBy" | "createdAt">,
  ): ConversationRecord {
    const record: ConversationRecord = {
      id: this.newId(fields.kind === "room" ? "room" : "dm"),
      name: "",
      topic: "",
      icon: "",
      color: "",
      private: false,
      autoJoin: false,
      agents: [],
      agentId: null,
      observerIds: [],
      archivedAt: null,
      notifyChoice: {},
      lastReadAt: {},
      ...fields,
    };
    this.conversations.set(record.id, record);
    return record;
  }

  userByEmail(email: string): UserRecord | undefined {
    const wanted = email.trim().toLowerCase();
    for (const user of this.users.values()) if (user.email.toLowerCase() === wanted) return user;
    return undefined;
  }

  /** The user's live member records, one per workspace they belong to. */
  membershipsOf(userId: string): MemberRecord[] {
    return [...this.members.values()].filter((m) => m.userId === userId && !m.removedAt);
  }

  memberIn(workspaceId: string, userId: string): MemberRecord | undefined {
    return this.membershipsOf(userId).find((m) => m.workspaceId === workspaceId);
  }

  membersOf(workspaceId: string): MemberRecord[] {
    return [...this.members.values()].filter((m) => m.workspaceId === workspaceId);
  }

  memberByHandle(workspaceId: string, handle: string): MemberRecord | undefined {
    const wanted = handle.toLowerCase();
    return this.membersOf(workspaceId).find((m) => !m.removedAt && m.handle.toLowerCase() === wanted);
  }

  /** A handle not yet taken in the workspace, built from `base`. */
  freeHandle(workspaceId: string, base: string): string {
    const stem = base.toLowerCase().replace(/[^a-z0-9_-]+/g, "").slice(0, 24) || "member";
    let handle = stem;
    for (let n = 2; this.memberByHandle(workspaceId, handle); n++) handle = `${stem}${n}`;
    return handle;
  }

  conversationsOf(workspaceId: string): ConversationRecord[] {
    return [...this.conversations.values()].filter((c) => c.workspaceId === workspaceId);
  }

  /** Whether a member may read a conversation (public rooms: everyone in the workspace). */
  canRead(conversation: ConversationRecord, member: MemberRecord): boolean {
    if (conversation.workspaceId !== member.workspaceId) return false;
    if (conversation.kind === "room" && !conversation.private) return true;
    return conversation.memberIds.includes(member.id) || conversation.observerIds.includes(member.id);
  }

  canPost(conversation: ConversationRecord, member: MemberRecord): boolean {
    if (!this.canRead(conversation, member) || conversation.archivedAt) return false;
    if (conversation.observerIds.includes(member.id)) return false;
    return conversation.memberIds.includes(member.id) || (conversation.kind === "room" && !conversation.private);
  }

  /** Top-level messages and replies of a conversation, in time order (ties by insertion). */
  messagesIn(roomId: string): MessageRecord[] {
    return [...this.messages.values()]
      .filter((m) => m.roomId === roomId)
      .sort((a, b) => (a.createdAt < b.createdAt ? -1 : a.createdAt > b.createdAt ? 1 : a.seq - b.seq));
  }

  repliesTo(rootId: string): MessageRecord[] {
    const root = this.messages.get(rootId);
    if (!root) return [];
    return this.messagesIn(root.roomId).filter((m) => m.parentId === rootId);
  }

  // --- views: records as the interface reads them -------------------------------------

  workspaceView(workspace: WorkspaceRecord) {
    return {
      id: workspace.id,
      name: workspace.name,
      logoUrl: workspace.logoUrl,
      serverVersion: this.serverVersion,
      capabilities: { ...workspace.capabilities, features: [...workspace.capabilities.features] },
      inviteCode: workspace.inviteCode,
      description: workspace.description ?? "",
      inviteCreatedAt: workspace.inviteCreatedAt ?? workspace.createdAt,
      inviteCreatedBy: workspace.inviteCreatedBy ?? null,
      inviteUses: workspace.inviteUses ?? 0,
    };
  }

  workspaceSummary(member: MemberRecord) {
    const workspace = this.workspaces.get(member.workspaceId)!;
    let unread = 0;
    let mentions = 0;
    for (const conversation of this.conversationsOf(workspace.id)) {
      if (!conversation.memberIds.includes(member.id) || conversation.archivedAt) continue;
      const counts = this.unreadCounts(conversation, member);
      unread += counts.unread;
      mentions += counts.mentions;
    }
    return {
      id: workspace.id,
      name: workspace.name,
      logoUrl: workspace.logoUrl,
      role: member.role,
      memberId: member.id,
      agents: this.membersOf(workspace.id).filter((m) => m.kind === "agent" && !m.removedAt).length,
      unread,
      mentions,
    };
  }

  memberView(member: MemberRecord) {
    const { workspaceId: _workspace, userId: _user, ...view } = member;
    return view;
  }

  userView(user: UserRecord) {
    const { passwordHash: _hash, ...view } = user;
    return view;
  }

  meView(user: UserRecord, workspaceId: string | null) {
    const memberships = this.membershipsOf(user.id);
    const member = memberships.find((m) => m.workspaceId === workspaceId) ?? memberships[0];
    const workspace = member ? this.workspaces.get(member.workspaceId) : undefined;
    return {
      user: this.userView(user),
      member: member ? this.memberView(member) : null,
      workspace: workspace ? this.workspaceView(workspace) : null,
      workspaces: memberships.map((m) => this.workspaceSummary(m)),
    };
  }

  unreadCounts(conversation: ConversationRecord, member: MemberRecord) {
    const since = conversation.lastReadAt[member.id] ?? null;
    let unread = 0;
    let mentions = 0;
    for (const message of this.messagesIn(conversation.id)) {
      if (message.parentId || message.deleted || message.authorMemberId === member.id) continue;
      if (since && message.createdAt <= since) continue;
      unread++;
      if (message.roomMention || message.mentionIds.includes(member.id)) mentions++;
    }
    return { unread, mentions };
  }

  defaultNotify(conversation: ConversationRecord): "all" | "mentions" {
    return conversation.kind === "room" ? "mentions" : "all";
  }

  /** A conversation as one member sees it: their counts, read mark and notify level. */
  conversationView(conversation: ConversationRecord, member: MemberRecord) {
    const { workspaceId: _workspace, notifyChoice, lastReadAt, ...rest } = conversation;
    const chosen = notifyChoice[member.id];
    const pinCount = this.messagesIn(conversation.id).filter((m) => m.pinned && !m.deleted).length;
    return {
      ...rest,
      ...this.unreadCounts(conversation, member),
      lastReadAt: lastReadAt[member.id] ?? null,
      notify: chosen ?? this.defaultNotify(conversation),
      notifyChosen: chosen !== undefined,
      pinCount,
      canPost: this.canPost(conversation, member),
    };
  }

  inboxOf(memberId: string): InboxBook {
    let book = this.inbox.get(memberId);
    if (!book) {
      book = { readIds: new Set(), unreadIds: new Set(), threadReadAt: new Map(), follows: new Map(), saved: new Map() };
      this.inbox.set(memberId, book);
    }
    return book;
  }

  /** A message as readers see it; a poll shows its counts, and its voters unless anonymous. */
  messageView(message: MessageRecord) {
    const { workspaceId: _workspace, mentionIds: _mentions, seq: _seq, pinnedBy: _by, pinnedAt: _at, poll, ...view } = message;
    if (view.deleted) return { ...view, body: "", attachments: [], reactions: [] };
    const shown = poll ? { ...view, poll: pollView(poll) } : view;
    // Files seeded before the server knew its address carry a path only.
    if (shown.attachments.some((a) => a.url.startsWith("/"))) {
      return { ...shown, attachments: shown.attachments.map((a) => (a.url.startsWith("/") ? { ...a, url: this.origin + a.url } : a)) };
    }
    return shown;
  }

  runView(run: RunRecord) {
    const { workspaceId: _workspace, approvalText: _text, interruption: _facts, ...view } = run;
    const permissions = [...this.permissions.values()]
      .filter((p) => p.runId === run.id && p.status === "pending")
      .map((p) => ({ id: p.id, deciderIds: [...p.deciderIds], summary: p.summary, expiresAt: p.expiresAt }));
    return { ...view, permissions };
  }

  gatewayView(gateway: GatewayRecord) {
    const { workspaceId: _workspace, ...view } = gateway;
    return view;
  }

  permissionView(permission: PermissionRecord) {
    const { workspaceId: _workspace, ...view } = permission;
    return view;
  }
}

export function pollView(poll: NonNullable<MessageRecord["poll"]>) {
  const voters = new Set(poll.options.flatMap((o) => o.voterIds));
  return {
    question: poll.question,
    options: poll.options.map((o) => ({ id: o.id, text: o.text, votes: o.voterIds.length, voterIds: poll.anonymous ? [] : [...o.voterIds], addedBy: o.addedBy })),
    multiple: poll.multiple,
    anonymous: poll.anonymous,
    allowAdding: poll.allowAdding,
    closesAt: poll.closesAt,
    closedAt: poll.closedAt,
    closedBy: poll.closedBy,
    voters: voters.size,
  };
}
