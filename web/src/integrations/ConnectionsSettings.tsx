import { useEffect, useRef, useState, type ReactNode } from "react";
import { hasFeature } from "../api/features";
import type { Member } from "../api/types";
import {
  useConnectionsApi,
  useConnectionsOverview,
  type Connection,
  type ConnectionRequest,
  type ConnectionsOverview,
  type ConnectionTemplate,
  type ConnectionUse,
  type McpTransport,
} from "../agents/connections";
import { SecretPairsField } from "../agents/McpServers";
import { firstName, formatWhen, pluralize } from "../lib/format";
import { openExternal } from "../lib/shell";
import { SectionHeader } from "../settings/blocks";
import type { SectionProps } from "../settings/sectionProps";
import { Avatar, Banner, Button, isBrandIcon, ConfirmButton, Field, Icon, IconButton, Select, TextArea, TextInput, useToast, type AnyIconName } from "../ui";
import { useWorkspace } from "../workspace/context";
import {
  blankConnectionDraft,
  connectionCountStatus,
  connectionIcon,
  connectionKindLabel,
  connectionRequestBody,
  connectionTarget,
  draftFromConnection,
  draftFromTemplate,
  GITHUB_APP_TEMPLATE,
  GITHUB_HOSTED_MCP_URL,
  type ConnectionDraft,
} from "./connectionDrafts";
import { FEED_ABOUT } from "./feedGuides";
import { FeedPanel } from "./FeedPanel";
import { FEED_SERVICE_INFO, FEED_SERVICES, isFeedService, NOT_CONNECTED, useFeedsApi, useGithubApi, type FeedService, type FeedSource, type GithubAppSettings } from "./feeds";
import { GithubAppPanel } from "./GithubAppPanel";
import { messageOf } from "./RelayPickers";
import "./connections.css";

/*
 * The workspace's Connections: ready-made integrations and its own MCP servers and web APIs,
 * each granted to the agents that need it. Values typed into secret fields live only in the open
 * form and are emptied once saved.
 */

/** A feed's state once it is set up; null before, when its connections say it instead. */
function feedStatus(source: FeedSource | undefined): string | null {
  if (!source?.ready) return null;
  if (source.lastError) return "Last event turned away";
  if (source.lastDeliveryAt) return "Connected";
  return "Waiting for first event";
}

function ConnectionCountStatus({ connections, appVerified, feed }: { connections: readonly Connection[]; appVerified?: boolean; feed?: FeedSource }) {
  return <span className="qv-cn-status">{feedStatus(feed) ?? connectionCountStatus(connections, appVerified)}</span>;
}

function IntegrationEntry({
  id,
  icon,
  title,
  about,
  status,
  open,
  onToggle,
  children,
}: {
  id: string;
  icon: AnyIconName;
  title: string;
  about: string;
  status?: ReactNode;
  open: boolean;
  onToggle: () => void;
  children: () => ReactNode;
}) {
  // Built when first opened and kept, so a half-typed form survives closing the entry.
  const built = useRef(false);
  if (open) built.current = true;
  const bodyId = `qv-cn-entry-${id}`;
  return (
    <article className={`qv-cn-entry${open ? " qv-cn-entry--open" : ""}`}>
      <button type="button" className="qv-cn-entry__head" aria-expanded={open} aria-controls={bodyId} onClick={onToggle}>
        <span className="qv-cn-entry__icon" aria-hidden="true">
          <Icon name={icon} size={20} />
        </span>
        <span className="qv-cn-entry__main">
          <span className="qv-cn-entry__title">{title}</span>
          <span className="qv-cn-entry__about">{about}</span>
        </span>
        {status}
        <Icon name={open ? "chevron-down" : "chevron-right"} size={16} />
      </button>
      <div id={bodyId} className="qv-cn-entry__body" hidden={!open} inert={!open}>
        {built.current ? children() : null}
      </div>
    </article>
  );
}

