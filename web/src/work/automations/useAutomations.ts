import { useCallback, useEffect, useRef, useState } from "react";
import { onWorkspaceEvent } from "../../api/events";
import type { ServerEvent } from "../../api/types";
import { featureErrorMessage } from "../../updates/server";
import { useWorkspace } from "../../workspace/context";
import { useAutomationsApi, type AutomationsApi } from "./api";
import type { Automation } from "./types";

const RELOAD_MS = 30_000;
export const SETTLE_MS = 400;
const FINAL_RUN_STATES = new Set(["succeeded", "failed", "cancelled", "declined"]);

export interface AutomationFocus {
  automationId?: string;
  runId?: string;
}

const OPEN_AUTOMATIONS_EVENT = "quorvane:open-automations";

/** Asks the main window to show the automations area, at an automation and run when given. */
export function openAutomations(focus: AutomationFocus = {}): void {
  window.dispatchEvent(new CustomEvent<AutomationFocus>(OPEN_AUTOMATIONS_EVENT, { detail: focus }));
}

export function readFocus(detail: unknown): AutomationFocus {
  const value = (detail && typeof detail === "object" ? detail : {}) as Record<string, unknown>;
  return {
    ...(typeof value.automationId === "string" && value.automationId ? { automationId: value.automationId } : {}),
    ...(typeof value.runId === "string" && value.runId ? { runId: value.runId } : {}),
  };
}

/**
 * Whether an event may change the list: a final state of the agent run behind some automation's
 * last run, or a run line posted (in the loader's room, when it has one).
 */
export function eventTouchesAutomations(event: ServerEvent, lastRunIds: ReadonlySet<string>, roomId: string | null): boolean {
  if (event.type === "run.updated") {
    const run = event.run as { id?: unknown; status?: unknown } | undefined;
    return Boolean(run && typeof run.id === "string" && lastRunIds.has(run.id) && FINAL_RUN_STATES.has(String(run.status)));
  }
  if (event.type === "message.created") {
    const message = event.message as { roomId?: unknown; system?: { event?: unknown } } | undefined;
    if (message?.system?.event !== "automation_run") return false;
    return !roomId || message.roomId === roomId;
  }
  return false;
}

export interface AutomationsList {
  list: Automation[] | null;
  error: string | null;
  reload: () => Promise<void>;
  put: (automation: Automation) => void;
  drop: (id: string) => void;
  api: AutomationsApi;
}

/** The automations of the workspace (or of one room), kept fresh. */
export function useAutomations(roomId: string | null): AutomationsList {
  const ws = useWorkspace();
  const api = useAutomationsApi();
  const [list, setList] = useState<Automation[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const lastRuns = useRef(new Set<string>());
  const workspace = useRef(ws.state.workspace);
  workspace.current = ws.state.workspace;

  const remember = (items: readonly Automation[]) => {
    lastRuns.current = new Set(items.map((a) => a.lastRun?.runId).filter((id): id is string => Boolean(id)));
  };

  const reload = useCallback(async () => {
    try {
      const items = await api.list(roomId);
      remember(items);
      setList(items);
      setError(null);
    } catch (failure) {
      setError(featureErrorMessage(failure, workspace.current, "automations"));
    }
  }, [api, roomId]);

  useEffect(() => {
    setList(null);
    void reload();
    const timer = window.setInterval(() => void reload(), RELOAD_MS);
    const onFocus = () => void reload();
    window.addEventListener("focus", onFocus);
    let wait: number | undefined;
    const stop = onWorkspaceEvent((event) => {
      if (!eventTouchesAutomations(event, lastRuns.current, roomId)) return;
      window.clearTimeout(wait);
      wait = window.setTimeout(() => void reload(), SETTLE_MS);
    });
    return () => {
      window.clearInterval(timer);
      window.clearTimeout(wait);
      window.removeEventListener("focus", onFocus);
      stop();
    };
  }, [reload, roomId]);

  const put = useCallback((automation: Automation) => {
    if (automation.lastRun?.runId) lastRuns.current.add(automation.lastRun.runId);
    setList((now) => {
      const items = now ?? [];
      return items.some((a) => a.id === automation.id) ? items.map((a) => (a.id === automation.id ? automation : a)) : [...items, automation];
    });
  }, []);
  const drop = useCallback((id: string) => setList((now) => (now ? now.filter((a) => a.id !== id) : now)), []);

  return { list, error, reload, put, drop, api };
}
