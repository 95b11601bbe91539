/** Records the stand-in server keeps, shaped as the interface reads them. */

interface MemberStatus {
  emoji: string;
  text: string;
  expiresAt: string | null;
}

export interface UserRecord {
  id: string;
  name: string;
  email: string;
  passwordHash: string;
  title: string;
  pronouns: string;
  timeZone: string;
  about: string;
  status: MemberStatus | null;
  photoUrl: string | null;
}

export interface Capabilities {
  features: string[];
  files: boolean;
  mail: boolean;
  voice: boolean;
  huddles: boolean;
  publicLinks: boolean;
  huddleLinkGuests: boolean;
  maxUploadBytes: number;
  transcription: string;
  messageDeleteMinutes: number;
}

export interface WorkspaceRecord {
  id: string;
  name: string;
  logoUrl: string | null;
  inviteCode: string;
  createdAt: string;
  capabilities: Capabilities;
  description?: string;
  inviteCreatedAt?: string | null;
  inviteCreatedBy?: string | null;
  inviteUses?: number;
}

export interface AgentSettings {
  ownerMemberId: string;
  runtime: "claude-code" | "codex" | "acp";
  gatewayId: string | null;
  shareMode: "everyone" | "people" | "private";
  shares: { memberId: string; permission: string }[];
  maintainers: string[];
  model: string;
  permissionMode: string;
  sessionMode: string;
  requireApproval: boolean;
  workdir: string;
  accessLevel: "read_only" | "edit" | "full";
  pausedAt: string | null;
  needsOwnerSince: string | null;
  [field: string]: unknown;
}

export interface MemberRecord {
  id: string;
  workspaceId: string;
  userId: string | null;
  kind: "human" | "agent";
  handle: string;
  displayName: string;
  photoUrl: string | null;
  portraitId: string | null;
  email: string;
  role: "owner" | "member";
  title: string;
  pronouns: string;
  about: string;
  timeZone: string;
  status: MemberStatus | null;
  hidden: boolean;
  removedAt: string | null;
  joinedAt: string;
  agent?: AgentSettings;
}

export type NotifyLevel = "all" | "mentions" | "off";

export interface ConversationRecord {
  id: string;
  workspaceId: string;
  kind: "room" | "dm" | "agent";
  purpose?: "notes" | "relay_dm" | "agent_chat" | "agent_pair";
  relay?: { id: string; name: string };
  name: string;
  topic: string;
  icon: string;
  color: string;
  private: boolean;
  autoJoin: boolean;
  memberIds: string[];
  agents: { memberId: string; visibleFrom?: string | null; addedBy?: string | null }[];
  agentId: string | null;
  /** The guideline every agent working here is told. */
  guideline?: { text: string; updatedBy: string; updatedAt: string };
  /** The agent that answers messages mentioning nobody. */
  answerAgentId?: string | null;
  observerIds: string[];
  createdBy: string | null;
  createdAt: string;
  archivedAt: string | null;
  /** Per member: the notify level they picked (absent = the default). */
  notifyChoice: Record<string, NotifyLevel>;
  /** Per member: when they last read the conversation. */
  lastReadAt: Record<string, string | null>;
  /** A conversation between agents kept in the background: its agents leave no sessions behind. */
  background?: boolean;
}

interface Reaction {
  emoji: string;
  memberIds: string[];
  relays: { name: string }[];
}

export interface Attachment {
  id: string;
  name: string;
  contentType: string;
  size: number;
  url: string;
  version: number;
  comments: number;
}

export interface MessageRecord {
  id: string;
  workspaceId: string;
  roomId: string;
  parentId: string | null;
  authorMemberId: string | null;
  kind: "message" | "system";
  body: string;
  createdAt: string;
  editedAt: string | null;
  deleted: boolean;
  pinned: boolean;
  /** Who pinned it and when, while it is pinned. */
  pinnedBy?: string;
  pinnedAt?: string;
  reactions: Reaction[];
  attachments: Attachment[];
  replyCount: number;
  lastReplyAt: string | null;
  replyAuthorIds: string[];
  roomMention: boolean;
  /** Member ids this message mentions by handle. */
  mentionIds: string[];
  system?: { event: string; [key: string]: unknown };
  /** Who wrote it when they aren't in this workspace (a moved room). */
  formerAuthor?: { displayName: string };
  poll?: PollRecord;
  /** An app's card: a release, a publish request, or a request to move or archive it. */
  app?: Record<string, unknown>;
  /** A huddle's card: the huddle as it is now. */
  huddle?: Record<string, unknown>;
  /** A scheduled huddle's card: the meeting as it is now. */
  scheduledHuddle?: Record<string, unknown>;
  /** A note left by someone watching a conversation between agents; agents read it but aren't started. */
  observerNote?: { first: string };
  /** Structured content from relays and agents, and its shared state per block id. */
  blocks?: Record<string, unknown>[];
  blockState?: Record<string, Record<string, unknown>>;
  /** A copy the member sent to themself: where it came from. */
  savedFrom?: { roomId: string; roomName?: string; messageId: string; authorName?: string };
  /** In an agent chat: which of the chat's conversations holds it. */
  chatConversationId?: string;
  /** Posted by a relay. */
  bot?: { id: string; name: string; kind: string };
  card?: Record<string, unknown>;
  /** Insertion order: the tie-break when two messages share a time. */
  seq: number;
}

