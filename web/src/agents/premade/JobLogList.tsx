import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { Member } from "../../api/types";
import { formatWhenToday } from "../../lib/format";
import { renderMarkdown } from "../../markdown";
import { Avatar, Badge, Button, Icon, Spinner } from "../../ui";
import { useWorkspace } from "../../workspace/context";
import { agentJobLogApi } from "../thinClients";
import { JOB_LOG_PAGE, jobLogOutcome, mergeJobLog, type BadgeTone, type JobLogEntry } from "./premadeAgents";
import "./premade.css";

const RELOAD_MS = 15_000;
const TONES: Record<BadgeTone, string> = { outline: "muted", ok: "ok", neutral: "info", danger: "danger", warning: "warn" };

function useAgentJobLogApi() {
  const ws = useWorkspace();
  return useMemo(() => agentJobLogApi(ws.account.server, ws.account.token, ws.state.workspace.id || null), [ws.account.server, ws.account.token, ws.state.workspace.id]);
}

/** Every question a built-in agent was asked or could have answered, newest first; only its owner sees it. */
export function JobLogList({ agent, title, sub, empty }: { agent: Member; title: string; sub: string; empty: string }) {
  const ws = useWorkspace();
  const api = useAgentJobLogApi();
  const [entries, setEntries] = useState<JobLogEntry[] | null>(null);
  const [older, setOlder] = useState(false);
  const [paging, setPaging] = useState(false);
  const [open, setOpen] = useState<string | null>(null);
  const shown = useRef<JobLogEntry[]>([]);

  const show = (next: JobLogEntry[]) => {
    shown.current = next;
    setEntries(next);
  };
  const reload = useCallback(async () => {
    try {
      const fresh = ((await api.log(agent.id)) as JobLogEntry[]) ?? [];
      show(mergeJobLog(shown.current, fresh));
      if (fresh.length < JOB_LOG_PAGE) setOlder(false);
      else setOlder((now) => now || shown.current.length === fresh.length);
    } catch {
      show(shown.current);
    }
  }, [api, agent.id]);

  useEffect(() => {
    void reload();
    const timer = setInterval(() => void reload(), RELOAD_MS);
    return () => clearInterval(timer);
  }, [reload]);

  const loadOlder = async () => {
    const last = shown.current[shown.current.length - 1];
    if (!last) return;
    setPaging(true);
    try {
      const page = ((await api.log(agent.id, last.createdAt)) as JobLogEntry[]) ?? [];
      const ids = new Set(shown.current.map((e) => e.id));
      show([...shown.current, ...page.filter((e) => !ids.has(e.id))]);
      if (page.length < JOB_LOG_PAGE) setOlder(false);
    } catch {
      // What is shown stays; "Older" can be pressed again.
    } finally {
      setPaging(false);
    }
  };

  const place = (roomId: string | null | undefined) => {
    const conversation = roomId ? ws.state.conversations.get(roomId) : undefined;
    if (!conversation) return "";
    if (conversation.kind === "room") return ` · #${conversation.name}`;
    if (conversation.kind === "agent") return " · private chat";
    return " · direct message";
  };

  return (
    <section className="sec-group qv-joblog" aria-label={title}>
      <div className="sec-group__head">
        <h3 className="sec-group__title">{title}</h3>
      </div>
      <p className="ag-groupsub">{sub}</p>
      {entries === null ? (
        <div className="qv-joblog__loading">
          <Spinner size={16} />
        </div>
      ) : entries.length === 0 ? (
        <p className="qv-joblog__empty">{empty}</p>
      ) : (
        <ul className="qv-joblog__list">
          {entries.map((entry) => {
            const asker = ws.member(entry.askedBy);
            const name = asker && !asker.removedAt ? asker.displayName : "Removed member";
            const outcome = jobLogOutcome(entry.outcome);
            const expanded = open === entry.id;
            return (
              <li key={entry.id} className={`qv-joblog__entry${expanded ? " qv-joblog__entry--open" : ""}`}>
                <button type="button" className="qv-joblog__row" aria-expanded={expanded} onClick={() => setOpen(expanded ? null : entry.id)}>
                  <Avatar name={name} memberId={entry.askedBy} size={24} />
                  <span className="qv-joblog__main">
                    <span className="qv-joblog__question">{entry.question}</span>
                    <span className="qv-joblog__meta">
                      {name}
                      {place(entry.roomId)} · {formatWhenToday(entry.createdAt)}
                    </span>
                    {entry.outcome === "skipped" && entry.note ? <span className="qv-joblog__why">Why didn't it reply? {entry.note}</span> : null}
                  </span>
                  <Badge tone={TONES[outcome.tone]}>{outcome.label}</Badge>
                  <Icon name={expanded ? "chevron-down" : "chevron-right"} size={14} />
                </button>
                {expanded ? (
                  <div className="qv-joblog__detail">
                    {entry.note ? (
                      <p className="qv-joblog__note">
                        <Icon name="info" size={13} /> {entry.note}
                      </p>
                    ) : null}
                    {entry.answer ? <div className="qv-md" dangerouslySetInnerHTML={{ __html: renderMarkdown(entry.answer) }} /> : <p className="qv-joblog__empty">No answer yet.</p>}
                  </div>
                ) : null}
              </li>
            );
          })}
        </ul>
      )}
      {older && (entries?.length ?? 0) >= JOB_LOG_PAGE ? (
        <Button size="sm" variant="secondary" disabled={paging} onClick={() => void loadOlder()}>
          Older
        </Button>
      ) : null}
    </section>
  );
}
