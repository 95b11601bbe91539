import { useState } from "react";
import * as bridge from "../lib/bridge";
import { Button, IconButton } from "../ui/Button";
import { Icon } from "../ui/Icon";
import { Avatar } from "../ui/people";
import { AgentGlyph } from "../ui/glyphs";
import { Spinner } from "../ui/status";
import { keepAwakeSummary } from "../keepawake/words";
import type { ComputerWord, KeepAwakeState } from "../keepawake/types";
import { openMain } from "./host";
import type { LocalGatewayStatus, TrayAgent, TrayGatewayUpdate, TraySnapshot, TrayWaitingItem } from "./types";
import { clockOf, computerView, elapsedText, plural, recentVerb, trayHeadline } from "./words";

const SETTINGS_COMPUTERS = { kind: "settings", tab: "computers" } as const;

function WorkspaceMark({ logo }: { logo?: string | null }) {
  const [failed, setFailed] = useState<string | null>(null);
  return (
    <span className="tp-mark" aria-hidden="true">
      {logo && logo !== failed ? (
        <img src={logo} alt="" draggable={false} onError={() => setFailed(logo)} />
      ) : (
        <AgentGlyph size={18} />
      )}
    </span>
  );
}

export function TraySignedOut({ opening }: { opening: boolean }) {
  return (
    <>
      <header className="tp-head">
        <div className="tp-head__text">
          <div className="tp-title">Quorvane</div>
          <div className="tp-sub">{opening ? "Opening your workspace…" : "Not signed in"}</div>
        </div>
        <WorkspaceMark />
      </header>
      <footer className="tp-foot">
        <Button variant="secondary" size="sm" icon="external-link" onClick={() => openMain()}>
          Open Quorvane
        </Button>
      </footer>
    </>
  );
}

export function TrayHeader({
  snapshot,
  switching,
  onSwitching,
}: {
  snapshot: TraySnapshot;
  switching: boolean;
  onSwitching: (open: boolean) => void;
}) {
  const headline = trayHeadline(snapshot);
  const others = (snapshot.workspaces ?? []).filter((workspace) => !workspace.current);
  const place = `${snapshot.workspaceName ?? "Quorvane"} · ${snapshot.serverHost ?? ""}`;
  return (
    <header className="tp-head">
      <div className="tp-head__text">
        <div className="tp-title">
          Quorvane: <span className={`tp-word tp-word--${headline.tone}`}>{headline.word}</span>
        </div>
        {others.length ? (
          <button
            type="button"
            className="tp-sub tp-sub--button"
            aria-expanded={switching}
            onClick={() => onSwitching(!switching)}
          >
            {place} <Icon name="chevron-down" size={12} />
          </button>
        ) : (
          <div className="tp-sub">{place}</div>
        )}
        {switching && others.length ? (
          <ul className="tp-switch">
            {others.map((workspace) => (
              <li key={workspace.id}>
                <button type="button" onClick={() => openMain({ kind: "workspace", workspaceId: workspace.id })}>
                  <span>{workspace.name}</span>
                  {workspace.mentions > 0 ? (
                    <span className="tp-count">@{workspace.mentions}</span>
                  ) : workspace.unread > 0 ? (
                    <span className="tp-count">{workspace.unread}</span>
                  ) : null}
                </button>
              </li>
            ))}
          </ul>
        ) : null}
      </div>
      <WorkspaceMark logo={snapshot.workspaceLogo} />
    </header>
  );
}

function Card({
  className,
  wide,
  icon,
  title,
  aside,
  children,
}: {
  className?: string;
  wide?: boolean;
  icon?: Parameters<typeof Icon>[0]["name"];
  title: string;
  aside?: React.ReactNode;
  children?: React.ReactNode;
}) {
  const classes = ["tp-card"];
  if (wide) classes.push("tp-wide");
  if (className) classes.push(className);
  return (
    <section className={classes.join(" ")} aria-label={title}>
      <div className="tp-card__head">
        {icon ? <Icon name={icon} size={14} /> : null}
        <span className="tp-card__title">{title}</span>
        {aside}
      </div>
      {children}
    </section>
  );
}

