import { useCallback, useEffect, useState, type ReactNode } from "react";
import { errorText } from "../api/errors";
import { hasFeature } from "../api/features";
import { openSettings } from "../workspace/navigation";
import { SettingsGroup } from "../settings/blocks";
import { openExternal } from "../lib/shell";
import { Badge, BrandMark, Button, Spinner, Toggle, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { useFeedsApi, useGithubApi, type BitbucketMe, type GithubAppSettings, type GithubLink } from "./feeds";
import { clearGithubSignInCache } from "./githubSignIn";
import { useBrowserSignInWait, type SignInKind } from "./signInWait";
import "./integrations.css";

/*
 * A person's own GitHub and Bitbucket accounts, under their profile: linking them in the system
 * browser so updates name them, and letting message buttons act as them.
 */

export function ConnectedAccounts() {
  const ws = useWorkspace();
  const github = hasFeature(ws, "github");
  const bitbucket = hasFeature(ws, "bitbucket");
  if (!github && !bitbucket) return null;
  return (
    <SettingsGroup title="Connected accounts">
      {github ? <GithubAccountRow /> : null}
      {bitbucket ? <BitbucketAccountRow /> : null}
    </SettingsGroup>
  );
}

function AccountRow({
  mark,
  name,
  who,
  connected,
  detail,
  waiting,
  blocked,
  extra,
  connectLabel,
  onConnect,
  onDisconnect,
  busy,
}: {
  mark: "github" | "bitbucket";
  name: string;
  who: ReactNode;
  connected: boolean;
  detail: ReactNode;
  waiting: boolean;
  blocked?: { text: string; action?: { label: string; run: () => void } } | null;
  extra?: ReactNode;
  connectLabel?: string;
  onConnect?: () => void;
  onDisconnect?: () => void;
  busy: boolean;
}) {
  return (
    <section className="qv-account" aria-label={name}>
      <div className="qv-account__head">
        <span className="qv-account__mark">
          <BrandMark name={mark} />
        </span>
        <div className="qv-account__who">
          <strong>{name}</strong> <span className="qv-account__name">{who ?? "Not connected"}</span>
        </div>
        {connected ? <Badge tone="ok">Connected</Badge> : null}
      </div>
      <p className="qv-account__detail">{detail}</p>
      {waiting ? (
        <p className="qv-account__wait" role="status">
          <Spinner size={12} /> Finish signing in in your browser, then come back here.
        </p>
      ) : null}
      {blocked ? (
        <p className="qv-account__blocked">
          {blocked.text}{" "}
          {blocked.action ? (
            <Button size="sm" variant="secondary" onClick={blocked.action.run}>
              {blocked.action.label}
            </Button>
          ) : null}
        </p>
      ) : null}
      {extra}
      <div className="qv-account__actions">
        {onConnect ? (
          <Button size="sm" disabled={busy} onClick={onConnect}>
            {waiting ? `Open ${name} again` : (connectLabel ?? `Connect ${name}`)}
          </Button>
        ) : null}
        {onDisconnect ? (
          <Button size="sm" variant="secondary" disabled={busy} onClick={onDisconnect}>
            Disconnect
          </Button>
        ) : null}
      </div>
    </section>
  );
}

interface GithubMine {
  settings: GithubAppSettings | null;
  link: GithubLink | null;
}

/**
 * A row's two kinds of call: opening the service's sign-in page (then waiting for it), and a
 * change that takes effect at once (then the row reads the account again); buttons are off meanwhile.
 */
function accountCalls(deps: {
  setBusy: (busy: boolean) => void;
  toast: ReturnType<typeof useToast>;
  signIn: (act: boolean) => Promise<{ url: string }>;
  onOpened: (act: boolean) => void;
  reload: () => Promise<void>;
}) {
  const guarded = async (work: () => Promise<void>) => {
    deps.setBusy(true);
    try {
      await work();
    } catch (failure) {
      deps.toast(errorText(failure), { tone: "danger" });
    } finally {
      deps.setBusy(false);
    }
  };
  return {
    start: (act: boolean) =>
      guarded(async () => {
        const answer = await deps.signIn(act);
        deps.onOpened(act);
        await openExternal(answer.url);
      }),
    run: (work: () => Promise<unknown>, text: string) =>
      guarded(async () => {
        await work();
        await deps.reload();
        deps.toast(text);
      }),
  };
}

const openWorkspaceSection = (section: string) => () => openSettings({ tab: "workspace", workspaceSection: section });

export function GithubAccountRow() {
  const ws = useWorkspace();
  const api = useGithubApi();
  const toast = useToast();
  const owner = ws.me.role === "owner";
  const connect = hasFeature(ws, "github-connect");
  const signInFeature = hasFeature(ws, "github-sign-in");
  const [mine, setMine] = useState<GithubMine | null>(null);
  const [busy, setBusy] = useState(false);

  const load = useCallback(async (): Promise<GithubMine> => {
    const [settings, links] = await Promise.all([api.settings().catch(() => null), api.links().catch(() => [] as GithubLink[])]);
    return { settings, link: links.find((l) => l.memberId === ws.me.id) ?? null };
  }, [api, ws.me.id]);
  useEffect(() => {
    let alive = true;
    void load().then((answer) => alive && setMine(answer));
    return () => {
      alive = false;
    };
  }, [load]);

  const [waiting, setWaiting] = useBrowserSignInWait(
    load,
    (result, kind) => Boolean(result.link?.signedInAt) && (kind !== "act" || Boolean(result.link?.actsAsSelf)),
    (kind, result) => {
      setMine(result);
      clearGithubSignInCache();
      toast(kind === "act" && !connect ? "Buttons on GitHub updates now act as you" : `Connected as ${result.link ? `@${result.link.login}` : "you"}`);
    },
  );

  if (!mine) return null;
  const { settings, link } = mine;
  const signedIn = Boolean(link?.signedInAt);
  const canConnect = Boolean(settings?.configured && settings.signIn) && signInFeature;

  const { start, run } = accountCalls({
    setBusy,
    toast,
    signIn: (act) => api.signIn(connect && !act ? { act, identifyOnly: true } : { act }),
    onOpened: (act) => setWaiting(act ? "act" : "link"),
    reload: async () => {
      clearGithubSignInCache();
      setMine(await load());
    },
  });

  let blocked: { text: string; action?: { label: string; run: () => void } } | null = null;
  if (!canConnect) {
    if (!signInFeature) blocked = { text: "This server needs updating for Connect with GitHub." };
    else if (!owner) blocked = { text: "Let the workspace owner connect GitHub first." };
    else if (settings?.configured && connect)
      blocked = { text: "This workspace's GitHub App needs one more step before people can connect.", action: { label: "Finish setup", run: openWorkspaceSection("github") } };
    else if (settings?.configured) blocked = { text: "Signing in isn't on for this workspace's GitHub app yet.", action: { label: "Set it up", run: openWorkspaceSection("github") } };
    else blocked = { text: "Connect GitHub for the workspace first.", action: { label: "Connect GitHub", run: openWorkspaceSection("github") } };
  }

  const detail = connect
    ? signedIn
      ? link?.actsAsSelf
        ? "GitHub updates name you and tell you what concerns you. Their buttons act as you on GitHub, with your own permissions."
        : "GitHub updates name you and tell you what concerns you. Their buttons act as the workspace's app."
      : link
        ? "A workspace owner confirmed this login before connecting existed. Connect to keep it, and to let buttons act as you."
        : "Connect once, so GitHub updates name you and tell you what concerns you, and their buttons act as you on GitHub, with your own permissions."
    : signedIn
      ? "GitHub updates show your name, and Assign to me works for you."
      : "Connect so GitHub updates show your name and @mention you, and Assign to me works for you.";

  const extra = (
    <>
      {connect && canConnect && !signedIn ? (
        <p className="qv-account__detail">
          Rather not let Quorvane act as you?{" "}
          <Button size="sm" variant="link" disabled={busy} onClick={() => void start(false)}>
            Connect to be identified only
          </Button>
          . You can change this later.
        </p>
      ) : null}
      {signedIn && canConnect ? (
        <Toggle
          label="Act as me"
          detail={
            link?.actsAsSelf
              ? "Close, Reopen, Assign to me and Rerun act as you on GitHub, with your own permissions."
              : "Buttons on GitHub updates act as you instead of the workspace's app. It asks you to sign in once more."
          }
          checked={Boolean(link?.actsAsSelf)}
          disabled={busy}
          onChange={(on) => (on ? void start(true) : void run(() => api.stopActing(), "Buttons on GitHub updates act as the app again"))}
        />
      ) : null}
    </>
  );

  return (
    <AccountRow
      mark="github"
      name="GitHub"
      who={link ? (signedIn ? `@${link.login}` : `@${link.login} · added by an owner`) : null}
      connected={signedIn}
      detail={detail}
      waiting={waiting !== null}
      blocked={blocked}
      extra={extra}
      connectLabel={link && !signedIn ? "Reconnect GitHub" : undefined}
      onConnect={canConnect && !signedIn ? () => void start(connect) : undefined}
      onDisconnect={link ? () => void run(() => api.unlinkMine(), "Disconnected from GitHub") : undefined}
      busy={busy}
    />
  );
}

export function BitbucketAccountRow() {
  const ws = useWorkspace();
  const api = useFeedsApi();
  const toast = useToast();
  const owner = ws.me.role === "owner";
  const [me, setMe] = useState<BitbucketMe | null | "failed">(null);
  const [busy, setBusy] = useState(false);

  const load = useCallback(() => api.bitbucketMe(), [api]);
  useEffect(() => {
    let alive = true;
    load().then(
      (answer) => alive && setMe(answer),
      () => alive && setMe("failed"),
    );
    return () => {
      alive = false;
    };
  }, [load]);

  const [waiting, setWaiting] = useBrowserSignInWait<BitbucketMe>(
    load,
    (result, kind: SignInKind) => Boolean(result.account) && (kind !== "act" || result.actsAsSelf),
    (kind, result) => {
      setMe(result);
      toast(kind === "act" ? "Buttons on Bitbucket updates now act as you" : "Connected to Bitbucket");
    },
  );

  if (me === null || me === "failed") return null;
  const connected = Boolean(me.account);
  const { start, run } = accountCalls({
    setBusy,
    toast,
    signIn: (act) => api.bitbucketSignIn(act),
    onOpened: (act) => setWaiting(act ? "act" : "link"),
    reload: async () => setMe(await load()),
  });
  const blocked = me.signIn
    ? null
    : owner
      ? { text: "Connecting isn't turned on for this workspace yet.", action: { label: "Turn it on", run: openWorkspaceSection("bitbucket") } }
      : { text: "Let the workspace owner connect Bitbucket first." };
  return (
    <AccountRow
      mark="bitbucket"
      name="Bitbucket"
      who={connected ? (me.account?.nickname ?? "Your Bitbucket account") : null}
      connected={connected}
      detail={
        connected
          ? "Bitbucket updates show your name, and @mention you for reviews and comments on your pull requests."
          : "Connect so Bitbucket updates show your name and @mention you for reviews and comments on your pull requests."
      }
      waiting={waiting !== null}
      blocked={blocked}
      extra={
        connected ? (
          <Toggle
            label="Act as me"
            detail={
              me.actsAsSelf
                ? "Approve, Request changes, Merge and Decline act as you on Bitbucket, with your own permissions."
                : "Approve and Request changes only work as you. It asks you to sign in once more."
            }
            checked={me.actsAsSelf}
            disabled={busy}
            onChange={(on) => (on ? void start(true) : void run(() => api.bitbucketStopActing(), "Buttons on Bitbucket updates act as the relay again"))}
          />
        ) : null
      }
      onConnect={me.signIn && !connected ? () => void start(false) : undefined}
      onDisconnect={connected ? () => void run(() => api.bitbucketUnlink(), "Disconnected from Bitbucket") : undefined}
      busy={busy}
    />
  );
}
