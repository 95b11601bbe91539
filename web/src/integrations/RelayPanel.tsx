import { useState } from "react";
import { hasFeature } from "../api/features";
import { formatAge } from "../lib/format";
import { copyText } from "../lib/shell";
import { Badge, BotAvatar, Button, ConfirmButton, Field, Icon, IconButton, Select, TextInput, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { IssuedSecretPane } from "./RelayGuide";
import { RelayEventPicker, RelayPermissionPicker, messageOf } from "./RelayPickers";
import {
  RELAY_ACTION_WORDS,
  RELAY_MESSAGE_ACTIONS_MAX,
  RELAY_PERMISSIONS,
  RELAY_TOKEN_PREFIX,
  RELAY_VIA_WORDS,
  typedActionId,
  typedCommandName,
  useOpenRelayDm,
  useRelaysApi,
  validRelayUrl,
  type IssuedSecret,
  type Relay,
  type RelayActivity,
  type RelayCommand,
  type RelayEvent,
  type RelayMessageAction,
  type RelayPermission,
} from "./relays";

/* One relay's panel in Settings › Relays, with its webhook, commands and message-actions editors. */

/** Runs one call with the panel's busy state; toasts the success text, or the server's message. */
type Act = <T>(call: () => Promise<T>, done?: (answer: T) => void, success?: string, failed?: string) => Promise<void>;

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;
const sameList = <T,>(a: readonly T[], b: readonly T[], key: (x: T) => string) => a.length === b.length && a.every((x, i) => key(x) === key(b[i]!));

/** Whether the commands' rows can be saved: changed, and no name empty. */
export function commandsSavable(rows: readonly RelayCommand[], saved: readonly RelayCommand[]): boolean {
  const key = (c: RelayCommand) => `${c.name}\u0000${c.usage}\u0000${c.description}`;
  return !sameList(rows, saved, key) && rows.every((c) => c.name.length > 0);
}

/** Whether the actions' rows can be saved: changed, every id non-empty and every label non-blank. */
export function actionsSavable(rows: readonly RelayMessageAction[], saved: readonly RelayMessageAction[]): boolean {
  const key = (a: RelayMessageAction) => `${a.id}\u0000${a.label}`;
  return !sameList(rows, saved, key) && rows.length <= RELAY_MESSAGE_ACTIONS_MAX && rows.every((a) => a.id.length > 0 && a.label.trim().length > 0);
}

/** How one activity line reads. */
export function activityLine(line: RelayActivity, roomName: (id: string) => string | null): { text: string; detail: string | null } {
  const word = RELAY_ACTION_WORDS[line.action] ?? line.action;
  let text = word;
  let detail: string | null = null;
  if (line.action === "event") text += ` a ${line.detail}`;
  else if (line.action === "command") text += ` ${line.detail}`;
  else detail = line.detail || null;
  const room = line.roomId ? roomName(line.roomId) : null;
  if (room) text += ` in #${room}`;
  if (line.via) text += ` · ${RELAY_VIA_WORDS[line.via] ?? line.via}`;
  return { text, detail };
}

function RelayWebhookEditor({
  bot,
  busy,
  act,
  onChange,
  onIssued,
}: {
  bot: Relay;
  busy: boolean;
  act: Act;
  onChange: (relay: Relay) => void;
  onIssued: (issued: IssuedSecret) => void;
}) {
  const api = useRelaysApi();
  const [url, setUrl] = useState(bot.eventUrl ?? "");
  const [events, setEvents] = useState<RelayEvent[]>(bot.events);
  const trimmed = url.trim();
  const changed = trimmed !== (bot.eventUrl ?? "") || !sameList([...events].sort(), [...bot.events].sort(), String);
  const bad = Boolean(trimmed) && !validRelayUrl(trimmed);
  const signing = (answer: { bot: Relay; secret?: string }) => {
    onChange(answer.bot);
    if (answer.secret) onIssued({ botId: bot.id, kind: "signing", secret: answer.secret });
  };
  return (
    <section className="qv-bt-part">
      <h4>Webhook</h4>
      <p className="qv-field__hint">
        When someone messages it, mentions it or replies in its threads, Quorvane POSTs that message here, signed, with the room and thread it came from. Your code
        answers with its token. Its slash commands come here too.
      </p>
      <Field label="" error={bad ? "Starts with https://" : undefined}>
        <TextInput aria-label="Webhook URL" placeholder="https://" spellCheck={false} value={url} invalid={bad} onChange={(e) => setUrl(e.target.value)} />
      </Field>
      {trimmed ? <RelayEventPicker events={events} permissions={bot.permissions} onChange={setEvents} /> : null}
      <div className="qv-bt-part__row">
        {bot.signing ? (
          <ConfirmButton confirmLabel="Replace signing secret" disabled={busy} onConfirm={() => void act(() => api.rotateSigning(bot.id), signing)}>
            Replace signing secret
          </ConfirmButton>
        ) : null}
        <Button size="sm" disabled={busy || !changed || bad} onClick={() => void act(() => api.setEvents(bot.id, { eventUrl: trimmed || null, events }), signing, "Saved")}>
          Save
        </Button>
      </div>
    </section>
  );
}

function RelayCommandsEditor({ bot, busy, act, onChange }: { bot: Relay; busy: boolean; act: Act; onChange: (relay: Relay) => void }) {
  const api = useRelaysApi();
  const [rows, setRows] = useState<RelayCommand[]>(bot.commands);
  const set = (i: number, change: Partial<RelayCommand>) => setRows((now) => now.map((r, j) => (j === i ? { ...r, ...change } : r)));
  return (
    <section className="qv-bt-part">
      <h4>Commands</h4>
      <p className="qv-field__hint">In the / menu of the rooms it's in. Each is sent to its webhook; it answers in the room, or only to whoever ran it.</p>
      {bot.eventUrl ? null : <p className="qv-bt-part__note">Give it a webhook URL first: that's where commands go.</p>}
      {rows.map((row, i) => (
        <div key={i} className="qv-bt-row">
          <span aria-hidden="true">/</span>
          <TextInput aria-label="Command name" placeholder="deploy" value={row.name} onChange={(e) => set(i, { name: typedCommandName(e.target.value) })} />
          <TextInput aria-label="What it takes" placeholder="[branch]" value={row.usage} onChange={(e) => set(i, { usage: e.target.value })} />
          <TextInput aria-label="What it does" placeholder="Deploy a branch" value={row.description} onChange={(e) => set(i, { description: e.target.value })} />
          <IconButton icon="x" size="sm" label={`Remove /${row.name}`} onClick={() => setRows((now) => now.filter((_, j) => j !== i))} />
        </div>
      ))}
      <div className="qv-bt-part__row">
        <Button size="sm" variant="secondary" icon="plus" onClick={() => setRows((now) => [...now, { name: "", usage: "", description: "" }])}>
          Add a command
        </Button>
        <Button
          size="sm"
          disabled={busy || !commandsSavable(rows, bot.commands)}
          onClick={() =>
            void act(
              () => api.setCommands(bot.id, rows.map((r) => ({ name: r.name, description: r.description, usage: r.usage }))),
              onChange,
              "Commands saved",
              "Not saved",
            )
          }
        >
          Save commands
        </Button>
      </div>
    </section>
  );
}

function RelayMessageActionsEditor({ bot, busy, act, onChange }: { bot: Relay; busy: boolean; act: Act; onChange: (relay: Relay) => void }) {
  const api = useRelaysApi();
  const [rows, setRows] = useState<RelayMessageAction[]>(bot.messageActions);
  const set = (i: number, change: Partial<RelayMessageAction>) => setRows((now) => now.map((r, j) => (j === i ? { ...r, ...change } : r)));
  return (
    <section className="qv-bt-part">
      <h4>Message actions</h4>
      <p className="qv-field__hint">
        Up to {RELAY_MESSAGE_ACTIONS_MAX} entries in messages' More actions menu, in the rooms it's in. Choosing one sends it that message. Its webhook gets the id.
      </p>
      {bot.eventUrl ? null : <p className="qv-bt-part__note">Give it a webhook URL first: that's where they go, and they don't show until then.</p>}
      {rows.map((row, i) => (
        <div key={i} className="qv-bt-row">
          <TextInput aria-label="What the menu says" maxLength={40} placeholder="File an issue" value={row.label} onChange={(e) => set(i, { label: e.target.value })} />
          <TextInput aria-label="Action id" placeholder="file_issue" value={row.id} onChange={(e) => set(i, { id: typedActionId(e.target.value) })} />
          <IconButton icon="x" size="sm" label={`Remove ${row.label.trim() || "this action"}`} onClick={() => setRows((now) => now.filter((_, j) => j !== i))} />
        </div>
      ))}
      <div className="qv-bt-part__row">
        <Button size="sm" variant="secondary" icon="plus" disabled={rows.length >= RELAY_MESSAGE_ACTIONS_MAX} onClick={() => setRows((now) => [...now, { id: "", label: "" }])}>
          Add an action
        </Button>
        <Button
          size="sm"
          disabled={busy || !actionsSavable(rows, bot.messageActions)}
          onClick={() => void act(() => api.setMessageActions(bot.id, rows.map((r) => ({ id: r.id, label: r.label.trim() }))), onChange, "Message actions saved")}
        >
          Save actions
        </Button>
      </div>
    </section>
  );
}

export interface RelayPanelProps {
  bot: Relay;
  full: boolean;
  rooms: { id: string; name: string }[];
  owner: boolean;
  takesDms: boolean;
  issued: IssuedSecret | null;
  onIssued: (issued: IssuedSecret) => void;
  onDoneIssued: () => void;
  onChange: (relay: Relay) => void;
  onRemoved: () => void;
}

export function RelayPanel({ bot, full, rooms, owner, takesDms, issued, onIssued, onDoneIssued, onChange, onRemoved }: RelayPanelProps) {
  const ws = useWorkspace();
  const api = useRelaysApi();
  const toast = useToast();
  const openDm = useOpenRelayDm();
  const [busy, setBusy] = useState(false);
  const [activity, setActivity] = useState<RelayActivity[] | null>(null);
  const [hookName, setHookName] = useState("");
  const [hookRoom, setHookRoom] = useState("");
  const installed = Boolean(bot.source);
  const own = !installed;
  const actions = hasFeature(ws, "message-actions");

  const act: Act = async (call, done, success, failed) => {
    setBusy(true);
    try {
      const answer = await call();
      done?.(answer);
      if (success) toast(success);
    } catch (failure) {
      toast(messageOf(failure), { tone: "danger" });
      if (failed) toast(failed, { tone: "danger" });
    } finally {
      setBusy(false);
    }
  };
  const issuedFrom = (kind: IssuedSecret["kind"]) => (answer: { bot: Relay; secret?: string; url?: string }) => {
    onChange(answer.bot);
    const secret = kind === "webhook" ? answer.url : answer.secret;
    if (secret) onIssued({ botId: bot.id, kind, secret });
  };

  const roomName = (id: string) => ws.state.conversations.get(id)?.name ?? bot.rooms.find((r) => r.id === id)?.name ?? null;
  const maker = bot.createdBy ? ws.member(bot.createdBy) : undefined;
  const wants = bot.source?.wants ?? [];
  const offeredPermissions: RelayPermission[] | undefined = installed ? [...new Set([...bot.permissions, ...wants])] : undefined;
  const sortedRooms = [...rooms].sort((a, b) => a.name.localeCompare(b.name));
  const roomIds = bot.rooms.map((r) => r.id);
  const mayPost = !full || bot.permissions.includes("post");
  const showHooks = mayPost && (!full || bot.webhooks.length > 0);

  const loadActivity = async () => {
    if (activity) {
      setActivity(null);
      return;
    }
    await act(() => api.activity(bot.id), (lines) => setActivity(lines));
  };

  return (
    <section className={bot.disabled ? "qv-bt-panel qv-bt-panel--off" : "qv-bt-panel"} aria-label={bot.name}>
      <div className="qv-bt-panel__head">
        <BotAvatar name={bot.name} kind={bot.kind} size={40} />
        <div className="qv-bt-panel__who">
          <div className="qv-bt-panel__name">
            <strong>{bot.name}</strong>
            <span className="qv-bt-tag">relay</span>
            {full ? <span className="qv-bt-panel__handle">@{bot.handle}</span> : null}
            {bot.source ? <Badge tone="muted">from {bot.source.workspaceName}</Badge> : null}
            {owner && own && bot.createdBy !== ws.me.id ? <Badge tone="muted">{`${maker?.displayName ?? "A former member"}'s`}</Badge> : null}
            {bot.disabled ? <Badge tone="warn">off</Badge> : null}
          </div>
          <p className="qv-bt-panel__about">{bot.description || "No description."}</p>
          <p className="qv-bt-panel__age">{bot.lastUsedAt ? `Last active ${formatAge(bot.lastUsedAt)}` : "Hasn't done anything yet"}</p>
        </div>
        <div className="qv-bt-panel__tools">
          {takesDms ? (
            <Button size="sm" variant="secondary" onClick={() => openDm(bot.id).catch((failure) => toast(messageOf(failure), { tone: "danger" }))}>
              Message
            </Button>
          ) : null}
          <Button size="sm" variant="secondary" disabled={busy && !activity} onClick={() => void loadActivity()}>
            {activity ? "Hide activity" : "Activity"}
          </Button>
          <Button
            size="sm"
            variant="secondary"
            disabled={busy}
            onClick={() => void act(() => api.update(bot.id, { disabled: !bot.disabled }), onChange, `${bot.name} is ${bot.disabled ? "on" : "off"}`)}
          >
            {bot.disabled ? "Turn on" : "Turn off"}
          </Button>
          <ConfirmButton
            variant="danger"
            disabled={busy}
            confirmLabel={
              installed ? "Remove from this workspace" : bot.installs > 0 ? `Delete, here and in ${plural(bot.installs, "other workspace")}` : "Delete relay"
            }
            onConfirm={() => void act(() => api.remove(bot.id), onRemoved, installed ? `Removed ${bot.name}` : `Deleted ${bot.name}`)}
          >
            {installed ? "Remove" : "Delete"}
          </ConfirmButton>
        </div>
      </div>

      {installed && wants.length > 0 ? (
        <div className="qv-bt-wants">
          <Icon name="key-round" size={16} />
          <p>
            {bot.name} now also asks to: {RELAY_PERMISSIONS.filter((p) => wants.includes(p.id)).map((p) => p.label.toLowerCase()).join(", ")}.
            {wants.includes("message-actions")
              ? ` With message actions, a message someone picks from its menu entries is sent to ${bot.source!.workspaceName}'s relay, even without Read.`
              : ""}
          </p>
          <Button size="sm" disabled={busy} onClick={() => void act(() => api.update(bot.id, { permissions: [...new Set([...bot.permissions, ...wants])] }), onChange, "Allowed")}>
            Allow
          </Button>
        </div>
      ) : null}

      {issued ? <IssuedSecretPane issued={issued} botName={bot.name} roomName={bot.rooms[0]?.name ?? null} onDone={onDoneIssued} /> : null}

      {full ? (
        <section className="qv-bt-part">
          <h4>What it may do</h4>
          {installed ? <p className="qv-field__hint">Only what it asks for, and you allow here.</p> : null}
          <RelayPermissionPicker
            value={bot.permissions}
            offered={offeredPermissions}
            disabled={busy}
            onChange={(next) => {
              if (next.length === 0) {
                toast("Give it at least one permission, or turn it off.", { tone: "danger" });
                return;
              }
              void act(() => api.update(bot.id, { permissions: next }), onChange);
            }}
          />
        </section>
      ) : null}

      <section className="qv-bt-part">
        <h4>Rooms</h4>
        <div className="qv-bt-chips">
          {bot.rooms.map((room) => (
            <span key={room.id} className="qv-bt-chip">
              #{room.name}
              <IconButton
                icon="x"
                size="sm"
                label={`Remove ${bot.name} from #${room.name}`}
                disabled={busy}
                onClick={() => void act(() => api.setRooms(bot.id, roomIds.filter((id) => id !== room.id)), onChange)}
              />
            </span>
          ))}
          {bot.rooms.length === 0 ? <p className="qv-bt-part__note">Not in any room yet: it can't do anything.</p> : null}
        </div>
        <Select
          aria-label="Add to a room"
          value=""
          disabled={busy}
          options={[{ value: "", label: "Add to a room…" }, ...sortedRooms.filter((r) => !roomIds.includes(r.id)).map((r) => ({ value: r.id, label: `#${r.name}` }))]}
          onChange={(e) => {
            if (e.target.value) void act(() => api.setRooms(bot.id, [...roomIds, e.target.value]), onChange);
          }}
        />
      </section>

      {full && own ? <RelayWebhookEditor key={`${bot.eventUrl}|${bot.events.join()}`} bot={bot} busy={busy} act={act} onChange={onChange} onIssued={onIssued} /> : null}

      {own ? (
        <section className="qv-bt-part">
          <h4>Token</h4>
          <p className="qv-field__hint">For the relay API: how your code posts and answers as it. One token works in every workspace that installed it.</p>
          <p>
            {bot.token ? (
              <>
                <code>
                  {RELAY_TOKEN_PREFIX}…{bot.token.hint}
                </code>{" "}
                made {formatAge(bot.token.createdAt)}
              </>
            ) : (
              "No token yet."
            )}
          </p>
          <div className="qv-bt-part__row">
            <ConfirmButton
              confirmLabel={bot.token ? "Replace token" : "Make token"}
              disabled={busy}
              onConfirm={() => void act(() => api.rotateToken(bot.id), issuedFrom("token"))}
            >
              {bot.token ? "Replace" : "Make token"}
            </ConfirmButton>
            {bot.token ? (
              <ConfirmButton confirmLabel="Revoke token" disabled={busy} onConfirm={() => void act(() => api.revokeToken(bot.id), onChange, "Token revoked")}>
                Revoke
              </ConfirmButton>
            ) : null}
          </div>
        </section>
      ) : null}

      {showHooks ? (
        <section className="qv-bt-part">
          <h4>{full ? "Older incoming webhooks" : "Incoming webhooks"}</h4>
          <p className="qv-field__hint">
            {full
              ? "URLs that post into one room. Post with its token instead; delete these when nothing uses them."
              : "A URL that posts into one room. Tools that can only call a URL use these."}
          </p>
          {bot.webhooks.map((hook) => (
            <div key={hook.id} className="qv-bt-hook">
              <Icon name="webhook" size={16} />
              <strong>{hook.name}</strong>
              <span>
                into #{roomName(hook.roomId) ?? "a room"} · …{hook.hint} · {hook.lastUsedAt ? `used ${formatAge(hook.lastUsedAt)}` : "not used yet"}
              </span>
              <ConfirmButton
                confirmLabel="Delete webhook"
                disabled={busy}
                onConfirm={() => void act(() => api.deleteWebhook(bot.id, hook.id), onChange, "Webhook deleted")}
              >
                Delete
              </ConfirmButton>
            </div>
          ))}
          {!full ? (
            <div className="qv-bt-row">
              <TextInput aria-label="Webhook name" maxLength={60} placeholder="Webhook name, like Grafana alerts" value={hookName} onChange={(e) => setHookName(e.target.value)} />
              <Select
                aria-label="Room it posts into"
                value={hookRoom}
                options={[{ value: "", label: "Into room…" }, ...sortedRooms.map((r) => ({ value: r.id, label: `#${r.name}` }))]}
                onChange={(e) => setHookRoom(e.target.value)}
              />
              <Button
                size="sm"
                disabled={busy || !hookName.trim() || !hookRoom}
                onClick={() =>
                  void act(
                    () => api.createWebhook(bot.id, { roomId: hookRoom, name: hookName.trim() }),
                    (answer) => {
                      issuedFrom("webhook")(answer);
                      setHookName("");
                      setHookRoom("");
                    },
                  )
                }
              >
                Make webhook
              </Button>
            </div>
          ) : null}
        </section>
      ) : null}

      {full && own && bot.permissions.includes("commands") ? <RelayCommandsEditor key={JSON.stringify(bot.commands)} bot={bot} busy={busy} act={act} onChange={onChange} /> : null}
      {full && installed && bot.commands.length > 0 ? (
        <section className="qv-bt-part">
          <h4>Commands</h4>
          <p>{bot.commands.map((c) => `/${c.name}`).join(", ")}: in the rooms it's in.</p>
        </section>
      ) : null}

      {full && actions && own && bot.permissions.includes("message-actions") ? (
        <RelayMessageActionsEditor key={JSON.stringify(bot.messageActions)} bot={bot} busy={busy} act={act} onChange={onChange} />
      ) : null}
      {full && actions && installed && bot.messageActions.length > 0 && bot.permissions.includes("message-actions") ? (
        <section className="qv-bt-part">
          <h4>Message actions</h4>
          <p className="qv-field__hint">In messages' More actions menu, in the rooms it's in. The message someone picks is sent to it.</p>
          <p>{bot.messageActions.map((a) => a.label).join(", ")}</p>
        </section>
      ) : null}

      {full && own && owner ? (
        <section className="qv-bt-part">
          <h4>Sharing</h4>
          <p className="qv-field__hint">Other workspaces on this server can install it from a link. Each one's owners allow what it asks for, and choose its rooms.</p>
          <p>
            {bot.distributable
              ? `Shared${bot.installs > 0 ? `: installed in ${plural(bot.installs, "other workspace")}` : ", not installed anywhere else yet"}.`
              : "Only this workspace has it."}
          </p>
          <div className="qv-bt-part__row">
            <Button size="sm" variant="secondary" disabled={busy} onClick={() => void act(() => api.update(bot.id, { distributable: !bot.distributable }), onChange)}>
              {bot.distributable ? "Stop sharing" : "Share it"}
            </Button>
            {bot.distributable && bot.installUrl ? (
              <>
                <code>{bot.installUrl}</code>
                <Button
                  size="sm"
                  variant="secondary"
                  onClick={async () => {
                    if (await copyText(bot.installUrl!)) toast("Link copied. Send it to an owner of the other workspace.");
                    else toast("Couldn't copy. Select it and copy it yourself.", { tone: "danger" });
                  }}
                >
                  Copy link
                </Button>
              </>
            ) : null}
          </div>
          {bot.distributable && bot.installs > 0 ? <p className="qv-bt-part__note">Stopping sharing keeps it where it's installed; only new installs stop.</p> : null}
        </section>
      ) : null}

      {activity ? (
        <section className="qv-bt-part">
          <h4>Activity, last 30 days</h4>
          {activity.length === 0 ? (
            <p>Nothing yet.</p>
          ) : (
            <ul className="qv-bt-activity">
              {activity.map((line) => {
                const { text, detail } = activityLine(line, roomName);
                return (
                  <li key={line.id} className={line.action === "refused" ? "qv-bt-activity__line qv-bt-activity__line--refused" : "qv-bt-activity__line"}>
                    <span>{text}</span>
                    {detail ? <span className="qv-bt-activity__detail">{detail}</span> : null}
                    <time>{formatAge(line.at)}</time>
                  </li>
                );
              })}
            </ul>
          )}
        </section>
      ) : null}
    </section>
  );
}