export function ComputerCard({
  local,
  computer,
  acting,
  onPause,
  onResume,
}: {
  local: LocalGatewayStatus | null;
  computer: ComputerWord;
  acting: boolean;
  onPause: () => void;
  onResume: () => void;
}) {
  const view = computerView(local, computer);
  return (
    <Card wide icon="laptop" title={view.title} className="tp-computer">
      <div className={`tp-line tp-line--${view.tone}`}>{view.line}</div>
      {view.meta ? <div className="tp-meta">{view.meta}</div> : null}
      <div className="tp-card__foot">
        {acting ? (
          <Spinner />
        ) : view.canPause ? (
          <Button variant="ghost" size="sm" icon="pause" onClick={onPause}>
            Pause agents
          </Button>
        ) : view.paused ? (
          <Button variant="secondary" size="sm" icon="play" onClick={onResume}>
            Resume agents
          </Button>
        ) : null}
        <button type="button" className="tp-link" onClick={() => openMain(SETTINGS_COMPUTERS)}>
          {view.hasConnections ? "Computers" : `Use this ${computer} for agents`}
        </button>
      </div>
    </Card>
  );
}

export function KeepAwakeCard({ state, now, computer }: { state: KeepAwakeState; now: number; computer: ComputerWord }) {
  const [busy, setBusy] = useState(false);
  if (!state.active && !state.heldBackByBattery) return null;
  const summary = keepAwakeSummary(state, new Date(now), computer);
  const turnOff = () => {
    setBusy(true);
    bridge
      .invoke("keep_awake_once", { until: null, off: true })
      .catch(() => {})
      .finally(() => setBusy(false));
  };
  return (
    <Card wide icon="coffee" title={summary.title} className={`tp-awake tp-awake--${summary.tone}`}>
      <div className="tp-line tp-line--muted">{summary.detail}</div>
      <div className="tp-card__foot">
        {state.settings?.once ? (
          <Button variant="ghost" size="sm" disabled={busy} onClick={turnOff}>
            Turn off
          </Button>
        ) : (
          <button
            type="button"
            className="tp-link"
            onClick={() => openMain({ kind: "settings", tab: "account", accountPart: "device" })}
          >
            Settings
          </button>
        )}
      </div>
    </Card>
  );
}

export function GatewayUpdateCard({ update }: { update: TrayGatewayUpdate }) {
  return (
    <Card wide icon="download" title={`Update the gateway on ${update.name}`} className="tp-gwupdate">
      <div className="tp-line tp-line--muted">
        {update.bundled ? "It comes with Quorvane: restart Quorvane to update it." : "It's behind the server."}
      </div>
      <div className="tp-card__foot">
        <button type="button" className="tp-link" onClick={() => openMain(SETTINGS_COMPUTERS)}>
          How
        </button>
      </div>
    </Card>
  );
}

export function NeedsYourOkCard({
  snapshot,
  acting,
  onDecide,
}: {
  snapshot: TraySnapshot;
  acting: string | null;
  onDecide: (key: string, action: import("./types").TrayAction) => void;
}) {
  const items = (snapshot.waitingItems ?? []).slice(0, 2);
  const waiting = snapshot.waiting ?? 0;
  if (!items.length) {
    return (
      <Card icon="hand" title="Needs your OK" className="tp-ok">
        <div className="tp-line tp-line--muted">
          <Icon name="check" size={12} /> Nothing waiting
        </div>
      </Card>
    );
  }
  const more = waiting - items.length;
  const showLink = more > 0 || items.some((item) => item.conversationId);
  return (
    <Card wide icon="hand" title="Needs your OK" className="tp-ok" aside={<span className="tp-count">{waiting}</span>}>
      <ul className="tp-items">
        {items.map((item) => (
          <WaitingRow key={`${item.kind}:${item.id}`} item={item} acting={acting} onDecide={onDecide} />
        ))}
      </ul>
      {showLink ? (
        <div className="tp-card__foot">
          <span className="tp-meta">
            {more > 0 ? `${more} more · ` : ""}
            <button type="button" className="tp-link" onClick={() => openMain({ kind: "approvals" })}>
              Review in Quorvane
            </button>
          </span>
        </div>
      ) : null}
    </Card>
  );
}

