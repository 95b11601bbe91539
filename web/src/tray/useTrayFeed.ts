import { useEffect, useRef, useState } from "react";
import * as bridge from "../lib/bridge";
import { localHostname } from "../lib/shell";
import { onWorkspaceEvent } from "../api/events";
import type { Run, Todo } from "../api/types";
import type { SettingsTarget } from "../workspace/navigation";
import { jumpToMessage } from "../lib/shell";
import { useOptionalSession } from "../session/SessionProvider";
import { useOptionalWorkspace, type WorkspaceValue } from "../workspace/context";
import { readRun } from "../api/readRuns";
import { isRecord, listOf } from "../lib/outside";
import { readTrayAction, readTrayTarget } from "./readPanelState";
import { buildTraySnapshot, normalizeHostname } from "./snapshot";
import type { TrayAction, TrayNavigateTarget, TraySnapshot } from "./types";

const TRAY_RUNS_REFRESH_MS = 300_000;
const TRAY_SEND_DELAY_MS = 250;
const RUNS_EVENT_QUIET_MS = 1500;
const TODOS_EVENT_QUIET_MS = 500;
const CLOCK_MS = 60_000;

const SIGNED_OUT_SNAPSHOT: TraySnapshot = { signedIn: false, connection: "connecting" };

function startOfToday(now: number = Date.now()): string {
  const date = new Date(now);
  return new Date(date.getFullYear(), date.getMonth(), date.getDate()).toISOString();
}

function sendSnapshot(snapshot: TraySnapshot): void {
  bridge.invoke("tray_set_state", { snapshot }).catch(() => {});
}

/** Carries out what the tray panel decided. */
async function runTrayAction(ws: Pick<WorkspaceValue, "api">, action: TrayAction): Promise<void> {
  if (action?.type === "permission") await ws.api.decidePermission(action.requestId, action.decision);
  else if (action?.type === "approval") {
    if (action.approve) await ws.api.approveRun(action.runId);
    else await ws.api.declineRun(action.runId);
  }
}

/** Goes where the tray asked. */
async function navigateFromTray(
  ws: WorkspaceValue,
  target: TrayNavigateTarget | null,
  openSettings: (target: SettingsTarget | null) => void,
  openConversation: (id: string) => void,
  switchWorkspace: ((server: string, workspaceId: string) => void) | null,
): Promise<void> {
  if (!target || typeof target !== "object") return;
  const open = (id: string) => {
    openSettings(null);
    openConversation(id);
  };
  switch (target.kind) {
    case "conversation":
      open(target.id);
      return;
    case "message":
      openSettings(null);
      jumpToMessage({ roomId: target.roomId, messageId: target.messageId, parentId: target.parentId ?? null });
      return;
    case "agent": {
      let chat = ws.agentChat(target.agentId);
      if (!chat) {
        chat = await ws.api.agentChat(target.agentId);
        ws.upsertConversation(chat);
      }
      open(chat.id);
      return;
    }
    case "settings": {
      const next: SettingsTarget = { tab: target.tab as SettingsTarget["tab"] };
      if (target.accountPart) next.accountPart = target.accountPart;
      openSettings(next);
      return;
    }
    case "approvals": {
      const pending = ws.state.permissions.find((request) => (request.status ?? "pending") === "pending");
      const id = pending?.roomId ?? ws.state.approvals[0]?.run.roomId;
      if (id && ws.state.conversations.get(id)) open(id);
      return;
    }
    case "todos":
      openSettings(null);
      window.dispatchEvent(new CustomEvent("quorvane:open-todos"));
      return;
    case "workspace":
      switchWorkspace?.(ws.account.server, target.workspaceId);
      return;
  }
}

/**
 * Feeds the tray from the open workspace: a snapshot 250 ms after each change, and the
 * tray's navigation and decisions carried out here. Only inside the desktop app.
 */
