import { useState } from "react";
import { errorText } from "../api/errors";
import { SettingsGroup } from "../settings/blocks";
import { Button, Choices, ConfirmButton, Field, Icon, IconButton, Select, Spinner, Tabs, TextInput, useToast, type AnyIconName } from "../ui";
import { useWorkspace } from "../workspace/context";
import { budgetPeriodAdjective, formatMetric, formatUsageTime, formatUsedOf } from "./format";
import { budgetTitle, coversText, firstName, limitError, limitValid, numberInput, periodUsedText } from "./rules";
import { useUsageApi, useUsageTimeZone, type Budget, type BudgetMetric, type BudgetPeriod, type BudgetState, type UsageScope } from "./usageApi";

const BUDGET_STATES: Readonly<Record<BudgetState, { label: string; icon: AnyIconName }>> = {
  ok: { label: "On track", icon: "check" },
  warning: { label: "80% used", icon: "triangle-alert" },
  reached: { label: "Used up", icon: "circle-alert" },
};

const METRICS: { id: BudgetMetric; label: string }[] = [
  { id: "usd", label: "Dollars" },
  { id: "runs", label: "Runs" },
  { id: "minutes", label: "Minutes" },
];
const PERIODS: { id: BudgetPeriod; label: string }[] = [
  { id: "day", label: "Day" },
  { id: "week", label: "Week" },
  { id: "month", label: "Month" },
];

const PEOPLE_SHOWN = 5;

function Meter({ label, used, limit }: { label: string; used: number; limit: number }) {
  const fill = limit > 0 ? Math.max(0, Math.min(100, (used / limit) * 100)) : 0;
  return (
    <div className="us-meter" role="meter" aria-label={label} aria-valuemin={0} aria-valuemax={limit} aria-valuenow={used}>
      <span className="us-meter__fill" style={{ width: `${fill}%` }} />
    </div>
  );
}

interface BudgetRowProps {
  budget: Budget;
  agentName: string | null;
  mine: boolean;
  onEdit?: () => void;
  onRemoved: () => void;
}

function BudgetRow({ budget, agentName, mine, onEdit, onRemoved }: BudgetRowProps) {
  const ws = useWorkspace();
  const api = useUsageApi();
  const zone = useUsageTimeZone();
  const toast = useToast();
  const title = budgetTitle(budget);
  const person = (id: string | null) => ws.displayName(id);
  const state = BUDGET_STATES[budget.state];
  const remove = () =>
    api.removeBudget(budget.id).then(
      () => {
        toast("Budget removed");
        onRemoved();
      },
      (failure: unknown) => toast(errorText(failure), { tone: "danger" }),
    );
  const people = budget.people ?? null;
  const held = budget.held ?? 0;
  return (
    <div className={`us-budget us-budget--${budget.state}`}>
      <div className="us-budget__head">
        <div className="us-budget__title">
          <b>{title}</b>
          <span className="us-budget__mode">{budget.onExceed === "pause" ? "Pauses new runs" : "Warns only"}</span>
          <span className="us-budget__covers">{coversText(budget, mine, agentName, person)}</span>
        </div>
        {budget.canManage && onEdit ? (
          <div className="us-budget__actions">
            <IconButton icon="pencil" label="Change this budget" size="sm" onClick={onEdit} />
            <ConfirmButton icon="trash-2" confirmLabel="Remove it" onConfirm={() => void remove()}>
              Remove
            </ConfirmButton>
          </div>
        ) : null}
      </div>
      {people && people.length > 0 ? (
        <div className="us-budget__people">
          {people.slice(0, PEOPLE_SHOWN).map((p) => (
            <div key={p.memberId} className="us-budget__person">
              <span>{firstName(person(p.memberId))}</span>
              <Meter label={`${firstName(person(p.memberId))}: ${formatUsedOf(budget.metric, p.used, budget.limit)} used`} used={p.used} limit={budget.limit} />
              <span className={`us-budget__state us-budget__state--${p.state}`}>
                <Icon name={BUDGET_STATES[p.state].icon} size={13} />
                {formatUsedOf(budget.metric, p.used, budget.limit)}
              </span>
            </div>
          ))}
          <p className="us-budget__line">
            {people.length > PEOPLE_SHOWN ? `And ${people.length - PEOPLE_SHOWN} more. ` : ""}
            {`Each has ${formatMetric(budget.metric, budget.limit)} this ${budget.period}.`} Starts again {formatUsageTime(budget.resetsAt, zone)}.
          </p>
        </div>
      ) : (
        <>
          <Meter label={`${title}: ${formatUsedOf(budget.metric, budget.used, budget.limit)} used`} used={budget.used} limit={budget.limit} />
          <p className="us-budget__line">
            <span className={`us-budget__state us-budget__state--${budget.state}`}>
              <Icon name={state.icon} size={13} />
              {state.label}
            </span>
            {" · "}
            {periodUsedText(budget, budget.used, budget.limit)}
            {" · "}
            Starts again {formatUsageTime(budget.resetsAt, zone)}
          </p>
        </>
      )}
      {held > 0 ? (
        <p className="us-budget__held">
          {held === 1 ? "1 request is waiting on it." : `${held} requests are waiting on it.`}
          {budget.canManage ? " Raise it, or let one through from its card." : ""}
        </p>
      ) : null}
    </div>
  );
}

