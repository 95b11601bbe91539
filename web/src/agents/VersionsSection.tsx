import { useEffect, useState } from "react";
import { hasFeature } from "../api/features";
import type { Member } from "../api/types";
import { formatWhen } from "../lib/format";
import { SectionHeader } from "../settings/blocks";
import { Badge, Banner, Button, Field, IconButton, TextInput, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { EvaluationSection, useAgentConfigsApi, useAgentEvals } from "./EvaluationSection";
import { failureText } from "./hooks";
import { SettingsRowGroup, SwitchRow } from "./kit";
import { runtimeName } from "../workspace/agentRules";
import type { ConfigVersion, ConfigVersions, MissingItem } from "./thinClients";

/* An agent's configuration kept as numbered versions that others can copy. */

export function StillToSetUp({ missing }: { missing: readonly MissingItem[] }) {
  if (missing.length === 0) return null;
  return (
    <Banner tone="warning">
      <strong>Still to set up:</strong>
      <ul className="ag-missing">
        {missing.map((m) => (
          <li key={`${m.kind}:${m.name}`}>{m.detail}</li>
        ))}
      </ul>
    </Banner>
  );
}

/** The state line above "Publish". */
export function publishState(versions: ConfigVersions | null): string {
  if (!versions) return "Loading…";
  const latest = versions.versions[0];
  if (!latest) return "Nothing is published yet.";
  return versions.unpublished.length > 0
    ? `Changed since version ${latest.version}: ${versions.unpublished.join(", ")}.`
    : `Nothing changed since version ${latest.version}.`;
}

/** Whether "Publish" may be pressed, given the gate and who I am. */
export function canPublish(input: { busy: boolean; summary: string; versions: ConfigVersions | null; blocked: boolean; isOwner: boolean; reason: string }): boolean {
  if (input.busy || !input.summary.trim() || !input.versions) return false;
  if (input.versions.versions.length > 0 && input.versions.unpublished.length === 0) return false;
  if (input.blocked) return input.isOwner && input.reason.trim() !== "";
  return true;
}

function VersionDetail({ version }: { version: ConfigVersion }) {
  const c = version.config;
  return (
    <div className="ag-version-detail">
      <p>
        <strong>Runs with</strong> {runtimeName(c.runtime)}
        {c.model ? ` · ${c.model}` : " · its default model"}
        {` · ${String(c.accessLevel).replace(/_/g, " ")} access · ${c.template}`}
        {c.skills.length > 0 ? ` · skills: ${c.skills.join(", ")}` : ""}
      </p>
      {c.mcpServers.length > 0 ? (
        <p>
          <strong>Needs MCP servers</strong> {c.mcpServers.map((s) => s.name).join(", ")} (whoever runs it adds their own)
        </p>
      ) : null}
      <pre className="ag-eval-output">{c.instructions || "No instructions."}</pre>
    </div>
  );
}

function ExamplesSection({ agent }: { agent: Member }) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useAgentConfigsApi();
  const examples = (Array.isArray(agent.agent?.examples) ? agent.agent.examples : []) as { request: string; outcome: string }[];
  const [request, setRequest] = useState("");
  const [outcome, setOutcome] = useState("");
  const [busy, setBusy] = useState(false);
  const save = async (list: { request: string; outcome: string }[]) => {
    setBusy(true);
    try {
      const member = await api.examples(agent.id, list);
      if (member?.id) ws.upsertMember(member);
      return true;
    } catch (failure) {
      toast(failureText(failure), { tone: "danger" });
      return false;
    } finally {
      setBusy(false);
    }
  };
  return (
    <SettingsRowGroup title="Examples" sub="What someone might ask, and what they get back. They show in the agent directory.">
      {examples.map((e, n) => (
        <div key={n} className="sec-row">
          <span className="sec-row__main">
            <span className="sec-row__title">“{e.request}”</span>
            {e.outcome ? <span className="sec-row__detail">{e.outcome}</span> : null}
          </span>
          <IconButton icon="x" label="Remove example" size="sm" disabled={busy} onClick={() => void save(examples.filter((_, i) => i !== n))} />
        </div>
      ))}
      {examples.length < 6 ? (
        <div className="ag-inline-form">
          <TextInput aria-label="Example request" value={request} maxLength={300} placeholder="Tighten the header on the settings page" onChange={(e) => setRequest(e.target.value)} />
          <TextInput aria-label="Example outcome" value={outcome} maxLength={300} placeholder="What it hands back" onChange={(e) => setOutcome(e.target.value)} />
          <Button
            variant="secondary"
            disabled={busy || !request.trim()}
            onClick={() =>
              void save([...examples, { request: request.trim(), outcome: outcome.trim() }]).then((ok) => {
                if (!ok) return;
                setRequest("");
                setOutcome("");
              })
            }
          >
            Add
          </Button>
        </div>
      ) : null}
    </SettingsRowGroup>
  );
}

