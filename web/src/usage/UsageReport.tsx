import { useMemo, useState } from "react";
import { errorText } from "../api/errors";
import type { Member } from "../api/types";
import { formatWhen } from "../lib/format";
import { inShell, openExternal, saveDownload } from "../lib/shell";
import { DayPicker } from "../schedule/Pickers";
import { SectionHeader, SettingsGroup } from "../settings/blocks";
import type { SectionProps } from "../settings/sectionProps";
import { Button, Icon, Spinner, Tabs, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { formatCount, formatSeconds, formatUsageTime, formatUsd, usageRange, type RangePreset } from "./format";
import { BudgetList } from "./Budgets";
import { PriceTable } from "./PriceTable";
import { changeText, firstName, noticeParts, plural } from "./rules";
import { shortDay, type ChartMetric } from "./chartScale";
import { UsageChart } from "./UsageChart";
import { useUsageApi, type UsageLine, type UsageRange, type UsageReportData, type UsageScope } from "./usageApi";
import { useUsageReport } from "./useUsageReport";
import "./usage.css";

const USAGE_RANGES: { id: RangePreset; label: string }[] = [
  { id: "7d", label: "7 days" },
  { id: "30d", label: "30 days" },
  { id: "month", label: "This month" },
  { id: "last-month", label: "Last month" },
  { id: "custom", label: "Custom" },
];

type UsageView = "agents" | "people" | "places" | "models";
const USAGE_VIEWS: { id: UsageView; label: string; title: string }[] = [
  { id: "agents", label: "Agents", title: "By agent" },
  { id: "people", label: "People", title: "By person" },
  { id: "places", label: "Places", title: "By place" },
  { id: "models", label: "Models", title: "By model" },
];

const METRIC_TABS: { id: ChartMetric; label: string; title: string }[] = [
  { id: "cost", label: "Cost", title: "Cost" },
  { id: "runs", label: "Runs", title: "Runs" },
  { id: "time", label: "Time", title: "Time running" },
];

/** The views a report offers: the agent's own leaves out agents, the compact one people and models. */
function offeredViews(scope: UsageScope, compact: boolean): UsageView[] {
  return USAGE_VIEWS.map((v) => v.id).filter((id) => !(scope === "agent" && id === "agents") && !(compact && (id === "people" || id === "models")));
}

/** Runs are shown in place of cost when nothing cost anything but runs happened. */
export function shownMetric(chosen: ChartMetric, totals: { costUsd: number; runs: number }): ChartMetric {
  return chosen === "cost" && totals.costUsd === 0 && totals.runs > 0 ? "runs" : chosen;
}

const dayText = (d: Date) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
const dayDate = (day: string) => {
  const [y, m, d] = day.split("-").map(Number);
  return new Date(y!, m! - 1, d!);
};

function saveCsv(blob: Blob, name: string): Promise<unknown> {
  if (inShell) return blob.text().then((text) => saveDownload(name, text));
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.style.display = "none";
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10_000);
  return Promise.resolve();
}

export interface UsageReportProps {
  scope: UsageScope;
  agentId?: string | null;
  compact?: boolean;
  onOpenConversation?: (id: string) => void;
}

