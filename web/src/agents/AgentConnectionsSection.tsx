import { useCallback, useEffect, useState } from "react";
import type { Member } from "../api/types";
import type { SettingsTarget } from "../workspace/navigation";
import { hasBody } from "../workspace/builtSections";
import { firstName, formatWhen } from "../lib/format";
import { Button, ConfirmButton, Field, Select, TextArea, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { grantPlaceText, useConnectionsApi, type AgentConnection, type AgentConnections } from "./connections";
import { failureText } from "./hooks";
import { SettingsRowGroup } from "./kit";

/* The workspace connections an agent has, its asks for more, and allowing a command on its computer. */

function connectionChip(c: Pick<AgentConnection, "kind" | "transport">): string {
  if (c.kind === "api") return "API · call_api";
  return c.transport === "stdio" ? "MCP · command" : "MCP · URL";
}

export function AgentConnectionsSection({ agent, onNavigate }: { agent: Member; onNavigate: (target: SettingsTarget) => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useConnectionsApi();
  const [data, setData] = useState<AgentConnections | null>(null);
  const [asking, setAsking] = useState<{ connectionId: string; why: string } | null>(null);
  const [busy, setBusy] = useState(false);
  const a = agent.agent!;
  const name = agent.displayName;
  const owner = ws.member(a.ownerMemberId);
  const ownerFirst = firstName(owner?.displayName ?? "its owner");

  const load = useCallback(() => {
    api.agentConnections(agent.id).then(
      (answer) => setData(answer),
      () => setData(null),
    );
  }, [api, agent.id]);
  useEffect(load, [load]);

  if (!data) return null;

  const act = async (work: () => Promise<unknown>, words: string) => {
    setBusy(true);
    try {
      await work();
      toast(words);
      load();
      return true;
    } catch (failure) {
      toast(failureText(failure), { tone: "danger" });
      return false;
    } finally {
      setBusy(false);
    }
  };

  const canAsk = data.canRequest && data.requestable.length > 0;
  const nothing = data.granted.length === 0 && data.requests.length === 0 && !asking;
  const workspaceOwner = ws.me.role === "owner";

  return (
    <SettingsRowGroup
      title="Workspace connections"
      sub={`MCP servers and APIs set up by the workspace's owners. ${name}'s runs get each only where it's granted; an API's keys never leave the server.`}
      action={
        canAsk && !asking ? (
          <Button variant="secondary" size="sm" onClick={() => setAsking({ connectionId: data.requestable[0]!.id, why: "" })}>
            Ask for one
          </Button>
        ) : undefined
      }
    >
      {data.granted.map((c) => {
        const waiting = c.grant.status === "awaiting_owner";
        const command = c.kind === "mcp" && c.transport === "stdio";
        const codexSse = a.runtime === "codex" && c.transport === "sse";
        return (
          <div key={c.id} className="sec-row">
            <span className="sec-row__main">
              <span className="sec-row__title">
                {c.name} <span className="st-chip">{connectionChip(c)}</span>
                {c.enabled ? null : <span className="st-chip">off</span>}
              </span>
              {c.description ? <span className="sec-row__detail">{c.description}</span> : null}
              <span className="sec-row__detail">
                {grantPlaceText(c.grant.rooms)}
                {codexSse ? " · Codex can't use SSE servers, so it doesn't get this" : ""}
              </span>
              {command && (data.isOwner || waiting) ? (
                <code className="sec-row__detail">
                  {[c.command, ...(c.args ?? [])].join(" ")}
                  {c.env && c.env.length > 0 ? ` · with ${c.env.join(", ")}` : ""}
                </code>
              ) : null}
              {waiting ? (
                <span className="ag-warn">{data.isOwner ? "Runs this on your computer: allow it first" : `Waits for ${ownerFirst} to allow it on their computer`}</span>
              ) : null}
            </span>
            {data.isOwner && waiting ? (
              <Button size="sm" disabled={busy} onClick={() => void act(() => api.accept(c.id, agent.id), `${name} gets ${c.name} from its next run`)}>
                Allow on my computer
              </Button>
            ) : null}
            {data.isOwner ? (
              <ConfirmButton confirmLabel="Take it off" onConfirm={() => void act(() => api.revoke(c.id, agent.id), `${name} no longer has ${c.name}`)}>
                Remove
              </ConfirmButton>
            ) : null}
          </div>
        );
      })}
      {data.requests.map((r) => {
        const who = r.requestedBy === agent.id ? `${name} asked` : `${firstName(ws.member(r.requestedBy)?.displayName ?? "Someone")} asked`;
        return (
          <div key={r.id} className="sec-row">
            <span className="sec-row__main">
              <span className="sec-row__title">
                {r.connectionName} <span className="st-chip">asked</span>
              </span>
              <span className="sec-row__detail">
                {who}
                {r.place ? ` in ${r.place}` : ""} {formatWhen(r.createdAt)} · waiting for a workspace owner
              </span>
            </span>
          </div>
        );
      })}
      {asking ? (
        <div className="ag-eval-editor">
          <Field label="Connection">
            <Select
              value={asking.connectionId}
              options={data.requestable.map((c) => ({ value: c.id, label: c.description ? `${c.name} · ${c.description}` : c.name }))}
              onChange={(e) => setAsking({ ...asking, connectionId: e.target.value })}
            />
          </Field>
          <Field label="What it's for" hint="Workspace owners see this with your ask.">
            <TextArea rows={2} maxLength={600} value={asking.why} placeholder="To look up issues when people ask about bugs" onChange={(e) => setAsking({ ...asking, why: e.target.value })} />
          </Field>
          <div className="ag-actions">
            <Button variant="secondary" onClick={() => setAsking(null)}>
              Cancel
            </Button>
            <Button
              disabled={busy || !asking.connectionId}
              onClick={() => {
                setBusy(true);
                api
                  .ask(agent.id, asking.connectionId, asking.why.trim())
                  .then(
                    (answer) => {
                      setAsking(null);
                      toast(`Asked for ${answer?.connectionName ?? "it"}. A workspace owner answers in Workspace › Connections.`);
                      load();
                    },
                    (failure: unknown) => toast(failureText(failure), { tone: "danger" }),
                  )
                  .finally(() => setBusy(false));
              }}
            >
              Ask workspace owners
            </Button>
          </div>
        </div>
      ) : null}
      {nothing ? (
        <div className="sec-row">
          <span className="sec-row__main">
            None yet.{" "}
            {workspaceOwner
              ? "Grant connections in Workspace settings › Connections."
              : canAsk
                ? "Ask for one, and a workspace owner decides."
                : "Workspace owners add them in Workspace settings."}
          </span>
          {workspaceOwner && hasBody("workspace:connections") ? (
            <Button variant="secondary" size="sm" onClick={() => onNavigate({ tab: "workspace", workspaceSection: "connections" })}>
              Open Connections
            </Button>
          ) : null}
        </div>
      ) : null}
    </SettingsRowGroup>
  );
}