interface BudgetEditorProps {
  scope: UsageScope;
  agentId: string | null;
  agentName: string | null;
  budget: Budget | null;
  onDone: (changed: boolean) => void;
}

function BudgetEditor({ scope, agentId, agentName, budget, onDone }: BudgetEditorProps) {
  const ws = useWorkspace();
  const api = useUsageApi();
  const toast = useToast();
  const [appliesTo, setAppliesTo] = useState<Budget["appliesTo"]>(budget?.appliesTo ?? "all");
  const [memberId, setMemberId] = useState<string>(budget?.memberId ?? "");
  const [metric, setMetric] = useState<BudgetMetric>(budget?.metric ?? "usd");
  const [period, setPeriod] = useState<BudgetPeriod>(budget?.period ?? "month");
  const [limit, setLimit] = useState(budget ? String(budget.limit) : "20");
  const [onExceed, setOnExceed] = useState<Budget["onExceed"]>(budget?.onExceed ?? "warn");
  const [saving, setSaving] = useState(false);
  const error = limitError(metric, limit);
  const valid = limitValid(metric, limit) && (appliesTo !== "member" || Boolean(memberId));

  const save = async () => {
    if (!valid || saving) return;
    setSaving(true);
    const fields = { scope, agentId, appliesTo, memberId: appliesTo === "member" ? memberId : null, period, metric, limit: Number(limit), onExceed };
    try {
      if (budget) await api.updateBudget(budget.id, fields);
      else await api.addBudget(fields);
      toast(budget ? "Budget saved" : "Budget added");
      onDone(true);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
      setSaving(false);
    }
  };

  const people = [...ws.people].sort((a, b) => a.displayName.localeCompare(b.displayName));
  return (
    <form
      className="us-editor"
      onSubmit={(event) => {
        event.preventDefault();
        void save();
      }}
    >
      <Field label="It covers">
        <Select
          aria-label="What the budget covers"
          value={appliesTo}
          options={[
            { value: "all", label: scope === "agent" ? `Everything ${agentName ?? "it"} runs, whoever asks` : "Every run in the workspace" },
            { value: "each", label: "Each person's own requests, the same for everyone" },
            { value: "member", label: "One person's requests" },
          ]}
          onChange={(event) => setAppliesTo(event.target.value as Budget["appliesTo"])}
        />
      </Field>
      {appliesTo === "member" ? (
        <Field label="Whose">
          <Select
            aria-label="Whose requests"
            value={memberId}
            options={[{ value: "", label: "Pick someone", disabled: true }, ...people.map((p) => ({ value: p.id, label: p.displayName }))]}
            onChange={(event) => setMemberId(event.target.value)}
          />
        </Field>
      ) : null}
      <div className="us-editor__cols">
        <div className="qv-field">
          <span className="qv-field__label">Measured in</span>
          <Tabs tabs={METRICS} value={metric} onChange={(id) => setMetric(id as BudgetMetric)} />
        </div>
        <div className="qv-field">
          <span className="qv-field__label">Every</span>
          <Tabs tabs={PERIODS} value={period} onChange={(id) => setPeriod(id as BudgetPeriod)} />
        </div>
      </div>
      <Field
        label="Limit"
        error={error}
        hint={`Its ${budgetPeriodAdjective(period)} limit. ${period === "week" ? "Weeks start on Monday. " : ""}Days start at midnight where you are.`}
      >
        <span className="us-editor__limit">
          {metric === "usd" ? <span className="us-editor__unit">$</span> : null}
          <TextInput inputMode="decimal" invalid={Boolean(error)} value={limit} onChange={(e) => setLimit(numberInput(e.target.value))} />
          {metric !== "usd" ? <span className="us-editor__unit">{metric === "runs" ? "runs" : "minutes"}</span> : null}
        </span>
      </Field>
      <Choices
        legend="Once it's used up"
        name="on-exceed"
        value={onExceed}
        onChange={(id) => setOnExceed(id as Budget["onExceed"])}
        options={[
          { id: "warn", label: "Warn only", detail: `Runs carry on. ${scope === "agent" ? "Its managers hear" : "Owners hear"} at 80% and when it's used up.` },
          { id: "pause", label: "Pause new runs", detail: "New requests wait with a “Budget reached” card until it starts again, someone raises it, or lets one through." },
        ]}
      />
      <div className="us-editor__foot">
        <Button variant="ghost" onClick={() => onDone(false)} disabled={saving}>
          Cancel
        </Button>
        <Button type="submit" disabled={!valid || saving}>
          {saving ? (
            <>
              <Spinner /> Saving…
            </>
          ) : budget ? (
            "Save"
          ) : (
            "Add budget"
          )}
        </Button>
      </div>
    </form>
  );
}

