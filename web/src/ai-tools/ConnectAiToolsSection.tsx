import { useEffect, useMemo, useState, type ReactNode } from "react";
import { errorText } from "../api/errors";
import { hasFeature } from "../api/features";
import type { SettingsTarget } from "../workspace/navigation";
import { formatAge } from "../lib/format";
import { copyText, homeDirectory, localHostname, saveDownload } from "../lib/shell";
import { SectionHeader } from "../settings/blocks";
import { SERVER_UPDATE_COMMAND } from "../updates/server";
import { Button, CodeBlock, Icon, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { ApiTokensSection, NewTokenDialog } from "./ApiTokensSection";
import { useApiTokensApi, type TokenList } from "./apiTokensApi";
import {
  AI_TOOL_LABELS,
  AI_TOOL_TOKEN_PRESET,
  OS_LABELS,
  aiToolTokenName,
  aiToolsSectionId,
  assistantInstruction,
  cliInstallCommand,
  cliSignInCommand,
  detectDesktopOs,
  mcpSetupFor,
  type AiTool,
  type DesktopOs,
} from "./guide";
import "./ai-tools.css";

const DAY_MS = 86_400_000;

function Tabs<T extends string>({ label, items, value, onChange }: { label: string; items: [T, string][]; value: T; onChange: (v: T) => void }) {
  return (
    <div className="at-tabs" role="tablist" aria-label={label}>
      {items.map(([id, text]) => (
        <button key={id} type="button" role="tab" aria-selected={value === id} className="at-tab" onClick={() => onChange(id)}>
          {text}
        </button>
      ))}
    </div>
  );
}

function ConnectStep({ n, title, detail, children }: { n: number; title: string; detail?: string; children?: ReactNode }) {
  return (
    <li className="at-step">
      <span className="at-step__n">{n}</span>
      <div className="at-step__body">
        <h4 className="at-step__title">{title}</h4>
        {detail ? <p className="at-field__hint">{detail}</p> : null}
        {children}
      </div>
    </li>
  );
}

function SignedInTools({ list, failed, loading, onCheck }: { list: TokenList | null; failed: boolean; loading: boolean; onCheck: () => void }) {
  const active = list?.tokens.filter((t) => t.state === "active") ?? [];
  return (
    <div className="at-box" aria-label="Signed-in tools" role="group">
      <div className="at-box__head">
        <b>Signed-in tools</b>
        <Button size="sm" variant="secondary" icon="refresh-cw" disabled={loading} onClick={onCheck}>
          {loading ? "Checking…" : "Check connection"}
        </Button>
      </div>
      {failed && !list ? (
        <p className="at-field__hint">Couldn't see your tokens.</p>
      ) : list && active.length === 0 ? (
        <p className="at-field__hint">Nothing yet. Once an app signs in with a token below, it shows here.</p>
      ) : (
        <ul className="at-tools">
          {active.map((t) => {
            const used = t.lastUsedAt ? Date.parse(t.lastUsedAt) : null;
            const lit = used !== null && Date.now() - used < DAY_MS;
            const age = t.lastUsedAt ? formatAge(t.lastUsedAt) : "";
            const when = age === "just now" ? "just now" : `${age} ago`;
            return (
              <li key={t.id}>
                <span className={`at-dot${lit ? " at-dot--on" : ""}`} aria-hidden="true" /> {t.name}{" "}
                <span className="at-field__hint">{used === null ? "Not used yet" : lit ? `Connected · used ${when}` : `Last used ${when}`}</span>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}

export function ConnectAiToolsSection() {
  const ws = useWorkspace();
  const api = useApiTokensApi();
  const hasTokens = hasFeature(ws.state.workspace, "api-tokens");
  const [system, setSystem] = useState<DesktopOs>(() => detectDesktopOs(navigator.userAgent));
  const [app, setApp] = useState<AiTool>("claude-desktop");
  const [home, setHome] = useState<string | null>(null);
  const [host, setHost] = useState<string | null>(null);
  const [list, setList] = useState<TokenList | null>(null);
  const [failed, setFailed] = useState(false);
  const [loading, setLoading] = useState(false);
  const [making, setMaking] = useState(false);

  const load = () => {
    if (!hasTokens) return;
    setLoading(true);
    api.mine().then(
      (answer) => {
        setList(answer);
        setFailed(false);
        setLoading(false);
      },
      () => {
        setList(null);
        setFailed(true);
        setLoading(false);
      },
    );
  };
  useEffect(() => {
    void homeDirectory().then(setHome);
    void localHostname().then(setHost);
    load();
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `load` is made at every render; it loads again when tokens come or go
  }, [hasTokens]);

  const workspaceName = ws.state.workspace.name ?? "This workspace";
  const server = ws.account.server;
  const shellLabel = system === "windows" ? "PowerShell" : "Terminal";
  const setup = mcpSetupFor(app, system, server, { home });
  const example = `quorvane-${(workspaceName || "team").toLowerCase().replace(/[^a-z0-9]+/g, "-").replace(/^-|-$/g, "") || "team"}`;

  let body: ReactNode;
  if (!hasTokens) {
    body = (
      <div className="at-box">
        <p>
          <Icon name="server" size={15} /> <b>This needs a newer Quorvane server.</b> {workspaceName}'s server doesn't have API tokens yet, so apps can't sign in to it.
        </p>
        {ws.me.role === "owner" ? (
          <>
            <p>To update, run this in the server's folder:</p>
            <CodeBlock lines={[SERVER_UPDATE_COMMAND]} />
          </>
        ) : (
          <p>Ask a workspace owner to update the server.</p>
        )}
      </div>
    );
  } else if (list && list.enabled === false) {
    body = (
      <p className="at-box">
        <Icon name="lock" size={15} /> A workspace owner turned API tokens off here, so apps can't sign in to {workspaceName} for now.
      </p>
    );
  } else {
    body = (
      <>
        <SignedInTools list={list} failed={failed} loading={loading} onCheck={load} />
        <ol className="at-steps">
          <ConnectStep n={1} title="Install the quorvane command" detail="It's what your apps start. One line, for your user only.">
            <Tabs label="System" items={(Object.keys(OS_LABELS) as DesktopOs[]).map((id) => [id, OS_LABELS[id]])} value={system} onChange={setSystem} />
            <CodeBlock label={shellLabel} lines={[cliInstallCommand(system)]} />
            <p className="at-field__hint">
              Check it with <code>quorvane --version</code>. {system === "windows" ? "Open a new PowerShell window first." : "It goes in ~/.local/bin; open a new terminal if it isn't found."}
            </p>
          </ConnectStep>
          <ConnectStep n={2} title="Make an API token" detail="A token made for one app, so you can see it's in use and revoke it on its own.">
            <Button variant="secondary" icon="key-round" onClick={() => setMaking(true)}>
              Make a token for {app === "other" ? "an AI tool" : AI_TOOL_LABELS[app]}
            </Button>
            <p className="at-field__hint">Read and write · rooms, messages, files, to-dos, search and agents · 90 days. Copy it when it's shown.</p>
          </ConnectStep>
          <ConnectStep n={3} title="Sign in with it" detail="With the token copied, run this. It reads the token from the clipboard, so it never shows on screen or in your history.">
            <CodeBlock label={shellLabel} lines={[cliSignInCommand(system, server)]} />
            {system === "linux" ? <p className="at-field__hint">On Wayland, use wl-paste instead of xclip.</p> : null}
          </ConnectStep>
          <ConnectStep n={4} title="Add Quorvane to your app">
            <Tabs label="App" items={(Object.keys(AI_TOOL_LABELS) as AiTool[]).map((id) => [id, AI_TOOL_LABELS[id]])} value={app} onChange={setApp} />
            <p>{setup.how}</p>
            {setup.lines.length > 0 ? <CodeBlock label={setup.file ?? (setup.isFile ? "Settings" : "Terminal")} lines={setup.lines} file={setup.isFile} /> : null}
            {setup.then ? <p className="at-field__hint">{setup.then}</p> : null}
            <p className="at-field__hint">
              Another workspace on a different server? Sign in there too (step 3 with its address), then add a second entry named after it, such as <code>{example}</code>,
              with its <code>--server</code>.
            </p>
          </ConnectStep>
        </ol>
        <AssistantInstructionEditor />
        {making ? (
          <NewTokenDialog
            onClose={() => setMaking(false)}
            onMade={load}
            preset={{ name: aiToolTokenName(app, host), access: AI_TOOL_TOKEN_PRESET.access, areas: AI_TOOL_TOKEN_PRESET.areas, days: AI_TOOL_TOKEN_PRESET.days }}
          />
        ) : null}
      </>
    );
  }

  return (
    <section id={aiToolsSectionId} className="at-section">
      <h3 className="sec-group__title">Connect your AI tools</h3>
      <p className="at-intro">
        Let Claude Desktop, Claude Code, Codex or any MCP app talk to Quorvane: ask your agents, post updates, read rooms. They act as you, with your access, and what
        they post is tagged with the app it came from.
      </p>
      {body}
    </section>
  );
}

function AssistantInstructionEditor() {
  const ws = useWorkspace();
  const toast = useToast();
  const [roomId, setRoomId] = useState("");
  const [project, setProject] = useState("");
  const [edited, setEdited] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);

  const rooms = useMemo(
    () =>
      ws.state.conversations.values()
        .filter((c) => c.kind === "room" && c.memberIds.includes(ws.me.id) && !c.archivedAt)
        .sort((a, b) => (a.name ?? "").localeCompare(b.name ?? "")),
    [ws.state.conversations, ws.me.id],
  );
  const room = rooms.find((r) => r.id === roomId) ?? null;
  const agents = ws.agents.filter((a) => !a.agent?.job && ws.canUseAgent(a)).map((a) => a.handle);
  const generated = assistantInstruction({
    workspace: ws.state.workspace.name ?? "",
    server: ws.account.server,
    room: room ? { name: room.name ?? "", private: Boolean(room.private) } : null,
    project,
    agents,
  });
  const text = edited ?? generated;

  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 1800);
    return () => clearTimeout(timer);
  }, [copied]);

  return (
    <div className="at-instruction">
      <h4 className="at-step__title">An instruction for your assistant</h4>
      <p className="at-field__hint">
        Paste this into its <code>CLAUDE.md</code>, <code>AGENTS.md</code> or custom instructions. It says how to ask your agents and when to post a project's updates to
        its room. Read it and delete what you don't need.
      </p>
      <div className="at-instruction__inputs">
        <label className="at-field">
          <span className="at-field__label">Room for the project's updates</span>
          <select value={roomId} onChange={(e) => setRoomId(e.target.value)}>
            <option value="">Pick a room…</option>
            {rooms.map((r) => (
              <option key={r.id} value={r.id}>
                {r.private ? `${r.name} (private)` : `#${r.name}`}
              </option>
            ))}
          </select>
        </label>
        <label className="at-field">
          <span className="at-field__label">Project</span>
          <span className="at-field__hint">What you call it. The room's name if empty.</span>
          <input maxLength={60} placeholder={room?.name || "quorvane"} value={project} onChange={(e) => setProject(e.target.value)} />
        </label>
      </div>
      <textarea className="at-instruction__text" rows={22} spellCheck={false} aria-label="Instruction for your assistant" value={text} onChange={(e) => setEdited(e.target.value)} />
      <div className="at-instruction__actions">
        {edited !== null ? (
          <Button variant="ghost" onClick={() => setEdited(null)}>
            Start over
          </Button>
        ) : null}
        <Button
          variant="secondary"
          icon="download"
          onClick={() =>
            void saveDownload("AGENTS.md", text).then(
              (path) => toast(path ? `Saved to ${path}` : "Downloaded AGENTS.md"),
              (failure) => toast(errorText(failure), { tone: "danger" }),
            )
          }
        >
          Download as AGENTS.md
        </Button>
        <Button
          icon={copied ? "check" : "copy"}
          onClick={() =>
            void copyText(text).then((ok) => {
              if (ok) setCopied(true);
              else toast("Couldn't copy. Select it and copy it yourself.", { tone: "danger" });
            })
          }
        >
          {copied ? "Copied" : "Copy instruction"}
        </Button>
      </div>
    </div>
  );
}

/** The account part "AI tools and tokens": the guide, then the person's own tokens. */
export function AiToolsAccountSection({ onNavigate }: { onNavigate?: (target: SettingsTarget | null) => void }) {
  const ws = useWorkspace();
  return (
    <>
      <SectionHeader title="AI tools and tokens" sub="Connect Claude, Codex and other tools to Quorvane, and manage the API tokens you've made." />
      <ConnectAiToolsSection />
      {hasFeature(ws.state.workspace, "api-tokens") ? <ApiTokensSection onNavigate={onNavigate} /> : null}
    </>
  );
}