function ConnectionRoomPicker({
  legend,
  rooms,
  chosen,
  onChange,
}: {
  legend: string;
  rooms: ConnectionsOverview["rooms"];
  chosen: readonly string[];
  onChange: (ids: string[]) => void;
}) {
  return (
    <fieldset className="qv-cn-rooms">
      <legend>{legend}</legend>
      {rooms.map((room) => {
        const on = chosen.includes(room.id);
        return (
          <label key={room.id} className={`qv-cn-rooms__room${on ? " qv-cn-rooms__room--on" : ""}`}>
            <input type="checkbox" checked={on} onChange={() => onChange(on ? chosen.filter((id) => id !== room.id) : [...chosen, room.id])} />
            <Icon name={room.private ? "lock" : "hash"} size={14} /> {room.name}
            {on ? <Icon name="check" size={14} /> : null}
          </label>
        );
      })}
    </fieldset>
  );
}

function ConnectionAsks({ overview, onDone }: { overview: ConnectionsOverview; onDone: () => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useConnectionsApi();
  const [picking, setPicking] = useState<string | null>(null);
  const [rooms, setRooms] = useState<string[]>([]);
  const [busy, setBusy] = useState(false);
  const decide = async (r: ConnectionRequest, action: "grant" | "decline", chosen: string[] = []) => {
    setBusy(true);
    try {
      await api.decide(r.id, action, chosen);
      toast(action === "grant" ? `${ws.member(r.agentId)?.displayName ?? "Agent"} has ${r.connectionName}` : "Declined");
      setPicking(null);
      setRooms([]);
      onDone();
    } catch (failure) {
      toast(messageOf(failure), { tone: "danger" });
    } finally {
      setBusy(false);
    }
  };
  const n = overview.requests.length;
  return (
    <section className="qv-cn-asks" aria-label="Asks for connections">
      <h3>{pluralize(n, "ask")} waiting for you</h3>
      {overview.requests.map((r) => {
        const agent = ws.member(r.agentId);
        const agentName = agent?.displayName;
        const self = r.requestedBy === r.agentId;
        const person = ws.member(r.requestedBy);
        return (
          <div key={r.id} className="qv-cn-ask">
            <Avatar name={agentName ?? "Agent"} handle={agent?.handle} kind="agent" size={28} memberId={r.agentId} />
            <div className="qv-cn-ask__main">
              <p>
                {self ? (
                  <>
                    {agentName ?? "An agent"} asks for <code>{r.connectionName}</code>
                  </>
                ) : (
                  <>
                    {firstName(person?.displayName ?? "Someone")} asks for <code>{r.connectionName}</code> for {agentName ?? "an agent"}
                  </>
                )}
              </p>
              {r.why ? <p className="qv-cn-muted">“{r.why}”</p> : null}
              <p className="qv-cn-muted">
                {r.place ? `In ${r.place} · ` : "From its settings · "}
                {formatWhen(r.createdAt)}
              </p>
              {picking === r.id ? (
                <>
                  <ConnectionRoomPicker legend={`Where ${agentName ?? "the agent"} gets it`} rooms={overview.rooms} chosen={rooms} onChange={setRooms} />
                  <div className="qv-cn-actions">
                    <Button variant="secondary" onClick={() => setPicking(null)}>
                      Back
                    </Button>
                    <Button disabled={busy || rooms.length === 0} onClick={() => void decide(r, "grant", rooms)}>
                      Grant in {pluralize(rooms.length, "room")}
                    </Button>
                  </div>
                </>
              ) : (
                <div className="qv-cn-actions">
                  <Button disabled={busy} onClick={() => void decide(r, "grant")}>
                    Grant
                  </Button>
                  <Button variant="secondary" disabled={busy} onClick={() => setPicking(r.id)}>
                    Only in some rooms…
                  </Button>
                  <Button variant="ghost" disabled={busy} onClick={() => void decide(r, "decline")}>
                    Decline
                  </Button>
                </div>
              )}
            </div>
          </div>
        );
      })}
    </section>
  );
}

function ConnectionForm({
  draft,
  existing,
  onChange,
  onCancel,
  onSave,
}: {
  draft: ConnectionDraft;
  existing: Connection | null;
  onChange: (draft: ConnectionDraft) => void;
  onCancel: () => void;
  onSave: () => Promise<void>;
}) {
  const [busy, setBusy] = useState(false);
  const t = draft.template;
  const api = draft.kind === "api";
  const stdio = draft.transport === "stdio";
  const set = (fields: Partial<ConnectionDraft>) => onChange({ ...draft, ...fields });
  const what = t ? t.label : api ? "A web API" : "An MCP server";
  const templateFields = t ? [...t.env, ...t.headers] : [];
  const ready =
    draft.name.trim() !== "" &&
    (t
      ? templateFields.every((f) => f.optional || draft.saved.includes(f.key) || (draft.fields[f.key] ?? "").trim() !== "")
      : api || !stdio
        ? draft.url.trim() !== ""
        : draft.command.trim() !== "");
  return (
    <form
      className="qv-cn-form"
      onSubmit={(e) => {
        e.preventDefault();
        setBusy(true);
        void onSave().finally(() => setBusy(false));
      }}
    >
      <div className="qv-cn-form__head">
        <Icon name={t ? connectionIcon({ template: t.id, kind: t.kind, transport: t.transport, url: t.url }) : api ? "globe" : "server"} size={18} />
        <strong>{existing ? `Edit ${existing.name}` : `Connect ${what}`}</strong>
        {t?.docsUrl ? (
          <Button variant="link" onClick={() => void openExternal(t.docsUrl!)}>
            About it
          </Button>
        ) : null}
      </div>
      <Field label="Name" hint={api ? 'Agents call it by this name: call_api with connection "name".' : "Its tools show as mcp__name__…"}>
        <TextInput mono required value={draft.name} placeholder={api ? "billing" : "linear"} maxLength={48} onChange={(e) => set({ name: e.target.value.toLowerCase() })} />
      </Field>
      <Field label="What it's for" hint="Agents read this, to know when to use it.">
        <TextInput value={draft.description} maxLength={300} placeholder="Our issue tracker" onChange={(e) => set({ description: e.target.value })} />
      </Field>
      {t ? (
        <>
          <p className="qv-cn-muted">
            {t.transport === "stdio" ? "Runs" : "Connects to"} <code>{t.transport === "stdio" ? [t.command, ...t.args].join(" ") : t.url}</code>
          </p>
          {t.argsHint !== undefined ? (
            <Field label="Arguments" hint={t.argsHint}>
              <TextArea rows={2} className="qv-input--mono" value={draft.extraArgs} onChange={(e) => set({ extraArgs: e.target.value })} />
            </Field>
          ) : null}
          {templateFields.map((f) => (
            <Field key={f.key} label={`${f.label}${f.optional ? " (optional)" : ""}`} hint={f.hint}>
              <TextInput
                type="password"
                autoComplete="new-password"
                spellCheck={false}
                value={draft.fields[f.key] ?? ""}
                placeholder={draft.saved.includes(f.key) ? "Saved: type to replace" : f.placeholder}
                required={!f.optional && !draft.saved.includes(f.key)}
                onChange={(e) => set({ fields: { ...draft.fields, [f.key]: e.target.value } })}
              />
            </Field>
          ))}
          {t.installs || t.setup || t.transport === "stdio" ? (
            <Banner tone="warning">
              {[t.installs, t.setup].filter(Boolean).join(" ")}
              {t.transport === "stdio" ? " Nothing runs anywhere until you grant it, and on someone else's computer only once they allow it." : ""}
            </Banner>
          ) : null}
        </>
      ) : api ? (
        <>
          <Field label="Base URL" hint="Agents give a path under it; requests never go anywhere else.">
            <TextInput mono required value={draft.url} placeholder="https://api.example.com/v1" onChange={(e) => set({ url: e.target.value })} />
          </Field>
          <SecretPairsField label="Headers" noun="header" keyPlaceholder="Authorization" pairs={draft.headers} onChange={(headers) => set({ headers })} />
          <p className="qv-cn-muted">Its keys stay on the Quorvane server: agents call it with call_api, the server adds them, and blanks them out of answers.</p>
        </>
      ) : (
        <>
          <Field label="How it runs">
            <Select
              value={draft.transport}
              options={[
                { value: "stdio", label: "A command on the agent's computer" },
                { value: "http", label: "A URL (streamable HTTP)" },
                { value: "sse", label: "A URL (SSE, older servers)" },
              ]}
              onChange={(e) => set({ transport: e.target.value as McpTransport })}
            />
          </Field>
          {stdio ? (
            <>
              <Field label="Command">
                <TextInput mono required value={draft.command} placeholder="npx" onChange={(e) => set({ command: e.target.value })} />
              </Field>
              <Field label="Arguments" hint="One per line. Pin a version: @example/server@1.2.0">
                <TextArea rows={3} className="qv-input--mono" value={draft.args} placeholder={"-y\n@example/server@1.2.0"} onChange={(e) => set({ args: e.target.value })} />
              </Field>
              <SecretPairsField label="Environment variables" noun="variable" keyPlaceholder="API_KEY" pairs={draft.env} onChange={(env) => set({ env })} />
            </>
          ) : (
            <>
              <Field label="URL">
                <TextInput mono required value={draft.url} placeholder="https://mcp.example.com/mcp" onChange={(e) => set({ url: e.target.value })} />
              </Field>
              <SecretPairsField label="Headers" noun="header" keyPlaceholder="Authorization" pairs={draft.headers} onChange={(headers) => set({ headers })} />
            </>
          )}
          <p className="qv-cn-muted">
            Keys go in {stdio ? "variables" : "headers"}: encrypted, never shown again, and given only to the runs of agents it's granted to.{" "}
            {stdio ? "A command runs on each agent's own computer, once its owner allows it." : "The URL isn't kept secret."}
          </p>
        </>
      )}
      <div className="qv-cn-actions">
        <Button variant="secondary" onClick={onCancel}>
          Cancel
        </Button>
        <Button type="submit" disabled={busy || !ready}>
          {busy ? "Saving…" : existing ? "Save" : "Add connection"}
        </Button>
      </div>
    </form>
  );
}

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

function grantableAgents(agents: readonly Member[], connection: Connection) {
  const granted = new Set(connection.grants.map((g) => g.agentId));
  return agents.filter((a) => a.agent && !a.hidden && !a.removedAt && !a.agent.job && !granted.has(a.id));
}

export function ConnectionGrantForm({ connection, overview, onClose, onDone }: { connection: Connection; overview: ConnectionsOverview; onClose: () => void; onDone: () => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useConnectionsApi();
  const offered = grantableAgents(ws.agents, connection);
  const [picked, setAgentId] = useState("");
  // The first agent is chosen until another is picked (the list may arrive after the form).
  const agentId = offered.some((a) => a.id === picked) ? picked : (offered[0]?.id ?? "");
  const [some, setSome] = useState(false);
  const [rooms, setRooms] = useState<string[]>([]);
  const [busy, setBusy] = useState(false);
  if (offered.length === 0) {
    return (
      <div className="qv-cn-grant">
        <p className="qv-cn-muted">Every agent that can have it has it. Agents with a job (status reporters, stand-ins) never get connections.</p>
        <Button variant="link" onClick={onClose}>
          Close
        </Button>
      </div>
    );
  }
  const agent = ws.member(agentId);
  const ownerId = agent?.agent?.ownerMemberId;
  const someoneElse = Boolean(ownerId && ownerId !== ws.me.id);
  const ownerName = firstName(ws.member(ownerId)?.displayName ?? "its owner");
  const stdio = connection.kind === "mcp" && connection.transport === "stdio";
  const grant = async () => {
    setBusy(true);
    try {
      await api.grant(connection.id, agentId, some ? rooms : []);
      toast(stdio && someoneElse ? `Granted. ${ownerName} allows it on their computer first.` : `${agent?.displayName ?? "The agent"} has ${connection.name} from its next run`);
      onDone();
    } catch (failure) {
      toast(messageOf(failure), { tone: "danger" });
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="qv-cn-grant">
      <Field label="Agent">
        <Select
          value={agentId}
          options={offered.map((a) => ({ value: a.id, label: `${a.displayName} · ${a.agent?.ownerMemberId === ws.me.id ? "yours" : `${firstName(ws.member(a.agent?.ownerMemberId)?.displayName ?? "someone")}'s`}` }))}
          onChange={(e) => setAgentId(e.target.value)}
        />
      </Field>
      <fieldset className="qv-cn-where">
        <legend>Where it gets it</legend>
        <label>
          <input type="radio" name={`where-${connection.id}`} checked={!some} onChange={() => setSome(false)} /> Everywhere it works
        </label>
        <label>
          <input type="radio" name={`where-${connection.id}`} checked={some} onChange={() => setSome(true)} /> Only in some rooms
        </label>
      </fieldset>
      {some ? <ConnectionRoomPicker legend="Rooms" rooms={overview.rooms} chosen={rooms} onChange={setRooms} /> : null}
      {stdio && someoneElse ? <p className="qv-cn-note">It runs {connectionTarget(connection)} on {ownerName}'s computer, so it waits for them to allow it.</p> : null}
      {connection.kind === "mcp" && !stdio && someoneElse ? <p className="qv-cn-note">Its keys reach {ownerName}'s computer with each run, in a file only they can read.</p> : null}
      {connection.transport === "sse" && agent?.agent?.runtime === "codex" ? <p className="qv-cn-note">Codex can't use SSE servers: {agent.displayName} won't get it.</p> : null}
      <div className="qv-cn-actions">
        <Button variant="secondary" onClick={onClose}>
          Cancel
        </Button>
        <Button disabled={busy || !agentId || (some && rooms.length === 0)} onClick={() => void grant()}>
          Grant
        </Button>
      </div>
    </div>
  );
}

/** What the switch sends: the connection as it is, its secrets only by key name. */
export function switchBody(connection: Connection, templates: readonly ConnectionTemplate[], enabled: boolean) {
  const body = connectionRequestBody({ ...draftFromConnection(connection, templates), enabled });
  return { ...body, env: connection.env.map((p) => ({ key: p.key, value: null })), headers: connection.headers.map((p) => ({ key: p.key, value: null })) };
}

function ConnectionCard({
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

/** The cards of a set of connections, with the form for a new one or a connection being edited. */
function ConnectionGroup({
  entryKey,
  connections,
  overview,
  manage,
  newDraft,
  drafts,
  editing,
  setEditing,
  save,
  addLabel,
  emptyText,
  onCloseEmpty,
  onChanged,
}: {
  entryKey: string;
  connections: Connection[];
  overview: ConnectionsOverview;
  manage: boolean;
  newDraft: () => ConnectionDraft;
  drafts: DraftStore;
  editing: { id: string; draft: ConnectionDraft } | null;
  setEditing: (value: { id: string; draft: ConnectionDraft } | null) => void;
  save: (draft: ConnectionDraft, existing: Connection | null, entryKey: string) => Promise<void>;
  addLabel: string | null;
  emptyText?: string;
  onCloseEmpty?: () => void;
  onChanged: () => void;
}) {
  const kept = drafts.get(entryKey);
  const formOpen = kept !== undefined || (manage && connections.length === 0 && addLabel !== null && drafts.closed(entryKey) === false);
  return (
    <>
      {connections.map((c) =>
        editing?.id === c.id ? (
          <ConnectionForm
            key={c.id}
            draft={editing.draft}
            existing={c}
            onChange={(draft) => setEditing({ id: c.id, draft })}
            onCancel={() => setEditing(null)}
            onSave={() => save(editing.draft, c, entryKey)}
          />
        ) : (
          <ConnectionCard key={c.id} connection={c} overview={overview} manage={manage} onEdit={() => setEditing({ id: c.id, draft: draftFromConnection(c, overview.templates) })} onChanged={onChanged} />
        ),
      )}
      {!manage && connections.length === 0 && emptyText ? <p className="qv-cn-muted">{emptyText}</p> : null}
      {manage && addLabel !== null ? (
        formOpen ? (
          <ConnectionForm
            draft={kept ?? newDraft()}
            existing={null}
            onChange={(draft) => drafts.set(entryKey, draft)}
            onCancel={() => {
              drafts.drop(entryKey, connections.length > 0);
              if (connections.length === 0) onCloseEmpty?.();
            }}
            onSave={() => save(kept ?? newDraft(), null, entryKey)}
          />
        ) : (
          <Button variant="secondary" onClick={() => drafts.set(entryKey, newDraft())}>
            {addLabel}
          </Button>
        )
      ) : null}
    </>
  );
}

interface DraftStore {
  get(key: string): ConnectionDraft | undefined;
  set(key: string, draft: ConnectionDraft): void;
  drop(key: string, closed: boolean): void;
  closed(key: string): boolean;
}

function useDraftStore(): DraftStore {
  const [drafts, setDrafts] = useState<Record<string, ConnectionDraft>>({});
  const [closedKeys, setClosed] = useState<Record<string, boolean>>({});
  return {
    get: (key) => drafts[key],
    set: (key, draft) => {
      setDrafts((d) => ({ ...d, [key]: draft }));
      setClosed((c) => ({ ...c, [key]: false }));
    },
    drop: (key, closed) => {
      setDrafts((d) => {
        const { [key]: _gone, ...rest } = d;
        return rest;
      });
      setClosed((c) => ({ ...c, [key]: closed }));
    },
    closed: (key) => closedKeys[key] === true,
  };
}

/** The entry to open first: the service asked for, or GitHub when a search went to its agents' tools. */
function firstOpenEntry(openItem: string | undefined, find: string | undefined): string | null {
  if (openItem) return openItem;
  return find === "Agents' GitHub tools" ? "t:github" : null;
}

export function ConnectionsSettings({ openItem, target }: Partial<Pick<SectionProps, "openItem" | "target">>) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useConnectionsApi();
  const github = useGithubApi();
  const { overview, error, reload } = useConnectionsOverview();
  const [open, setOpen] = useState<string | null>(() => firstOpenEntry(openItem, target?.find));
  const [editing, setEditing] = useState<{ id: string; draft: ConnectionDraft } | null>(null);
  const [app, setApp] = useState<GithubAppSettings | null>(null);
  const [appRound, setAppRound] = useState(0);
  const [sources, setSources] = useState<Record<string, FeedSource>>({});
  const drafts = useDraftStore();
  const githubOn = hasFeature(ws.state.workspace, "github");
  const feedsOn = hasFeature(ws.state.workspace, "feeds");
  const feeds = useFeedsApi();

  useEffect(() => {
    if (!githubOn) return;
    let live = true;
    github.settings().then(
      (settings) => live && setApp(settings),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [github, githubOn, appRound]);

  useEffect(() => {
    if (!feedsOn) return;
    let live = true;
    feeds.sources().then(
      (list) => live && setSources(Object.fromEntries((Array.isArray(list) ? list : []).map((f) => [f.service, f]))),
      () => live && setSources({}),
    );
    return () => {
      live = false;
    };
  }, [feeds, feedsOn]);

  if (!overview) {
    return (
      <div className="qv-cn">
        <SectionHeader title="Connections" sub={error ?? "Loading…"} />
      </div>
    );
  }

  const manage = overview.canManage;
  const toggle = (key: string) => setOpen((now) => (now === key ? null : key));
  const save = async (draft: ConnectionDraft, existing: Connection | null, entryKey: string) => {
    try {
      const body = connectionRequestBody(draft);
      const made = existing ? await api.update(existing.id, body) : await api.add(body);
      if (existing) setEditing(null);
      else drafts.drop(entryKey, false);
      if (!existing && !draft.template && made?.id) setOpen(`c:${made.id}`);
      reload();
      toast(existing ? `${draft.name.trim()} is saved` : `${draft.name.trim()} is connected. Grant it to the agents that need it.`);
    } catch (failure) {
      toast(messageOf(failure), { tone: "danger" });
    }
  };
  const group = (entryKey: string, connections: Connection[], newDraft: () => ConnectionDraft, addLabel: string | null, emptyText?: string) => (
    <ConnectionGroup
      entryKey={entryKey}
      connections={connections}
      overview={overview}
      manage={manage}
      newDraft={newDraft}
      drafts={drafts}
      editing={editing}
      setEditing={setEditing}
      save={save}
      addLabel={addLabel}
      emptyText={emptyText}
      onCloseEmpty={() => setOpen(null)}
      onChanged={reload}
    />
  );

  const known = new Set(overview.templates.map((t) => t.id));
  const byTemplate = (id: string) => overview.connections.filter((c) => c.template === id);
  const own = overview.connections.filter((c) => !c.template || !known.has(c.template));
  const appVerified = Boolean(app?.verifiedAt);

  const giveGithubTools = async () => {
    try {
      await api.add({
        name: overview.connections.some((c) => c.name === "github") ? "github-app" : "github",
        kind: "mcp",
        description: "GitHub, as the workspace's app: issues, pull requests, code and Actions on the repositories it's installed on.",
        template: GITHUB_APP_TEMPLATE,
        transport: "http",
        command: "",
        args: [],
        env: [],
        headers: [],
        url: GITHUB_HOSTED_MCP_URL,
        enabled: true,
      });
      reload();
      toast("Agents can use GitHub once you grant it to them.");
    } catch (failure) {
      toast(messageOf(failure), { tone: "danger" });
    }
  };

  const githubEntry = () => {
    const appConnection = byTemplate(GITHUB_APP_TEMPLATE)[0];
    const tokens = byTemplate("github");
    const tokenTemplate = overview.templates.find((x) => x.id === "github");
    return (
      <IntegrationEntry
        id="github"
        icon="github"
        title="GitHub"
        about="Rooms follow repositories, issues become tasks for agents, and agents get GitHub tools, through the workspace's own GitHub App."
        status={<ConnectionCountStatus connections={[...(appConnection ? [appConnection] : []), ...tokens]} appVerified={appVerified} />}
        open={open === "t:github"}
        onToggle={() => toggle("t:github")}
      >
        {() => {
          const tools = (
            <section className="qv-cn-block">
              <h4>Agents' GitHub tools</h4>
              {appConnection ? (
                <ConnectionCard
                  connection={appConnection}
                  overview={overview}
                  manage={manage}
                  onEdit={() => setEditing({ id: appConnection.id, draft: draftFromConnection(appConnection, overview.templates) })}
                  onChanged={reload}
                />
              ) : !appVerified ? (
                <p className="qv-cn-muted">Once GitHub is connected, agents can use it as a tool here, acting as the app.</p>
              ) : manage ? (
                <>
                  <p className="qv-cn-muted">Agents get GitHub's tools, acting as the app on the repositories it's installed on, with a short-lived token for each run. No one's own token.</p>
                  <Button onClick={() => void giveGithubTools()}>Give agents GitHub tools</Button>
                </>
              ) : (
                <p className="qv-cn-muted">Not set up yet. A workspace owner does that here.</p>
              )}
            </section>
          );
          const tokenBlock = tokenTemplate ? (
              <details className="qv-cn-block" open={tokens.length > 0 || drafts.get("t:github:token") !== undefined}>
                <summary>Use a personal access token instead</summary>
                <p className="qv-cn-muted">
                  The tools act as whoever's token it is, on everything they can reach. Use it only when agents must act as a particular person, or reach repositories
                  the app isn't installed on.
                </p>
                {group("t:github:token", tokens, () => draftFromTemplate(tokenTemplate), "Add another token")}
              </details>
          ) : null;
          return githubOn && app ? (
            <GithubAppPanel settings={app} onChanged={() => setAppRound((n) => n + 1)} advanced={tokenBlock}>
              {tools}
            </GithubAppPanel>
          ) : (
            <>
              {tools}
              {tokenBlock}
            </>
          );
        }}
      </IntegrationEntry>
    );
  };

  const sourceOf = (service: FeedService): FeedSource => sources[service] ?? { ...NOT_CONNECTED, service };
  const feedPanel = (service: FeedService) => (
    <FeedPanel service={service} source={sourceOf(service)} onChanged={(source) => setSources((now) => ({ ...now, [service]: source }))} />
  );
  const feedEntry = (service: FeedService) => (
    <IntegrationEntry
      key={`feed:${service}`}
      id={service}
      icon={isBrandIcon(FEED_SERVICE_INFO[service].glyph) ? (FEED_SERVICE_INFO[service].glyph as AnyIconName) : "plug-zap"}
      title={FEED_SERVICE_INFO[service].label}
      about={FEED_ABOUT[service]}
      status={<ConnectionCountStatus connections={[]} feed={sourceOf(service)} />}
      open={open === `t:${service}`}
      onToggle={() => toggle(`t:${service}`)}
    >
      {() => feedPanel(service)}
    </IntegrationEntry>
  );
  const bitbucketAfterGithub = feedsOn && !known.has("bitbucket");

  return (
    <div className="qv-cn">
      <SectionHeader
        title="Connections"
        sub="MCP servers and web APIs the workspace sets up once. Grant each to the agents that need it: their runs get it only where it's granted, and nobody sees its keys again."
      />
      {!manage ? <p className="qv-cn-muted">Workspace owners connect these and grant them. To get one for an agent you manage, ask in its Tools section.</p> : null}
      {manage && overview.requests.length > 0 ? <ConnectionAsks overview={overview} onDone={reload} /> : null}
      <h3 className="qv-cn-heading">Integrations</h3>
      {known.has(GITHUB_APP_TEMPLATE) || known.has("github") ? githubEntry() : null}
      {bitbucketAfterGithub ? feedEntry("bitbucket") : null}
      {overview.templates
        .filter((t) => t.id !== GITHUB_APP_TEMPLATE && t.id !== "github")
        .map((t) => {
          const list = byTemplate(t.id);
          const key = `t:${t.id}`;
          const service = feedsOn && isFeedService(t.id) ? t.id : null;
          return (
            <IntegrationEntry
              key={t.id}
              id={t.id}
              icon={connectionIcon({ template: t.id, kind: t.kind, transport: t.transport, url: t.url })}
              title={t.label}
              about={service ? FEED_ABOUT[service] : t.description}
              status={<ConnectionCountStatus connections={list} feed={service ? sourceOf(service) : undefined} />}
              open={open === key}
              onToggle={() => toggle(key)}
            >
              {() =>
                service ? (
                  <>
                    {feedPanel(service)}
                    <section className="qv-cn-block">
                      <h4>Agents' {t.label} tools</h4>
                      {group(key, list, () => draftFromTemplate(t), `Connect another ${t.label}`, "Not connected. A workspace owner connects it.")}
                    </section>
                  </>
                ) : (
                  group(key, list, () => draftFromTemplate(t), `Connect another ${t.label}`, "Not connected. A workspace owner connects it.")
                )
              }
            </IntegrationEntry>
          );
        })}
      {feedsOn ? FEED_SERVICES.filter((service) => !known.has(service) && !(service === "bitbucket" && bitbucketAfterGithub)).map(feedEntry) : null}
      <h3 className="qv-cn-heading">Your own</h3>
      {own.map((c) => (
        <IntegrationEntry
          key={c.id}
          id={c.id}
          icon={connectionIcon(c)}
          title={c.name}
          about={c.description || connectionTarget(c)}
          status={<ConnectionCountStatus connections={[c]} />}
          open={open === `c:${c.id}`}
          onToggle={() => toggle(`c:${c.id}`)}
        >
          {() =>
            editing?.id === c.id ? (
              <ConnectionForm draft={editing.draft} existing={c} onChange={(draft) => setEditing({ id: c.id, draft })} onCancel={() => setEditing(null)} onSave={() => save(editing.draft, c, `c:${c.id}`)} />
            ) : (
              <ConnectionCard connection={c} overview={overview} manage={manage} onEdit={() => setEditing({ id: c.id, draft: draftFromConnection(c, overview.templates) })} onChanged={reload} />
            )
          }
        </IntegrationEntry>
      ))}
      {manage ? (
        <>
          <IntegrationEntry id="new-mcp" icon="server" title="Another MCP server" about="A command or a URL you fill in yourself." open={open === "new:mcp"} onToggle={() => toggle("new:mcp")}>
            {() => group("new:mcp", [], () => blankConnectionDraft("mcp"), "Another MCP server", undefined)}
          </IntegrationEntry>
          <IntegrationEntry
            id="new-api"
            icon="globe"
            title="A web API"
            about="A base URL and its keys. Agents call it with call_api; the keys stay on the server."
            open={open === "new:api"}
            onToggle={() => toggle("new:api")}
          >
            {() => group("new:api", [], () => blankConnectionDraft("api"), "A web API", undefined)}
          </IntegrationEntry>
        </>
      ) : own.length === 0 ? (
        <p className="qv-cn-muted">None yet.</p>
      ) : null}
    </div>
  );
}
