import { useState, type ReactNode } from "react";
import { errorText } from "../api/errors";
import { copyText } from "../lib/shell";
import { formatWhen } from "../lib/format";
import { Badge, BotAvatar, Button, ConfirmButton, Icon, TextInput, Toggle, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import {
  FEED_BUTTONS,
  FEED_CONNECT_STEPS,
  NO_BUTTONS_TEXT,
  feedPanelState,
  feedWords,
  type FeedBadge,
  type GuideRun,
} from "./feedGuides";
import { feedScopeLabel, useFeedsApi, type FeedService, type FeedSource } from "./feeds";
import "./integrations.css";

/*
 * One outside service's feed, inside its entry of Settings › Connections: connecting it (a URL and
 * a secret, shown once), whether events arrive, posting in rooms, signing in (Bitbucket), a token
 * for message buttons, and the rooms that follow it. What was shown once lives only in this panel.
 */

const BADGE_TONES: Record<FeedBadge["tone"], "danger" | "ok" | "warn" | "muted"> = {
  danger: "danger",
  ok: "ok",
  warning: "warn",
  neutral: "muted",
};

function StatusBadge({ badge }: { badge: FeedBadge }) {
  return <Badge tone={BADGE_TONES[badge.tone]}>{badge.text}</Badge>;
}

function Runs({ runs }: { runs: readonly GuideRun[] }) {
  return (
    <>
      {runs.map((run, i) => (run.bold ? <strong key={i}>{run.text}</strong> : <span key={i}>{run.text}</span>))}
    </>
  );
}

/** A numbered step; a finished one shows a check mark in place of its number. */
function FeedConnectStep({ number, done, title, children }: { number: number; done: boolean; title: ReactNode; children?: ReactNode }) {
  return (
    <li className={`qv-feed-step${done ? " qv-feed-step--done" : ""}`}>
      <span className="qv-feed-step__mark" aria-label={done ? "Done" : `Step ${number}`}>
        {done ? <Icon name="check" size={13} /> : number}
      </span>
      <div className="qv-feed-step__body">
        <div className="qv-feed-step__title">{title}</div>
        {children}
      </div>
    </li>
  );
}

/** A value shown once, with its "Copy" button. */
function FeedCopyRow({ label, value, onCopied }: { label: string; value: string; onCopied: () => void }) {
  const toast = useToast();
  return (
    <div className="qv-feed-copy">
      <span className="qv-feed-copy__label">{label}</span>
      <code className="qv-feed-copy__value" data-secret="">
        {value}
      </code>
      <Button
        size="sm"
        variant="secondary"
        onClick={async () => {
          if (await copyText(value)) onCopied();
          else toast("Couldn't copy. Select it and copy it yourself.", { tone: "danger" });
        }}
      >
        Copy
      </Button>
    </div>
  );
}

/** A secret or token field: nothing kept by the browser, nothing spell-checked. */
function SecretInput(props: { value: string; onChange: (value: string) => void; placeholder: string; label: string; onEnter: () => void; trim?: boolean }) {
  return (
    <TextInput
      type="password"
      aria-label={props.label}
      autoComplete="off"
      spellCheck={false}
      placeholder={props.placeholder}
      value={props.value}
      onChange={(event) => props.onChange(props.trim ? event.target.value.trim() : event.target.value)}
      onKeyDown={(event) => {
        if (event.key === "Enter") {
          event.preventDefault();
          props.onEnter();
        }
      }}
    />
  );
}

interface Shown {
  webhookUrl: string;
  signingSecret?: string;
}

export function FeedPanel({ service, source, onChanged }: { service: FeedService; source: FeedSource; onChanged: (source: FeedSource) => void }) {
  const ws = useWorkspace();
  const owner = ws.me.role === "owner";
  return owner ? <OwnerFeedPanel service={service} source={source} onChanged={onChanged} /> : <MemberFeedPanel service={service} source={source} />;
}

function MemberFeedPanel({ service, source }: { service: FeedService; source: FeedSource }) {
  const { label, scope } = feedWords(service);
  const state = feedPanelState(source, false);
  return (
    <div className="qv-feed">
      <p className="qv-feed__line">
        {source.ready
          ? `${label} is connected. Rooms follow a ${scope} in their details, or with /${service} subscribe.`
          : "Not connected yet. A workspace owner connects it here."}{" "}
        <StatusBadge badge={state.badge} />
      </p>
      {source.ready && source.buttons ? <p className="qv-feed__line">Buttons on</p> : null}
      {source.ready ? <RoomsFollowing service={service} source={source} /> : null}
    </div>
  );
}

function RoomsFollowing({ service, source }: { service: FeedService; source: FeedSource }) {
  const { scope, example } = feedWords(service);
  return (
    <section className="qv-feed__block" aria-label="Rooms following">
      <h4 className="qv-feed__title">Rooms following</h4>
      {source.rooms.length ? (
        <ul className="qv-feed__rooms">
          {source.rooms.map((room) => (
            <li key={`${room.roomId}|${room.scope}`}>
              #{room.roomName} · {feedScopeLabel(service, room.scope)}
            </li>
          ))}
        </ul>
      ) : (
        <p className="qv-feed__muted">
          No room follows a {scope} yet: type /{service} subscribe {example} in one.
        </p>
      )}
    </section>
  );
}

function OwnerFeedPanel({ service, source, onChanged }: { service: FeedService; source: FeedSource; onChanged: (source: FeedSource) => void }) {
  const api = useFeedsApi();
  const toast = useToast();
  const { label, scope, example } = feedWords(service);
  const guide = FEED_CONNECT_STEPS[service];
  const [shown, setShown] = useState<Shown | null>(null);
  const [busy, setBusy] = useState(false);
  const [secret, setSecret] = useState("");
  const state = feedPanelState(source, shown !== null);

  /** Every call: buttons off while it runs, the answer replaces the source, its toast, or the server's sentence. */
  const call = async (work: () => Promise<FeedSource>, success?: string, after?: (answer: FeedSource) => void) => {
    if (busy) return;
    setBusy(true);
    try {
      const answer = await work();
      onChanged(answer);
      after?.(answer);
      if (success) toast(success);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    } finally {
      setBusy(false);
    }
  };

  const makeUrl = () =>
    call(
      () => api.makeUrl(service),
      undefined,
      (answer) => setShown(answer.webhookUrl ? { webhookUrl: answer.webhookUrl, signingSecret: answer.signingSecret } : null),
    );

  const saveSecret = () => {
    const typed = secret.trim();
    if (!typed) return;
    void call(() => api.update(service, { secret: typed }), `Secret saved. Rooms can follow a ${scope} once ${label} sends its first event.`, () => setSecret(""));
  };

  if (!state.urlKnown) {
    return (
      <div className="qv-feed">
        <p className="qv-feed__line">
          Rooms follow a {label} {scope} and hear what happens there.{" "}
          {state.serverMadeSecret
            ? `Connecting gives you a URL and a secret to add in ${label}: that's all.`
            : `Connecting gives you a URL to add in ${label}; then you paste back the secret ${label} shows.`}
        </p>
        <Button size="sm" disabled={busy} onClick={() => void makeUrl()}>
          Connect {label}
        </Button>
      </div>
    );
  }

  const withSecret = Boolean(shown?.signingSecret);
  const steps = state.steps;
  return (
    <div className="qv-feed">
      <section className="qv-feed__block">
        <h4 className="qv-feed__title">{state.connected ? `Connected to ${label}` : `Connect ${label}`}</h4>
        <ol className="qv-feed__steps">
          {steps.map((step) =>
            step.id === "add" ? (
              <FeedConnectStep key="add" number={step.number} done={step.done} title={`Add Quorvane in ${label}`}>
                {!state.connected ? (
                  <p className="qv-feed__text">
                    <Runs runs={guide.steps} />
                  </p>
                ) : null}
                {shown ? (
                  <>
                    <FeedCopyRow label="URL" value={shown.webhookUrl} onCopied={() => toast("URL copied")} />
                    {shown.signingSecret ? <FeedCopyRow label="Secret" value={shown.signingSecret} onCopied={() => toast("Secret copied")} /> : null}
                    <p className="qv-feed__warning">
                      Shown only now: copy {withSecret ? "both" : "it"} before you leave. Connecting again makes {withSecret ? "new ones" : "a new one"}.
                    </p>
                  </>
                ) : (
                  <p className="qv-feed__muted">
                    URL ending …{source.urlHint}
                    {state.serverMadeSecret ? ", with the secret Quorvane made." : "."} Lost {state.serverMadeSecret ? "them" : "it"}? Connect again below.
                  </p>
                )}
                {!source.reachable ? (
                  <p className="qv-feed__warning">
                    {label} can't reach this server, so its events won't arrive. Give the server a public address (PUBLIC_URL) for rooms to hear from {label}.
                  </p>
                ) : null}
              </FeedConnectStep>
            ) : step.id === "secret" ? (
              <FeedConnectStep key="secret" number={step.number} done={step.done} title={`Paste the ${guide.secretLabel.toLowerCase()} ${label} shows`}>
                <div className="qv-feed__field">
                  <SecretInput
                    label={guide.secretLabel}
                    placeholder={source.secretSet ? "Saved. Paste a new one to replace it" : guide.secretLabel}
                    value={secret}
                    onChange={setSecret}
                    onEnter={saveSecret}
                  />
                  <Button size="sm" disabled={busy || !secret.trim()} onClick={saveSecret}>
                    Save
                  </Button>
                </div>
              </FeedConnectStep>
            ) : (
              <FeedConnectStep key="events" number={step.number} done={step.done} title={state.connected ? `${label} is sending events` : `Wait for ${label}'s first event`}>
                <p className="qv-feed__muted">
                  {source.lastError
                    ? `The last one was turned away: ${source.lastError}`
                    : source.lastDeliveryAt
                      ? `Last one ${formatWhen(source.lastDeliveryAt)}. Follow a ${scope} from a room: /${service} subscribe ${example}.`
                      : `This turns green when ${label} sends something${service === "bitbucket" ? ": push a commit or open a pull request" : ""}.`}
                </p>
              </FeedConnectStep>
            ),
          )}
        </ol>
        {guide.after ? <p className="qv-feed__muted">{guide.after}</p> : null}
      </section>

      <section className="qv-feed__block" aria-label="Status">
        <h4 className="qv-feed__title">Status</h4>
        <p className="qv-feed__line">
          {source.ready ? (source.lastDeliveryAt ? `Last event ${formatWhen(source.lastDeliveryAt)}` : `Nothing from ${label} yet.`) : "Not connected yet."}{" "}
          <StatusBadge badge={state.badge} />
        </p>
        {source.ready ? (
          <>
            <Toggle
              label="Post in rooms"
              detail={`What happens in ${label}, in the rooms that follow a ${scope}. Off, nothing is posted until it's on again; rooms keep following.`}
              checked={source.enabled}
              disabled={busy}
              onChange={(enabled) =>
                void call(() => api.update(service, { enabled }), enabled ? `${label} posts in rooms again` : `${label} stopped posting in rooms`)
              }
            />
            <p className="qv-feed__line qv-feed__poster">
              <BotAvatar name={label} kind={service} size={20} /> Posts as {label}, tagged <span className="qv-feed__tag">relay</span>
            </p>
            <div className="qv-feed__actions">
              <ConfirmButton
                size="sm"
                variant="secondary"
                disabled={busy}
                confirmLabel={state.serverMadeSecret ? "Make a new URL and secret" : "Make a new URL"}
                onConfirm={() => void makeUrl()}
              >
                Connect again
              </ConfirmButton>
              <ConfirmButton
                size="sm"
                variant="danger"
                disabled={busy}
                confirmLabel={`Disconnect ${label}`}
                onConfirm={() => void call(() => api.remove(service), `${label} disconnected`, () => setShown(null))}
              >
                Disconnect
              </ConfirmButton>
            </div>
          </>
        ) : null}
      </section>

      {source.ready && service === "bitbucket" ? <BitbucketSignIn source={source} busy={busy} call={call} /> : null}
      {source.ready ? <FeedButtons service={service} source={source} busy={busy} call={call} /> : null}
      {source.ready ? <RoomsFollowing service={service} source={source} /> : null}
    </div>
  );
}

type Call = (work: () => Promise<FeedSource>, success?: string, after?: (answer: FeedSource) => void) => Promise<void>;

function BitbucketSignIn({ source, busy, call }: { source: FeedSource; busy: boolean; call: Call }) {
  const api = useFeedsApi();
  const toast = useToast();
  const [key, setKey] = useState("");
  const [secret, setSecret] = useState("");
  const turnOn = () => {
    if (!key || !secret) return;
    void call(() => api.update("bitbucket", { oauthKey: key, oauthSecret: secret }), "Signing in with Bitbucket is on", () => {
      setKey("");
      setSecret("");
    });
  };
  return (
    <section className="qv-feed__block" aria-label="Signing in">
      <h4 className="qv-feed__title">Signing in</h4>
      {source.signIn ? (
        <>
          <p className="qv-feed__line">
            On: people link their Bitbucket account in Settings › Profile, and can let the buttons act as them. <Badge tone="ok">On</Badge>
          </p>
          <p className="qv-feed__muted">Consumer key {source.oauthKey}</p>
          <ConfirmButton
            size="sm"
            variant="secondary"
            disabled={busy}
            confirmLabel="Turn off signing in"
            onConfirm={() => void call(() => api.update("bitbucket", { oauthKey: null }), "Signing in with Bitbucket is off")}
          >
            Turn off
          </ConfirmButton>
        </>
      ) : (
        <>
          <p className="qv-feed__line">
            Let people link their Bitbucket account in Settings › Profile, so updates show their names and @mention them, and Approve and Request changes work
            as them.
          </p>
          <ol className="qv-feed__steps qv-feed__steps--plain">
            <li>
              In Bitbucket, open the workspace's Settings › OAuth consumers › Add consumer. Set its <strong>Callback URL</strong> to
              {source.signInCallbackUrl ? <FeedCopyRow label="Callback URL" value={source.signInCallbackUrl} onCopied={() => toast("Copied")} /> : null}
            </li>
            <li>
              Tick <strong>This is a private consumer</strong>, and the permissions Account: Read, Repositories: Read, Pull requests: Write. Save.
            </li>
            <li>Paste its Key and Secret here.</li>
          </ol>
          <div className="qv-feed__field">
            <TextInput aria-label="OAuth consumer key" placeholder="Key" autoComplete="off" spellCheck={false} value={key} onChange={(e) => setKey(e.target.value.trim())} />
            <SecretInput label="OAuth consumer secret" placeholder="Secret" value={secret} onChange={setSecret} onEnter={turnOn} trim />
            <Button size="sm" disabled={busy || !key || !secret} onClick={turnOn}>
              Turn on
            </Button>
          </div>
        </>
      )}
    </section>
  );
}

function FeedButtons({ service, source, busy, call }: { service: FeedService; source: FeedSource; busy: boolean; call: Call }) {
  const api = useFeedsApi();
  const { label } = feedWords(service);
  const guide = FEED_BUTTONS[service];
  const [replacing, setReplacing] = useState(false);
  const [token, setToken] = useState("");
  if (!guide) {
    return (
      <section className="qv-feed__block" aria-label="Buttons">
        <h4 className="qv-feed__title">Buttons</h4>
        <p className="qv-feed__muted">{NO_BUTTONS_TEXT}</p>
      </section>
    );
  }
  // An empty token would remove the saved one: only "Remove" sends that.
  const save = () => {
    const typed = token.trim();
    if (!typed) return;
    void call(() => api.update(service, { token: typed }), "Token saved", () => {
      setToken("");
      setReplacing(false);
    });
  };
  const relayAccount = service === "bitbucket" ? (source.relayAccount ?? null) : null;
  const showSaved = source.buttons && !relayAccount && !replacing;
  return (
    <section className="qv-feed__block" aria-label="Buttons">
      <h4 className="qv-feed__title">Buttons</h4>
      <p className="qv-feed__line">{guide.enables} Anyone in a room that follows it can use them.</p>
      {service === "bitbucket" && !source.buttons ? (
        relayAccount ? (
          <p className="qv-feed__line">
            Reads and acts with {relayAccount}'s connected Bitbucket account.{" "}
            <Button size="sm" variant="secondary" disabled={busy} onClick={() => void call(() => api.update(service, { relayAccount: null }), "The relay stopped using that account")}>
              Stop
            </Button>
          </p>
        ) : (
          <p className="qv-feed__line">
            Use your connected Bitbucket account for this, instead of pasting a token. Connect it in Settings › Profile, with Act as me on.{" "}
            <Button size="sm" variant="secondary" disabled={busy} onClick={() => void call(() => api.update(service, { relayAccount: "me" }), "The relay uses your Bitbucket account")}>
              Use my Bitbucket account
            </Button>
          </p>
        )
      ) : null}
      {service === "bitbucket" && !relayAccount && !replacing && !source.buttons ? <p className="qv-feed__muted">Or paste an access token instead:</p> : null}
      {showSaved ? (
        <div className="qv-feed__actions">
          <span className="qv-feed__line">Token saved, ends …{source.tokenHint}</span>
          <Button size="sm" variant="secondary" disabled={busy} onClick={() => setReplacing(true)}>
            Replace
          </Button>
          <ConfirmButton size="sm" variant="danger" disabled={busy} confirmLabel="Remove token" onConfirm={() => void call(() => api.update(service, { token: "" }), "Token removed")}>
            Remove
          </ConfirmButton>
        </div>
      ) : relayAccount && !replacing ? null : (
        <>
          <p className="qv-feed__muted">{guide.where}</p>
          <div className="qv-feed__field">
            <SecretInput label={`${label} token`} placeholder={guide.placeholder} value={token} onChange={setToken} onEnter={save} />
            <Button size="sm" disabled={busy || !token.trim()} onClick={save}>
              Save
            </Button>
            {replacing ? (
              <Button size="sm" variant="ghost" onClick={() => setReplacing(false)}>
                Cancel
              </Button>
            ) : null}
          </div>
        </>
      )}
    </section>
  );
}