function WaitingRow({
  item,
  acting,
  onDecide,
}: {
  item: TrayWaitingItem;
  acting: string | null;
  onDecide: (key: string, action: import("./types").TrayAction) => void;
}) {
  const key = `${item.kind}:${item.id}`;
  const permission = item.kind === "permission";
  return (
    <li className="tp-item">
      <div className="tp-item__top">
        <Avatar kind="agent" name={item.agentName} memberId={item.agentId ?? undefined} size={20} />
        <span className="tp-item__who">
          {item.agentName} {permission ? "asks to" : "was asked"}
        </span>
        <span className="tp-item__actions">
          {acting === key ? (
            <Spinner />
          ) : permission ? (
            <>
              <IconButton
                icon="x"
                label="Deny"
                size="sm"
                onClick={() => onDecide(key, { type: "permission", requestId: item.id, decision: "deny" })}
              />
              <Button
                size="sm"
                onClick={() => onDecide(key, { type: "permission", requestId: item.id, decision: "allow" })}
              >
                Allow
              </Button>
            </>
          ) : (
            <>
              <IconButton
                icon="x"
                label="Decline"
                size="sm"
                onClick={() => onDecide(key, { type: "approval", runId: item.id, approve: false })}
              />
              <Button size="sm" onClick={() => onDecide(key, { type: "approval", runId: item.id, approve: true })}>
                Approve
              </Button>
            </>
          )}
        </span>
      </div>
      {permission ? <code className="tp-item__code">{item.title}</code> : <q className="tp-item__quote">{item.title}</q>}
      <div className="tp-meta">
        {item.where}
        {item.from ? ` · from ${item.from}` : ""}
      </div>
    </li>
  );
}

