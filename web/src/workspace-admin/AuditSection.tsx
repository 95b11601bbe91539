import { useCallback, useEffect, useState } from "react";
import { errorText } from "../api/errors";
import { formatWhen, formatWhenToday } from "../lib/format";
import { ExampleFigure, ExampleRow, SectionHeader, SettingsGroup, SettingsRow } from "../settings/blocks";
import { Button, Spinner, Toggle, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { AUDIT_PAGE, auditLine, type AuditEvent } from "./adminRules";
import "./workspace-admin.css";

interface PauseState {
  workspacePausedAt: string | null;
  pausedAgentIds: string[];
}

const when = (at: string) => new Date(at).toLocaleString(undefined, { month: "short", day: "numeric", hour: "numeric", minute: "2-digit" });

/** The audit trail, and for owners the switch that pauses new agent work everywhere. */
export function AuditSection() {
  const ws = useWorkspace();
  const toast = useToast();
  const isOwner = ws.me.role === "owner";
  const [events, setEvents] = useState<AuditEvent[] | null>(null);
  const [more, setMore] = useState(false);
  const [pause, setPause] = useState<PauseState | null>(null);
  const [switching, setSwitching] = useState(false);
  const [loadingOlder, setLoadingOlder] = useState(false);

  const loadFirst = useCallback(
    () =>
      ws.api.audit({ limit: AUDIT_PAGE }).then(
        (answer) => {
          const list = ((answer as { events?: AuditEvent[] }).events ?? []) as AuditEvent[];
          setEvents(list);
          setMore(list.length === AUDIT_PAGE);
        },
        (failure: unknown) => {
          setEvents((old) => old ?? []);
          toast(errorText(failure), { tone: "danger" });
        },
      ),
    [ws.api, toast],
  );

  useEffect(() => {
    void loadFirst();
    if (isOwner) ws.api.pauseState().then((answer) => setPause(answer as PauseState), () => setPause(null));
  }, [loadFirst, isOwner, ws.api]);

  const older = async () => {
    if (!events || events.length === 0) return;
    setLoadingOlder(true);
    try {
      const answer = (await ws.api.audit({ before: events[events.length - 1]!.at, limit: AUDIT_PAGE })) as { events?: AuditEvent[] };
      const list = answer.events ?? [];
      setEvents((old) => [...(old ?? []), ...list]);
      setMore(list.length === AUDIT_PAGE);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    } finally {
      setLoadingOlder(false);
    }
  };

  const setPaused = async (paused: boolean) => {
    setSwitching(true);
    try {
      setPause((await ws.api.pauseWorkspace(paused)) as PauseState);
      toast(paused ? "New starts are paused. Queued work waits." : "The workspace carries on");
      await loadFirst();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    } finally {
      setSwitching(false);
    }
  };

  const pausedAgents = (pause?.pausedAgentIds ?? []).map((id) => ws.member(id)?.displayName ?? "an agent");
  return (
    <>
      <SectionHeader
        title="Audit and pause"
        sub={
          isOwner
            ? "Who approved, shared, paused or took back what, in the whole workspace. Never what anyone asked or what an agent read."
            : "What you did, your requests, your agents' and your projects'. Never what anyone asked or what an agent read."
        }
      />
      {isOwner && pause ? (
        <SettingsGroup title="Pause the workspace">
          <Toggle
            label={pause.workspacePausedAt ? "New starts are paused" : "Pause new starts"}
            detail={
              pause.workspacePausedAt
                ? `Since ${formatWhenToday(pause.workspacePausedAt)}. Requests wait until you resume; whatever was running finishes.`
                : "Every agent's new and queued work waits until you resume. Whatever is running finishes."
            }
            checked={Boolean(pause.workspacePausedAt)}
            disabled={switching}
            onChange={(on) => void setPaused(on)}
          />
          {pausedAgents.length > 0 ? <SettingsRow icon="pause" title={`Paused agents: ${pausedAgents.join(", ")}`} /> : null}
        </SettingsGroup>
      ) : null}
      <SettingsGroup title="Audit trail">
        {events === null ? (
          <p className="wa-empty">
            <Spinner /> Loading…
          </p>
        ) : events.length === 0 ? (
          <ExampleFigure caption="Nothing recorded yet. This is what it looks like">
            <ExampleRow icon="check" title="Ana Ruiz approved a run" detail="Today, 10:42 AM · #launch · Deployer asked to run a deploy command" />
            <ExampleRow icon="pause" title="Sam Lee paused the workspace" detail="Yesterday, 6:15 PM" />
            <ExampleRow icon="link" title="Scout shared a PDF with a public link" detail="Nov 18 · ends in 7 days" />
          </ExampleFigure>
        ) : (
          <ol className="wa-audit">
            {events.map((event) => {
              const line = auditLine(event, (id) => ws.member(id));
              return (
                <li key={event.id} className="wa-audit__event">
                  <span className="wa-audit__title">{line.title}</span>
                  <span className="wa-audit__detail">
                    {when(event.at) || formatWhen(event.at)}
                    {line.suffix}
                  </span>
                </li>
              );
            })}
          </ol>
        )}
        {events && more ? (
          <Button size="sm" variant="secondary" disabled={loadingOlder} onClick={() => void older()}>
            {loadingOlder ? "Loading…" : "Older"}
          </Button>
        ) : null}
      </SettingsGroup>
    </>
  );
}
