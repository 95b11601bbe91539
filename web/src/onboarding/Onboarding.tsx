import { useEffect, useMemo, useRef, useState, type FormEvent, type ReactNode } from "react";
import { randomPortraitId, type AgentAppearance } from "../api/agentAvatars";
import { createApiClient, type ApiClient } from "../api/client";
import { errorText } from "../api/errors";
import type { Gateway, Message, Run, Workspace } from "../api/types";
import { setPendingSettingsTarget } from "../workspace/navigation";
import { useSignOutDialog } from "../session/useSignOutDialog";
import { connectThisComputer } from "../computers/thisComputer";
import { renderMarkdownNoMedia } from "../markdown/render";
import { computerKind, copyText, inShell, isWindows } from "../lib/shell";
import { ClaudeCodeLocatorPanel, useClaudeCodeLocator } from "./ClaudeCodeLocator";
import { useSession } from "../session/SessionProvider";
import { AgentGlyph, Avatar, Button, CodeBlock, Field, Icon, IconButton, Spinner, TextArea, TextInput, useToast } from "../ui";
import { AgentPicturePicker } from "./AgentPicturePicker";
import { RunCard } from "../agents/runs/RunCard";
import { displayStatus, runSteps } from "../agents/runs/runWords";
import { formatLastSeen } from "../lib/format";
import {
  ACCESS_LABELS,
  AGENT_TEMPLATES,
  codeOf,
  codeShown,
  firstName,
  leftButton,
  modelLabel,
  newInvites,
  ONBOARDING_STEPS,
  reachable,
  sendLabel,
  type OnboardingDraft,
} from "./model";
import { OnboardingPreview } from "./OnboardingPreview";
import "./onboarding.css";

const GATEWAY_POLL_MS = 2000;
const RUN_POLL_MS = 1500;
const COPIED_MS = 1600;
const TRY_TEXT = "what can you help us with?";
const serverHost = (server: string) => server.replace(/^[a-z]+:\/\//i, "").replace(/\/$/, "");

function OnboardingHeader({ eyebrow, title, sub }: { eyebrow?: string; title: ReactNode; sub?: ReactNode }) {
  return (
    <header className="ob-head">
      {eyebrow ? <p className="ob-head__eyebrow">{eyebrow}</p> : null}
      <h1 className="ob-head__title">{title}</h1>
      {sub ? <p className="ob-head__sub">{sub}</p> : null}
    </header>
  );
}

interface OnboardingStepFrameProps {
  children: ReactNode;
  onSubmit: () => void;
  left?: ReactNode;
  skip?: string;
  onSkip?: () => void;
  nextLabel?: string;
  canNext?: boolean;
  busy?: boolean;
  error?: string | null;
}

function OnboardingStepFrame({ children, onSubmit, left, skip, onSkip, nextLabel = "Continue", canNext = true, busy = false, error }: OnboardingStepFrameProps) {
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (canNext && !busy) onSubmit();
  };
  return (
    <form className="ob-step" onSubmit={submit}>
      <div className="ob-step__body">{children}</div>
      <div className="ob-step__foot">
        {left}
        <span className="ob-step__spacer" />
        {error ? (
          <p className="ob-step__error" role="alert">
            {error}
          </p>
        ) : null}
        {skip ? (
          <Button variant="ghost" onClick={onSkip} disabled={busy}>
            {skip}
          </Button>
        ) : null}
        <Button type="submit" size="lg" iconRight={busy ? undefined : "arrow-right"} disabled={!canNext || busy}>
          {busy ? <Spinner /> : null}
          {nextLabel}
        </Button>
      </div>
    </form>
  );
}

function initialDraft(name: string, title: string): OnboardingDraft {
  return {
    name,
    title,
    mode: null,
    code: "",
    wsName: "",
    joined: null,
    rooms: [],
    people: [],
    serverMail: null,
    invites: ["", ""],
    invited: [],
    computerName: `${firstName(name) || "My"}'s ${computerKind()}`,
    computer: null,
    connected: null,
    template: null,
    agentName: "",
    workdir: "",
    instructions: "",
    agentAppearance: null,
    agent: null,
  };
}

