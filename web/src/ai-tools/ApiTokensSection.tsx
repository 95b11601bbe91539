import { useCallback, useEffect, useState } from "react";
import { errorText } from "../api/errors";
import type { SettingsTarget } from "../workspace/navigation";
import { copyText } from "../lib/shell";
import { SectionHeader, SettingsGroup, SettingsRow } from "../settings/blocks";
import { DayPicker } from "../schedule/Pickers";
import { Avatar, Button, CodeBlock, ConfirmButton, Icon, Modal, Spinner, Toggle, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import {
  TOKEN_ACCESS_LEVELS,
  TOKEN_AREAS,
  TOKEN_EXPIRY_CHOICES,
  TOKEN_PREFIX,
  canMakeToken,
  newTokenBody,
  tokenScopeLine,
  tokenStateLine,
  useApiTokensApi,
  type ApiToken,
  type NewTokenDraft,
  type TokenList,
} from "./apiTokensApi";
import { cliInstallCommand, cliSignInCommand, detectDesktopOs } from "./guide";
import "./ai-tools.css";

type Navigate = ((target: SettingsTarget | null) => void) | undefined;

function TokenRow({ token, owner, onRevoke }: { token: ApiToken; owner?: { name: string; handle?: string; photo?: string | null }; onRevoke?: () => void }) {
  const ws = useWorkspace();
  const off = token.state !== "active";
  const nameOf = (id: string) => {
    const m = ws.member(id);
    return m && !m.removedAt ? m.displayName : null;
  };
  return (
    <div className={`sec-row at-row${off ? " at-row--off" : ""}`}>
      {owner ? <Avatar name={owner.name} handle={owner.handle} photo={owner.photo} size={30} /> : <span className="sec-row__icon"><Icon name="key-round" size={16} /></span>}
      <span className="sec-row__main">
        <span className="sec-row__title">
          {owner ? <b className="at-row__owner">{owner.name}</b> : null} {token.name}{" "}
          <code className="at-row__hint">
            {TOKEN_PREFIX}…{token.hint}
          </code>
          {token.state === "revoked" ? <span className="at-row__badge">Revoked</span> : token.state === "expired" ? <span className="at-row__badge">Expired</span> : null}
        </span>
        <span className="sec-row__detail">
          {tokenScopeLine(token)} · {tokenStateLine(token, nameOf)}
        </span>
      </span>
      {!off && onRevoke ? (
        <span className="sec-row__trail">
          <ConfirmButton size="sm" variant="secondary" confirmLabel="Revoke it" onConfirm={onRevoke}>
            Revoke
          </ConfirmButton>
        </span>
      ) : null}
    </div>
  );
}

export interface TokenPreset {
  name: string;
  access: string;
  areas: readonly string[];
  days: number;
}

const DAY = 86_400_000;
const startOfDay = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate());

