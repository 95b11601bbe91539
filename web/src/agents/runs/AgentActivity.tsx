import { useCallback, useEffect, useMemo, useState } from "react";
import type { Member } from "../../api/types";
import { apiRequest } from "../../api/request";
import { readAgentStats, type AgentStats } from "../../api/readRuns";
import { enc } from "../../api/client";
import { errorText } from "../../api/errors";
import { formatDayTime } from "../../composer/shared";
import { ownValue } from "../../lib/outside";
import { jumpToMessage } from "../../lib/shell";
import { firstName, formatDuration, formatWhen } from "../../lib/format";
import { Button, Icon, type IconName, useToast } from "../../ui";
import { findConversation } from "../../workspace/rules";
import { useWorkspace } from "../../workspace/context";
import { SectionHeader } from "../../settings/blocks";
import { SettingsRowGroup } from "../kit";
import { roomAgentsApi, type CheckBack } from "../roomAgentsApi";
import "./runs.css";

const RECENT_RUN_LOOK: Record<string, { suffix: string; icon: IconName; label: string; trail: "duration" | string }> = {
  succeeded: { suffix: "ok", icon: "check", label: "Finished", trail: "duration" },
  running: { suffix: "run", icon: "loader", label: "Running", trail: "running" },
  failed: { suffix: "fail", icon: "x", label: "Failed", trail: "duration" },
  cancelled: { suffix: "stop", icon: "square", label: "Stopped", trail: "duration" },
  declined: { suffix: "stop", icon: "circle-slash", label: "Declined", trail: "duration" },
  queued: { suffix: "wait", icon: "clock", label: "Waiting", trail: "waiting" },
  approval: { suffix: "wait", icon: "hand", label: "Waiting for approval", trail: "waiting" },
  interrupted: { suffix: "stop", icon: "plug-zap", label: "Interrupted", trail: "duration" },
};

const CHECKBACK_LOOK: Record<string, { label: string; icon: IconName }> = {
  pending: { label: "Waiting", icon: "alarm-clock" },
  running: { label: "Checking back", icon: "loader" },
  done: { label: "Checked back", icon: "check" },
  cancelled: { label: "Cancelled", icon: "x" },
  failed: { label: "Couldn't check back", icon: "circle-alert" },
};

/** Its runs as "<id>:<status>": a key that changes whenever one of them moves. */
function useRunsKey(agentId: string): string {
  const { state } = useWorkspace();
  return useMemo(
    () =>
      Object.values(state.runs)
        .filter((r) => r.agentMemberId === agentId)
        .map((r) => `${r.id}:${r.status}`)
        .join(","),
    [state.runs, agentId],
  );
}

export function useAgentStats(agent: Member): AgentStats | null {
  const { account, state } = useWorkspace();
  const workspaceId = state.workspace.id || null;
  const key = useRunsKey(agent.id);
  const [stats, setStats] = useState<AgentStats | null>(null);
  useEffect(() => {
    let live = true;
    apiRequest<unknown>(account.server, account.token, workspaceId, "GET", `/api/agents/${enc(agent.id)}/stats`).then(
      (answer) => {
        if (live) setStats(readAgentStats(answer));
      },
      () => undefined, // a failed load keeps what was there
    );
    return () => {
      live = false;
    };
  }, [account.server, account.token, workspaceId, agent.id, key]);
  return stats;
}

const dash = "—";

/** The three figures, each "—" while unknown. */
export function statFigures(stats: AgentStats | null): [string, string, string] {
  if (!stats) return [dash, dash, dash];
  return [
    String(stats.runsThisWeek ?? 0),
    typeof stats.averageSeconds === "number" ? formatDuration(stats.averageSeconds) : dash,
    typeof stats.successRate === "number" ? `${Math.round(stats.successRate * 100)}%` : dash,
  ];
}