/** The first-run flow: who you are, a workspace, teammates, a computer, a first agent and a first mention. */
export function Onboarding() {
  const session = useSession();
  const toast = useToast();
  const { ask: askSignOut, dialog: signOutDialog } = useSignOutDialog();
  const account = session.account!;
  const user = session.me?.user;
  const fromExisting = session.onboarding?.from === "workspace" || (session.me?.workspaces?.length ?? 0) > 0;
  const [draft, setDraftState] = useState<OnboardingDraft>(() => initialDraft(user?.name ?? "", (user as { title?: string } | undefined)?.title ?? ""));
  const [index, setIndex] = useState(fromExisting ? 1 : 0);
  const [done, setDone] = useState<Set<number>>(() => new Set(fromExisting ? [0] : []));
  const set = (patch: Partial<OnboardingDraft>) => setDraftState((d) => ({ ...d, ...patch }));
  const joinedId = draft.joined?.workspaceId ?? null;
  const wsApi = useMemo<ApiClient | null>(() => (joinedId ? createApiClient(account.server, account.token, joinedId) : null), [account.server, account.token, joinedId]);

  const next = () => {
    setDone((d) => new Set(d).add(index));
    setIndex((i) => Math.min(i + 1, ONBOARDING_STEPS.length - 1));
  };
  const back = () => setIndex((i) => Math.max(0, i - 1));
  const finish = () => session.finishOnboarding(draft.joined?.workspaceId ?? null);

  const kind = leftButton(index, fromExisting, Boolean(draft.joined));
  const left =
    kind === "cancel" ? (
      <Button variant="ghost" onClick={() => session.finishOnboarding(null)}>
        Cancel
      </Button>
    ) : kind === "back" ? (
      <Button variant="ghost" icon="arrow-left" onClick={back}>
        Back
      </Button>
    ) : kind === "sign-out" ? (
      <Button variant="ghost" onClick={askSignOut}>
        Sign out
      </Button>
    ) : null;

  const shown = index === 5 && !draft.agent ? 4 : index;
  const stepProps = { draft, set, next, left, account, session, wsApi, toast, finish };
  const workspaceName = draft.joined?.workspaceName || draft.wsName.trim() || "";

  return (
    <div className="ob">
      <aside className="ob-side">
        <div className="ob-side__lights" aria-hidden="true" />
        <div className="ob-side__brand">
          <AgentGlyph size={18} /> Quorvane
        </div>
        <ol className="ob-steps">
          {ONBOARDING_STEPS.map((step, i) => {
            const state = done.has(i) ? "done" : i === index ? "on" : "todo";
            const open = reachable(i, done, index, Boolean(draft.joined));
            return (
              <li key={step.id}>
                <button
                  type="button"
                  className={`ob-steps__item ob-steps__item--${state}`}
                  aria-current={i === index ? "step" : undefined}
                  disabled={!open}
                  onClick={() => setIndex(i)}
                >
                  <span className="ob-steps__n">{done.has(i) ? <Icon name="check" size={12} /> : i + 1}</span>
                  <span className="ob-steps__text">
                    <b>{step.label}</b>
                    <span>{step.hint}</span>
                  </span>
                </button>
              </li>
            );
          })}
        </ol>
        <OnboardingPreview draft={draft} step={index} workspaceName={workspaceName} />
      </aside>
      <main className="ob-main">
        <div className="ob-main__drag" data-drag-strip="" />
        <div className="ob-main__progress">
          Step {index + 1} of {ONBOARDING_STEPS.length}
          <span className="ob-main__bar">
            <span style={{ width: `${((index + 1) / ONBOARDING_STEPS.length) * 100}%` }} />
          </span>
        </div>
        <div className="ob-main__inner" key={`${index}:${shown}`}>
          {shown === 0 ? <YouStep {...stepProps} /> : null}
          {shown === 1 ? <SpaceStep {...stepProps} /> : null}
          {shown === 2 ? <TeamStep {...stepProps} /> : null}
          {shown === 3 ? <ComputerStep {...stepProps} /> : null}
          {shown === 4 ? <AgentStep {...stepProps} /> : null}
          {shown === 5 ? <TryStep {...stepProps} /> : null}
        </div>
      </main>
      {signOutDialog}
    </div>
  );
}

interface StepProps {
  draft: OnboardingDraft;
  set: (patch: Partial<OnboardingDraft>) => void;
  next: () => void;
  left: ReactNode;
  account: { server: string; token: string | null; email?: string; name?: string };
  session: ReturnType<typeof useSession>;
  wsApi: ApiClient | null;
  toast: ReturnType<typeof useToast>;
  finish: () => void;
}