export function useTrayFeed(
  openSettings: (target: SettingsTarget | null) => void,
  openConversation: (id: string) => void,
): void {
  const ws = useOptionalWorkspace();
  const session = useOptionalSession();
  const shell = bridge.inShell() && ws !== null;
  const [runs, setRuns] = useState<Run[] | null>(null);
  const [todos, setTodos] = useState<Todo[] | null>(null);
  const [now, setNow] = useState(() => Date.now());
  const [hostname, setHostname] = useState<string | null>(null);

  const latest = useRef({ ws, openSettings, openConversation, session });
  latest.current = { ws, openSettings, openConversation, session };

  useEffect(() => {
    if (!shell) return;
    let alive = true;
    void localHostname().then((name) => alive && setHostname(name));
    const api = latest.current.ws!.api;
    const loadRuns = () => {
      const at = Date.now();
      api.runsSince(startOfToday(at)).then(
        (answer) => {
          if (!alive) return;
          const list = Array.isArray(answer) ? answer : isRecord(answer) ? answer.runs : null;
          if (Array.isArray(list)) setRuns(listOf(list, readRun, "an agent run"));
          setNow(Date.now());
        },
        () => alive && setNow(Date.now()),
      );
    };
    const loadTodos = () => {
      if (typeof api.todos !== "function") return;
      api.todos().then(
        (list) => alive && setTodos(list),
        () => {},
      );
    };
    loadRuns();
    loadTodos();
    const runsTimer = window.setInterval(loadRuns, TRAY_RUNS_REFRESH_MS);
    const clock = window.setInterval(() => setNow(Date.now()), CLOCK_MS);
    let runsQuiet: number | undefined;
    let todosQuiet: number | undefined;
    const stopEvents = onWorkspaceEvent((event) => {
      if (event.type === "run.updated") {
        window.clearTimeout(runsQuiet);
        runsQuiet = window.setTimeout(loadRuns, RUNS_EVENT_QUIET_MS);
      } else if (event.type.startsWith("todo.")) {
        window.clearTimeout(todosQuiet);
        todosQuiet = window.setTimeout(loadTodos, TODOS_EVENT_QUIET_MS);
      }
    });
    const listeners = [
      bridge.listen<unknown>("tray:navigate", (value) => {
        const { ws: current, openSettings: settings, openConversation: conversation, session: s } = latest.current;
        navigateFromTray(current!, readTrayTarget(value), settings, conversation, s ? s.switchWorkspace : null).catch(() => {});
      }),
      bridge.listen<unknown>("tray:action", (value) => {
        const action = readTrayAction(value);
        if (action) runTrayAction(latest.current.ws!, action).catch(() => {});
      }),
    ];
    return () => {
      alive = false;
      window.clearInterval(runsTimer);
      window.clearInterval(clock);
      window.clearTimeout(runsQuiet);
      window.clearTimeout(todosQuiet);
      stopEvents();
      for (const listener of listeners) void listener.then((off) => off());
      sendSnapshot(SIGNED_OUT_SNAPSHOT);
    };
  }, [shell]);

  // Built when it is sent, a quiet moment after the workspace last changed, rather than at every
  // drawing of the window: the tray shows it, the main window never does.
  const directory = session?.directory;
  useEffect(() => {
    if (!shell || !ws) return;
    const build = () => {
      const { state } = ws;
      const server = ws.account.server;
      const entry = directory?.find((item) => item.account.server === server);
      const local = normalizeHostname(hostname);
      const runningRuns = new Map<string, Run>();
      for (const run of Object.values(state.runs)) if (run.status === "running") runningRuns.set(run.agentMemberId, run);
      return buildTraySnapshot({
        server,
        connection: ws.connection,
        workspace: state.workspace,
        workspaces: entry?.workspaces ?? [],
        me: { id: ws.me.id, name: ws.me.displayName },
        agents: ws.agents.filter((agent) => ws.canUseAgent(agent)),
        conversations: state.conversations.values(),
        gateways: Object.values(state.gateways),
        approvals: state.approvals,
        permissions: state.permissions,
        runsToday: runs,
        todos,
        now,
        displayName: ws.displayName,
        conversationTitle: ws.conversationTitle,
        runningRun: (agentId) => runningRuns.get(agentId),
        agentOnline: ws.agentOnline,
        worksHere: (agentId) => {
          const host = ws.agentGateway(agentId)?.info?.hostname;
          return Boolean(local) && normalizeHostname(host) === local;
        },
      });
    };
    const timer = window.setTimeout(() => sendSnapshot(build()), TRAY_SEND_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [shell, ws, directory, runs, todos, now, hostname]);
}
