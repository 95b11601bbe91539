import { Suspense, lazy, useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "../../api/errors";
import { onWorkspaceEvent } from "../../api/events";
import type { Run } from "../../api/types";
import { formatWhen, formatWhenToday } from "../../lib/format";
import { copyText, jumpToMessage } from "../../lib/shell";
import { renderMarkdown } from "../../markdown";
import { Button, ConfirmButton, Icon, IconButton, Select, Spinner, useToast } from "../../ui";
import { useWorkspace } from "../../workspace/context";
import { useAutomationsApi } from "./api";
import { AutomationGlyph, AutomationStatusPill } from "./parts";
import { WebhookStep } from "./AutomationEditor";
import type { Automation, AutomationRevision, AutomationRun, AutomationSecrets, HeldDelivery } from "./types";
import { SETTLE_MS } from "./useAutomations";
import { automationAttention, destinationLabel, formatInZone, formatRunCost, formatRunDuration, TRIGGER_WORDS, triggerWords, zoneWords } from "./words";

const AgentRunCard = lazy(() => import("../../agents/runs/AgentRunCard").then((m) => ({ default: m.AgentRunCard })));

const RUNS_PAGE = 20;
const ACTIVE = new Set(["approval", "queued", "running"]);

const OUTCOMES = [
  { value: "", label: "Any outcome" },
  { value: "completed", label: "Done" },
  { value: "failed", label: "Failed" },
  { value: "skipped", label: "Skipped" },
  { value: "pending", label: "Going now" },
];
const TRIGGER_FILTER = [{ value: "", label: "Anything" }, ...Object.entries(TRIGGER_WORDS).map(([value, label]) => ({ value, label }))];

const PAUSE_ADVICE: Record<string, string> = {
  failures: "Check its last run, fix what's wrong, then resume it.",
  budget: "It resumes by itself when the next period starts, or raise its budget.",
  room_archived: "It resumes when the room is restored.",
  app_moved: "This room can't see the app any more. Move the app back, or move this automation where the app lives.",
};

const PERIOD_WORDS: Record<string, string> = { day: "today", week: "this week", month: "this month" };

/** How much of its budget an automation used in this period. */
export function AutomationBudgetMeter({ automation }: { automation: Pick<Automation, "budget" | "budgetUse"> }) {
  const budget = automation.budget;
  if (!budget) return null;
  const use = automation.budgetUse ?? { runs: 0, minutes: 0 };
  const period = PERIOD_WORDS[budget.period] ?? "this week";
  const fractions: number[] = [];
  if (budget.runs) fractions.push(use.runs / budget.runs);
  if (budget.minutes) fractions.push(use.minutes / budget.minutes);
  const fraction = fractions.length ? Math.max(...fractions) : 0;
  const percent = Math.round(Math.min(1, fraction) * 100);
  const over = use.state === "over";
  const parts = [
    ...(budget.runs ? [`${use.runs} of ${budget.runs} runs`] : []),
    ...(budget.minutes ? [`${use.minutes} of ${budget.minutes} minutes`] : []),
  ];
  return (
    <div className={`au-meter${over ? " au-meter--over" : ""}`}>
      <div className="au-meter__bar" role="progressbar" aria-label={`Budget used ${period}`} aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
        <span className="au-meter__fill" style={{ width: `${percent}%` }} />
      </div>
      <div className="au-meter__words">
        {over ? <b>Used up {period}</b> : <>Used {period}</>}: {parts.join(", ")}
        <span className="au-meter__action"> · {budget.action === "pause" ? "Pauses when used" : "Warns when used"}</span>
      </div>
    </div>
  );
}

function AutomationRunPill({ run, agentRun }: { run: AutomationRun; agentRun?: Run }) {
  if (run.status === "pending") {
    const status = agentRun?.status ?? run.runStatus;
    const words = status === "approval" ? "Waiting for approval" : status === "queued" ? "Waiting" : "Running";
    return (
      <span className="au-pill au-pill--running">
        <span className="au-pill__dot au-pill__dot--pulse" aria-hidden="true" /> {words}
      </span>
    );
  }
  if (run.status === "completed") {
    return (
      <span className="au-pill au-pill--on">
        <Icon name="check" size={11} /> Done
      </span>
    );
  }
  if (run.status === "skipped") return <span className="au-pill au-pill--plain">Skipped</span>;
  return (
    <span className="au-pill au-pill--failed">
      <Icon name="x" size={11} /> Failed
    </span>
  );
}

function payloadText(payload: unknown): string {
  if (typeof payload === "string") return payload;
  return JSON.stringify(payload, null, 2);
}

/** Who set a run off, shown only when a person did (never for a schedule or a webhook). */
function runSetOffBy(run: Pick<AutomationRun, "trigger" | "triggeredBy">, nameOf: (id: string) => string): string | null {
  if (!run.triggeredBy || run.trigger === "schedule" || run.trigger === "webhook") return null;
  return nameOf(run.triggeredBy);
}

export function AutomationRunRow({ run, timeZone, open, onToggle }: { run: AutomationRun; timeZone: string; open: boolean; onToggle?: () => void }) {
  const ws = useWorkspace();
  const agentRun = run.runId ? ws.state.runs[run.runId] : undefined;
  const who = runSetOffBy(run, (id) => ws.displayName(id));
  const side = [formatRunDuration(run.durationMs), formatRunCost(run.costUsd)].filter(Boolean).join(" · ") || `rev ${run.revision}`;
  const hasPayload = run.payload !== null && run.payload !== undefined && run.payload !== "";
  return (
    <li className={`au-run${open ? " au-run--open" : ""}`}>
      <button type="button" className="au-run__head" aria-expanded={open} onClick={onToggle}>
        <AutomationRunPill run={run} agentRun={agentRun} />
        <span className="au-run__what">
          {triggerWords(run.trigger)}
          {who ? ` · ${who}` : ""} ·{" "}
          <span title={`${formatInZone(run.createdAt, timeZone)} (${zoneWords(timeZone)})`}>{formatWhenToday(run.createdAt)}</span>
        </span>
        <span className="au-run__side">{side}</span>
      </button>
      {open ? (
        <div className="au-run__body">
          {run.status === "pending" && agentRun ? (
            <Suspense fallback={null}>
              <AgentRunCard run={agentRun} />
            </Suspense>
          ) : null}
          {run.skipReason ? <p>Skipped: {run.skipReason}</p> : null}
          {run.error ? <p className="au-run__error">{run.error}</p> : null}
          {run.output ? <div className="qv-md" dangerouslySetInnerHTML={{ __html: renderMarkdown(run.output) }} /> : null}
          {run.status === "completed" && !run.output ? <p>It finished without an answer.</p> : null}
          {hasPayload ? (
            <>
              <p className="au-run__label">What set it off sent:</p>
              <pre className="au-pre">{payloadText(run.payload)}</pre>
            </>
          ) : null}
          <div className="au-run__foot">
            {run.replyMessageId ? (
              <Button
                size="sm"
                variant="secondary"
                icon="arrow-right"
                onClick={() => jumpToMessage({ roomId: run.roomId, messageId: run.replyMessageId!, parentId: run.threadRootId ?? null })}
              >
                Open its answer
              </Button>
            ) : null}
            {run.trigger === "trial" ? <span>A trial: its answer is kept here only.</span> : null}
            <span>Revision {run.revision}</span>
          </div>
        </div>
      ) : null}
    </li>
  );
}

export interface AutomationDetailProps {
  automation: Automation;
  overlay?: boolean;
  focusRunId?: string | null;
  onChanged: (automation: Automation) => void;
  onRemoved: (id: string) => void;
  onEdit: () => void;
  onClose: () => void;
}

export function AutomationDetail({ automation, overlay, focusRunId, onChanged, onRemoved, onEdit, onClose }: AutomationDetailProps) {
  const ws = useWorkspace();
  const api = useAutomationsApi();
  const toast = useToast();
  const [runs, setRuns] = useState<AutomationRun[] | null>(null);
  const [more, setMore] = useState(false);
  const [outcome, setOutcome] = useState("");
  const [trigger, setTrigger] = useState("");
  const [revisions, setRevisions] = useState<AutomationRevision[] | null>(null);
  const [held, setHeld] = useState<HeldDelivery[]>([]);
  const [busy, setBusy] = useState(false);
  const [openRun, setOpenRun] = useState<string | null>(focusRunId ?? null);
  useEffect(() => setOpenRun(focusRunId ?? null), [focusRunId]);

  const id = automation.id;
  const room = ws.state.conversations.get(automation.roomId);
  const agent = automation.agentId ? ws.member(automation.agentId) : undefined;
  const attention = automationAttention(automation);
  const canEdit = automation.canEdit;
  const hasHook = Boolean(automation.hook);

  const loadRuns = useCallback(
    async (before?: string) => {
      try {
        const page = await api.runs({ automationId: id, status: outcome || undefined, trigger: trigger || undefined, before, limit: RUNS_PAGE });
        setRuns((now) => (before && now ? [...now, ...page.runs] : page.runs));
        setMore(page.more);
      } catch (failure) {
        toast(errorText(failure), { tone: "danger" });
        setRuns((now) => now ?? []);
      }
    },
    [api, id, outcome, trigger, toast],
  );

  const lastKey = `${automation.lastRun?.id ?? ""}:${automation.lastRun?.status ?? ""}`;
  useEffect(() => {
    setRuns(null);
    void loadRuns();
  }, [loadRuns, lastKey]);

  useEffect(() => {
    let alive = true;
    setRevisions(null);
    api.revisions(id).then(
      (list) => alive && setRevisions(list),
      () => alive && setRevisions([]),
    );
    return () => {
      alive = false;
    };
  }, [api, id, automation.revision]);

  const heldCount = automation.hook?.held ?? 0;
  useEffect(() => {
    let alive = true;
    if (!canEdit || !hasHook) {
      setHeld([]);
      return;
    }
    api.deliveries(id, "held").then(
      (list) => alive && setHeld(list),
      () => alive && setHeld([]),
    );
    return () => {
      alive = false;
    };
  }, [api, id, canEdit, hasHook, heldCount, automation.paused]);

  // A pending run's agent run finishing reloads the runs and the automation.
  const pendingRunIds = useRef(new Set<string>());
  pendingRunIds.current = new Set((runs ?? []).filter((r) => r.status === "pending" && r.runId).map((r) => r.runId!));
  const latest = useRef({ loadRuns, onChanged });
  latest.current = { loadRuns, onChanged };
  useEffect(() => {
    let wait: number | undefined;
    const stop = onWorkspaceEvent((event) => {
      if (event.type !== "run.updated") return;
      const run = event.run as { id?: string; status?: string } | undefined;
      if (!run?.id || !pendingRunIds.current.has(run.id) || ACTIVE.has(String(run.status))) return;
      window.clearTimeout(wait);
      wait = window.setTimeout(() => {
        void latest.current.loadRuns();
        api.get(id).then((fresh) => latest.current.onChanged(fresh), () => undefined);
      }, SETTLE_MS);
    });
    return () => {
      window.clearTimeout(wait);
      stop();
    };
  }, [api, id]);

  const act = async (call: () => Promise<unknown>, done: string | ((answer: unknown) => string), after?: () => Promise<void>) => {
    setBusy(true);
    try {
      const answer = await call();
      if (answer && typeof answer === "object" && "id" in answer && "roomId" in answer && "revision" in answer) onChanged(answer as Automation);
      if (after) await after();
      toast(typeof done === "function" ? done(answer) : done);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
    setBusy(false);
  };
  const refresh = async () => {
    onChanged(await api.get(id));
  };
  const runIt = (tryOnce: boolean) =>
    act(
      () => api.run(id, tryOnce),
      tryOnce ? "Trying it once: its answer stays in its history" : `${automation.name} is running`,
      async () => {
        await loadRuns();
        await refresh();
      },
    );

  // The new address (and secret) show once in the webhook step; nothing is copied without asking.
  const [rotated, setRotated] = useState<{ automation: Automation; secrets: AutomationSecrets } | null>(null);
  const rotate = async () => {
    setBusy(true);
    try {
      const answer = await api.rotateWebhook(id, Boolean(automation.hook?.signed));
      onChanged(answer.automation);
      if (answer.secrets?.url) setRotated({ automation: answer.automation, secrets: answer.secrets });
      else toast("New URL made, but this server didn't send it. Rotate it again.", { tone: "danger" });
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
    setBusy(false);
  };

  const creator = ws.member(automation.createdBy);
  const when = automation.schedule ? `${automation.scheduleLabel ?? ""} (${zoneWords(automation.timeZone)})` : "When someone runs it";
  const failed = automation.failureLimit === 1 ? "1 failed run" : `${automation.failureLimit} failed runs`;

  return (
    <aside className={`au-detail${overlay ? " au-detail--overlay" : ""}`} aria-label={automation.name}>
      <header className="au-detail__head">
        <AutomationGlyph automation={automation} />
        <div className="au-detail__title">
          <h3>{automation.name}</h3>
          <div className="au-detail__sub">
            <AutomationStatusPill automation={automation} />
            <span>{room ? (room.private ? `🔒 ${room.name}` : `#${room.name}`) : ""}</span>
            <span>· Revision {automation.revision}</span>
          </div>
        </div>
        <IconButton icon="x" label="Close" onClick={onClose} />
      </header>

      <div className="au-detail__body">
        {attention ? (
          <div className={`au-notice${automation.paused && automation.pausedReason === "manual" ? "" : " au-notice--attention"}`} role="status">
            <Icon name={automation.paused ? "pause" : "triangle-alert"} size={14} />
            <span>
              {attention}. {automation.pausedReason && automation.paused ? (PAUSE_ADVICE[automation.pausedReason] ?? "") : ""}
            </span>
          </div>
        ) : automation.paused ? (
          <div className="au-notice" role="status">
            <Icon name="pause" size={14} />
            <span>
              Paused by {ws.displayName(automation.pausedBy)}
              {automation.pausedAt ? ` on ${formatWhen(automation.pausedAt)}` : ""}: it doesn't run by itself, and webhook calls are held.
            </span>
          </div>
        ) : null}

        {canEdit ? (
          <div className="au-detail__actions">
            <span title={automation.paused ? "Resume it first" : undefined}>
              <Button size="sm" icon="play" disabled={busy || automation.paused} onClick={() => void runIt(false)}>
                Run now
              </Button>
            </span>
            <span title="Runs it now, but keeps its answer in its history instead of posting it.">
              <Button size="sm" variant="secondary" disabled={busy} onClick={() => void runIt(true)}>
                Try it once
              </Button>
            </span>
            {automation.paused ? (
              <Button size="sm" variant="secondary" icon="play" disabled={busy} onClick={() => void act(() => api.resume(id), "Resumed")}>
                Resume
              </Button>
            ) : (
              <Button size="sm" variant="secondary" icon="pause" disabled={busy} onClick={() => void act(() => api.pause(id), "Paused")}>
                Pause
              </Button>
            )}
            <Button size="sm" variant="secondary" icon="pencil" disabled={busy} onClick={onEdit}>
              Edit
            </Button>
            <ConfirmButton
              size="sm"
              variant="danger"
              icon="trash-2"
              confirmLabel="Delete it"
              disabled={busy}
              onConfirm={() =>
                void act(
                  () => api.remove(id),
                  `Deleted ${automation.name}`,
                  async () => onRemoved(id),
                )
              }
            >
              Delete
            </ConfirmButton>
          </div>
        ) : (
          <p className="au-lock">
            <Icon name="lock" size={12} /> {creator ? creator.displayName : "Its owner"}, the room's creator and workspace owners in the room can change or run it.
          </p>
        )}

        <section className="au-section">
          <h4>What it does</h4>
          <dl className="au-facts">
            <dt>Agent</dt>
            <dd>{agent ? `${agent.displayName}${ws.agentOnline(agent.id) ? "" : " (its computer is offline)"}` : "Removed: pick another"}</dd>
            <dt>Runs for</dt>
            <dd>{ws.displayName(automation.createdBy)}: their access to the agent applies</dd>
            <dt>When</dt>
            <dd>
              {when}
              {automation.webhook ? ", and when its webhook is called" : ""}
            </dd>
            {automation.nextRunAt ? (
              <>
                <dt>Next run</dt>
                <dd>{formatInZone(automation.nextRunAt, automation.timeZone)}</dd>
              </>
            ) : null}
            <dt>Answers go to</dt>
            <dd>{destinationLabel(automation.destination)}</dd>
            <dt>Session</dt>
            <dd>{automation.keepSession ? "Continues the last run's" : "Fresh each run"}</dd>
            <dt>Pauses after</dt>
            <dd>
              {failed} in a row{automation.consecutiveFailures > 0 ? ` (${automation.consecutiveFailures} so far)` : ""}
            </dd>
          </dl>
          <pre className="au-pre">{automation.instructions}</pre>
        </section>

        {automation.budget ? (
          <section className="au-section">
            <h4>Budget</h4>
            <AutomationBudgetMeter automation={automation} />
          </section>
        ) : null}

        {canEdit && automation.webhook ? (
          <section className="au-section">
            <h4>Webhook{automation.hook?.signed ? " · signed" : ""}</h4>
            {automation.hook ? (
              <>
                {automation.hook.url ? (
                  <div className="au-secret">
                    <code>{automation.hook.url}</code>
                    <Button size="sm" variant="secondary" icon="copy" onClick={() => void copyText(automation.hook!.url!).then((ok) => toast(ok ? "Copied" : "Couldn't copy it."))}>
                      Copy
                    </Button>
                  </div>
                ) : (
                  <p>Its URL ends in …{automation.hook.hint}. This server can't show it again: rotate it for a new one.</p>
                )}
                <div className="au-detail__actions">
                  <ConfirmButton size="sm" variant="secondary" icon="rotate-ccw" confirmLabel="The old URL stops working" disabled={busy} onConfirm={() => void rotate()}>
                    Rotate
                  </ConfirmButton>
                  <ConfirmButton
                    size="sm"
                    variant="danger"
                    confirmLabel="Turn its webhook off"
                    disabled={busy}
                    onConfirm={() => void act(() => api.revokeWebhook(id), "Webhook revoked")}
                  >
                    Revoke
                  </ConfirmButton>
                </div>
                {held.length > 0 ? (
                  <div className="au-held">
                    <p>
                      <b>{held.length === 1 ? "1 call" : `${held.length} calls`}</b> held while paused
                    </p>
                    <ul>
                      {held.slice(0, 5).map((call) => (
                        <li key={call.id}>
                          <span>{formatWhen(call.receivedAt)}</span>
                          <code title={call.preview}>{call.preview.trim() ? call.preview : "(empty)"}</code>
                        </li>
                      ))}
                    </ul>
                    <div className="au-detail__actions">
                      <span title={automation.paused ? "Resume it first" : "Runs the ten oldest now"}>
                        <Button
                          size="sm"
                          icon="play"
                          disabled={busy || automation.paused}
                          onClick={() => void act(() => api.decideDeliveries(id, "replay"), (answer) => `Replaying ${(answer as { count?: number })?.count ?? 0}`, refresh)}
                        >
                          Replay
                        </Button>
                      </span>
                      <ConfirmButton
                        size="sm"
                        variant="secondary"
                        confirmLabel={`Discard ${held.length}`}
                        disabled={busy}
                        onConfirm={() => void act(() => api.decideDeliveries(id, "discard"), "Discarded", refresh)}
                      >
                        Discard
                      </ConfirmButton>
                    </div>
                  </div>
                ) : null}
                <p className="au-hint">Held calls are kept 7 days (1,000 at most).</p>
              </>
            ) : (
              <p>It has no URL yet: edit it and save to make one.</p>
            )}
          </section>
        ) : null}

        <section className="au-section">
          <h4>Runs</h4>
          <div className="au-filters">
            <label className="au-filters__item">
              <span>Outcome</span>
              <Select aria-label="Outcome" options={OUTCOMES} value={outcome} onChange={(event) => setOutcome(event.target.value)} />
            </label>
            <label className="au-filters__item">
              <span>Set off by</span>
              <Select aria-label="Set off by" options={TRIGGER_FILTER} value={trigger} onChange={(event) => setTrigger(event.target.value)} />
            </label>
          </div>
          {runs === null ? (
            <Spinner />
          ) : runs.length === 0 ? (
            <p className="au-empty">{outcome || trigger ? "No runs like that." : "It hasn't run yet."}</p>
          ) : (
            <ul className="au-runs">
              {runs.map((run) => (
                <AutomationRunRow key={run.id} run={run} timeZone={automation.timeZone} open={openRun === run.id} onToggle={() => setOpenRun((now) => (now === run.id ? null : run.id))} />
              ))}
            </ul>
          )}
          {more && runs ? (
            <Button size="sm" variant="ghost" onClick={() => void loadRuns(runs[runs.length - 1]?.createdAt)}>
              Older runs
            </Button>
          ) : null}
        </section>

        <section className="au-section">
          <h4>Revisions</h4>
          {revisions === null ? (
            <Spinner />
          ) : (
            <ul className="au-revisions">
              {revisions.map((revision) => (
                <li key={revision.revision}>
                  <b>r{revision.revision}</b>
                  <span className="au-revisions__main">
                    <span title={revision.definition.instructions ?? ""}>
                      {revision.note ?? (revision.revision === 1 ? "Made" : "Changed")} by {ws.displayName(revision.createdBy)}
                    </span>
                    <span className="au-hint">{[formatWhen(revision.createdAt), revision.definition.name].filter(Boolean).join(" · ")}</span>
                  </span>
                  {revision.revision === automation.revision ? (
                    <span className="au-pill au-pill--plain">Current</span>
                  ) : canEdit ? (
                    <ConfirmButton
                      size="sm"
                      variant="secondary"
                      confirmLabel="Use it again"
                      disabled={busy}
                      onConfirm={() => void act(() => api.restore(id, revision.revision), `Restored revision ${revision.revision}. Runs already going keep theirs.`)}
                    >
                      Restore
                    </ConfirmButton>
                  ) : null}
                </li>
              ))}
            </ul>
          )}
        </section>
      </div>
      {rotated ? (
        <WebhookStep automation={rotated.automation} secrets={rotated.secrets} roomName={room ? (room.private ? `🔒 ${room.name}` : `#${room.name}`) : undefined} inline={false} onDone={() => setRotated(null)} />
      ) : null}
    </aside>
  );
}
