/**
 * Records the server owns, as the interface reads them. Fields the interface
 * does not rely on are optional; times are ISO 8601 texts in UTC and ids are
 * opaque strings. Each area may read further fields of its own.
 */

export type ServerFeature = string;

export interface MemberStatus {
  /** One emoji; "🔕" means do not disturb. */
  emoji: string;
  text: string;
  /** Null means until cleared. */
  expiresAt: string | null;
}

export interface User {
  id: string;
  name: string;
  email: string;
  title?: string;
  pronouns?: string;
  /** An IANA zone name. */
  timeZone?: string;
  about?: string;
  status?: MemberStatus | null;
  photoUrl?: string | null;
}

export interface Capabilities {
  features?: ServerFeature[];
  files: boolean;
  mail: boolean;
  voice?: boolean;
  huddles?: boolean;
  publicLinks?: boolean;
  huddleLinkGuests?: boolean;
  /** 0 = unknown. */
  maxUploadBytes: number;
  /** "off" when the server has no speech-to-text provider. */
  transcription: string;
  messageDeleteMinutes?: number;
}

/** What the store uses until the workspace is loaded: no optional feature at all. */
export const DEFAULT_CAPABILITIES: Capabilities = {
  files: false,
  mail: false,
  maxUploadBytes: 0,
  transcription: "off",
  features: [],
};

export interface Workspace {
  id: string;
  name: string;
  logoUrl?: string | null;
  /** The server's semantic version text. */
  serverVersion?: string;
  capabilities: Capabilities;
  inviteCode?: string;
  description?: string;
  inviteCreatedAt?: string | null;
  inviteCreatedBy?: string | null;
  inviteUses?: number;
}

export interface WorkspaceSummary {
  id: string;
  name: string;
  logoUrl?: string | null;
  role?: "owner" | "member";
  memberId?: string;
  agents?: number;
  unread?: number;
  mentions?: number;
}

interface AgentSettings {
  ownerMemberId: string;
  runtime: "claude-code" | "codex" | "acp";
  gatewayId: string | null;
  shareMode?: "everyone" | "people" | "private";
  shares?: { memberId: string; permission: string }[];
  maintainers?: string[];
  ownership?: "workspace";
  needsOwnerSince?: string | null;
  job?: "stand_in" | "status_reporter";
  model?: string;
  permissionMode?: string;
  sessionMode?: string;
  requireApproval?: boolean;
  workdir?: string;
  accessLevel?: "read_only" | "edit" | "full";
  pausedAt?: string | null;
  [field: string]: unknown;
}

export interface Member {
  id: string;
  kind: "human" | "agent";
  handle: string;
  displayName: string;
  photoUrl?: string | null;
  /** An agent's built-in portrait. */
  portraitId?: string | null;
  email?: string;
  role?: "owner" | "member";
  title?: string;
  pronouns?: string;
  about?: string;
  timeZone?: string;
  status?: MemberStatus | null;
  hidden?: boolean;
  /** Someone who left; kept so old messages keep a name. */
  removedAt?: string | null;
  joinedAt?: string;
  agent?: AgentSettings;
}

export interface Me {
  /** Without it the token is no longer good. */
  user?: User;
  member?: Member;
  workspace?: Workspace | null;
  workspaces?: WorkspaceSummary[];
}

export type NotifyLevel = "all" | "mentions" | "off";

export interface Conversation {
  id: string;
  kind: "room" | "dm" | "agent";
  purpose?: "notes" | "relay_dm" | "agent_chat" | "agent_pair";
  name?: string;
  topic?: string;
  icon?: string;
  color?: string;
  private?: boolean;
  autoJoin?: boolean;
  memberIds: string[];
  agents?: { memberId: string; visibleFrom?: string | null; addedBy?: string | null; [field: string]: unknown }[];
  agentId?: string | null;
  /** The agent that answers messages mentioning nobody, or null. */
  answerAgentId?: string | null;
  relay?: { id: string; name: string };
  projectId?: string | null;
  guideline?: { text: string; updatedBy: string; updatedAt: string };
  background?: boolean;
  createdBy?: string | null;
  createdAt?: string;
  unread?: number;
  mentions?: number;
  lastReadAt?: string | null;
  notify?: NotifyLevel;
  notifyChosen?: boolean;
  pinCount?: number;
  archivedAt?: string | null;
  /** False for an observer; missing reads as true. */
  canPost?: boolean;
  observerIds?: string[];
}