export function VersionsSection({ agent, canEdit }: { agent: Member; canEdit: boolean }) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useAgentConfigsApi();
  const a = agent.agent!;
  const name = agent.displayName;
  const isOwner = a.ownerMemberId === ws.me.id && !a.needsOwnerSince;
  const copied = (a.copiedFrom ?? null) as { agentId: string; versionId: string; version: number } | null;
  const copiedFromId = copied?.agentId ?? null;
  const configVersion = (a.configVersion as { version?: number } | null | undefined)?.version ?? null;
  const evalsOn = canEdit && hasFeature(ws.state.workspace, "agent-evals");
  const evals = useAgentEvals(agent.id);
  const [versions, setVersions] = useState<ConfigVersions | null>(null);
  const [source, setSource] = useState<ConfigVersions | null | "gone">(null);
  const [missing, setMissing] = useState<MissingItem[]>([]);
  const [summary, setSummary] = useState("");
  const [reason, setReason] = useState("");
  const [busy, setBusy] = useState(false);
  const [round, setRound] = useState(0);

  useEffect(() => {
    let live = true;
    api.versions(agent.id).then(
      (answer) => live && setVersions({ versions: answer?.versions ?? [], unpublished: answer?.unpublished ?? [] }),
      () => live && setVersions({ versions: [], unpublished: [] }),
    );
    if (copiedFromId) {
      api.versions(copiedFromId).then(
        (answer) => live && setSource({ versions: answer?.versions ?? [], unpublished: [] }),
        () => live && setSource("gone"),
      );
    }
    return () => {
      live = false;
    };
  }, [api, agent.id, configVersion, copiedFromId, copied?.version, round]);

  const reload = () => setRound((n) => n + 1);
  const latest = versions?.versions[0];
  const blocked = evalsOn && evals.evals !== null && !evals.evals.promotion.allowed;

  const apply = async (versionId: string, version: number, words: string) => {
    setBusy(true);
    try {
      const answer = await api.apply(agent.id, versionId);
      if (answer?.agent?.id) ws.upsertMember(answer.agent);
      setMissing(answer?.missing ?? []);
      toast(words.replace("<n>", String(version)));
      reload();
    } catch (failure) {
      toast(failureText(failure), { tone: "danger" });
    } finally {
      setBusy(false);
    }
  };

  const publish = async () => {
    setBusy(true);
    try {
      const made = await api.publish(agent.id, summary.trim(), blocked ? reason.trim() : undefined);
      setSummary("");
      setReason("");
      await evals.load();
      reload();
      toast(`Published version ${made.version}`);
    } catch (failure) {
      toast(failureText(failure), { tone: "danger" });
    } finally {
      setBusy(false);
    }
  };

  const sourceName = copied ? (ws.member(copied.agentId)?.displayName ?? "the agent it came from") : "";

  return (
    <div className="ag-page">
      <SectionHeader
        title="Versions"
        sub={`What ${name} is, kept as versions others can copy: its instructions, examples, abilities, tools, skills and model. Never its computer, folder, memories, sharing, or its MCP servers' keys.`}
      />
      {copied ? (
        <SettingsRowGroup
          title="Copied from"
          sub={`${sourceName}, version ${copied.version ?? "?"}. It runs on your computer, with your login: only the configuration came with it.`}
        >
          {source === "gone" ? (
            <p className="ag-hint">Its versions aren't shared with you any more. Your copy keeps working as it is.</p>
          ) : source === null ? (
            <p className="ag-hint">Loading…</p>
          ) : (
            source.versions.map((v, n) => {
              const inUse = v.id === copied.versionId;
              return (
                <div key={v.id} className="sec-row">
                  <span className="sec-row__main">
                    <span className="sec-row__title">
                      Version {v.version} {inUse ? <Badge tone="info">in use</Badge> : n === 0 ? <Badge tone="ok">newest</Badge> : null}
                    </span>
                    <span className="sec-row__detail">
                      {`${v.summary} · ${formatWhen(v.publishedAt)}`}
                      {v.changes.length > 0 ? ` · changed ${v.changes.join(", ")}` : ""}
                    </span>
                  </span>
                  {isOwner && !inUse ? (
                    <Button variant="secondary" size="sm" disabled={busy} onClick={() => void apply(v.id, v.version, `${name} now uses version <n>`)}>
                      Use this version
                    </Button>
                  ) : null}
                </div>
              );
            })
          )}
        </SettingsRowGroup>
      ) : null}
      <StillToSetUp missing={missing} />
      {canEdit ? (
        <SettingsRowGroup title="Publish" sub={publishState(versions)}>
          {blocked ? <Banner tone="warning">{evals.evals!.promotion.reason}</Banner> : null}
          <Field label="What changed">
            <TextInput value={summary} maxLength={300} placeholder="What changed, for whoever uses it" onChange={(e) => setSummary(e.target.value)} />
          </Field>
          {blocked && isOwner ? (
            <Field label="Why publish anyway">
              <TextInput value={reason} maxLength={300} placeholder="Or publish anyway: say why (kept with the version)" onChange={(e) => setReason(e.target.value)} />
            </Field>
          ) : null}
          <div className="ag-actions">
            <Button disabled={!canPublish({ busy, summary, versions, blocked, isOwner, reason })} onClick={() => void publish()}>
              {blocked ? "Publish anyway" : `Publish version ${(latest?.version ?? 0) + 1}`}
            </Button>
          </div>
        </SettingsRowGroup>
      ) : null}
      {evalsOn ? <EvaluationSection agent={agent} {...evals} /> : null}
      {canEdit ? <ExamplesSection agent={agent} /> : null}
      {isOwner ? (
        <SettingsRowGroup>
          <SwitchRow
            label="Let others copy it"
            detail="Anyone who can see it in the agent directory can make their own agent from a published version: on their computer, with their login. Nothing of yours comes with it but the configuration."
            checked={a.configShared === true}
            disabled={busy}
            onChange={(on) => {
              setBusy(true);
              api
                .share(agent.id, on)
                .then(
                  (member) => member?.id && ws.upsertMember(member),
                  (failure: unknown) => toast(failureText(failure), { tone: "danger" }),
                )
                .finally(() => setBusy(false));
            }}
          />
        </SettingsRowGroup>
      ) : null}
      <SettingsRowGroup title="History">
        {!versions ? (
          <p className="ag-hint">Loading…</p>
        ) : versions.versions.length === 0 ? (
          <p className="ag-hint">No versions yet.</p>
        ) : (
          versions.versions.map((v, n) => (
            <details key={v.id} className="ag-version">
              <summary>
                <span className="sec-row__title">
                  Version {v.version} {n === 0 ? <Badge tone="info">latest</Badge> : null}
                </span>
                <span className="sec-row__detail">
                  {`${v.summary} · ${ws.member(v.publishedBy)?.displayName ?? "someone"} · ${formatWhen(v.publishedAt)}`}
                  {v.changes.length > 0 ? ` · changed ${v.changes.join(", ")}` : ""}
                  {v.evaluation && "override" in v.evaluation
                    ? ` · published without a passing evaluation: ${v.evaluation.override}`
                    : v.evaluation
                      ? ` · evaluated: ${v.evaluation.passed} of ${v.evaluation.total} passed`
                      : ""}
                </span>
                {isOwner && !(n === 0 && versions.unpublished.length === 0) ? (
                  <Button variant="secondary" size="sm" disabled={busy} onClick={() => void apply(v.id, v.version, `${name} is back to version <n>`)}>
                    Go back to this
                  </Button>
                ) : null}
              </summary>
              <VersionDetail version={v} />
            </details>
          ))
        )}
      </SettingsRowGroup>
    </div>
  );
}