export interface FileRecord {
  id: string;
  workspaceId: string;
  name: string;
  contentType: string;
  size: number;
  data: Buffer;
  createdAt: string;
  uploadedBy: string;
  version?: number;
  commentCount?: number;
  /** When each member last opened it. */
  viewedBy?: Record<string, string>;
  /** Kept as a custom emoji's picture: no file anyone shared, so no file lists show it. */
  emoji?: true;
}

export interface GatewayRecord {
  id: string;
  workspaceId: string;
  name: string;
  kind: "computer" | "server";
  online: boolean;
  ownerMemberId: string;
  /** The effective flag: the owner's setting, else what the gateway reports. */
  alwaysOn: boolean;
  /** What the owner set; null follows the gateway's own report. */
  alwaysOnSetting?: boolean | null;
  /** The workspace's own computer: workspace agents run here. */
  workspaceOwned?: boolean;
  lastSeenAt: string | null;
  connectedAt: string | null;
  tokenCreatedAt: string | null;
  info: Record<string, unknown>;
}

export interface RunRecord {
  id: string;
  workspaceId: string;
  agentMemberId: string;
  roomId: string;
  requestedBy: string;
  triggerMessageId: string | null;
  threadRootId: string | null;
  replyMessageId: string | null;
  status: string;
  activity: { kind: string; text: string; at: string }[];
  error: string | null;
  createdAt: string;
  startedAt: string | null;
  finishedAt: string | null;
  /** Why a queued run waits ("computer_offline" while its computer is off). */
  waitReason?: string;
  /** The text of an approval request, when the run waits for its owner. */
  approvalText?: string;
  position?: number;
  session?: { mode: string; runtime?: string; shortId?: string; sessionId?: string; workdir?: string; note?: string };
  runtime?: string;
  authorization?: { basis: string; reason: string };
  reconnectBy?: string | null;
  recovery?: { by: string; action: string };
  /** What an interrupted run may have done, for the people who decide. */
  interruption?: Record<string, unknown>;
  budget?: Record<string, unknown>;
  usage?: { toolCalls: number; inputTokens: number; outputTokens: number };
}

export interface PermissionRecord {
  id: string;
  workspaceId: string;
  status: string;
  agentMemberId: string;
  roomId: string;
  tool: string;
  summary: string;
  input: Record<string, unknown>;
  cwd: string;
  where: string;
  suggestedRule: string;
  deciderIds: string[];
  expiresAt: string;
  createdAt: string;
  /** The run that waits for it. */
  runId?: string;
}

export interface ServerEvent {
  type: string;
  [key: string]: unknown;
}

export interface PollRecord {
  question: string;
  options: { id: string; text: string; voterIds: string[]; addedBy: string }[];
  multiple: boolean;
  anonymous: boolean;
  allowAdding: boolean;
  closesAt: string | null;
  closedAt: string | null;
  closedBy: string | null;
}

/** One member's inbox bookkeeping. */
export interface InboxBook {
  readIds: Set<string>;
  unreadIds: Set<string>;
  /** When the member last read each followed thread, by root id. */
  threadReadAt: Map<string, string>;
  /** Follow choices by root id. */
  follows: Map<string, { following: boolean; muted: boolean }>;
  saved: Map<string, { savedAt: string; doneAt: string | null; remindAt: string | null }>;
}

export interface HeldRecord {
  id: string;
  workspaceId: string;
  forMemberId: string;
  agentId: string;
  kind: string;
  pageId: string | null;
  title: string;
  from: string;
  audience: string;
  text: string;
  body?: string;
}

export interface OwnerAskRecord {
  id: string;
  workspaceId: string;
  kind: string;
  agentId: string;
  requesterId: string;
  targetId: string;
  status: string;
  access: { folders: { path: string; edit: boolean }[]; commands: string[]; web: string[] };
  question: string;
  why: string;
  triggerExcerpt: string;
  createdAt: string;
  decidedBy: string | null;
  decidedAt: string | null;
  granted: unknown;
  reason: string | null;
}
