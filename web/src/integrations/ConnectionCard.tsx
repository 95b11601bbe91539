import { useEffect, useState } from "react";
import { useConnectionsApi, type Connection, type ConnectionsOverview, type ConnectionTemplate, type ConnectionUse } from "../agents/connections";
import { firstName, formatWhen, pluralize } from "../lib/format";
import { Avatar, Button, ConfirmButton, Icon, IconButton, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { connectionIcon, connectionKindLabel, connectionRequestBody, connectionTarget, draftFromConnection } from "./connectionDrafts";
import { ConnectionGrantForm } from "./ConnectionGrantForm";
import { messageOf } from "./RelayPickers";
import "../agents/agents.css";
import "./connections.css";

function ConnectionUsage({ connection }: { connection: Connection }) {
  const ws = useWorkspace();
  const api = useConnectionsApi();
  const [uses, setUses] = useState<ConnectionUse[] | null>(null);
  useEffect(() => {
    let live = true;
    api.usage(connection.id).then(
      (list) => live && setUses(Array.isArray(list) ? list : []),
      () => live && setUses([]),
    );
    return () => {
      live = false;
    };
  }, [api, connection.id]);
  if (uses === null) return <p className="qv-cn-muted">Loading…</p>;
  if (uses.length === 0) return <p className="qv-cn-muted">No one has used it yet.</p>;
  const words = { run: "Got it for a run", tool: "Called", api: "Requested" } as const;
  return (
    <section aria-label={`Who used ${connection.name}`}>
      <h4>Who used {connection.name}</h4>
      <ul className="qv-cn-usage">
        {uses.map((u, n) => (
          <li key={n}>
            {formatWhen(u.at)} · {ws.member(u.agentId)?.displayName ?? "Removed agent"} · {words[u.kind] ?? u.kind} {u.detail ? <code>{u.detail}</code> : null}
            {u.place ? ` · ${u.place}` : ""}
          </li>
        ))}
      </ul>
    </section>
  );
}

/** What the switch sends: the connection as it is, its secrets only by key name. */
export function switchBody(connection: Connection, templates: readonly ConnectionTemplate[], enabled: boolean) {
  const body = connectionRequestBody({ ...draftFromConnection(connection, templates), enabled });
  return { ...body, env: connection.env.map((p) => ({ key: p.key, value: null })), headers: connection.headers.map((p) => ({ key: p.key, value: null })) };
}

export function ConnectionCard({
  connection,
  overview,
  manage,
  onEdit,
  onChanged,
}: {
  connection: Connection;
  overview: ConnectionsOverview;
  manage: boolean;
  onEdit: () => void;
  onChanged: () => void;
}) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useConnectionsApi();
  const [granting, setGranting] = useState(false);
  const [usage, setUsage] = useState(false);
  const run = async (work: () => Promise<unknown>, words: string) => {
    try {
      await work();
      toast(words);
      onChanged();
    } catch (failure) {
      toast(messageOf(failure), { tone: "danger" });
    }
  };
  const keys = [...connection.env, ...connection.headers].map((p) => p.key);
  const mine = manage ? connection.grants : connection.grants.filter((g) => ws.member(g.agentId)?.agent?.ownerMemberId === ws.me.id);
  return (
    <article className="qv-cn-card" aria-label={connection.name}>
      <header className="qv-cn-card__head">
        <Icon name={connectionIcon(connection)} size={18} />
        <strong>{connection.name}</strong>
        <span className="st-chip">{connectionKindLabel(connection)}</span>
        {connection.enabled ? null : <span className="st-chip">off</span>}
        {manage ? (
          <span className="qv-cn-card__tools">
            <label className="ag-inline-switch">
              <input
                className="ag-sr"
                type="checkbox"
                role="switch"
                aria-label={`Use ${connection.name}`}
                checked={connection.enabled}
                onChange={(e) => {
                  const on = e.target.checked;
                  void run(() => api.update(connection.id, switchBody(connection, overview.templates, on)), on ? `${connection.name} is on` : `${connection.name} is off: no run gets it`);
                }}
              />
              <span className={`ag-toggle${connection.enabled ? " ag-toggle--on" : ""}`} aria-hidden="true" />
            </label>
            <IconButton icon="pencil" label={`Edit ${connection.name}`} size="sm" onClick={onEdit} />
            <ConfirmButton confirmLabel="Remove it from every agent" onConfirm={() => void run(() => api.remove(connection.id), `${connection.name} is removed`)}>
              Remove
            </ConfirmButton>
          </span>
        ) : null}
      </header>
      {connection.description ? <p>{connection.description}</p> : null}
      <code className="qv-cn-target">{connectionTarget(connection)}</code>
      {keys.length > 0 ? (
        <p className="qv-cn-muted">
          <Icon name="key-round" size={12} /> {keys.join(", ")}: saved, never shown{connection.kind === "api" ? " · stays on the server" : ""}
        </p>
      ) : null}
      <div className="qv-cn-grants">
        {mine.length === 0 ? (
          <p className="qv-cn-muted">{manage ? "Not granted to any agent yet" : "None of your agents has it"}</p>
        ) : (
          <>
            <h4>Granted to</h4>
            <ul>
              {mine.map((g) => {
                const agent = ws.member(g.agentId);
                const owner = ws.member(agent?.agent?.ownerMemberId);
                return (
                  <li key={g.agentId}>
                    <Avatar name={agent?.displayName ?? "Removed agent"} handle={agent?.handle} kind="agent" size={20} memberId={g.agentId} />
                    {agent?.displayName ?? "Removed agent"} · {g.rooms.length > 0 ? g.rooms.map((r) => r.label).join(", ") : "everywhere"}
                    {g.status === "awaiting_owner" ? (
                      <span className="qv-cn-waits" title="It runs a command on its owner's computer: they allow it in the agent's Tools section.">
                        {" "}
                        waits for {firstName(owner?.displayName ?? "its owner")}
                      </span>
                    ) : null}
                    {manage ? (
                      <IconButton
                        icon="x"
                        size="sm"
                        label={`Take ${connection.name} from ${agent?.displayName ?? "the agent"}`}
                        onClick={() => void run(() => api.revoke(connection.id, g.agentId), `${agent?.displayName ?? "The agent"} no longer has ${connection.name}`)}
                      />
                    ) : null}
                  </li>
                );
              })}
            </ul>
          </>
        )}
      </div>
      {manage ? (
        <>
          {granting ? (
            <ConnectionGrantForm
              connection={connection}
              overview={overview}
              onClose={() => setGranting(false)}
              onDone={() => {
                setGranting(false);
                onChanged();
              }}
            />
          ) : (
            <Button variant="secondary" size="sm" onClick={() => setGranting(true)}>
              Grant to an agent
            </Button>
          )}
          <footer className="qv-cn-card__foot">
            <span>{connection.uses30d > 0 ? `${pluralize(connection.uses30d, "use")} in 30 days` : "Not used in 30 days"}</span>
            <Button variant="link" onClick={() => setUsage((v) => !v)}>
              {usage ? "Hide usage" : "Usage"}
            </Button>
          </footer>
          {usage ? <ConnectionUsage connection={connection} /> : null}
        </>
      ) : null}
    </article>
  );
}
