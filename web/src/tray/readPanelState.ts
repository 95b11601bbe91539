import { choiceOf, countOf, idOf, textOrNull } from "../api/recordFields";
import type { KeepAwakeState } from "../keepawake/types";
import { isRecord, listOf, pictureAddress, textOrAbsent, withoutDirectionControls } from "../lib/outside";
import type {
  LocalGatewayStatus,
  TrayAction,
  TrayAgent,
  TrayConversation,
  TrayGatewayUpdate,
  TrayNavigateTarget,
  TrayPanelState,
  TrayRunsToday,
  TraySnapshot,
  TrayTodos,
  TrayWaitingItem,
  TrayWorkspace,
} from "./types";

/*
 * What the tray panel is handed through the host (the main window's snapshot of the workspace,
 * beside the host's own answers), and what the panel hands back to the main window: read once
 * where each enters. A row without an id or a name is left out; a count that isn't one is 0.
 */

const nameOf = (value: unknown): string | undefined => {
  const text = textOrAbsent(value);
  return text === undefined ? undefined : withoutDirectionControls(text);
};

function readWorkspace(value: unknown): TrayWorkspace | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  const name = nameOf(value.name);
  return id && name !== undefined ? { id, name, unread: countOf(value.unread), mentions: countOf(value.mentions), current: value.current === true } : null;
}

function readAgent(value: unknown): TrayAgent | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  const name = nameOf(value.name);
  if (!id || name === undefined) return null;
  return {
    id,
    name,
    handle: textOrAbsent(value.handle) ?? "",
    status: choiceOf(value.status, ["working", "ready", "offline"] as const) ?? "offline",
    runtime: textOrAbsent(value.runtime) ?? "",
    startedAt: textOrNull(value.startedAt),
    toApprove: countOf(value.toApprove),
    mine: value.mine === true,
  };
}

function readWaitingItem(value: unknown): TrayWaitingItem | null {
  if (!isRecord(value)) return null;
  const kind = choiceOf(value.kind, ["permission", "approval"] as const);
  const id = idOf(value.id);
  if (!kind || !id) return null;
  return {
    kind,
    id,
    agentId: idOf(value.agentId) ?? null,
    agentName: nameOf(value.agentName) ?? "",
    title: textOrAbsent(value.title) ?? "",
    where: textOrAbsent(value.where) ?? "",
    from: textOrNull(value.from),
    conversationId: idOf(value.conversationId) ?? null,
  };
}

function readConversation(value: unknown): TrayConversation | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  const title = nameOf(value.title);
  return id && title !== undefined ? { id, title, unread: countOf(value.unread), mentions: countOf(value.mentions) } : null;
}

function readTodos(value: unknown): TrayTodos | null {
  if (!isRecord(value)) return null;
  return { open: countOf(value.open), overdue: countOf(value.overdue), dueToday: countOf(value.dueToday), review: countOf(value.review) };
}

function readRunsToday(value: unknown): TrayRunsToday | null {
  if (!isRecord(value)) return null;
  const last = isRecord(value.last) ? value.last : null;
  const conversationId = last ? idOf(last.conversationId) : undefined;
  return {
    count: countOf(value.count),
    done: countOf(value.done),
    failed: countOf(value.failed),
    active: countOf(value.active),
    last:
      last && conversationId
        ? {
            agentName: nameOf(last.agentName) ?? "",
            status: textOrAbsent(last.status) ?? "",
            where: textOrAbsent(last.where) ?? "",
            at: textOrAbsent(last.at) ?? "",
            conversationId,
          }
        : null,
  };
}

function readGatewayUpdate(value: unknown): TrayGatewayUpdate | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  const name = nameOf(value.name);
  return id && name !== undefined ? { id, name, bundled: value.bundled === true } : null;
}

const COUNTS = ["working", "workingHere", "waiting", "mentions", "unread", "todosAttention"] as const;

