import { useEffect, useMemo, useState } from "react";
import { hasFeature } from "../api/features";
import type { Conversation } from "../api/types";
import { SectionHeader } from "../settings/blocks";
import type { SectionProps } from "../settings/sectionProps";
import { BotAvatar, Button, Field, Icon, Modal, TextArea, TextInput, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { RelayGuide } from "./RelayGuide";
import { RelayPanel } from "./RelayPanel";
import { RelayEventPicker, RelayPermissionPicker, messageOf } from "./RelayPickers";
import {
  installCode,
  invalidateRelays,
  keptEvents,
  relayHandlePreview,
  useOpenRelayDm,
  useRelays,
  useRelaysApi,
  validRelayUrl,
  type IssuedSecret,
  type Relay,
  type RelayDirectoryEntry,
  type RelayEvent,
  type RelayInstallPreview,
  type RelayPermission,
} from "./relays";
import "./relays.css";

/* Settings › Relays: making relays, installing shared ones, and each relay's panel. */


export function NewRelayDialog({ full, onClose, onCreated }: { full: boolean; onClose: () => void; onCreated: (relay: Relay, secret: string | null) => void }) {
  const ws = useWorkspace();
  const api = useRelaysApi();
  const toast = useToast();
  const dms = hasFeature(ws, "relay-dms");
  const [name, setName] = useState("");
  const [description, setDescription] = useState("");
  const [permissions, setPermissions] = useState<RelayPermission[]>(["post"]);
  const [url, setUrl] = useState("");
  const [events, setEvents] = useState<RelayEvent[]>(dms ? ["dm", "mention", "reply"] : ["mention"]);
  const [sending, setSending] = useState(false);
  const badUrl = Boolean(url.trim()) && !validRelayUrl(url);
  const disabled = sending || !name.trim() || (full && permissions.length === 0) || badUrl;

  const make = async () => {
    if (disabled) return;
    setSending(true);
    let relay: Relay;
    try {
      relay = await api.create({ name: name.trim(), description: description.trim(), ...(full ? { permissions } : {}) });
    } catch (failure) {
      toast(messageOf(failure), { tone: "danger" });
      setSending(false);
      return;
    }
    const kept = keptEvents(events, permissions);
    if (!full || !url.trim() || kept.length === 0) {
      onCreated(relay, null);
      return;
    }
    try {
      const answer = await api.setEvents(relay.id, { eventUrl: url.trim(), events: kept });
      onCreated(answer.bot, answer.secret ?? null);
    } catch (failure) {
      toast(`${relay.name} is made, but its webhook wasn't saved: ${messageOf(failure)}`, { tone: "danger" });
      onCreated(relay, null);
    }
  };

  return (
    <Modal
      onClose={onClose}
      width={520}
      header="New relay"
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button disabled={disabled} onClick={() => void make()}>
            Make relay
          </Button>
        </>
      }
    >
      <div className="qv-bt-preview">
        <BotAvatar name={name.trim() || "Relay"} size={36} />
        <strong>{name.trim() || "Relay"}</strong>
        <span className="qv-bt-tag">relay</span>
        <span className="qv-bt-preview__handle">@{relayHandlePreview(name)}</span>
      </div>
      <Field label="Name" hint="Shown on everything it posts. Its @handle comes from it.">
        <TextInput autoFocus maxLength={40} placeholder="CI" value={name} onChange={(e) => setName(e.target.value)} />
      </Field>
      <Field label="What it's for" hint="Optional. Owners see it, and so does anyone installing it.">
        <TextArea rows={2} maxLength={300} placeholder="Builds and deploys from our pipeline" value={description} onChange={(e) => setDescription(e.target.value)} />
      </Field>
      {full ? (
        <>
          <div className="qv-bt-block">
            <span className="qv-field__label">What it may do</span>
            <span className="qv-field__hint">Only what it needs: a tool that only reports needs Post. You can change this later.</span>
            <RelayPermissionPicker value={permissions} onChange={setPermissions} />
          </div>
          <Field
            label="Webhook"
            hint="Optional. Your URL that Quorvane calls, signed, with each message it hears, saying which room and thread it came from. Your code answers with its token."
            error={badUrl ? "Starts with https://" : undefined}
          >
            <TextInput aria-label="Webhook URL" placeholder="https://" value={url} invalid={badUrl} spellCheck={false} onChange={(e) => setUrl(e.target.value)} />
          </Field>
          {badUrl ? <span role="alert" className="qv-visually-hidden">Starts with https://</span> : null}
          {url.trim() ? <RelayEventPicker events={events} permissions={permissions} onChange={setEvents} /> : null}
        </>
      ) : null}
    </Modal>
  );
}

function InstallRelayDialog({ onClose, onInstalled }: { onClose: () => void; onInstalled: (relay: Relay) => void }) {
  const api = useRelaysApi();
  const toast = useToast();
  const [link, setLink] = useState("");
  const [preview, setPreview] = useState<RelayInstallPreview | null>(null);
  const [chosen, setChosen] = useState<RelayPermission[]>([]);
  const [busy, setBusy] = useState(false);
  const code = installCode(link);

  const look = async () => {
    setBusy(true);
    try {
      const found = await api.previewInstall(code);
      setPreview(found);
      setChosen(found.permissions);
    } catch (failure) {
      toast(messageOf(failure), { tone: "danger" });
    } finally {
      setBusy(false);
    }
  };
  const install = async () => {
    if (!preview) return;
    setBusy(true);
    try {
      const relay = await api.install(code, chosen);
      toast(`${preview.name} is installed. Add it to the rooms it should work in.`);
      onInstalled(relay);
    } catch (failure) {
      toast(messageOf(failure), { tone: "danger" });
      setBusy(false);
    }
  };

  const footer = preview ? (
    <>
      <Button variant="secondary" onClick={() => setPreview(null)}>
        Back
      </Button>
      <Button disabled={busy || chosen.length === 0} onClick={() => void install()}>
        Allow and install
      </Button>
    </>
  ) : (
    <>
      <Button variant="secondary" onClick={onClose}>
        Cancel
      </Button>
      <Button disabled={busy || code.length < 8} onClick={() => void look()}>
        Look at it
      </Button>
    </>
  );

  return (
    <Modal onClose={onClose} width={540} header="Install a relay" footer={footer}>
      {preview ? (
        <div className="qv-bt-install">
          <div className="qv-bt-preview">
            <BotAvatar name={preview.name} size={40} />
            <strong>{preview.name}</strong>
            <span className="qv-bt-tag">relay</span>
            <span className="qv-bt-preview__handle">
              @{preview.handle} · from {preview.fromWorkspace}
            </span>
          </div>
          {preview.description ? <p>{preview.description}</p> : null}
          <div className="qv-bt-block">
            <span className="qv-field__label">It asks to</span>
            <span className="qv-field__hint">Untick what you'd rather it didn't do here. It can always post where you add it, if you allow Post.</span>
            <RelayPermissionPicker value={chosen} offered={preview.permissions} onChange={setChosen} />
          </div>
          {preview.commands.length ? <p>Adds {preview.commands.map((c) => `/${c.name}`).join(", ")}</p> : null}
          {chosen.includes("message-actions") ? (
            <p>
              {preview.messageActions.length ? `Adds ${preview.messageActions.map((a) => `“${a.label}”`).join(", ")} to messages' menus. ` : ""}A message someone picks
              there is sent to {preview.eventHost ?? "its server"}.
            </p>
          ) : null}
          {preview.eventHost ? (
            <p>
              What it hears goes to <code>{preview.eventHost}</code>
              {preview.events.length ? `: ${preview.events.join(", ")}` : null}
            </p>
          ) : null}
        </div>
      ) : (
        <Field label="Its link" hint="From the workspace that made it: Relays › its sharing.">
          <TextInput autoFocus aria-label="Relay link" spellCheck={false} value={link} onChange={(e) => setLink(e.target.value)} />
        </Field>
      )}
    </Modal>
  );
}

function RelaysYouCanMessage({ relays }: { relays: RelayDirectoryEntry[] }) {
  const openDm = useOpenRelayDm();
  const toast = useToast();
  if (relays.length === 0) return null;
  return (
    <section className="qv-bt-directory">
      <h3>Relays you can message</h3>
      <p className="qv-field__hint">Everything you write in a direct message with a relay goes to it, and to whoever runs it. It answers there.</p>
      {relays.map((r) => (
        <div key={r.id} className="qv-bt-directory__row">
          <BotAvatar name={r.name} kind={r.kind} size={24} />
          <strong>{r.name}</strong>
          <span className="qv-bt-directory__detail">
            @{r.handle}
            {r.description ? ` · ${r.description}` : ""}
          </span>
          <Button size="sm" variant="secondary" onClick={() => openDm(r.id).catch((failure) => toast(messageOf(failure), { tone: "danger" }))}>
            Message
          </Button>
        </div>
      ))}
    </section>
  );
}

/** The rooms a relay may be added to: every room for an owner looking at someone else's relay, else the rooms one joined. */
function offeredRooms(conversations: readonly Conversation[], meId: string, owner: boolean, relay: Relay): { id: string; name: string }[] {
  const others = owner && relay.createdBy !== meId;
  return conversations
    .filter((c) => c.kind === "room" && !c.archivedAt && (others || c.memberIds?.includes(meId)))
    .map((c) => ({ id: c.id, name: c.name ?? "" }));
}

export function RelaysSettings(_props: SectionProps) {
  const ws = useWorkspace();
  const api = useRelaysApi();
  const toast = useToast();
  const directory = useRelays();
  const full = hasFeature(ws, "relays");
  const owner = ws.me.role === "owner";
  const [relays, setRelays] = useState<Relay[] | null>(null);
  const [issued, setIssued] = useState<IssuedSecret | null>(null);
  const [guide, setGuide] = useState<boolean | null>(null);
  const [dialog, setDialog] = useState<"new" | "install" | null>(null);

  useEffect(() => {
    let live = true;
    api.list().then(
      (list) => live && setRelays(list.filter((r) => r.kind === "custom")),
      (failure) => live && toast(messageOf(failure), { tone: "danger" }),
    );
    return () => {
      live = false;
    };
  }, [api, toast]);

  const conversations = useMemo(() => ws.state.conversations.values(), [ws.state.conversations]);
  const guideOpen = guide ?? !(relays && relays.length > 0);
  const replace = (relay: Relay) => {
    setRelays((now) => (now ?? []).map((r) => (r.id === relay.id ? relay : r)));
    invalidateRelays();
  };
  const listed = new Set((relays ?? []).map((r) => r.id));
  const messageable = directory.filter((r) => r.takesDms && !listed.has(r.id));

  return (
    <div className="qv-bt">
      <SectionHeader
        title="Relays"
        sub={
          owner
            ? "Relays connect your other tools to your rooms: CI and deploys, alerts, forms, your own scripts. A relay posts in the rooms you add it to, can hear what happens there, and can add slash commands. It never thinks for itself: that's what agents are for."
            : "Relays connect your tools and scripts to your rooms. Make your own: it posts in rooms you're in, hears mentions, replies and direct messages, and answers through the relay API. Workspace owners see every relay."
        }
        action={
          <div className="qv-bt__actions">
            {owner && full ? (
              <Button variant="secondary" icon="link" onClick={() => setDialog("install")}>
                Install from a link
              </Button>
            ) : null}
            <Button icon="plus" onClick={() => setDialog("new")}>
              New relay
            </Button>
          </div>
        }
      />
      <RelayGuide open={guideOpen} onToggle={() => setGuide(!guideOpen)} />
      {relays === null ? null : relays.length === 0 ? (
        <div className="qv-bt-empty">
          <Icon name="webhook" size={20} />
          <p>
            <strong>No relays yet.</strong> Make one for each tool that should talk to your rooms, like “CI” or “Uptime”.
          </p>
          <Button onClick={() => setDialog("new")}>Make a relay</Button>
        </div>
      ) : (
        relays.map((relay) => (
          <RelayPanel
            key={relay.id}
            bot={relay}
            full={full}
            rooms={offeredRooms(conversations, ws.me.id, owner, relay)}
            owner={owner}
            takesDms={directory.some((d) => d.id === relay.id && d.takesDms)}
            issued={issued && issued.botId === relay.id ? issued : null}
            onIssued={setIssued}
            onDoneIssued={() => setIssued(null)}
            onChange={replace}
            onRemoved={() => {
              setRelays((now) => (now ?? []).filter((r) => r.id !== relay.id));
              if (issued?.botId === relay.id) setIssued(null);
              invalidateRelays();
            }}
          />
        ))
      )}
      <RelaysYouCanMessage relays={messageable} />
      {dialog === "new" ? (
        <NewRelayDialog
          full={full}
          onClose={() => setDialog(null)}
          onCreated={(relay, secret) => {
            setDialog(null);
            invalidateRelays();
            setRelays((now) => [...(now ?? []), relay]);
            if (secret) setIssued({ botId: relay.id, kind: "signing", secret });
          }}
        />
      ) : null}
      {dialog === "install" ? (
        <InstallRelayDialog
          onClose={() => setDialog(null)}
          onInstalled={(relay) => {
            setDialog(null);
            setRelays((now) => [...(now ?? []), relay]);
          }}
        />
      ) : null}
    </div>
  );
}