function YouStep({ draft, set, next, left, account, session }: StepProps) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const user = session.me?.user as { name?: string; title?: string; email?: string } | undefined;
  const submit = async () => {
    const name = draft.name.trim();
    const title = draft.title.trim();
    if (name !== (user?.name ?? "").trim() || title !== (user?.title ?? "").trim()) {
      setBusy(true);
      try {
        await session.api.updateMe({ name, title });
      } catch (failure) {
        setError(errorText(failure));
        setBusy(false);
        return;
      }
    }
    next();
  };
  return (
    <OnboardingStepFrame onSubmit={() => void submit()} left={left} canNext={Boolean(draft.name.trim())} busy={busy} error={error}>
      <OnboardingHeader
        eyebrow="Welcome"
        title={`Let's set you up, ${firstName(draft.name) || firstName(user?.name ?? "")}.`}
        sub="Two minutes. People and agents will see this next to everything you write."
      />
      <div className="ob-card ob-you">
        <Avatar name={draft.name.trim() || "?"} size={64} />
        <div className="ob-you__fields">
          <Field label="Your name">
            <TextInput autoFocus autoComplete="name" value={draft.name} onChange={(e) => set({ name: e.target.value })} />
          </Field>
          <Field label="What you do" hint="Optional. Agents read it for context.">
            <TextInput placeholder="e.g. Founder, backend" value={draft.title} onChange={(e) => set({ title: e.target.value })} />
          </Field>
        </div>
      </div>
      <p className="ob-note">
        <Icon name="server" size={14} /> Signed in to {serverHost(account.server)} as {account.email ?? user?.email ?? ""}
      </p>
    </OnboardingStepFrame>
  );
}

function SpaceStep({ draft, set, next, left, account, session }: StepProps) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  if (draft.joined) {
    const name = draft.joined.workspaceName;
    const joined = draft.joined.how === "join";
    return (
      <OnboardingStepFrame onSubmit={next} left={left}>
        <OnboardingHeader eyebrow="Workspace" title={joined ? `You're in ${name}.` : `${name} is ready.`} />
        <div className="ob-card ob-card--checked">
          <Icon name="check" size={16} />
          <div>
            <b>{joined ? `Joined ${name}` : `Created ${name}`}</b>
            <p>{joined ? "Its rooms, people and agents are yours to use." : "You're its owner. Invite people next."}</p>
          </div>
        </div>
      </OnboardingStepFrame>
    );
  }
  const ready = draft.mode === "join" ? draft.code.length === 8 : draft.mode === "create" ? Boolean(draft.wsName.trim()) : false;
  const label = draft.mode === "join" ? "Join workspace" : draft.mode === "create" ? "Create workspace" : "Continue";
  const submit = async () => {
    setBusy(true);
    setError(null);
    try {
      const how = draft.mode!;
      const workspace: Workspace = how === "join" ? await session.api.joinWorkspace(codeShown(draft.code)) : await session.api.createWorkspace(draft.wsName.trim());
      const me = await session.api.me().catch(() => session.me!);
      const client = createApiClient(account.server, account.token, workspace.id);
      const [rooms, members] = await Promise.all([client.conversations().catch(() => []), client.members().catch(() => [])]);
      const meId = (me as { member?: { id?: string } }).member?.id;
      set({
        joined: {
          me,
          how,
          workspaceId: workspace.id,
          workspaceName: workspace.name,
          mail: Boolean(workspace.capabilities?.mail),
          files: Boolean(workspace.capabilities?.files),
          inviteCode: workspace.inviteCode ?? "",
          features: workspace.capabilities?.features ?? [],
        },
        rooms: rooms.filter((c) => c.kind === "room").map((c) => c.name ?? ""),
        people: members.filter((m) => m.kind === "human" && m.id !== meId && m.handle !== (me as { member?: { handle?: string } }).member?.handle).map((m) => ({ name: m.displayName, handle: m.handle })),
      });
      next();
    } catch (failure) {
      setError(errorText(failure));
      setBusy(false);
    }
  };
  const card = (mode: "join" | "create", icon: "ticket" | "plus", title: string, detail: string, field: ReactNode) => (
    <div
      role="radio"
      aria-checked={draft.mode === mode}
      tabIndex={0}
      className={draft.mode === mode ? "ob-choice ob-choice--on" : "ob-choice"}
      onClick={() => draft.mode !== mode && set({ mode })}
      onKeyDown={(event) => {
        if ((event.key === "Enter" || event.key === " ") && event.target === event.currentTarget) {
          event.preventDefault();
          set({ mode });
        }
      }}
    >
      <Icon name={icon} size={18} />
      <div className="ob-choice__main">
        <b>{title}</b>
        <span>{detail}</span>
        {draft.mode === mode ? field : null}
      </div>
    </div>
  );
  return (
    <OnboardingStepFrame onSubmit={() => void submit()} left={left} nextLabel={label} canNext={ready} busy={busy}>
      <OnboardingHeader title="Join your team, or start one." sub="A workspace holds your rooms, people and agents." />
      <div role="radiogroup" aria-label="Join or create" className="ob-choices">
        {card(
          "join",
          "ticket",
          "I have an invite code",
          "Join a workspace a teammate already made.",
          <Field label="Invite code" error={error} hint={error ? undefined : "It's under Workspace & invite, in their account menu."}>
            <TextInput mono autoFocus className="ob-code" placeholder="XXXX-XXXX" value={codeShown(draft.code)} onChange={(e) => set({ code: codeOf(e.target.value) })} />
          </Field>,
        )}
        {card(
          "create",
          "plus",
          "Create a new workspace",
          "You'll be its owner and can invite people next.",
          <Field label="Workspace name" error={error} hint={error ? undefined : "You can rename it later."}>
            <TextInput autoFocus placeholder="Acme Robotics" value={draft.wsName} onChange={(e) => set({ wsName: e.target.value })} />
          </Field>,
        )}
      </div>
    </OnboardingStepFrame>
  );
}