export function NewTokenDialog({ onClose, onMade, preset }: { onClose: () => void; onMade: () => void; preset?: TokenPreset }) {
  const ws = useWorkspace();
  const api = useApiTokensApi();
  const toast = useToast();
  const [draft, setDraft] = useState<NewTokenDraft>({
    name: preset?.name ?? "",
    access: preset?.access ?? "write",
    everyArea: !preset,
    areas: preset ? [...preset.areas] : ["rooms", "messages"],
    expiry: preset ? String(preset.days) : "30",
    day: null,
  });
  const [making, setMaking] = useState(false);
  const [issued, setIssued] = useState<{ token: ApiToken; secret: string } | null>(null);
  const [copied, setCopied] = useState(false);
  const set = (change: Partial<NewTokenDraft>) => setDraft((d) => ({ ...d, ...change }));

  const make = async () => {
    if (!canMakeToken(draft) || making) return;
    setMaking(true);
    try {
      const answer = await api.create(newTokenBody(draft));
      setIssued(answer);
      onMade();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    } finally {
      setMaking(false);
    }
  };

  if (issued) {
    const system = detectDesktopOs(navigator.userAgent);
    const server = ws.account?.server || "https://your-quorvane.example";
    return (
      <Modal header="Copy your token" width={560} footer={<Button onClick={onClose}>Done</Button>}>
        <div className="at-issued">
          <p>
            <Icon name="check" size={15} /> “{issued.token.name}” is ready: {tokenScopeLine(issued.token).toLowerCase()}.
          </p>
          <div className="at-issued__secret">
            <code aria-label="Your new token">{issued.secret}</code>
            <Button
              size="sm"
              variant="secondary"
              icon={copied ? "check" : undefined}
              onClick={() =>
                void copyText(issued.secret).then((ok) => {
                  if (ok) setCopied(true);
                  else toast("Couldn't copy. Select it and copy it yourself.", { tone: "danger" });
                })
              }
            >
              {copied ? "Copied" : "Copy"}
            </Button>
          </div>
          <CodeBlock label="Terminal · install the command, then sign in with the copied token" lines={[cliInstallCommand(system), cliSignInCommand(system, server)]} />
          <p className="at-warn">
            <Icon name="key-round" size={14} /> <b>This token is shown only once.</b> Copy it now. It acts as you: keep it out of shared files and chats. If you lose it,
            revoke it and make another.
          </p>
        </div>
      </Modal>
    );
  }

  const tomorrow = new Date(startOfDay(new Date()).getTime() + DAY + 3_600_000);
  return (
    <Modal
      header="New API token"
      width={560}
      onClose={onClose}
      footer={
        <>
          <Button variant="ghost" onClick={onClose}>
            Cancel
          </Button>
          <Button disabled={!canMakeToken(draft) || making} onClick={() => void make()}>
            {making ? "Making…" : "Make token"}
          </Button>
        </>
      }
    >
      <form
        className="at-form"
        onSubmit={(e) => {
          e.preventDefault();
          void make();
        }}
      >
        <label className="at-field">
          <span className="at-field__label">Name</span>
          <span className="at-field__hint">What it's for, so you know which to revoke later.</span>
          <input autoFocus aria-label="Name" maxLength={60} placeholder="Laptop CLI, deploy script…" value={draft.name} onChange={(e) => set({ name: e.target.value })} />
        </label>
        <fieldset className="at-field" role="radiogroup" aria-label="What it can do">
          <legend className="at-field__label">What it can do</legend>
          {TOKEN_ACCESS_LEVELS.map((a) => (
            <label key={a.id} className="at-choice">
              <input type="radio" name="token-access" checked={draft.access === a.id} onChange={() => set({ access: a.id })} />
              <span>
                <b>{a.label}</b> <span className="at-field__hint">{a.detail}</span>
              </span>
            </label>
          ))}
        </fieldset>
        <Toggle label="Every area" detail="Or only the parts of Quorvane you pick." checked={draft.everyArea} onChange={(on) => set({ everyArea: on })} />
        {!draft.everyArea ? (
          <div className="at-chips" role="group" aria-label="Areas">
            {TOKEN_AREAS.map((a) => {
              const on = draft.areas.includes(a.id);
              return (
                <button
                  key={a.id}
                  type="button"
                  className="at-chip"
                  aria-pressed={on}
                  onClick={() => set({ areas: on ? draft.areas.filter((x) => x !== a.id) : [...draft.areas, a.id] })}
                >
                  {a.label}
                </button>
              );
            })}
          </div>
        ) : null}
        <fieldset className="at-field">
          <legend className="at-field__label">Expires</legend>
          <div className="at-chips" role="radiogroup" aria-label="Expires">
            {TOKEN_EXPIRY_CHOICES.map((c) => (
              <button
                key={c.id}
                type="button"
                role="radio"
                aria-checked={draft.expiry === c.id}
                className="at-chip"
                onClick={() => set({ expiry: c.id, day: c.id === "date" && !draft.day ? new Date(startOfDay(new Date()).getTime() + 60 * DAY + 3_600_000) : draft.day })}
              >
                {c.label}
              </button>
            ))}
          </div>
          {draft.expiry === "date" ? (
            <div className="at-day">
              <DayPicker aria-label="Expires on" value={draft.day} min={tomorrow} onChange={(day) => set({ day })} />
              <span className="at-field__hint">It stops working at the end of that day.</span>
            </div>
          ) : null}
          {draft.expiry === "never" ? <p className="at-warn">A token that never expires works until someone revokes it.</p> : null}
        </fieldset>
      </form>
    </Modal>
  );
}