export function AgentsCard({ agents, now }: { agents: TrayAgent[]; now: number }) {
  const count = (status: TrayAgent["status"]) => agents.filter((agent) => agent.status === status).length;
  const tip = [`${count("ready")} ready`, `${count("working")} working`, `${count("offline")} offline`].join(" · ");
  return (
    <Card icon="sparkle" title="Agents" className="tp-agents" aside={<span className="tp-count" title={tip}>{agents.length}</span>}>
      {agents.length === 0 ? (
        <div className="tp-line tp-line--muted">None yet</div>
      ) : (
        <ul className="tp-list">
          {agents.slice(0, 3).map((agent) => (
            <li key={agent.id}>
              <button
                type="button"
                className="tp-row"
                title={`Open your private chat with ${agent.name}`}
                onClick={() => openMain({ kind: "agent", agentId: agent.id })}
              >
                <span className={`tp-state tp-state--${agent.status}`} aria-hidden="true">
                  {agent.status === "working" ? <Spinner size={8} /> : null}
                </span>
                <span className="tp-row__name">{agent.name}</span>
                {agent.toApprove > 0 ? (
                  <span className="tp-badge" title={`${agent.toApprove} waiting for your approval`}>
                    <Icon name="hand" size={10} />
                    {agent.toApprove}
                  </span>
                ) : null}
                <span className="tp-row__end">
                  {agent.status === "working" ? elapsedText(agent.startedAt, now) : agent.status}
                </span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </Card>
  );
}

export function MentionsCard({ snapshot }: { snapshot: TraySnapshot }) {
  const conversations = snapshot.conversations ?? [];
  const mentions = snapshot.mentions ?? 0;
  const unread = snapshot.unread ?? 0;
  return (
    <Card icon="at-sign" title="Mentions" className="tp-mentions">
      {conversations.length ? (
        <>
          <div className="tp-line">
            {plural(mentions, "mention")}
            {` · ${unread} unread`}
          </div>
          <ul className="tp-list">
            {conversations.slice(0, 2).map((conversation) => (
              <li key={conversation.id}>
                <button
                  type="button"
                  className="tp-row"
                  onClick={() => openMain({ kind: "conversation", id: conversation.id })}
                >
                  <span className="tp-row__name">{conversation.title}</span>
                  <span className="tp-row__end">
                    {conversation.mentions > 0 ? `@${conversation.mentions}` : conversation.unread}
                  </span>
                </button>
              </li>
            ))}
          </ul>
        </>
      ) : (
        <div className="tp-line tp-line--muted">
          <Icon name="check" size={12} /> All caught up
        </div>
      )}
    </Card>
  );
}

export function RunsTodayCard({ runs }: { runs: NonNullable<TraySnapshot["runsToday"]> }) {
  let meta = `${runs.done} done`;
  if (runs.failed > 0) meta += ` · ${runs.failed} failed`;
  if (runs.active > 0) meta += ` · ${runs.active} going`;
  return (
    <Card icon="activity" title="Runs today" className="tp-runs">
      <div className="tp-line">{plural(runs.count, "run")}</div>
      {runs.count > 0 ? <div className="tp-meta">{meta}</div> : null}
    </Card>
  );
}

export function TodosCard({ todos }: { todos: NonNullable<TraySnapshot["todos"]> }) {
  const parts: string[] = [];
  if (todos.overdue > 0) parts.push(`${todos.overdue} overdue`);
  if (todos.dueToday > 0) parts.push(`${todos.dueToday} today`);
  if (todos.review > 0) parts.push(`${todos.review} to review`);
  const highlighted = todos.overdue > 0 || todos.review > 0;
  return (
    <Card icon="list-checks" title="To-dos" className={highlighted ? "tp-todos tp-todos--attention" : "tp-todos"}>
      <div className="tp-line">{todos.open} open</div>
      {parts.length ? <div className="tp-meta">{parts.join(" · ")}</div> : null}
      <div className="tp-card__foot">
        <button type="button" className="tp-link" onClick={() => openMain({ kind: "todos" })}>
          Open to-dos
        </button>
      </div>
    </Card>
  );
}

export function RecentRunCard({ run }: { run: NonNullable<NonNullable<TraySnapshot["runsToday"]>["last"]> }) {
  const failed = run.status === "failed";
  return (
    <section className={failed ? "tp-card tp-wide tp-recent tp-recent--failed" : "tp-card tp-wide tp-recent"}>
      <div className="tp-item__top">
        <Avatar kind="agent" name={run.agentName} size={20} />
        <span className="tp-item__who">
          {run.agentName} {recentVerb(run.status)} in {run.where}
        </span>
        <span className="tp-meta">{clockOf(run.at)}</span>
      </div>
      <div className="tp-card__foot">
        <button
          type="button"
          className="tp-link"
          onClick={() => openMain({ kind: "conversation", id: run.conversationId })}
        >
          {failed ? "See why" : "Review"}
        </button>
      </div>
    </section>
  );
}

export function AskAgentFooter({ agents, onCancel }: { agents: TrayAgent[]; onCancel: () => void }) {
  return (
    <footer className="tp-foot tp-foot--ask">
      <div className="tp-card__title">Ask an agent</div>
      <ul className="tp-list">
        {agents.slice(0, 8).map((agent) => (
          <li key={agent.id}>
            <button type="button" className="tp-row" onClick={() => openMain({ kind: "agent", agentId: agent.id })}>
              <Avatar
                kind="agent"
                name={agent.name}
                handle={agent.handle}
                size={20}
                working={agent.status === "working"}
                offline={agent.status === "offline"}
              />
              <span className="tp-row__name">{agent.name}</span>
              <span className="tp-row__end">@{agent.handle}</span>
            </button>
          </li>
        ))}
      </ul>
      <Button variant="ghost" size="sm" onClick={onCancel}>
        Cancel
      </Button>
    </footer>
  );
}