function AgentActivitySection({ agent, stats }: { agent: Member; stats: AgentStats | null }) {
  const ws = useWorkspace();
  const [runs, average, rate] = statFigures(stats);
  const where = (roomId: string) => {
    const conversation = findConversation(ws.state, roomId);
    if (!conversation) return "a conversation";
    if (conversation.kind === "agent") return "a private chat";
    if (conversation.kind === "room") return `#${conversation.name ?? ""}`;
    return ws.conversationTitle(conversation);
  };
  return (
    <>
      <SectionHeader title="Activity" sub="Its runs, whoever asked. Each one is in the thread or chat it answered." />
      <SettingsRowGroup>
        <div className="sec-row st-figures">
          <span className="st-figure"><strong>{runs}</strong> runs this week</span>
          <span className="st-figure"><strong>{average}</strong> average run</span>
          <span className="st-figure"><strong>{rate}</strong> finished without errors</span>
        </div>
        <div className="sec-row st-recent">
          <span className="sec-row__title">Recent runs</span>
        </div>
        {stats === null ? <div className="sec-row">Loading…</div> : null}
        {stats && (stats.recent ?? []).length === 0 ? <div className="sec-row">No runs yet. Mention @{agent.handle} in a room, or ask it in a private chat.</div> : null}
        {(stats?.recent ?? []).map((run) => {
          const look = ownValue(RECENT_RUN_LOOK, run.status) ?? RECENT_RUN_LOOK.queued!;
          const who = run.requestedBy === ws.me.id ? "You" : firstName(ws.displayName(run.requestedBy));
          const trail = look.trail === "duration" ? formatDuration(run.durationSeconds) : look.trail;
          return (
            <div key={run.runId} className="sec-row st-run">
              <span className={`st-run__s st-run__s--${look.suffix}`} title={look.label}>
                <Icon name={look.icon} size={13} />
              </span>
              <span className="sec-row__main">
                <span className="sec-row__title">{run.text || "(no text)"}</span>
                <span className="sec-row__detail">
                  {who} · {where(run.roomId)} · {formatWhen(run.createdAt)}
                </span>
              </span>
              <span className="st-run__trail">{trail}</span>
            </div>
          );
        })}
      </SettingsRowGroup>
    </>
  );
}

function CheckBacksSection({ agent }: { agent: Member }) {
  const { account, state, me, displayName } = useWorkspace();
  const toast = useToast();
  const api = useMemo(() => roomAgentsApi(account.server, account.token, state.workspace.id || null), [account.server, account.token, state.workspace.id]);
  const key = useRunsKey(agent.id);
  const [list, setList] = useState<CheckBack[] | null>(null);
  const load = useCallback(async () => {
    try {
      const answer = await api.agentFollowups(agent.id);
      setList(Array.isArray(answer) ? answer : []);
    } catch {
      setList([]);
    }
  }, [api, agent.id]);
  useEffect(() => {
    void load();
  }, [load, key]);

  const cancel = async (id: string) => {
    try {
      await api.cancelFollowup(id);
      toast("Check-back cancelled");
      await load();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  };
  const open = (list ?? []).filter((c) => c.status === "pending" || c.status === "running");
  const past = (list ?? []).filter((c) => c.status !== "pending" && c.status !== "running");
  const row = (c: CheckBack) => {
    const look = ownValue(CHECKBACK_LOOK, c.status) ?? CHECKBACK_LOOK.pending!;
    const asked = c.askedBy ? ` · for ${c.askedBy === me.id ? "you" : firstName(displayName(c.askedBy))}` : "";
    return (
      <div key={c.id} className={`sec-row gl-row gl-row--${c.status}`}>
        <Icon name={look.icon} size={14} />
        <span className="sec-row__main">
          <span className="sec-row__title">{c.note || "In a conversation you're not in"}</span>
          <span className="sec-row__detail">
            {look.label} · {formatDayTime(c.dueAt)} · {c.where}
            {asked}
            {c.reason ? ` · ${c.reason}` : ""}
          </span>
        </span>
        {c.roomId && c.threadRootId && c.note ? (
          <Button size="sm" variant="ghost" onClick={() => jumpToMessage({ roomId: c.roomId!, messageId: c.threadRootId!, parentId: null })}>
            Open
          </Button>
        ) : null}
        {c.canCancel ? (
          <Button size="sm" variant="ghost" onClick={() => void cancel(c.id)}>
            Cancel
          </Button>
        ) : null}
      </div>
    );
  };
  return (
    <SettingsRowGroup
      title="Check-backs"
      sub={`When ${agent.displayName} says it'll check back, it schedules it and is woken in the same thread then. Whoever it's working for, or anyone who manages it, can cancel one that's waiting.`}
    >
      {list === null ? <div className="sec-row">Loading…</div> : null}
      {list && list.length === 0 ? <div className="sec-row">Nothing scheduled.</div> : null}
      {open.map(row)}
      {past.length > 0 ? <div className="sec-row sec-row__detail">Last 7 days</div> : null}
      {past.map(row)}
    </SettingsRowGroup>
  );
}

/** The agent page's Activity tab. */
export function AgentActivityTab({ agent }: { agent: Member }) {
  const stats = useAgentStats(agent);
  return (
    <>
      <AgentActivitySection agent={agent} stats={stats} />
      <CheckBacksSection agent={agent} />
    </>
  );
}
