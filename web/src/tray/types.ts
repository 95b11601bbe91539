import type { KeepAwakeState } from "../keepawake/types";

/** Where the tray asks the main window to go. */
export type TrayNavigateTarget =
  | { kind: "conversation"; id: string }
  | { kind: "message"; roomId: string; messageId: string; parentId: string | null }
  | { kind: "agent"; agentId: string }
  | { kind: "settings"; tab: string; accountPart?: string }
  | { kind: "approvals" }
  | { kind: "todos" }
  | { kind: "workspace"; workspaceId: string };

/** A decision taken in the tray panel, carried out by the main window. */
export type TrayAction =
  | { type: "permission"; requestId: string; decision: "allow" | "deny" }
  | { type: "approval"; runId: string; approve: boolean };

type TrayAgentStatus = "working" | "ready" | "offline";

export interface TrayAgent {
  id: string;
  name: string;
  handle: string;
  status: TrayAgentStatus;
  runtime: string;
  startedAt: string | null;
  toApprove: number;
  mine: boolean;
}

export interface TrayWaitingItem {
  kind: "permission" | "approval";
  id: string;
  /** The agent's member id, which picks its portrait; null from a sender that didn't say. */
  agentId: string | null;
  agentName: string;
  title: string;
  where: string;
  from: string | null;
  conversationId: string | null;
}

export interface TrayConversation {
  id: string;
  title: string;
  unread: number;
  mentions: number;
}

export interface TrayWorkspace {
  id: string;
  name: string;
  unread: number;
  mentions: number;
  current: boolean;
}

export interface TrayTodos {
  open: number;
  overdue: number;
  dueToday: number;
  review: number;
}

interface TrayLastRun {
  agentName: string;
  status: string;
  where: string;
  at: string;
  conversationId: string;
}

export interface TrayRunsToday {
  count: number;
  done: number;
  failed: number;
  active: number;
  last: TrayLastRun | null;
}

export interface TrayGatewayUpdate {
  id: string;
  name: string;
  bundled: boolean;
}

export interface TraySnapshot {
  signedIn: boolean;
  connection: "connecting" | "online" | "offline";
  server?: string;
  serverHost?: string;
  workspaceId?: string;
  workspaceName?: string;
  workspaceLogo?: string | null;
  workspaces?: TrayWorkspace[];
  me?: { id: string; name: string };
  agents?: TrayAgent[];
  working?: number;
  workingHere?: number;
  waiting?: number;
  waitingItems?: TrayWaitingItem[];
  mentions?: number;
  unread?: number;
  conversations?: TrayConversation[];
  todos?: TrayTodos | null;
  todosAttention?: number;
  runsToday?: TrayRunsToday | null;
  gatewayUpdates?: TrayGatewayUpdate[];
}

/** The local gateway status as the host reads it (only what the panel uses). */
export interface LocalGatewayStatus {
  available?: boolean;
  status?: {
    connections?: { connected?: boolean; workspaceName?: string; workspace?: { name?: string }; lastError?: string | null }[];
    running?: boolean;
    claudeCodeVersion?: string;
    codexVersion?: string;
  } | null;
  service?: { installed?: boolean } | null;
  managesService?: boolean;
  error?: string | null;
}

export interface TrayPanelState {
  snapshot: TraySnapshot | null;
  local: LocalGatewayStatus | null;
  keepAwake: KeepAwakeState | null;
}
