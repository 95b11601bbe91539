import { lazy, Suspense, useCallback, useEffect, useRef, useState } from "react";
import type { ApiClient } from "../api/client";
import type { ConnectionStatus } from "../api/events";
import { onWorkspaceEvent } from "../api/events";
import { Icon } from "../ui";
import { useWorkspace } from "../workspace/context";
import { NavItem } from "../workspace/navBlocks";
import { applyScheduledChange, isScheduledMessage, sortScheduled, type ScheduledMessage, type ScheduledState } from "./scheduledList";
import "./scheduledEntry.css";

/* The sidebar's "Scheduled" entry and the list behind it. */

const OPEN_SCHEDULED_EVENT = "quorvane:open-scheduled";

const ScheduledMessagesDialog = lazy(() => import("./ScheduledMessagesDialog"));

function useScheduledMessages(api: ApiClient, connection: ConnectionStatus = "online"): ScheduledState {
  const [list, setList] = useState<ScheduledMessage[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);
  const retry = useCallback(() => setAttempt((n) => n + 1), []);
  // The changes heard while a load is on its way: they are newer than what it may answer.
  const heard = useRef<ScheduledMessage[] | null>(null);
  useEffect(() => {
    let alive = true;
    heard.current = [];
    Promise.resolve()
      .then(() => api.scheduled(""))
      .then(
      (answer: unknown) => {
        if (!alive) return;
        const loaded = sortScheduled(Array.isArray(answer) ? answer.filter(isScheduledMessage) : []);
        setList((heard.current ?? []).reduce(applyScheduledChange, loaded));
        heard.current = null;
        setError(null);
      },
      (failure: unknown) => {
        if (!alive) return;
        heard.current = null;
        setError(failure instanceof Error ? failure.message : "The server didn't answer.");
      },
    );
    return () => {
      alive = false;
    };
  }, [api, attempt]);
  useEffect(
    () =>
      onWorkspaceEvent((event) => {
        if (event.type !== "scheduled.changed" || !isScheduledMessage(event.scheduled)) return;
        const changed = event.scheduled;
        heard.current?.push(changed);
        setList((current) => applyScheduledChange(current, changed));
      }),
    [],
  );
  // Back online: catch up on what changed meanwhile.
  const wasOnline = useRef(connection === "online");
  useEffect(() => {
    if (connection === "online" && !wasOnline.current) retry();
    wasOnline.current = connection === "online";
  }, [connection, retry]);
  return { list, error, retry };
}

export function ScheduledMessagesEntry({ rail, onOpen }: { rail?: boolean; onOpen: (conversationId: string) => void }) {
  const { api, connection } = useWorkspace();
  const state = useScheduledMessages(api, connection);
  const [open, setOpen] = useState(false);
  useEffect(() => {
    const show = () => setOpen(true);
    window.addEventListener(OPEN_SCHEDULED_EVENT, show);
    return () => window.removeEventListener(OPEN_SCHEDULED_EVENT, show);
  }, []);
  const failed = state.list.some((item) => item.status === "failed");
  return (
    <>
      {state.list.length > 0 ? (
        <NavItem
          rail={rail}
          glyph={<Icon name="calendar-clock" size={15} />}
          label="Scheduled"
          title={failed ? "Scheduled messages: one didn't send" : "Scheduled messages"}
          trailing={<span className={failed ? "qv-scheduled__count qv-scheduled__count--failed" : "qv-scheduled__count"}>{state.list.length}</span>}
          onClick={() => setOpen(true)}
        />
      ) : null}
      {open ? (
        <Suspense fallback={null}>
          <ScheduledMessagesDialog state={state} onClose={() => setOpen(false)} onOpen={onOpen} />
        </Suspense>
      ) : null}
    </>
  );
}
