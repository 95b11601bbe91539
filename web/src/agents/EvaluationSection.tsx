import { useCallback, useEffect, useMemo, useState } from "react";
import type { Member } from "../api/types";
import { firstName, formatWhen } from "../lib/format";
import { Badge, Button, Field, IconButton, Select, TextArea, TextInput, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { failureText } from "./hooks";
import { CheckRow, SettingsRowGroup, SwitchRow } from "./kit";
import { agentConfigsApi, type AgentEvals, type EvalCase, type EvalCheck, type EvalRun } from "./thinClients";

/* Cases an agent should get right, run against its current settings, and the gate on publishing. */

const EVAL_CHECK_KINDS: readonly { id: string; label: string }[] = [
  { id: "includes", label: "Must include" },
  { id: "excludes", label: "Must not include" },
  { id: "max_words", label: "At most words" },
  { id: "has_block", label: "Has a block" },
  { id: "no_block", label: "Has no block" },
];

const EVAL_RESULT_LOOK: Readonly<Record<string, { word: string; tone: string }>> = {
  pending: { word: "running", tone: "agent" },
  passed: { word: "passed", tone: "ok" },
  failed: { word: "failed", tone: "danger" },
  review: { word: "needs review", tone: "warn" },
  error: { word: "didn't finish", tone: "danger" },
};

const checkLabel = (kind: string) => (EVAL_CHECK_KINDS.find((k) => k.id === kind)?.label ?? kind).toLowerCase();

export const EVAL_POLL_MS = 2500;

export function useAgentConfigsApi() {
  const ws = useWorkspace();
  const { server, token } = ws.account;
  const workspaceId = ws.state.workspace.id;
  return useMemo(() => agentConfigsApi(server, token, workspaceId), [server, token, workspaceId]);
}

/** Polled only while the newest run still has results to decide. */
export function shouldPollEvals(evals: AgentEvals | null): boolean {
  const newest = evals?.runs[0];
  return Boolean(newest && newest.status === "running" && newest.results.some((r) => r.status === "pending"));
}

export function useAgentEvals(agentId: string) {
  const api = useAgentConfigsApi();
  const [evals, setEvals] = useState<AgentEvals | null>(null);
  const load = useCallback(async () => {
    try {
      setEvals(await api.evals(agentId));
    } catch {
      setEvals(null);
    }
  }, [api, agentId]);
  useEffect(() => {
    void load();
  }, [load]);
  const polling = shouldPollEvals(evals);
  useEffect(() => {
    if (!polling) return;
    const timer = window.setInterval(() => void load(), EVAL_POLL_MS);
    return () => window.clearInterval(timer);
  }, [polling, load]);
  return { evals, setEvals, load };
}

/** What a saved case carries: trimmed texts and only the checks with a value. */
export function caseBody(draft: Omit<EvalCase, "id">): Omit<EvalCase, "id"> {
  return {
    name: draft.name.trim(),
    prompt: draft.prompt.trim(),
    checks: draft.checks.filter((c) => c.value.trim() !== "").map((c) => ({ kind: c.kind, value: c.value.trim() })),
    required: draft.required,
  };
}

function EvalCaseEditor({ initial, onCancel, onSave }: { initial: EvalCase | null; onCancel: () => void; onSave: (body: Omit<EvalCase, "id">) => Promise<void> }) {
  const [name, setName] = useState(initial?.name ?? "");
  const [prompt, setPrompt] = useState(initial?.prompt ?? "");
  const [checks, setChecks] = useState<EvalCheck[]>(initial?.checks ?? []);
  const [required, setRequired] = useState(initial?.required ?? true);
  const [busy, setBusy] = useState(false);
  const setCheck = (n: number, change: Partial<EvalCheck>) => setChecks((all) => all.map((c, i) => (i === n ? { ...c, ...change } : c)));
  return (
    <div className="ag-eval-editor">
      <Field label="Case name">
        <TextInput value={name} maxLength={120} placeholder="Name, like “Uses design tokens”" onChange={(e) => setName(e.target.value)} />
      </Field>
      <Field label="What to ask it">
        <TextArea rows={3} value={prompt} onChange={(e) => setPrompt(e.target.value)} />
      </Field>
      {checks.map((check, n) => (
        <div key={n} className="ag-inline-form">
          <Select
            aria-label={`Check ${n + 1}`}
            value={check.kind}
            options={EVAL_CHECK_KINDS.map((k) => ({ value: k.id, label: k.label }))}
            onChange={(e) => setCheck(n, { kind: e.target.value })}
          />
          <TextInput
            aria-label={`Check ${n + 1} value`}
            value={check.value}
            placeholder={check.kind === "has_block" || check.kind === "no_block" ? "table, chart, poll… or any" : undefined}
            onChange={(e) => setCheck(n, { value: e.target.value })}
          />
          <IconButton icon="x" label="Remove check" size="sm" onClick={() => setChecks((all) => all.filter((_, i) => i !== n))} />
        </div>
      ))}
      <Button variant="link" onClick={() => setChecks((all) => [...all, { kind: "includes", value: "" }])}>
        Add a check
      </Button>
      <CheckRow label="Required to pass" checked={required} onChange={setRequired} />
      {checks.length === 0 ? <p className="ag-hint"> With no checks, you review each answer.</p> : null}
      <div className="ag-actions">
        <Button variant="secondary" onClick={onCancel}>
          Cancel
        </Button>
        <Button
          disabled={busy || !name.trim() || !prompt.trim()}
          onClick={() => {
            setBusy(true);
            void onSave(caseBody({ name, prompt, checks, required })).finally(() => setBusy(false));
          }}
        >
          Save case
        </Button>
      </div>
    </div>
  );
}

function caseDetail(c: EvalCase): string {
  const prompt = `“${c.prompt.slice(0, 120)}”`;
  const checks = c.checks.length > 0 ? c.checks.map((x) => `${checkLabel(x.kind)} ${x.value}`).join(", ") : "a person reviews it";
  return `${prompt} · ${checks}`;
}

function ResultRow({ result, name, run, reviewer, onReview }: { result: EvalRun["results"][number]; name: string; run: EvalRun; reviewer: string; onReview: (passed: boolean) => void }) {
  const look = EVAL_RESULT_LOOK[result.status] ?? { word: result.status, tone: "muted" };
  const detail = [
    ...result.checks.map((c) => `${c.passed ? "✓" : "✗"} ${checkLabel(c.check.kind)} ${c.check.value}`),
    ...(result.reviewedBy ? [`reviewed by ${reviewer}${result.reviewNote ? `: ${result.reviewNote}` : ""}`] : []),
  ].join(" · ");
  const decidable = run.status !== "cancelled" && ["passed", "failed", "review"].includes(result.status);
  return (
    <details className="ag-eval-result" open={result.status === "review" || result.regression}>
      <summary>
        {name} <Badge tone={look.tone}>{look.word}</Badge>
        {result.regression ? <Badge tone="danger">regression</Badge> : null}
      </summary>
      {detail ? <p className="sec-row__detail">{detail}</p> : null}
      <pre className="ag-eval-output">{result.output ? result.output : "(no answer)"}</pre>
      {decidable ? (
        <div className="ag-actions">
          <Button variant="secondary" size="sm" onClick={() => onReview(true)}>
            Pass
          </Button>
          <Button variant="secondary" size="sm" onClick={() => onReview(false)}>
            Fail
          </Button>
        </div>
      ) : null}
    </details>
  );
}

export function EvaluationSection({ agent, evals, setEvals, load }: { agent: Member } & ReturnType<typeof useAgentEvals>) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useAgentConfigsApi();
  const [editing, setEditing] = useState<EvalCase | "new" | null>(null);
  const [busy, setBusy] = useState(false);
  const a = agent.agent!;
  const computer = ws.agentGateway(agent.id);
  const owner = ws.member(a.ownerMemberId);
  const isOwner = a.ownerMemberId === ws.me.id;
  const login = isOwner ? "your" : `${firstName(owner?.displayName ?? "its owner")}'s`;

  const act = async (work: () => Promise<unknown>) => {
    setBusy(true);
    try {
      await work();
      await load();
    } catch (failure) {
      toast(failureText(failure), { tone: "danger" });
    } finally {
      setBusy(false);
    }
  };

  const cases = evals?.cases ?? [];
  const newest = evals?.runs[0];
  const running = newest?.status === "running";
  const caseName = (id: string) => cases.find((c) => c.id === id)?.name ?? "A removed case";

  return (
    <>
      <SettingsRowGroup
        title="Evaluation"
        sub={`Cases ${agent.displayName} should get right, run against its settings as they are. Each is a request on ${computer?.name ?? "its computer"} with ${login} login, so it uses tokens. Answers aren't posted anywhere.`}
        action={
          editing === null ? (
            <Button variant="secondary" size="sm" onClick={() => setEditing("new")}>
              Add a case
            </Button>
          ) : undefined
        }
      >
        {editing === "new" ? (
          <EvalCaseEditor
            initial={null}
            onCancel={() => setEditing(null)}
            onSave={(body) => act(async () => {
              await api.saveCase(agent.id, null, body);
              setEditing(null);
            })}
          />
        ) : null}
        {cases.length === 0 && editing !== "new" ? (
          <p className="ag-hint">No cases yet. Add what a good answer must (or mustn't) say, or leave the checks empty to review answers yourself.</p>
        ) : null}
        {cases.map((c) =>
          editing !== "new" && editing?.id === c.id ? (
            <EvalCaseEditor
              key={c.id}
              initial={c}
              onCancel={() => setEditing(null)}
              onSave={(body) => act(async () => {
                await api.saveCase(agent.id, c.id, body);
                setEditing(null);
              })}
            />
          ) : (
            <div key={c.id} className="sec-row">
              <span className="sec-row__main">
                <span className="sec-row__title">
                  {c.name} {c.required ? null : <Badge tone="muted">optional</Badge>}
                </span>
                <span className="sec-row__detail">{caseDetail(c)}</span>
              </span>
              <Button variant="ghost" size="sm" onClick={() => setEditing(c)}>
                Edit
              </Button>
              <IconButton icon="trash-2" label={`Remove ${c.name}`} size="sm" onClick={() => void act(() => api.removeCase(agent.id, c.id))} />
            </div>
          ),
        )}
        {cases.length > 0 ? (
          <div className="sec-row">
            <span className="sec-row__main">
              {newest
                ? `Last run ${formatWhen(newest.createdAt)}: ${newest.passed} of ${newest.total} passed${newest.current ? "" : ", on settings that have changed since"}.`
                : "Not run yet."}
            </span>
            {running ? (
              <Button variant="secondary" disabled={busy} onClick={() => void act(() => api.cancelEval(agent.id, newest!.id))}>
                Stop
              </Button>
            ) : (
              <Button disabled={busy} onClick={() => void act(() => api.runEval(agent.id))}>
                Run evaluation
              </Button>
            )}
          </div>
        ) : null}
      </SettingsRowGroup>
      {newest ? (
        <SettingsRowGroup title={`Results · ${running ? "in progress" : newest.status}`}>
          {newest.results.map((result) => (
            <ResultRow
              key={result.caseId}
              result={result}
              run={newest}
              name={caseName(result.caseId)}
              reviewer={ws.member(result.reviewedBy)?.displayName ?? "someone"}
              onReview={(passed) => {
                api.review(agent.id, newest.id, result.caseId, passed).then(setEvals, (failure: unknown) => toast(failureText(failure), { tone: "danger" }));
              }}
            />
          ))}
        </SettingsRowGroup>
      ) : null}
      {isOwner && evals ? (
        <SettingsRowGroup>
          <SwitchRow
            label="Publish only after it passes"
            detail="A new version needs a passing evaluation of exactly its settings. You can still publish past it, with a reason the version keeps."
            checked={evals.gate}
            disabled={busy}
            onChange={(on) =>
              void act(async () => {
                const member = await api.gate(agent.id, on);
                if (member?.id) ws.upsertMember(member);
              })
            }
          />
        </SettingsRowGroup>
      ) : null}
    </>
  );
}
