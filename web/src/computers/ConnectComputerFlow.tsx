import { useEffect, useState, type FormEvent } from "react";
import type { SettingsTarget } from "../workspace/navigation";
import { firstName } from "../lib/format";
import { computerKind } from "../lib/shell";
import { Button, CodeBlock, Spinner, TextInput, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { AlwaysOnBadge, ServerGatewaySetup } from "./alwaysOn";
import { canCreateAgent, FlowStep, type PageMode } from "./flowParts";
import { GatewayRequirementsNote } from "./notes";
import { platform } from "./platform";

/** Marks the first occurrence of the token in a line for the code block. */
function markToken(line: string, token: string): string {
  const at = token ? line.indexOf(token) : -1;
  return at < 0 ? line : `${line.slice(0, at)}[[${token}]]${line.slice(at + token.length)}`;
}

export interface ConnectComputerFlowProps {
  mode: Exclude<PageMode, null | { kind: "wsl" }>;
  setMode: (mode: PageMode) => void;
  onNavigate: (target: SettingsTarget | null) => void;
}

export function ConnectComputerFlow({ mode, setMode, onNavigate }: ConnectComputerFlowProps) {
  const ws = useWorkspace();
  const toast = useToast();
  const issued = mode.kind === "issued" ? mode.issued : null;
  const server = mode.kind === "add" ? mode.server : Boolean(issued?.server) || issued?.gateway.kind === "server";
  const first = firstName(ws.user.name || ws.me.displayName);
  const [name, setName] = useState(() => (server ? `${first}'s server` : platform.inShell() ? "" : `${first}'s ${computerKind()}`));
  const [creating, setCreating] = useState(false);

  const current = issued ? (ws.state.gateways[issued.gateway.id] ?? issued.gateway) : null;
  // A computer counts as connected only once it was seen offline and then online: a new token
  // on a running computer first takes its old connection down.
  const [sawOffline, setSawOffline] = useState(false);
  useEffect(() => {
    if (current && !current.online) setSawOffline(true);
  }, [current]);
  const connected = Boolean(current && sawOffline && current.online);
  const shownName = current?.name ?? name.trim();

  const create = (event: FormEvent) => {
    event.preventDefault();
    const trimmed = name.trim();
    if (!trimmed || creating) return;
    setCreating(true);
    ws.api
      .addGateway(trimmed, server ? "server" : "computer")
      .then((answer) => setMode({ kind: "issued", issued: answer }))
      .catch((cause: unknown) => {
        toast(cause instanceof Error ? cause.message : String(cause), { tone: "danger" });
        setCreating(false);
      });
  };

  const versions = current
    ? [current.info?.hostname, current.info?.claudeCodeVersion ? `Claude Code ${current.info.claudeCodeVersion}` : null, codexVersion(current.info?.runtimes)]
        .filter(Boolean)
        .join(" · ")
    : "";

  return (
    <section className="st-connect" aria-label={server ? "Add a server computer" : "Connect a computer"}>
      <FlowStep n={1} look={issued ? "done" : "on"} title="Name it">
        {issued ? (
          <p>{issued.gateway.name}</p>
        ) : (
          <form onSubmit={create}>
            <label className="qv-field">
              <span className="qv-field__label">Computer name</span>
              <TextInput
                autoFocus
                maxLength={60}
                value={name}
                placeholder={server ? "Team server, Hetzner box…" : "Studio Mac mini, build server…"}
                onChange={(event) => setName(event.target.value)}
              />
            </label>
            <p className="qv-field__hint">
              {server
                ? "Your agents run on it with your login, all the time. Your stand-in and status reporter can use it while your laptop sleeps."
                : "Something your team will recognise in agent lists."}
            </p>
            <div className="st-connect__actions">
              <Button type="submit" disabled={!name.trim() || creating}>
                {creating ? "Creating…" : "Create token"}
              </Button>
              <Button type="button" variant="ghost" onClick={() => setMode(null)}>
                Cancel
              </Button>
            </div>
          </form>
        )}
      </FlowStep>
      <FlowStep n={2} look={issued ? (connected ? "done" : "on") : "wait"} title={server ? `Start ${shownName || "it"} on your server` : `Run these on ${shownName || "it"}`}>
        {!issued ? (
          <p>{server ? "You'll get a docker command for Quorvane's gateway image, with a one-time token." : "You'll get the commands to run there, with a one-time token."}</p>
        ) : (
          <>
            {issued.server ? (
              <ServerGatewaySetup setup={issued.server} token={issued.token} />
            ) : (
              <>
                <CodeBlock label="Terminal · on that computer" lines={issued.commands.map((line) => markToken(line, issued.token))} />
                <GatewayRequirementsNote />
              </>
            )}
            <p className="qv-pc__note qv-pc__note--warn">
              <strong>This token is shown only once.</strong> Copy the commands now. If you lose them, choose New token on this computer.
            </p>
          </>
        )}
      </FlowStep>
      <FlowStep n={3} look={connected ? "done" : issued ? "on" : "wait"} title="Wait for it">
        {!issued || !current ? (
          <p>It shows up here when it connects.</p>
        ) : connected ? (
          <>
            <p className="st-connect__done">
              {current.name} is connected. {current.alwaysOn ? <AlwaysOnBadge /> : null}
            </p>
            {versions ? <p>{versions}</p> : null}
            <div className="st-connect__actions">
              {canCreateAgent() ? <Button onClick={() => onNavigate({ tab: "agents", agentId: "new" })}>Create an agent on it</Button> : null}
              <Button variant="secondary" onClick={() => setMode(null)}>
                Done
              </Button>
            </div>
          </>
        ) : (
          <>
            <p className="st-connect__wait" role="status">
              <Spinner /> Waiting for {current.name} to connect…
            </p>
            <p>It appears below as soon as the gateway starts. Then create an agent on it.</p>
            <div className="st-connect__actions">
              <Button variant="secondary" onClick={() => setMode(null)}>
                Done
              </Button>
            </div>
          </>
        )}
      </FlowStep>
    </section>
  );
}

function codexVersion(runtimes: { runtime: string; [field: string]: unknown }[] | undefined): string | null {
  const codex = runtimes?.find((r) => r.runtime === "codex");
  return codex && typeof codex.version === "string" && codex.version ? `Codex ${codex.version}` : null;
}