export interface Reaction {
  /** A character, or ":name:" for a custom emoji. */
  emoji: string;
  memberIds: string[];
  relays?: { name: string }[];
}

interface AttachmentClip {
  kind: "audio_clip" | "video_clip";
  durationMs: number;
  posterUrl?: string | null;
  waveform?: number[];
  transcript?: string | null;
  [field: string]: unknown;
}

export interface Attachment {
  id: string;
  name: string;
  contentType: string;
  size: number;
  url: string;
  version?: number;
  comments?: number;
  clip?: AttachmentClip;
}

export interface Message {
  id: string;
  roomId: string;
  parentId: string | null;
  authorMemberId: string | null;
  kind: "message" | "system";
  body: string;
  createdAt: string;
  editedAt?: string | null;
  deleted?: boolean;
  pinned?: boolean;
  reactions?: Reaction[];
  attachments?: Attachment[];
  replyCount?: number;
  lastReplyAt?: string | null;
  /** The latest three repliers, newest first. */
  replyAuthorIds?: string[];
  roomMention?: boolean;
  system?: { event: string; automation?: unknown; agentId?: string; [field: string]: unknown };
  bot?: { id: string; name: string; kind: string };
  app?: { card: "preview" | "publish_request" | "published"; status?: string; appName?: string };
  standIn?: { forMemberId: string };
  formerAuthor?: { displayName: string; [field: string]: unknown };
  poll?: Record<string, unknown>;
  blocks?: unknown[];
  [field: string]: unknown;
}

type RunStatus =
  | "approval"
  | "queued"
  | "running"
  | "succeeded"
  | "failed"
  | "cancelled"
  | "declined"
  | "interrupted";

export interface Run {
  id: string;
  agentMemberId: string;
  roomId: string;
  requestedBy?: string;
  triggerMessageId?: string | null;
  threadRootId?: string | null;
  replyMessageId?: string | null;
  status: RunStatus;
  waitReason?: "computer_offline" | "budget" | "paused";
  position?: number;
  budget?: unknown;
  activity?: { kind: string; text: string; at: string }[];
  error?: string | null;
  permissions?: unknown;
  session?: { mode?: string; runtime?: string; shortId?: string; sessionId?: string; workdir?: string; note?: string };
  runtime?: string;
  authorization?: { basis: string; reason: string };
  reconnectBy?: string | null;
  recovery?: { by: string; action: string };
  usage?: unknown;
  /** A run started by a one-off command; `result` is the text it produced. */
  ephemeral?: { result?: string; [field: string]: unknown };
  createdAt: string;
  startedAt?: string | null;
  finishedAt?: string | null;
}

export interface Approval {
  run: Run;
  /** Markdown. */
  text: string;
  where: string;
}

export interface PermissionRequest {
  id: string;
  status: string;
  agentMemberId: string;
  roomId: string;
  tool: string;
  summary: string;
  input?: unknown;
  cwd?: string;
  where?: string;
  suggestedRule?: string;
  deciderIds?: string[];
  expiresAt?: string;
  createdAt: string;
  /** The run that asked, when a run did. */
  runId?: string;
}

export interface Gateway {
  id: string;
  name: string;
  kind: "computer" | "server";
  online: boolean;
  ownerMemberId?: string;
  alwaysOn?: boolean;
  /** What the owner set; null follows what the gateway reports. */
  alwaysOnSetting?: boolean | null;
  /** The workspace's own computer: workspace agents run here. */
  workspaceOwned?: boolean;
  lastSeenAt?: string | null;
  connectedAt?: string | null;
  tokenCreatedAt?: string | null;
  /** How many requests to its agents wait for it to come online, as the server counts them. */
  waiting?: number;
  info?: {
    version?: string;
    install?: string;
    hostname?: string;
    /** Present when the gateway runs inside WSL, with its distro when known. */
    inWsl?: boolean | { distro?: string };
    alwaysOn?: boolean;
    platform?: string;
    runtimes?: { runtime: string; [field: string]: unknown }[];
    claudeCodeVersion?: string;
    codexVersion?: string;
    /** Where its agents' work folders are made. */
    workRoot?: string;
    /** Whether it can hand over its agents' past sessions. */
    historyImport?: boolean;
  };
}

/** The set-up of a server computer: lines for gateway.env, compose and a plain docker run. */
export interface ServerComputerSetup {
  composeEnv: string[];
  compose: string[];
  dockerRun: string[];
}

