import { useState } from "react";
import type { Run } from "../../api/types";
import { errorText } from "../../api/errors";
import { firstName } from "../../lib/format";
import { Button, Icon, useToast } from "../../ui";
import { budgetPeriodAdjective, budgetPeriodPhrase, formatMetric, formatUsageTime } from "../../usage/format";
import { useUsageApi, useUsageTimeZone, type BudgetMetric, type BudgetPeriod } from "../../usage/usageApi";
import { useWorkspace } from "../../workspace/context";
import "./runs.css";

/** What a held run says about the budget that holds it. */
interface RunBudgetHold {
  scope: string;
  metric: string;
  limit: number;
  period: string;
  memberId?: string | null;
  budgetId: string;
  resetsAt: string;
}

function metricOf(hold: RunBudgetHold): BudgetMetric {
  return hold.metric === "runs" || hold.metric === "usd" ? hold.metric : "minutes";
}

function periodOf(hold: RunBudgetHold): BudgetPeriod {
  return hold.period === "week" || hold.period === "month" ? hold.period : "day";
}

/** The first value offered when raising: twice a runs limit, one and a half times the others. */
function suggestedLimit(metric: BudgetMetric, limit: number): number {
  return metric === "runs" ? limit * 2 : Math.round(limit * 1.5 * 100) / 100;
}

/** Only digits and a point stay as a limit is typed ("$1,200" reads "1200"). */
function limitInput(typed: string): string {
  return typed.replace(/[^0-9.]/g, "");
}

/** A new limit is a number above the current one, and whole for runs. */
function validLimit(metric: BudgetMetric, current: number, text: string): number | null {
  if (!text.trim()) return null;
  const value = Number(text);
  if (!Number.isFinite(value) || value <= current) return null;
  if (metric === "runs" && !Number.isInteger(value)) return null;
  return value;
}

/** "Scout reached its daily budget (2 h). This request waits until …". */
function budgetHoldSentence(a: { agentName: string; hold: RunBudgetHold; whose: string | null; mayRaise: boolean; raiser: string; zone: string }): string {
  const adjective = budgetPeriodAdjective(periodOf(a.hold));
  const what =
    a.hold.scope === "agent"
      ? a.whose
        ? `${a.whose} ${adjective} budget on it`
        : `its ${adjective} budget`
      : a.whose
        ? `${a.whose} ${adjective} share of the workspace's cap`
        : `the workspace's ${adjective} cap`;
  const until = formatUsageTime(a.hold.resetsAt, a.zone);
  const end = a.mayRaise ? "." : `, or until ${a.raiser} raises it.`;
  return `${a.agentName} reached ${what} (${formatMetric(metricOf(a.hold), a.hold.limit)}). This request waits until ${until}${end}`;
}

/** Shown instead of the run card while a usage budget holds the request. */
export function BudgetHoldCard({ run, agentName, onStop }: { run: Run; agentName?: string; onStop?: () => void }) {
  const ws = useWorkspace();
  const usage = useUsageApi();
  const zone = useUsageTimeZone();
  const toast = useToast();
  const hold = run.budget as RunBudgetHold;
  const agent = ws.member(run.agentMemberId);
  const name = agentName ?? (agent?.kind === "agent" ? agent.displayName : "Removed agent");
  const metric = metricOf(hold);
  const mayRaise = hold.scope === "agent" ? Boolean(agent && ws.canManageAgent(agent)) : ws.me.role === "owner";
  const whose = hold.memberId ? (hold.memberId === ws.me.id ? "your" : `${firstName(ws.displayName(hold.memberId))}'s`) : null;
  const raiser = hold.scope === "agent" ? firstName(ws.displayName(agent?.agent?.ownerMemberId)) : "an owner";
  const [raising, setRaising] = useState(false);
  const [value, setValue] = useState(() => String(suggestedLimit(metric, hold.limit)));
  const [sending, setSending] = useState(false);
  const valid = validLimit(metric, hold.limit, value);

  const send = async (call: () => Promise<unknown>, done: string, close = false) => {
    setSending(true);
    try {
      await call();
      toast(done);
      if (close) setRaising(false);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    } finally {
      setSending(false);
    }
  };

  return (
    <div className="qv-run qv-run--approval us-hold" role="status">
      <div className="qv-run__row">
        <Icon name="gauge" size={15} />
        <span className="qv-run__text">{budgetHoldSentence({ agentName: name, hold, whose, mayRaise, raiser, zone })}</span>
        <span className="qv-run__actions">
          {mayRaise ? (
            <>
              <Button size="sm" variant="ghost" disabled={sending} onClick={() => setRaising((v) => !v)}>
                Raise it
              </Button>
              <Button size="sm" variant="secondary" icon="play" disabled={sending} onClick={() => void send(() => usage.letThrough(run.id), "Running it this once")}>
                Run once anyway
              </Button>
            </>
          ) : onStop ? (
            <Button size="sm" variant="ghost" icon="x" onClick={onStop}>
              Cancel
            </Button>
          ) : null}
        </span>
      </div>
      {mayRaise && raising ? (
        <form
          className="us-hold__form"
          onSubmit={(event) => {
            event.preventDefault();
            if (valid !== null) void send(() => usage.updateBudget(hold.budgetId, { limit: valid }), `Raised to ${formatMetric(metric, valid)}`, true);
          }}
        >
          <label className="us-hold__label">
            New limit {metric === "usd" ? "$" : null}
            <input
              className={`qv-input us-hold__input${valid === null ? " qv-input--invalid" : ""}`}
              inputMode="decimal"
              aria-invalid={valid === null}
              value={value}
              onChange={(event) => setValue(limitInput(event.target.value))}
            />
            {metric === "runs" ? " runs" : metric === "minutes" ? " minutes" : null} {budgetPeriodPhrase(periodOf(hold))}
          </label>
          <Button size="sm" type="submit" disabled={sending || valid === null}>
            Raise
          </Button>
          <Button size="sm" variant="ghost" onClick={() => setRaising(false)}>
            Cancel
          </Button>
        </form>
      ) : null}
    </div>
  );
}