export function UsageReport({ scope, agentId = null, compact = false, onOpenConversation }: UsageReportProps) {
  const ws = useWorkspace();
  const api = useUsageApi();
  const toast = useToast();
  const [preset, setPreset] = useState<RangePreset>(compact ? "month" : "30d");
  const [custom, setCustom] = useState<UsageRange>(() => usageRange("30d"));
  const range = useMemo(() => (preset === "custom" ? custom : usageRange(preset)), [preset, custom]);
  const { report, error, loading, reload } = useUsageReport(scope, agentId, range);
  const [exporting, setExporting] = useState(false);

  const exportCsv = async () => {
    setExporting(true);
    const request = { scope, agentId, ...range };
    try {
      const link = await api.exportLink(request);
      await openExternal(link.url);
      toast(`Exporting ${plural(link.runs, "run", "runs")}: your browser downloads ${link.filename}.`);
    } catch {
      try {
        await saveCsv(await api.exportCsv(request), `quorvane-usage-${range.from}-to-${range.to}.csv`);
      } catch (failure) {
        toast(errorText(failure), { tone: "danger" });
      }
    } finally {
      setExporting(false);
    }
  };

  const today = new Date();
  return (
    <div className={loading && report ? "us us--loading" : "us"}>
      <div className="us-filters">
        <Tabs tabs={USAGE_RANGES} value={preset} onChange={(id) => setPreset(id as RangePreset)} />
        {preset === "custom" ? (
          <span className="us-filters__custom">
            <DayPicker aria-label="From" value={dayDate(custom.from)} max={dayDate(custom.to)} onChange={(d) => setCustom((c) => ({ ...c, from: dayText(d) }))} />
            <span>to</span>
            <DayPicker aria-label="To" value={dayDate(custom.to)} min={dayDate(custom.from)} max={today} onChange={(d) => setCustom((c) => ({ ...c, to: dayText(d) }))} />
          </span>
        ) : null}
        <span className="us-filters__spacer" />
        <Button size="sm" variant="secondary" icon="download" disabled={exporting || !report || report.totals.runs === 0} onClick={() => void exportCsv()}>
          {exporting ? "Exporting…" : "Export CSV"}
        </Button>
      </div>
      {!report ? (
        error ? (
          <div className="us-error" role="alert">
            Couldn't load usage: {error}{" "}
            <Button size="sm" variant="secondary" onClick={reload}>
              Try again
            </Button>
          </div>
        ) : (
          <p className="us-empty">
            <Spinner /> Loading…
          </p>
        )
      ) : (
        <ReportBody report={report} scope={scope} agentId={agentId} compact={compact} onOpenConversation={onOpenConversation} reload={reload} isOwner={ws.me.role === "owner"} />
      )}
    </div>
  );
}

interface BodyProps {
  report: UsageReportData;
  scope: UsageScope;
  agentId: string | null;
  compact: boolean;
  isOwner: boolean;
  onOpenConversation?: (id: string) => void;
  reload: () => void;
}