function CopyButton({ text, label, toast }: { text: string; label: string; toast: StepProps["toast"] }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);
  return (
    <Button
      size="sm"
      variant="secondary"
      icon={copied ? "check" : "copy"}
      onClick={() => void copyText(text).then((ok) => (ok ? setCopied(true) : toast("Couldn't copy. Select it and copy it yourself.", { tone: "danger" })))}
    >
      {copied ? "Copied" : label}
    </Button>
  );
}

function TeamStep({ draft, set, next, left, account, session, wsApi, toast }: StepProps) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    if (draft.joined || draft.serverMail !== null) return;
    session.api.serverInfo().then((info) => set({ serverMail: Boolean((info as { mail?: boolean }).mail) }), () => set({ serverMail: false }));
    // eslint-disable-next-line react-hooks/exhaustive-deps -- once, when the step opens
  }, []);
  const mail = draft.joined ? draft.joined.mail : Boolean(draft.serverMail);
  const name = draft.joined?.workspaceName || draft.wsName.trim() || "your workspace";
  const fresh = newInvites(draft.invites, draft.invited);
  const code = draft.joined?.inviteCode ?? "";
  const send = async () => {
    if (!wsApi) return;
    setBusy(true);
    setError(null);
    try {
      const answer = (await wsApi.sendInvites(fresh)) as { sent?: string[]; failed?: string[] };
      const invited = [...draft.invited, ...(answer.sent ?? [])];
      set({ invited });
      if (answer.failed?.length) {
        setError(`Couldn't send to ${answer.failed.join(", ")}.`);
        setBusy(false);
        return;
      }
      next();
    } catch (failure) {
      setError(errorText(failure));
      setBusy(false);
    }
  };
  const setField = (i: number, value: string) => set({ invites: draft.invites.map((v, j) => (j === i ? value : v)) });
  return (
    <OnboardingStepFrame
      onSubmit={mail ? () => void send() : next}
      left={left}
      nextLabel={mail ? sendLabel(fresh.length) : "Continue"}
      canNext={mail ? fresh.length > 0 : true}
      skip={mail ? "Skip for now" : undefined}
      onSkip={next}
      busy={busy}
      error={error}
    >
      <OnboardingHeader
        title={`Who else is in ${name}?`}
        sub={
          mail
            ? "They'll get an email with the invite code. You can do this later from Workspace & invite."
            : "Share the invite code with them. You can do this later from Workspace & invite."
        }
      />
      {mail ? (
        <div className="ob-invites">
          {draft.invites.map((value, i) => (
            <div key={i} className="ob-invites__row">
              <Avatar name={value.split("@")[0] || "?"} size={28} />
              <TextInput
                aria-label={`Teammate ${i + 1} email`}
                type="email"
                autoFocus={i === 0}
                placeholder={i === 0 ? "ana@example.com" : "sam@example.com"}
                value={value}
                onChange={(e) => setField(i, e.target.value)}
              />
              {draft.invites.length > 1 ? <IconButton icon="x" label="Remove" size="sm" onClick={() => set({ invites: draft.invites.filter((_, j) => j !== i) })} /> : null}
            </div>
          ))}
          <Button size="sm" variant="ghost" icon="plus" onClick={() => set({ invites: [...draft.invites, ""] })}>
            Add another
          </Button>
          {draft.invited.length > 0 ? <p className="ob-note">Sent to {draft.invited.join(", ")}.</p> : null}
          <p className="ob-or">or share the code</p>
        </div>
      ) : (
        <p className="ob-note">Email isn't set up for this workspace yet. Share the code or link instead, or add email later in Workspace & invite.</p>
      )}
      {code ? (
        <div className="ob-card ob-codecard">
          <code>{code}</code>
          <CopyButton text={code} label="Copy" toast={toast} />
          <CopyButton text={`${account.server.replace(/\/$/, "")}/join/${code}`} label="Copy invite link" toast={toast} />
        </div>
      ) : null}
    </OnboardingStepFrame>
  );
}