function useTokenList(load: () => Promise<TokenList>, enabled: boolean) {
  const [list, setList] = useState<TokenList | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const reload = useCallback(() => {
    if (!enabled) return;
    setLoading(true);
    load().then(
      (answer) => {
        setList(answer);
        setError(null);
        setLoading(false);
      },
      (failure) => {
        setError(errorText(failure));
        setLoading(false);
      },
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `load` is the caller's and may be new at every render; the switch decides
  }, [enabled]);
  useEffect(reload, [reload]);
  return { list, error, loading, reload };
}

export function ApiTokensSection({ onNavigate }: { onNavigate?: Navigate }) {
  const ws = useWorkspace();
  const api = useApiTokensApi();
  const toast = useToast();
  const { list, error, loading, reload } = useTokenList(api.mine, true);
  const [making, setMaking] = useState(false);
  const allowed = list?.enabled !== false;
  const revoke = (t: ApiToken) =>
    api.revoke(t.id).then(
      () => {
        toast(`Revoked “${t.name}”`);
        reload();
      },
      (failure) => toast(errorText(failure), { tone: "danger" }),
    );
  return (
    <SettingsGroup
      title="API tokens"
      action={
        list && allowed ? (
          <Button size="sm" variant="secondary" icon="plus" onClick={() => setMaking(true)}>
            New token
          </Button>
        ) : null
      }
    >
      <p className="at-intro">
        For your scripts and the <code>quorvane</code> command line. A token acts as you, so it reaches only what you can: private rooms and direct messages stay as
        private as they are here.
      </p>
      {error ? <SettingsRow icon="circle-alert" title={error} /> : null}
      {!list && loading ? <SettingsRow leading={<Spinner />} title=" Loading…" /> : null}
      {list && !allowed ? <SettingsRow icon="lock" title="A workspace owner turned API tokens off here: none of them work, and new ones can't be made." /> : null}
      {list && allowed && list.tokens.length === 0 ? <SettingsRow icon="key-round" title="No tokens yet. Make one to use the CLI or the API." /> : null}
      {list?.tokens.map((t) => <TokenRow key={t.id} token={t} onRevoke={() => void revoke(t)} />)}
      {ws.me.role === "owner" && onNavigate ? (
        <SettingsRow
          icon="settings"
          title="Everyone's tokens, and turning tokens off, are in Workspace › API tokens."
          onClick={() => onNavigate({ tab: "workspace", workspaceSection: "api" })}
        />
      ) : null}
      {making ? <NewTokenDialog onClose={() => setMaking(false)} onMade={reload} /> : null}
    </SettingsGroup>
  );
}

const EXAMPLES: { name: string; person: string; used: string; left: string; hint: string }[] = [
  { name: "Deploy script", person: "Ada Lovelace", used: "Used 2 h ago", left: "24 days left", hint: "x7Qm" },
  { name: "Claude Desktop on ada-mbp", person: "Ada Lovelace", used: "Used just now", left: "81 days left", hint: "k2Pz" },
];

export function WorkspaceApiTokensSection({ onNavigate }: { onNavigate?: Navigate }) {
  const ws = useWorkspace();
  const api = useApiTokensApi();
  const toast = useToast();
  const owner = ws.me.role === "owner";
  const { list, error, loading, reload } = useTokenList(api.workspace, owner);
  const [saving, setSaving] = useState(false);

  const head = <SectionHeader title="API tokens" sub="People's own tokens for scripts and the quorvane command line. Each acts as its person, under every rule they have here." />;
  if (!owner) {
    return (
      <>
        {head}
        <p className="at-intro">Workspace owners see everyone's tokens here and can turn tokens off.</p>
        {onNavigate ? (
          <Button variant="secondary" onClick={() => onNavigate({ tab: "account" })}>
            Your tokens
          </Button>
        ) : null}
      </>
    );
  }
  const enabled = list?.enabled !== false;
  const active = list?.tokens.filter((t) => t.state === "active") ?? [];
  const inactive = list?.tokens.filter((t) => t.state !== "active") ?? [];
  const ownerOf = (t: ApiToken) => {
    const m = ws.member(t.memberId);
    return m && !m.removedAt ? { name: m.displayName, handle: m.handle, photo: m.photoUrl } : { name: "Someone who left" };
  };
  const setEnabled = (on: boolean) => {
    setSaving(true);
    api.setEnabled(on).then(
      () => {
        setSaving(false);
        toast(on ? "API tokens work again" : "API tokens are off");
        reload();
      },
      (failure) => {
        setSaving(false);
        toast(errorText(failure), { tone: "danger" });
      },
    );
  };
  const revoke = (t: ApiToken) =>
    api.revokeAny(t.id).then(
      () => {
        toast(`Revoked “${t.name}”`);
        reload();
      },
      (failure) => toast(errorText(failure), { tone: "danger" }),
    );
  return (
    <>
      {head}
      {error ? <p className="at-warn">{error}</p> : null}
      <SettingsGroup>
        <Toggle
          label="Allow API tokens"
          detail={
            !enabled
              ? "Off: no token works in this workspace, and nobody can make one. Turning it on again brings back the ones that haven't expired."
              : "People can make tokens for themselves in Settings › Account. Off stops every token at once."
          }
          checked={enabled}
          disabled={!list || saving}
          onChange={setEnabled}
        />
      </SettingsGroup>
      <SettingsGroup title={`Working · ${active.length}`}>
        {!list && loading ? <SettingsRow leading={<Spinner />} title=" Loading…" /> : null}
        {active.map((t) => (
          <TokenRow key={t.id} token={t} owner={ownerOf(t)} onRevoke={() => void revoke(t)} />
        ))}
        {list && active.length === 0 ? (
          <div className="at-examples">
            <p className="at-field__hint">Nobody has a working token. This is what they look like</p>
            {EXAMPLES.map((e) => (
              <div key={e.name} className="sec-row at-row at-row--example" aria-hidden="true">
                <Avatar name={e.person} size={30} />
                <span className="sec-row__main">
                  <span className="sec-row__title">
                    <b>{e.person}</b> {e.name}{" "}
                    <code className="at-row__hint">
                      {TOKEN_PREFIX}…{e.hint}
                    </code>
                  </span>
                  <span className="sec-row__detail">
                    {e.used} · {e.left}
                  </span>
                </span>
              </div>
            ))}
          </div>
        ) : null}
      </SettingsGroup>
      {inactive.length > 0 ? (
        <SettingsGroup title="Revoked or expired in the last 30 days">
          {inactive.map((t) => (
            <TokenRow key={t.id} token={t} owner={ownerOf(t)} />
          ))}
        </SettingsGroup>
      ) : null}
    </>
  );
}