/** The main window's summary of the workspace, or null when it isn't one. */
export function readTraySnapshot(value: unknown): TraySnapshot | null {
  if (!isRecord(value)) return null;
  const snapshot: TraySnapshot = {
    signedIn: value.signedIn === true,
    connection: choiceOf(value.connection, ["connecting", "online", "offline"] as const) ?? "connecting",
  };
  for (const key of ["server", "serverHost", "workspaceId"] as const) {
    const text = textOrAbsent(value[key]);
    if (text !== undefined) snapshot[key] = text;
  }
  const workspaceName = nameOf(value.workspaceName);
  if (workspaceName !== undefined) snapshot.workspaceName = workspaceName;
  if ("workspaceLogo" in value) snapshot.workspaceLogo = pictureAddress(value.workspaceLogo) ?? null;
  if (Array.isArray(value.workspaces)) snapshot.workspaces = listOf(value.workspaces, readWorkspace, "a tray workspace");
  if (isRecord(value.me) && idOf(value.me.id)) snapshot.me = { id: value.me.id as string, name: nameOf(value.me.name) ?? "" };
  if (Array.isArray(value.agents)) snapshot.agents = listOf(value.agents, readAgent, "a tray agent");
  for (const key of COUNTS) if (key in value) snapshot[key] = countOf(value[key]);
  if (Array.isArray(value.waitingItems)) snapshot.waitingItems = listOf(value.waitingItems, readWaitingItem, "a tray request");
  if (Array.isArray(value.conversations)) snapshot.conversations = listOf(value.conversations, readConversation, "a tray conversation");
  if ("todos" in value) snapshot.todos = readTodos(value.todos);
  if ("runsToday" in value) snapshot.runsToday = readRunsToday(value.runsToday);
  if (Array.isArray(value.gatewayUpdates)) snapshot.gatewayUpdates = listOf(value.gatewayUpdates, readGatewayUpdate, "a computer's update");
  return snapshot;
}

/**
 * What the panel is handed: the snapshot read, and the host's own answers (its gateway's status,
 * keep-awake) as the host's readers shaped them, when they are records at all.
 */
export function readTrayPanelState(value: unknown): TrayPanelState | null {
  if (!isRecord(value)) return null;
  return {
    snapshot: readTraySnapshot(value.snapshot),
    local: isRecord(value.local) ? (value.local as LocalGatewayStatus) : null,
    keepAwake: isRecord(value.keepAwake) ? (value.keepAwake as unknown as KeepAwakeState) : null,
  };
}

/** Where the tray asks the main window to go, or null when it isn't a place. */
export function readTrayTarget(value: unknown): TrayNavigateTarget | null {
  if (!isRecord(value)) return null;
  switch (value.kind) {
    case "conversation": {
      const id = idOf(value.id);
      return id ? { kind: "conversation", id } : null;
    }
    case "message": {
      const roomId = idOf(value.roomId);
      const messageId = idOf(value.messageId);
      return roomId && messageId ? { kind: "message", roomId, messageId, parentId: idOf(value.parentId) ?? null } : null;
    }
    case "agent": {
      const agentId = idOf(value.agentId);
      return agentId ? { kind: "agent", agentId } : null;
    }
    case "settings": {
      const tab = idOf(value.tab);
      if (!tab) return null;
      const accountPart = idOf(value.accountPart);
      return accountPart ? { kind: "settings", tab, accountPart } : { kind: "settings", tab };
    }
    case "approvals":
    case "todos":
      return { kind: value.kind };
    case "workspace": {
      const workspaceId = idOf(value.workspaceId);
      return workspaceId ? { kind: "workspace", workspaceId } : null;
    }
    default:
      return null;
  }
}

/** A decision the panel hands over, or null when it isn't one. */
export function readTrayAction(value: unknown): TrayAction | null {
  if (!isRecord(value)) return null;
  if (value.type === "permission") {
    const requestId = idOf(value.requestId);
    const decision = choiceOf(value.decision, ["allow", "deny"] as const);
    return requestId && decision ? { type: "permission", requestId, decision } : null;
  }
  if (value.type === "approval") {
    const runId = idOf(value.runId);
    return runId && typeof value.approve === "boolean" ? { type: "approval", runId, approve: value.approve } : null;
  }
  return null;
}