function gatewayLine(gateway: Gateway): string {
  const info = (gateway.info ?? {}) as { hostname?: string; claudeCodeVersion?: string; codexVersion?: string };
  const parts = [info.hostname, info.claudeCodeVersion ? `Claude Code ${info.claudeCodeVersion}` : "Claude Code not found"];
  if (info.codexVersion) parts.push(`Codex ${info.codexVersion}`);
  return parts.filter(Boolean).join(" · ");
}

export function ComputerStep({ draft, set, next, left, account, wsApi }: StepProps) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [other, setOther] = useState(!inShell);
  const locator = useClaudeCodeLocator(inShell && isWindows);
  const kind = computerKind();
  const setUp = draft.computer;
  const connected = draft.connected;
  const name = draft.computerName.trim();

  // Until it reports online, ask at once and every two seconds; a failed ask waits for the next.
  useEffect(() => {
    if (!wsApi || !setUp || connected) return;
    let live = true;
    const look = () =>
      wsApi.gateways().then(
        (list) => {
          const found = list.find((g) => g.id === setUp.gateway.id && g.online);
          if (live && found) set({ connected: found });
        },
        () => {},
      );
    void look();
    const timer = setInterval(() => void look(), GATEWAY_POLL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- polls again for another computer, and stops once it is connected
  }, [wsApi, setUp?.gateway.id, connected]);

  const setUpThis = async () => {
    if (!wsApi || !name) return;
    setBusy(true);
    setError(null);
    try {
      const { gateway } = await connectThisComputer({ ...wsApi, workspaceId: draft.joined?.workspaceId ?? null }, account.server, null, name);
      set({ computer: { gateway, token: "", commands: [], viaApp: true } });
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };
  const getCommands = async () => {
    if (!wsApi || !name) return;
    setBusy(true);
    setError(null);
    try {
      const issued = await wsApi.addGateway(name, "computer");
      set({ computer: { gateway: issued.gateway, token: issued.token, commands: issued.commands ?? [], viaApp: false } });
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };
  const marked = (setUp?.commands ?? []).map((line) => (setUp?.token ? line.split(setUp.token).join(`[[${setUp.token}]]`) : line));
  const status = connected ? (
    <p className="ob-live ob-live--on" role="status">
      <Icon name="check" size={14} /> {connected.name} is connected.{gatewayLine(connected) ? ` ${gatewayLine(connected)}` : ""}
    </p>
  ) : setUp ? (
    <p className="ob-live" role="status">
      <Spinner /> {setUp.viaApp ? `Starting ${setUp.gateway.name}…` : `Waiting for ${setUp.gateway.name}… leave this open while you run the commands.`}
    </p>
  ) : null;
  return (
    <OnboardingStepFrame
      onSubmit={next}
      left={left}
      canNext={Boolean(connected)}
      skip={connected ? undefined : "I'll do this later"}
      onSkip={next}
      error={error}
    >
      <OnboardingHeader
        title={inShell ? `Run your agents on this ${kind}.` : "Connect the computer your agents will run on."}
        sub="Agents use your own Claude Code or Codex login on that computer. Your server never runs a model."
      />
      <div className="ob-card">
        <Field label="Name it">
          <TextInput
            value={draft.computerName}
            disabled={Boolean(setUp)}
            onChange={(e) => set({ computerName: e.target.value })}
            onKeyDown={(e) => {
              if (e.key !== "Enter") return;
              e.preventDefault();
              if (!setUp && name && !busy) void (inShell && !other ? setUpThis() : getCommands());
            }}
          />
        </Field>
        <div className="ob-reqs">
          <span className="ob-reqs__label">Requirements</span>
          {!(setUp?.viaApp) && (!inShell || other) ? <span>Node 22+{inShell ? " on the other computer" : ""}</span> : null}
          <span>Claude Code or Codex, signed in</span>
        </div>
      </div>
      {inShell && isWindows && !setUp && !other ? <ClaudeCodeLocatorPanel {...locator} variant="onboarding" /> : null}
      {inShell && !setUp && !other ? (
        <div className="ob-way">
          <Button icon="laptop" disabled={!name || busy} onClick={() => void setUpThis()}>
            {busy ? "Setting up…" : `Use this ${kind}`}
          </Button>
          <p className="ob-note">It keeps running in the background, even when Quorvane is closed. You can stop it in Settings.</p>
          <Button variant="link" onClick={() => setOther(true)}>
            Use another computer or a server
          </Button>
        </div>
      ) : null}
      {other && !setUp ? (
        <Button icon="key-round" disabled={!name || busy} onClick={() => void getCommands()}>
          {busy ? "Getting the commands…" : "Get the commands"}
        </Button>
      ) : null}
      {setUp && !setUp.viaApp ? (
        <div className="ob-commands">
          <CodeBlock lines={marked} label="Terminal · on that computer" />
          <p className="ob-note">
            Needs Node 22+ and Claude Code or Codex signed in on that machine. On a Linux server, also run <code>sudo loginctl enable-linger $USER</code> so it keeps running
            after you log out.
          </p>
        </div>
      ) : null}
      {status}
      {setUp && !setUp.viaApp && !connected ? <p className="ob-note">The token is shown only once. You can make a new one in Computers.</p> : null}
    </OnboardingStepFrame>
  );
}

function AgentStep({ draft, set, next, left, wsApi, finish }: StepProps) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const appearance: AgentAppearance = draft.agentAppearance ?? { portraitId: randomPortraitId() };
  useEffect(() => {
    if (!draft.agentAppearance) set({ agentAppearance: appearance });
    // eslint-disable-next-line react-hooks/exhaustive-deps -- once: the new agent gets its first look
  }, []);
  const template = AGENT_TEMPLATES.find((t) => t.id === draft.template) ?? null;
  const computer = draft.connected ?? draft.computer?.gateway ?? null;
  if (draft.agent) {
    return (
      <OnboardingStepFrame onSubmit={next} left={left}>
        <OnboardingHeader title={`${draft.agent.displayName} is ready.`} />
        <div className="ob-card ob-agentcard">
          {template ? <Icon name={template.icon} size={20} /> : null}
          <div>
            <b>{draft.agent.displayName}</b> <span className="ob-muted">@{draft.agent.handle}</span>
            <p>{computer ? `Runs on ${computer.name}.` : "Starts working once you connect a computer."}</p>
          </div>
        </div>
      </OnboardingStepFrame>
    );
  }
  const create = async () => {
    if (!wsApi || !template) return;
    setBusy(true);
    setError(null);
    try {
      const agent = await wsApi.createAgent(
        {
          name: draft.agentName.trim(),
          purpose: template.purpose,
          instructions: draft.instructions,
          gatewayId: computer?.id ?? null,
          workdir: draft.workdir.trim(),
          accessLevel: template.access,
          model: template.model,
          sessionMode: "headless",
        },
        draft.agentAppearance,
      );
      set({ agent });
      next();
    } catch (failure) {
      setError(errorText(failure));
      setBusy(false);
    }
  };
  const who = draft.agentName.trim() || "It";
  return (
    <OnboardingStepFrame
      onSubmit={() => void create()}
      left={left}
      nextLabel={draft.agentName.trim() ? `Create ${draft.agentName.trim()}` : "Create agent"}
      canNext={Boolean(template && draft.agentName.trim())}
      skip="Skip"
      onSkip={finish}
      busy={busy}
      error={error}
    >
      <OnboardingHeader eyebrow="First agent" title="Pick a starting point." sub="You can change everything later. Read only is a safe first choice." />
      <div role="radiogroup" aria-label="Starting point" className="ob-templates">
        {AGENT_TEMPLATES.map((t) => (
          <button
            key={t.id}
            type="button"
            role="radio"
            aria-checked={draft.template === t.id}
            className={draft.template === t.id ? "ob-template ob-template--on" : "ob-template"}
            onClick={() => set({ template: t.id, agentName: t.name, instructions: t.instructions })}
          >
            <Icon name={t.icon} size={18} />
            <b>{t.name || "Blank"}</b>
            <span className="ob-muted">{t.purpose || "Custom"}</span>
            <span>{t.blurb}</span>
            <span className="ob-tags">
              <span>{ACCESS_LABELS[t.access]}</span>
              {t.model ? <span>{modelLabel(t.model)}</span> : null}
            </span>
          </button>
        ))}
      </div>
      <AgentPicturePicker value={appearance} onChange={(agentAppearance) => set({ agentAppearance })} canStore={Boolean(draft.joined?.files)} />
      {template ? (
        <div className="ob-card ob-agentform">
          <Field label="Name">
            <TextInput placeholder="Researcher" value={draft.agentName} onChange={(e) => set({ agentName: e.target.value })} />
          </Field>
          <Field label="Folder it works in" hint="Leave empty to give it its own folder in ~/.quorvane/agents.">
            <TextInput mono placeholder={template.folder} value={draft.workdir} onChange={(e) => set({ workdir: e.target.value })} />
          </Field>
          <Field label="Instructions" hint="It reads these at the start of every run.">
            <TextArea rows={2} placeholder="What it's for, how it should work, what it should never do." value={draft.instructions} onChange={(e) => set({ instructions: e.target.value })} />
          </Field>
          {!draft.connected ? (
            <p className="ob-note">
              {draft.computer
                ? `${who} starts working once ${draft.computer.gateway.name} connects.`
                : `No computer is connected yet. ${who} starts working once you connect one in Settings.`}
            </p>
          ) : null}
        </div>
      ) : null}
    </OnboardingStepFrame>
  );
}

const ACTIVE = ["queued", "running", "approval"];
const AGAIN = ["failed", "cancelled", "declined", "interrupted"];

/** The first request's run card: its status, steps and computer, with Stop and Try again. */
function TryRunCard({ run, agentName, computer, api, onChange }: { run: Run; agentName: string; computer: Gateway | null; api: ApiClient; onChange: () => void }) {
  const [error, setError] = useState<string | null>(null);
  const act = (call: Promise<unknown>) => call.then(onChange, (failure: unknown) => setError(errorText(failure)));
  return (
    <>
      <RunCard
        agentName={agentName}
        status={displayStatus(run)}
        activity={runSteps(run)}
        error={run.error}
        createdAt={run.createdAt}
        startedAt={run.startedAt}
        finishedAt={run.finishedAt}
        position={run.position ?? null}
        reconnectBy={run.reconnectBy}
        computer={computer ? { name: computer.name, lastSeen: formatLastSeen(computer.lastSeenAt), host: computer.info?.hostname ?? null, owner: null } : null}
        onStop={ACTIVE.includes(run.status) ? () => void act(api.cancelRun(run.id)) : undefined}
        onRetry={AGAIN.includes(run.status) ? () => void act(api.retryRun(run.id)) : undefined}
      />
      {error ? <p className="ob-run__error">{error}</p> : null}
    </>
  );
}

function TryStep({ draft, left, wsApi, finish, session }: StepProps) {
  const agent = draft.agent!;
  const [room, setRoom] = useState<{ id: string; name: string } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [sent, setSent] = useState<Message | null>(null);
  const [run, setRun] = useState<Run | null>(null);
  const [reply, setReply] = useState<Message | null>(null);
  const [sending, setSending] = useState(false);
  const poke = useRef(0);
  const [tick, setTick] = useState(0);
  const computer = draft.connected ?? draft.computer?.gateway ?? null;
  const roomName = room?.name ?? "general";

  useEffect(() => {
    wsApi?.conversations().then(
      (list) => {
        const rooms = list.filter((c) => c.kind === "room");
        const found = rooms.find((c) => c.name === "general") ?? rooms[0];
        if (found) setRoom({ id: found.id, name: found.name ?? "general" });
      },
      (failure: unknown) => setError(errorText(failure)),
    );
  }, [wsApi]);

  // Until the agent replies, its run and the thread are read at once and every 1.5 seconds.
  useEffect(() => {
    if (!wsApi || !sent || !room || reply) return;
    let live = true;
    const look = () => {
      wsApi.runs(room.id).then(
        (runs) => {
          const mine = runs.filter((r) => r.triggerMessageId === sent.id).sort((a, b) => (a.createdAt < b.createdAt ? 1 : -1))[0];
          if (live && mine) setRun(mine);
        },
        () => {},
      );
      wsApi.thread(sent.id).then(
        (thread) => {
          const first = thread.replies.find((m) => m.authorMemberId === agent.id);
          if (live && first) setReply(first);
        },
        () => {},
      );
    };
    look();
    const timer = setInterval(look, RUN_POLL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [wsApi, sent, room, reply, agent.id, tick]);

  const send = async () => {
    if (!wsApi || !room) return;
    setSending(true);
    try {
      const message = (await wsApi.postMessage(room.id, `@${agent.handle} ${TRY_TEXT}`, null)) as Message;
      setSent(message);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setSending(false);
    }
  };
  const workspaceName = draft.joined?.workspaceName ?? "workspace";
  const offerTools = Boolean(draft.joined?.features.includes("api-tokens"));
  return (
    <OnboardingStepFrame onSubmit={finish} left={left} nextLabel={reply ? `Open ${workspaceName}` : "Skip and open workspace"} error={error}>
      <OnboardingHeader
        eyebrow="Try it"
        title={`Say hi to ${agent.displayName}.`}
        sub={
          computer
            ? `Mention it in #${roomName}. It works on ${computer.name} and answers in the thread.`
            : `Mention it in #${roomName}. It answers in the thread once its computer connects.`
        }
      />
      <div className="ob-room">
        <div className="ob-room__head">#{roomName}</div>
        {!sent ? (
          <>
            <p className="ob-muted">This is the start of #{roomName}.</p>
            <div className="ob-room__compose">
              <span className="ob-chip">@{agent.handle}</span> {TRY_TEXT}
              <span className="ob-step__spacer" />
              <IconButton icon="send-horizontal" label="Send" disabled={!room || sending} onClick={() => void send()} />
            </div>
          </>
        ) : (
          <>
            <div className="ob-msg">
              <b>{session.me?.user?.name ?? "You"}</b>
              <p>
                <span className="ob-chip">@{agent.handle}</span> {TRY_TEXT}
              </p>
            </div>
            {run && wsApi ? (
              <TryRunCard run={run} agentName={agent.displayName} computer={computer} api={wsApi} onChange={() => setTick((poke.current += 1))} />
            ) : null}
            {reply ? (
              <div className="ob-msg ob-msg--reply">
                <b>{agent.displayName}</b>
                <div className="qv-md" dangerouslySetInnerHTML={{ __html: renderMarkdownNoMedia(reply.body ?? "") }} />
              </div>
            ) : null}
          </>
        )}
      </div>
      {reply ? (
        <p className="ob-done">
          You're set. {draft.invited.length > 0 ? "Your invites are on their way. " : ""}Next, try {firstName(agent.displayName)} on a real question, or add another agent from
          Settings.
        </p>
      ) : null}
      {reply && offerTools ? (
        <div className="ob-card">
          <b>Use Claude Desktop, Claude Code or Codex?</b>
          <p>Let them ask your agents and post your project's updates here, as you. A few minutes, now or later in Settings › Account.</p>
          <Button
            size="sm"
            variant="secondary"
            onClick={() => {
              setPendingSettingsTarget({ tab: "account", accountSection: "ai-tools" });
              finish();
            }}
          >
            Set it up
          </Button>
        </div>
      ) : null}
    </OnboardingStepFrame>
  );
}