function ReportBody({ report, scope, agentId, compact, isOwner, onOpenConversation, reload }: BodyProps) {
  const ws = useWorkspace();
  const api = useUsageApi();
  const toast = useToast();
  const [metric, setMetric] = useState<ChartMetric>("cost");
  const [asTable, setAsTable] = useState(false);
  const views = offeredViews(scope, compact);
  const [view, setView] = useState<UsageView>(views.includes("agents") ? "agents" : "people");
  const { totals, previous } = report;
  const n = report.days.length;
  const shown = shownMetric(metric, totals);
  const change = changeText(totals.costUsd, previous.costUsd);
  const agent = agentId ? ws.member(agentId) : undefined;
  const agentName = agent?.displayName ?? null;
  const canManageAgent = agent ? ws.canManageAgent(agent) : false;

  const dismiss = (id: string) =>
    api.dismissNotice(id).then(reload, (failure: unknown) => toast(errorText(failure), { tone: "danger" }));

  const figures = [
    { value: formatUsd(totals.costUsd), label: "cost", detail: change ? `${change} the ${n} days before` : totals.unpriced > 0 ? `${plural(totals.unpriced, "run", "runs")} without a cost` : null },
    { value: formatCount(totals.runs), label: totals.runs === 1 ? "run" : "runs", detail: totals.failed > 0 ? `${totals.failed} didn't finish` : null },
    { value: formatSeconds(totals.seconds), label: "running", detail: `${formatCount(totals.toolCalls)} tool calls` },
    {
      value: formatCount(totals.inputTokens + totals.outputTokens),
      label: "tokens",
      detail: totals.inputTokens > 0 ? `${formatCount(totals.inputTokens)} in · ${formatCount(totals.outputTokens)} out` : null,
    },
  ];
  const metricTitle = METRIC_TABS.find((m) => m.id === shown)!.title;
  const viewDef = USAGE_VIEWS.find((v) => v.id === view)!;
  const lines: UsageLine[] = report[view];
  const byCost = totals.costUsd > 0;
  const largest = lines.reduce((max, l) => Math.max(max, byCost ? l.costUsd : l.runs), 0);

  return (
    <>
      {report.notices.map((notice) => {
        const parts = noticeParts(notice, { person: (id) => ws.displayName(id), agent: (id) => ws.member(id)?.displayName ?? null }, (t) => formatUsageTime(t, report.timeZone));
        return (
          <div key={notice.id} className={`us-notice us-notice--${notice.level}`} role="status">
            <Icon name={notice.level === "reached" ? "circle-alert" : "triangle-alert"} size={16} />
            <span className="us-notice__text">
              <b>{parts.subject}</b> {parts.usedOf} {parts.then}
            </span>
            <Button size="sm" variant="ghost" onClick={() => void dismiss(notice.id)}>
              Dismiss
            </Button>
          </div>
        );
      })}
      <div className="us-figures">
        {figures.map((f) => (
          <div key={f.label} className="us-figure">
            <b className="us-figure__value">{f.value}</b>
            <span className="us-figure__label">{f.label}</span>
            {f.detail ? <span className="us-figure__detail">{f.detail}</span> : null}
          </div>
        ))}
      </div>
      <SettingsGroup
        title={`${metricTitle} each day`}
        action={
          <span className="us-group__tools">
            <Tabs tabs={METRIC_TABS} value={metric} onChange={(id) => setMetric(id as ChartMetric)} />
            <Button size="sm" variant="ghost" icon={asTable ? "chart-column" : "list"} onClick={() => setAsTable((t) => !t)}>
              {asTable ? "Chart" : "Table"}
            </Button>
          </span>
        }
      >
        {asTable ? (
          <table className="us-table">
            <thead>
              <tr>
                <th>Day</th>
                <th>Runs</th>
                <th>Time</th>
                <th>Cost</th>
              </tr>
            </thead>
            <tbody>
              {[...report.days].reverse().map((d) => {
                const value = shown === "cost" ? d.costUsd : shown === "runs" ? d.runs : d.seconds;
                return (
                  <tr key={d.day} className={value > 0 ? undefined : "us-table__faint"}>
                    <td>{shortDay(d.day)}</td>
                    <td>{d.runs}</td>
                    <td>{formatSeconds(d.seconds)}</td>
                    <td>{formatUsd(d.costUsd)}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        ) : (
          <UsageChart days={report.days} metric={shown} label={metricTitle} />
        )}
      </SettingsGroup>
      {totals.unpriced > 0 ? (
        <p className="us-note">
          {`${plural(totals.unpriced, "run", "runs")} ${totals.unpriced === 1 ? "has" : "have"} no cost: its runtime didn't report one (Codex doesn't). `}
          {scope === "workspace" && isOwner ? "Set prices for its models below." : "The workspace's owners can set prices for its models."}
        </p>
      ) : null}
      <SettingsGroup
        title={viewDef.title}
        action={views.length > 1 ? <Tabs tabs={USAGE_VIEWS.filter((v) => views.includes(v.id))} value={view} onChange={(id) => setView(id as UsageView)} /> : null}
      >
        {lines.length === 0 ? (
          <p className="us-empty">Nothing in this range.</p>
        ) : (
          <table className="us-table us-table--lines">
            <thead>
              <tr>
                <th>Name</th>
                <th aria-hidden="true" />
                <th>Runs</th>
                <th>Time</th>
                <th>Tokens</th>
                <th>Cost</th>
              </tr>
            </thead>
            <tbody>
              {lines.map((line) => {
                const amount = byCost ? line.costUsd : line.runs;
                const width = amount > 0 && largest > 0 ? Math.max(2, (amount / largest) * 100) : 0;
                return (
                  <tr key={`${line.id}:${line.label}`}>
                    <td>
                      {view === "places" && onOpenConversation && line.id ? (
                        <button type="button" className="us-link" onClick={() => onOpenConversation(line.id)}>
                          {line.label}
                        </button>
                      ) : (
                        <span className={line.id ? undefined : "us-faint"}>{line.label}</span>
                      )}
                      {line.removed ? <span className="us-tag">removed</span> : null}
                    </td>
                    <td className="us-bar">
                      <span style={{ width: `${width}%` }} />
                    </td>
                    <td>{line.runs}</td>
                    <td>{formatSeconds(line.seconds)}</td>
                    <td>{formatCount(line.inputTokens + line.outputTokens)}</td>
                    <td>
                      {formatUsd(line.costUsd)}
                      {line.unpriced > 0 ? (
                        <>
                          {" "}
                          <span className="us-faint" title={`${plural(line.unpriced, "run", "runs")} without a cost`}>
                            +?
                          </span>
                        </>
                      ) : null}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        )}
      </SettingsGroup>
      {!compact ? (
        <SettingsGroup title="Runs that cost the most">
          {report.top.length === 0 ? (
            <p className="us-empty">No runs in this range.</p>
          ) : (
            report.top.map((run) => {
              const by = run.requestedBy === ws.me.id ? "you" : firstName(ws.member(run.requestedBy)?.displayName ?? "Removed member");
              const status = run.status === "succeeded" ? "" : run.status === "cancelled" ? " · stopped" : " · didn't finish";
              return (
                <div key={run.runId} className="us-run">
                  <span className="us-run__main">
                    <b>
                      {run.agentLabel} ·{" "}
                      {run.roomId && onOpenConversation ? (
                        <button type="button" className="us-link" onClick={() => onOpenConversation(run.roomId!)}>
                          {run.place}
                        </button>
                      ) : (
                        run.place
                      )}
                    </b>
                    <span className="us-run__detail">
                      For {by} · {formatWhen(run.startedAt)} · {formatSeconds(run.seconds)}
                      {run.model ? ` · ${run.model}` : ""}
                      {status}
                    </span>
                  </span>
                  <span className="us-run__cost">
                    <b>{run.costUsd === null ? "No cost" : formatUsd(run.costUsd)}</b>
                    <span>
                      {formatCount(run.inputTokens + run.outputTokens)} tokens{run.costSource === "prices" ? " · priced" : ""}
                    </span>
                  </span>
                </div>
              );
            })
          )}
        </SettingsGroup>
      ) : null}
      <BudgetList
        scope={scope}
        agentId={agentId}
        agentName={agentName}
        budgets={report.budgets}
        canAdd={scope === "workspace" ? isOwner : scope === "agent" ? canManageAgent : false}
        onChanged={reload}
      />
      {scope === "workspace" && isOwner ? <PriceTable unpriced={totals.unpriced} onChanged={reload} /> : null}
      <p className="us-foot">
        Days are in your time zone ({report.timeZone.replace(/_/g, " ")}). Costs are what each runtime reported (Claude Code reports what a run would cost at API prices, on
        any plan) or, without one, the price table's. {scope === "mine" ? "Only your own requests." : "Never what was asked: a private room is named only to its members."}
      </p>
    </>
  );
}

/** The workspace's usage, for its owners. */
export function WorkspaceUsageSection({ onOpenConversation }: SectionProps) {
  return (
    <>
      <SectionHeader title="Usage" sub="What the workspace's agents ran and cost, and the cap on it." />
      <UsageReport scope="workspace" onOpenConversation={onOpenConversation} />
    </>
  );
}

/** "Your usage": the compact report of the person's own requests. */
export function MyUsageSection({ onOpenConversation }: SectionProps) {
  return (
    <>
      <SectionHeader title="Your usage" sub="What your requests to agents ran and cost." />
      <UsageReport scope="mine" compact onOpenConversation={onOpenConversation} />
    </>
  );
}

/** The Usage tab of an agent's page: its runs, whoever asked, and its budgets. */
export function AgentUsageSection({ agent, onOpenConversation }: { agent: Member; onOpenConversation?: (id: string) => void }) {
  return (
    <>
      <SectionHeader title="Usage" sub={`What ${agent.displayName}'s runs used, whoever asked: time, tokens and cost, and its budgets.`} />
      <UsageReport key={agent.id} scope="agent" agentId={agent.id} onOpenConversation={onOpenConversation} />
    </>
  );
}