export interface BudgetListProps {
  scope: UsageScope;
  agentId: string | null;
  agentName: string | null;
  budgets: readonly Budget[];
  canAdd: boolean;
  onChanged: () => void;
}

export function BudgetList({ scope, agentId, agentName, budgets, canAdd, onChanged }: BudgetListProps) {
  const ws = useWorkspace();
  const [editing, setEditing] = useState<string | null>(null);
  if (scope === "mine" && budgets.length === 0) return null;
  const title = scope === "workspace" ? "Workspace cap" : scope === "agent" ? "Budgets" : "Budgets that cover you";
  const done = (changed: boolean) => {
    setEditing(null);
    if (changed) onChanged();
  };
  const nameOf = (budget: Budget) => (budget.agentId ? (agentName ?? ws.displayName(budget.agentId)) : null);
  return (
    <SettingsGroup
      title={title}
      action={
        canAdd && editing !== "new" ? (
          <Button size="sm" variant="secondary" icon="plus" onClick={() => setEditing("new")}>
            Add a budget
          </Button>
        ) : null
      }
    >
      {editing === "new" ? <BudgetEditor scope={scope} agentId={agentId} agentName={agentName} budget={null} onDone={done} /> : null}
      {budgets.length === 0 && editing !== "new" ? (
        <p className="us-empty">
          {scope === "workspace"
            ? "No cap. Set one to hear when the workspace's agents near a limit, or to pause them there."
            : `No budgets. Add one to hear when ${agentName ?? "it"} nears a limit, or to pause it there.`}
        </p>
      ) : null}
      {budgets.map((budget) =>
        editing === budget.id ? (
          <BudgetEditor key={budget.id} scope={scope} agentId={agentId} agentName={agentName} budget={budget} onDone={done} />
        ) : (
          <BudgetRow
            key={budget.id}
            budget={budget}
            agentName={nameOf(budget)}
            mine={scope === "mine"}
            onEdit={scope === "mine" ? undefined : () => setEditing(budget.id)}
            onRemoved={onChanged}
          />
        ),
      )}
    </SettingsGroup>
  );
}