/** A new computer or a new token: the token is shown once and never kept. */
export interface IssuedGateway {
  gateway: Gateway;
  token: string;
  commands: string[];
  server?: ServerComputerSetup;
}

/** An entry of a to-do's `dependsOn`, `blocking` and `related` lists. */
interface LinkedTodo {
  id: string;
  title: string;
  status: "open" | "done";
  stage?: string;
  doerId?: string | null;
  /** False when the viewer may not open it: its title shows without a link. */
  visible?: boolean;
}

export interface TodoRecurrence {
  freq: "daily" | "weekly" | "monthly";
  /** Weekly only: 0 (Sunday) to 6, ascending. */
  weekdays?: number[];
}

/** An agent's work on a to-do. */
interface TodoAgent {
  memberId: string;
  state: "working" | "subtasks" | "review" | "blocked" | "plan" | "failed" | "none" | string;
  handedBy?: string | null;
  finish?: "review" | "close";
  report?: "thread" | "chat";
  reportRoomId?: string | null;
  reportThreadId?: string | null;
  summary?: string | null;
  blocker?: string | null;
  needs?: string | null;
  run?: Run | null;
}

export interface SplitPlanItem {
  title: string;
  notes: string;
  agentId: string | null;
}

/** A planning round by several agents on a task. */
export interface TodoPlanning {
  id?: string;
  state?: "planning" | "proposed" | "escalated" | "approved" | string;
  round?: number;
  roundsLimit?: number;
  agentIds?: string[];
  agreedBy?: string[];
  turnAgentId?: string | null;
  deadlineAt?: string | null;
  proposedBy?: string | null;
  plan?: { approach?: string; steps?: string[]; differed?: string; risks?: string; questions?: string; suggestedAgentId?: string | null } | null;
  context?: Partial<Record<"thread" | "subtasks" | "activity" | "knowledge" | "repository", boolean>>;
  stuck?: { question?: string; agreed?: string; options?: { title: string; means: string; backers: string[] }[] } | null;
  endReason?: string | null;
  steps?: { title: string; done: boolean }[];
  approvedBy?: string | null;
  chosenAgentId?: string | null;
}

/**
 * A personal to-do, or a project task (with `projectId`), or a sub-task (with `parentId`):
 * one record on the server.
 */
export interface Todo {
  id: string;
  title: string;
  notes?: string;
  status: "open" | "done";
  stage?: "todo" | "doing" | "blocked" | "review" | "done" | string;
  statusId?: string | null;
  ownerId?: string;
  assigneeId?: string | null;
  assigneeIds?: string[];
  parentId?: string | null;
  projectId?: string | null;
  visibility?: "private" | "project";
  ref?: string | null;
  priority?: "high" | "normal" | "low";
  dueAt?: string | null;
  allDay?: boolean;
  startAt?: string | null;
  recurrence?: TodoRecurrence | null;
  autoStart?: boolean;
  remindAt?: string | null;
  labels?: string[];
  suggestion?: "pending" | null;
  suggestedBy?: string | null;
  source?: { messageId?: string; roomId?: string; parentId?: string | null; authorId?: string | null; excerpt?: string; deleted?: boolean } | null;
  roomId?: string | null;
  agent?: TodoAgent | null;
  agentPausedAt?: string | null;
  plan?: { items: SplitPlanItem[]; note?: string } | null;
  planning?: TodoPlanning | null;
  blocked?: { needs?: string; onMemberId?: string | null; byMemberId?: string | null; at?: string } | null;
  subtasks?: { done: number; total: number; blocked?: boolean } | null;
  dependsOn?: LinkedTodo[];
  blocking?: LinkedTodo[];
  related?: LinkedTodo[];
  position?: number | null;
  unread?: boolean;
  completedAt?: string | null;
  createdAt: string;
  updatedAt?: string;
  canEdit?: boolean;
  acceptance?: string;
}

/** Where a notification or a tray item leads. */
export type NotifyTarget =
  | { kind: "message"; roomId: string; messageId: string; parentId: string | null }
  | { kind: "conversation"; id: string }
  | { kind: "settings"; tab: string; accountPart?: string }
  | { kind: "agent"; agentId: string }
  | { kind: "approvals" }
  | { kind: "todos" }
  | { kind: "workspace"; workspaceId: string };

/** One event of the event stream: a "<area>.<what>" type and its fields. */
export interface ServerEvent {
  type: string;
  [field: string]: unknown;
}
