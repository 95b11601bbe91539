import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { errorText } from "../api/errors";
import { hasFeature } from "../api/features";
import { openSettings } from "../workspace/navigation";
import { copyText, openExternal } from "../lib/shell";
import { Badge, Button, ConfirmButton, Field, Icon, Spinner, TextArea, TextInput, Toggle, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { useGithubApi, githubAppSignature, type GithubAppSettings, type GithubLink } from "./feeds";
import { GITHUB_WAIT_POLL_MS, addressHost, nextGithubWait, removedInstallationText, type GithubWait } from "./githubApp";
import { useRelaysApi, type Relay } from "./relays";
import "./integrations.css";

/*
 * The workspace's GitHub App, in the GitHub entry of Settings › Connections: connecting it through
 * GitHub's pages in the system browser (the panel waits for the server to see the result), the
 * accounts it is installed on, who is who on GitHub, and setting it up by hand.
 */

type Run = (work: () => Promise<unknown>, success: string | ((answer: unknown) => string)) => Promise<boolean>;

/** Calls with their buttons off while one runs; each success toasts and tells the section. */
function useGithubCalls(onChanged: () => void, reloadLinks: () => void): { busy: boolean; run: Run } {
  const toast = useToast();
  const [busy, setBusy] = useState(false);
  const run: Run = async (work, success) => {
    setBusy(true);
    try {
      const answer = await work();
      toast(typeof success === "function" ? success(answer) : success);
      onChanged();
      reloadLinks();
      return true;
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
      return false;
    } finally {
      setBusy(false);
    }
  };
  return { busy, run };
}

/** Waits for a browser step to show on the server; ends on success, on Cancel, or silently after 15 minutes. */
function useBrowserStepWait(onChanged: () => void) {
  const api = useGithubApi();
  const toast = useToast();
  const [wait, setWait] = useState<GithubWait | null>(null);
  const waitRef = useRef<GithubWait | null>(null);
  waitRef.current = wait;
  useEffect(() => {
    if (!wait) return;
    const poll = async () => {
      const current = waitRef.current;
      if (!current) return;
      const settings = await api.settings().catch(() => null);
      if (waitRef.current !== current) return; // cancelled or moved on meanwhile
      const step = nextGithubWait(current, settings, Date.now());
      if (step.reload) onChanged();
      if (step.toast) toast(step.toast);
      if (step.wait !== current) setWait(step.wait);
    };
    const timer = window.setInterval(() => void poll(), GITHUB_WAIT_POLL_MS);
    return () => window.clearInterval(timer);
  }, [wait, api, onChanged, toast]);
  return { wait, setWait };
}

export function GithubAppPanel({
  settings,
  onChanged,
  children,
  advanced,
}: {
  settings: GithubAppSettings;
  onChanged: () => void;
  children?: ReactNode;
  advanced?: ReactNode;
}) {
  const ws = useWorkspace();
  const api = useGithubApi();
  const toast = useToast();
  const owner = ws.me.role === "owner";
  const [links, setLinks] = useState<GithubLink[]>([]);
  const reloadLinks = useCallback(() => {
    api.links().then(setLinks, () => undefined);
  }, [api]);
  useEffect(reloadLinks, [reloadLinks]);
  const { busy, run } = useGithubCalls(onChanged, reloadLinks);
  const { wait, setWait } = useBrowserStepWait(onChanged);

  const startWait = async (kind: GithubWait["kind"]) => {
    try {
      if (kind === "create") {
        const answer = await api.startManifest();
        setWait({ kind, since: Date.now(), signature: githubAppSignature(settings), ...(answer.reachable ? {} : { unreachableWebhook: answer.webhookUrl }) });
        await openExternal(answer.url);
      } else {
        const answer = await api.startInstall();
        setWait({ kind, since: Date.now(), signature: githubAppSignature(settings) });
        await openExternal(answer.url);
      }
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  };

  if (wait) {
    return (
      <div className="qv-gh">
        <div className="qv-gh__wait" role="status">
          <Spinner size={14} />
          <p className="qv-gh__line">
            <strong>Finish in your browser.</strong>
            {wait.kind === "create"
              ? " Create the app on GitHub, then choose the accounts, organizations and repositories it reaches. This updates when it's done."
              : " Choose the account or organization, and its repositories. This updates when it's done."}
          </p>
        </div>
        {wait.unreachableWebhook ? (
          <p className="qv-gh__warning">
            GitHub can't reach this server at {addressHost(wait.unreachableWebhook)}, so the app will be made but its events won't arrive. Give the server a public
            address (PUBLIC_URL) for rooms and tasks to hear from GitHub.
          </p>
        ) : null}
        <div className="qv-gh__actions">
          <Button size="sm" variant="secondary" onClick={() => setWait(null)}>
            Cancel
          </Button>
        </div>
      </div>
    );
  }

  const verified = Boolean(settings.verifiedAt);
  return (
    <div className="qv-gh">
      {!verified ? (
        <section className="qv-gh__block">
          <p className="qv-gh__line">
            Opens GitHub in your browser, where you allow the workspace's app and choose the accounts, organizations and repositories it reaches. Rooms can then
            follow repositories, issues can become tasks, and agents can get GitHub tools.
          </p>
          {owner ? (
            <div className="qv-gh__actions">
              <Button size="sm" icon="github" onClick={() => void startWait("create")}>
                Connect GitHub
              </Button>
            </div>
          ) : (
            <p className="qv-gh__muted">A workspace owner connects it.</p>
          )}
        </section>
      ) : (
        <Accounts settings={settings} owner={owner} busy={busy} run={run} onInstall={() => void startWait("install")} />
      )}
      {verified ? <PeopleOnGithub settings={settings} links={links} owner={owner} busy={busy} run={run} /> : null}
      {children}
      {owner || advanced ? (
        <details className="qv-gh__fold">
          <summary>Advanced</summary>
          <div className="qv-gh__block">
            {owner && verified && hasFeature(ws, "bots") ? <GithubPostingInRooms /> : null}
            {owner ? <ByHand settings={settings} busy={busy} run={run} /> : null}
            {advanced}
          </div>
        </details>
      ) : null}
      {owner && settings.configured ? (
        <section className="qv-gh__block" aria-label="Disconnect">
          <h4 className="qv-gh__title">Disconnect</h4>
          <p className="qv-gh__muted">
            Quorvane forgets the app, uninstalls it from every account above, and rooms stop following GitHub. People's linked accounts go too. The app itself stays on
            GitHub: delete it there if you don't need it.
          </p>
          <div className="qv-gh__actions">
            <ConfirmButton size="sm" variant="danger" disabled={busy} confirmLabel="Disconnect GitHub" onConfirm={() => void run(() => api.disconnect(), "GitHub is disconnected")}>
              Disconnect GitHub
            </ConfirmButton>
          </div>
        </section>
      ) : null}
    </div>
  );
}

function Accounts({ settings, owner, busy, run, onInstall }: { settings: GithubAppSettings; owner: boolean; busy: boolean; run: Run; onInstall: () => void }) {
  const api = useGithubApi();
  const installations = settings.installations;
  return (
    <section className="qv-gh__block" aria-label="Accounts">
      <h4 className="qv-gh__title">Accounts</h4>
      <p className="qv-gh__line">
        Acts as <strong>{settings.botLogin || `app ${settings.appId ?? ""}`}</strong> <Badge tone="ok">connected</Badge>
      </p>
      {installations ? (
        installations.length ? (
          <ul className="qv-gh__list">
            {installations.map((installation) => (
              <li key={installation.id} className="qv-gh__item">
                <Icon name={installation.type === "Organization" ? "users" : "user"} size={14} />
                <span className="qv-gh__item-name">{installation.account}</span>
                {owner ? (
                  <ConfirmButton
                    size="sm"
                    variant="ghost"
                    disabled={busy}
                    confirmLabel={`Remove ${installation.account}`}
                    onConfirm={() =>
                      void run(
                        () => api.removeInstallation(installation.id),
                        (answer) => removedInstallationText(installation.account, answer as { removed?: number; keptOnGithub?: boolean }),
                      )
                    }
                  >
                    Remove
                  </ConfirmButton>
                ) : null}
              </li>
            ))}
          </ul>
        ) : (
          <p className="qv-gh__muted">Not installed anywhere yet.</p>
        )
      ) : settings.installUrl ? (
        <div className="qv-gh__actions">
          <Button size="sm" variant="secondary" onClick={() => void openExternal(settings.installUrl!)}>
            Choose repositories
          </Button>
        </div>
      ) : null}
      {owner ? (
        <div className="qv-gh__actions">
          <Button size="sm" variant="secondary" disabled={busy} onClick={onInstall}>
            Add an account or organization
          </Button>
          <span className="qv-gh__muted">Also where you change which repositories it reaches.</span>
        </div>
      ) : null}
    </section>
  );
}

/** The three one-time steps that let people sign in with GitHub: a callback address and a client secret. */
function SignInSteps({ settings, last, secret, onSecret }: { settings: GithubAppSettings; last: string; secret: string; onSecret: (value: string) => void }) {
  const toast = useToast();
  return (
    <>
      <ol className="qv-feed__steps qv-feed__steps--plain">
        <li>
          {settings.appSettingsUrl ? (
            <Button size="sm" variant="secondary" onClick={() => void openExternal(settings.appSettingsUrl!)}>
              Open the app on GitHub
            </Button>
          ) : (
            "Open the app's settings on GitHub."
          )}
        </li>
        <li>
          Add this <strong>Callback URL</strong>: <code>{settings.signInCallbackUrl}</code>{" "}
          <Button
            size="sm"
            variant="ghost"
            onClick={async () => {
              if (settings.signInCallbackUrl && (await copyText(settings.signInCallbackUrl))) toast("Copied");
            }}
          >
            Copy
          </Button>
        </li>
        <li>
          Under <strong>Client secrets</strong>
          {last}
        </li>
      </ol>
      <Field label="Client secret">
        <TextInput type="password" autoComplete="off" spellCheck={false} value={secret} onChange={(e) => onSecret(e.target.value.trim())} />
      </Field>
    </>
  );
}

function PeopleOnGithub({ settings, links, owner, busy, run }: { settings: GithubAppSettings; links: GithubLink[]; owner: boolean; busy: boolean; run: Run }) {
  const ws = useWorkspace();
  const api = useGithubApi();
  const [secret, setSecret] = useState("");
  const [login, setLogin] = useState("");
  const [reminding, setReminding] = useState(false);
  const people = ws.people.filter((member) => member.kind === "human");
  const nameOf = (id: string | null | undefined) => (id ? (ws.member(id)?.displayName ?? "someone who left") : "");
  const mine = links.find((link) => link.memberId === ws.me.id) ?? null;
  const profileButton = (
    <Button size="sm" variant="secondary" onClick={() => openSettings({ tab: "profile" })}>
      Your profile
    </Button>
  );

  if (hasFeature(ws, "github-connect")) {
    const signedIn = links.filter((link) => link.signedInAt);
    const waiting = people.filter((person) => person.id !== ws.me.id && !links.some((link) => link.memberId === person.id && link.signedInAt)).length;
    return (
      <section className="qv-gh__block" aria-label="People on GitHub">
        <h4 className="qv-gh__title">People on GitHub</h4>
        <p className="qv-gh__line">
          <strong>
            {signedIn.length} of {people.length}
          </strong>{" "}
          {signedIn.length === 1 ? "person has" : "people have"} connected GitHub. Each person connects their own account in <strong>Settings › Profile › GitHub</strong>, so
          updates name them and buttons act as them.
        </p>
        <div className="qv-gh__actions">{profileButton}</div>
        {owner && settings.signIn && waiting > 0 ? (
          reminding ? (
            <div className="qv-gh__warning">
              Send a direct message from you to {waiting === 1 ? "the 1 person" : `the ${waiting} people`} who haven't connected, asking them to?{" "}
              <Button
                size="sm"
                disabled={busy}
                onClick={async () => {
                  if (await run(() => api.remind(), (answer) => {
                    const sent = (answer as { sent?: number })?.sent ?? 0;
                    return `Reminded ${sent}${sent === 1 ? " person" : " people"}`;
                  })) setReminding(false);
                }}
              >
                Send
              </Button>{" "}
              <Button size="sm" variant="ghost" onClick={() => setReminding(false)}>
                Cancel
              </Button>
            </div>
          ) : (
            <p className="qv-gh__line">
              {waiting === 1 ? "1 person hasn't" : `${waiting} people haven't`} connected yet.{" "}
              <Button size="sm" variant="secondary" onClick={() => setReminding(true)}>
                Remind them
              </Button>
            </p>
          )
        ) : null}
        {owner && !settings.signIn ? (
          <div className="qv-gh__block">
            <p className="qv-gh__line">
              <strong>One more step:</strong> this app was made before connecting existed, so people can't connect yet. Do this once:
            </p>
            <SignInSteps settings={settings} last=", generate a new client secret and paste it here." secret={secret} onSecret={setSecret} />
            <div className="qv-gh__actions">
              <Button
                size="sm"
                disabled={busy || !secret}
                onClick={async () => {
                  if (await run(() => api.saveSignIn({ clientSecret: secret }), "People can connect GitHub now")) setSecret("");
                }}
              >
                Save
              </Button>
            </div>
          </div>
        ) : null}
        {owner && links.length ? (
          <ul className="qv-gh__list">
            {links.map((link) => (
              <li key={link.login} className="qv-gh__item">
                <span className="qv-gh__item-name">
                  {nameOf(link.memberId)} @{link.login}
                </span>
                <Badge tone={link.signedInAt ? (link.actsAsSelf ? "ok" : "info") : "warn"}>
                  {link.signedInAt ? (link.actsAsSelf ? "Connected" : "Identified only") : "Needs to reconnect"}
                </Badge>
                <Button size="sm" variant="ghost" disabled={busy} onClick={() => void run(() => api.unlink(link.login), "Removed")}>
                  Remove
                </Button>
              </li>
            ))}
          </ul>
        ) : null}
      </section>
    );
  }

  const signInFeature = hasFeature(ws, "github-sign-in");
  const others = links.filter((link) => link.memberId !== ws.me.id || link.status === "claimed");
  return (
    <section className="qv-gh__block" aria-label="People on GitHub">
      <h4 className="qv-gh__title">People on GitHub</h4>
      {signInFeature ? (
        <>
          <p className="qv-gh__line">
            {mine ? (
              <>
                You're <strong>@{mine.login}</strong>.{" "}
              </>
            ) : null}
            Each person links their own GitHub account in <strong>Settings › Profile › GitHub</strong>
            {settings.signIn ? ", by signing in with GitHub." : "."}
          </p>
          <div className="qv-gh__actions">{profileButton}</div>
        </>
      ) : (
        <>
          <p className="qv-gh__line">
            {mine ? (
              <>
                You're <strong>@{mine.login}</strong>
                {mine.status === "claimed" ? ", waiting for a workspace owner to confirm it" : ""}{" "}
                <Badge tone={mine.status === "confirmed" ? "ok" : "warn"}>{mine.status}</Badge>
              </>
            ) : (
              "Link your GitHub login, so your name shows on what you do there and your issues can ask agents for work."
            )}
          </p>
          <div className="qv-gh__field">
            <TextInput aria-label="Your GitHub login" placeholder="your-github-login" value={login} onChange={(e) => setLogin(e.target.value.trim())} />
            <Button
              size="sm"
              disabled={busy || !login}
              onClick={async () => {
                if (await run(() => api.claim(login), "Linked. A workspace owner confirms it.")) setLogin("");
              }}
            >
              {mine ? "Change" : "Link"}
            </Button>
          </div>
        </>
      )}
      {owner && signInFeature ? (
        settings.signIn ? (
          <p className="qv-gh__line">
            <strong>Sign in with GitHub</strong> is on: people prove their account by signing in, with no confirming here. <Badge tone="ok">On</Badge>{" "}
            <Button size="sm" variant="ghost" disabled={busy} onClick={() => void run(() => api.saveSignIn({ clientId: null }), "Signing in with GitHub is off")}>
              Turn off
            </Button>
          </p>
        ) : (
          <>
            <p className="qv-gh__line">
              <strong>Sign in with GitHub</strong> is off, so nobody can connect their GitHub account in Settings › Profile yet.
            </p>
            <details className="qv-gh__fold">
              <summary>Set it up (one time)</summary>
              <p className="qv-gh__muted">
                Apps made with Connect GitHub have this on from the start. This one was made before that, and GitHub only shows a client secret to the app's owner, so it
                takes one paste.
              </p>
              <SignInSteps settings={settings} last=", generate one and paste it here." secret={secret} onSecret={setSecret} />
              <div className="qv-gh__actions">
                <Button
                  size="sm"
                  disabled={busy || !secret}
                  onClick={async () => {
                    if (await run(() => api.saveSignIn({ clientSecret: secret }), "Signing in with GitHub is on")) setSecret("");
                  }}
                >
                  Turn on
                </Button>
              </div>
            </details>
          </>
        )
      ) : null}
      {owner && others.length ? (
        <ul className="qv-gh__list">
          {others.map((link) => (
            <li key={link.login} className="qv-gh__item">
              <span className="qv-gh__item-name">
                <strong>@{link.login}</strong> · {nameOf(link.memberId)}{" "}
                {link.status === "confirmed"
                  ? `confirmed${link.confirmedBy ? ` by ${nameOf(link.confirmedBy)}` : ""}`
                  : "check it's really theirs before confirming"}
              </span>
              {link.status === "claimed" ? (
                <Button size="sm" variant="secondary" disabled={busy} onClick={() => void run(() => api.confirm(link.login), `@${link.login} confirmed`)}>
                  Confirm
                </Button>
              ) : null}
              <Button size="sm" variant="ghost" disabled={busy} onClick={() => void run(() => api.unlink(link.login), "Unlinked")}>
                Remove
              </Button>
            </li>
          ))}
        </ul>
      ) : null}
    </section>
  );
}

function ByHand({ settings, busy, run }: { settings: GithubAppSettings; busy: boolean; run: Run }) {
  const api = useGithubApi();
  const toast = useToast();
  const [appId, setAppId] = useState(settings.appId ? String(settings.appId) : "");
  const [privateKey, setPrivateKey] = useState("");
  const [webhookSecret, setWebhookSecret] = useState("");
  const configured = settings.configured;
  const canSave = !busy && Boolean(appId) && (configured || (Boolean(privateKey.trim()) && Boolean(webhookSecret)));
  const save = async () => {
    const body = { appId: Number(appId), ...(privateKey.trim() ? { privateKey } : {}), ...(webhookSecret ? { webhookSecret } : {}) };
    if (await run(() => api.save(body), "Saved. Verify it with GitHub next.")) {
      setPrivateKey("");
      setWebhookSecret("");
    }
  };
  return (
    <details className="qv-gh__fold">
      <summary>{configured ? "Set it up by hand instead" : "Or set it up by hand"}</summary>
      <div className="qv-gh__block">
        <p className="qv-gh__muted">
          For GitHub Enterprise, or an app you made yourself: give it this webhook URL and the events in docs/github.md, install it, paste its details here, then verify it.
        </p>
        {settings.webhookUrl ? (
          <p className="qv-gh__line">
            <code>{settings.webhookUrl}</code>{" "}
            <Button
              size="sm"
              variant="ghost"
              onClick={async () => {
                if (await copyText(settings.webhookUrl!)) toast("Copied");
              }}
            >
              Copy
            </Button>
          </p>
        ) : null}
        <Field label="App ID">
          <TextInput inputMode="numeric" placeholder="123456" value={appId} onChange={(e) => setAppId(e.target.value.replace(/\D/g, ""))} />
        </Field>
        <Field
          label="Private key"
          hint={configured ? "Leave empty to keep the one saved. It's never shown again." : "The .pem file GitHub gave you, whole. Kept encrypted, never shown again."}
        >
          <TextArea rows={3} autoComplete="off" spellCheck={false} placeholder="-----BEGIN RSA PRIVATE KEY-----" value={privateKey} onChange={(e) => setPrivateKey(e.target.value)} />
        </Field>
        <Field label="Webhook secret" hint={configured ? "Leave empty to keep the one saved." : "The same secret you gave the app's webhook."}>
          <TextInput type="password" autoComplete="off" spellCheck={false} value={webhookSecret} onChange={(e) => setWebhookSecret(e.target.value)} />
        </Field>
        <div className="qv-gh__actions">
          <Button size="sm" disabled={!canSave} onClick={() => void save()}>
            Save
          </Button>
          {configured && !settings.verifiedAt ? (
            <Button size="sm" variant="secondary" disabled={busy} onClick={() => void run(() => api.verify(), "Verified with GitHub")}>
              Verify
            </Button>
          ) : null}
        </div>
      </div>
    </details>
  );
}

/** The GitHub relay's switch: whether what happens on GitHub is posted in the rooms that follow it. */
function GithubPostingInRooms() {
  const relaysApi = useRelaysApi();
  const toast = useToast();
  const [relay, setRelay] = useState<Relay | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    let alive = true;
    relaysApi.list().then(
      (relays) => alive && setRelay(relays.find((candidate) => candidate.kind === "github") ?? null),
      () => alive && setRelay(null),
    );
    return () => {
      alive = false;
    };
  }, [relaysApi]);
  return (
    <section className="qv-gh__block" aria-label="Posting in rooms">
      <h4 className="qv-gh__title">Posting in rooms</h4>
      {relay ? (
        <>
          <Toggle
            label="Post in rooms"
            detail="What happens on GitHub, in the rooms that follow a repository. Off, nothing is posted until it's on again; rooms keep following."
            checked={!relay.disabled}
            disabled={busy}
            onChange={async (on) => {
              setBusy(true);
              try {
                const updated = await relaysApi.update(relay.id, { disabled: !on });
                setRelay({ ...relay, ...(updated && typeof updated === "object" ? updated : {}), disabled: !on });
                toast(on ? "GitHub posts in rooms again" : "GitHub stopped posting in rooms");
              } catch (failure) {
                toast(errorText(failure), { tone: "danger" });
              } finally {
                setBusy(false);
              }
            }}
          />
          <p className="qv-gh__line">
            Posts as {relay.name}, tagged <span className="qv-feed__tag">relay</span>
          </p>
          <p className="qv-gh__muted">
            {relay.rooms.length
              ? relay.rooms.map((room) => `#${room.name}`).join(", ")
              : "No room follows a repository yet: type /github subscribe owner/repo in one."}
          </p>
        </>
      ) : (
        <p className="qv-gh__muted">Nothing to post yet: a room follows a repository with /github subscribe owner/repo.</p>
      )}
    </section>
  );
}
