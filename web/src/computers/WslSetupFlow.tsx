import { useEffect, useRef, useState, type FormEvent } from "react";
import type { Gateway } from "../api/types";
import type { SettingsTarget } from "../workspace/navigation";
import { Banner, Button, Icon, Spinner, TextInput, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import type { WslDistro } from "./claude";
import { canCreateAgent, FlowStep, type PageMode } from "./flowParts";
import { serverAddress } from "./gateway";
import { DEFAULT_WSL_DEPS, distroClaudeLabel, rememberWslComputer, wslComputerName, type WslDeps } from "./wslComputers";
import { parseWslLine, parseWslProbe, RELEASE_BASE, wslErrorText, wslInstallScript, wslProbeScript, wslRemoveScript, wslWarningText, type KeepAlive } from "./wslScripts";

/** How long a ready computer may stay offline before the flow points at the gateway's log. */
const WSL_ONLINE_HINT_MS = 45_000;
const LOG_LINES = 200;
export const LOGON_TASK_WARNING = "Windows wouldn't create the logon task, so the gateway runs while Quorvane is open, not after a restart.";

type Phase = "pick" | "running" | "ready" | "failed";

interface Progress {
  steps: string[];
  warnings: string[];
  log: string[];
  error: string | null;
}

const EMPTY: Progress = { steps: [], warnings: [], log: [], error: null };

export interface WslSetupFlowProps {
  distros: WslDistro[];
  setMode: (mode: PageMode) => void;
  onNavigate: (target: SettingsTarget | null) => void;
  onSaved: () => void;
  deps?: WslDeps;
}

export function WslSetupFlow({ distros, setMode, onNavigate, onSaved, deps = DEFAULT_WSL_DEPS }: WslSetupFlowProps) {
  const ws = useWorkspace();
  const toast = useToast();
  const taken = Object.values(ws.state.gateways).map((g) => g.name);
  const initial = distros.find((d) => d.isDefault) ?? distros[0] ?? null;
  const [distro, setDistro] = useState<string>(initial?.name ?? "");
  const [name, setName] = useState(() => (initial ? wslComputerName(ws.me.displayName, initial.name, taken) : ""));
  const [typed, setTyped] = useState(false);
  const [creating, setCreating] = useState(false);
  // The one-time token stays in memory only, for "Try again".
  const [created, setCreated] = useState<{ gateway: Gateway; token: string } | null>(null);
  const [phase, setPhase] = useState<Phase>("pick");
  const [progress, setProgress] = useState<Progress>(EMPTY);
  const [method, setMethod] = useState<KeepAlive | null>(null);
  const [showLog, setShowLog] = useState(false);
  const [readyAt, setReadyAt] = useState<number | null>(null);
  const [late, setLate] = useState(false);
  const reportedMethod = useRef<KeepAlive | null>(null);
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  // Start from the default distro once the list arrives.
  useEffect(() => {
    if (distro || !initial) return;
    setDistro(initial.name);
    if (!typed) setName(wslComputerName(ws.me.displayName, initial.name, taken));
  }, [initial, distro, typed, ws.me.displayName, taken]);

  const current = created ? ws.state.gateways[created.gateway.id] : undefined;
  const online = current?.online === true;
  useEffect(() => {
    if (phase !== "ready" || online || readyAt === null) return;
    const timer = setTimeout(() => setLate(true), Math.max(0, readyAt + WSL_ONLINE_HINT_MS - Date.now()));
    return () => clearTimeout(timer);
  }, [phase, online, readyAt]);

  const nameTaken = taken.includes(name.trim());
  const update = (change: (p: Progress) => Progress) => {
    if (shown.current) setProgress(change);
  };

  const setUp = async (d: string, computer: { gateway: Gateway; token: string }) => {
    setPhase("running");
    setProgress(EMPTY);
    setMethod(null);
    setLate(false);
    reportedMethod.current = null;
    let errorCode: string | null = null;
    try {
      update((p) => ({ ...p, steps: ["Looking inside the distro"] }));
      const probeLines: string[] = [];
      await deps.runScript(d, wslProbeScript(), (line) => probeLines.push(line));
      const probe = parseWslProbe(probeLines);
      if (!probe.user) throw new Error(`Couldn't run anything in ${d}. Open it once from the Start menu, then try again.`);
      const script = wslInstallScript({ systemd: probe.systemd, server: serverAddress(ws.account.server), token: computer.token, releases: RELEASE_BASE });
      const code = await deps.runScript(d, script, (raw) => {
        const line = parseWslLine(raw);
        if (line.kind === "step") update((p) => ({ ...p, steps: [...p.steps, line.text] }));
        else if (line.kind === "warn") update((p) => ({ ...p, warnings: [...p.warnings, wslWarningText(line.code, d)] }));
        else if (line.kind === "error") errorCode = line.code;
        else if (line.kind === "keepalive") reportedMethod.current = line.method;
        else if (line.kind === "log") update((p) => ({ ...p, log: [...p.log, line.text].slice(-LOG_LINES) }));
      });
      if (errorCode !== null) throw new Error(wslErrorText(errorCode, d));
      if (code !== 0) throw new Error(`The setup stopped before it finished (exit code ${code}). The details say where.`);
      const keepAlive = reportedMethod.current ?? "windows-task";
      update((p) => ({ ...p, steps: [...p.steps, "Keeping the distro awake"] }));
      try {
        // The logon task is made whatever the method; it runs only once it exists.
        await deps.keepAlive(d, "task_create");
        await deps.keepAlive(d, "task_run");
      } catch {
        update((p) => ({ ...p, warnings: [...p.warnings, LOGON_TASK_WARNING] }));
      }
      await deps.keepAlive(d, "hold").catch(() => {});
      if (ws.api.workspaceId) rememberWslComputer(ws.account.server, ws.api.workspaceId, computer.gateway.id, { distro: d, keepAlive });
      onSaved();
      if (!shown.current) return;
      setMethod(keepAlive);
      setReadyAt(Date.now());
      setPhase("ready");
    } catch (cause) {
      if (!shown.current) return;
      update((p) => ({ ...p, error: cause instanceof Error ? cause.message : String(cause) }));
      setPhase("failed");
    }
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const trimmed = name.trim();
    if (!distro || !trimmed || nameTaken || creating) return;
    setCreating(true);
    ws.api
      .addGateway(trimmed, "computer")
      .then((answer) => {
        const computer = { gateway: answer.gateway, token: answer.token };
        setCreated(computer);
        void setUp(distro, computer);
      })
      .catch((cause: unknown) => toast(cause instanceof Error ? cause.message : String(cause), { tone: "danger" }))
      .finally(() => setCreating(false));
  };

  const startOver = async () => {
    if (created) {
      await ws.api.removeGateway(created.gateway.id).catch(() => {});
      // What the failed run installed, else the Windows keep-alive, so no service is left behind.
      await deps.runScript(distro, wslRemoveScript(reportedMethod.current ?? "windows-task"), () => {}).catch(() => {});
      await deps.keepAlive(distro, "task_remove").catch(() => {});
      await deps.keepAlive(distro, "release").catch(() => {});
    }
    setMode(null);
  };

  const pick = (next: string) => {
    setDistro(next);
    if (!typed) setName(wslComputerName(ws.me.displayName, next, taken));
  };

  const d = distro;
  const selected = distros.find((x) => x.name === d);
  return (
    <section className="st-connect" aria-label="Add WSL as a computer">
      <FlowStep n={1} look={created ? "done" : "on"} title="Pick a distro">
        {created ? (
          <p>
            {d} · {created.gateway.name}
          </p>
        ) : (
          <form onSubmit={submit}>
            <div role="radiogroup" aria-label="WSL distro" className="st-connect__distros">
              {distros.map((x) => (
                <label key={x.name} className={`st-connect__distro${x.name === d ? " st-connect__distro--on" : ""}`}>
                  <input type="radio" name="wsl-distro" value={x.name} checked={x.name === d} onChange={() => pick(x.name)} />
                  <span>
                    <strong>
                      {x.name}
                      {x.isDefault ? " · default" : ""}
                    </strong>
                    <span className="st-connect__meta">
                      {x.state === "running" ? "Running" : "Stopped"} · WSL {x.wslVersion} · {distroClaudeLabel(x)}
                    </span>
                  </span>
                </label>
              ))}
            </div>
            <label className="qv-field">
              <span className="qv-field__label">Computer name</span>
              <TextInput
                maxLength={60}
                value={name}
                onChange={(event) => {
                  setTyped(true);
                  setName(event.target.value);
                }}
              />
            </label>
            {nameTaken ? (
              <p className="qv-field__error">You already have a computer called {name.trim()}. Pick another name.</p>
            ) : (
              <p className="qv-field__hint">Something your team will recognise in agent lists.</p>
            )}
            <div className="st-connect__actions">
              <Button type="submit" disabled={!d || !name.trim() || nameTaken || creating}>
                {creating ? "Creating…" : "Install and connect"}
              </Button>
              <Button type="button" variant="ghost" onClick={() => setMode(null)}>
                Cancel
              </Button>
            </div>
          </form>
        )}
      </FlowStep>
      <FlowStep n={2} look={phase === "ready" ? "done" : created ? "on" : "wait"} title={created ? `Install in ${d}` : "Install and connect"}>
        {!created ? (
          <p>Quorvane downloads its gateway into the distro, connects it with a one-time token that never appears on a command line, and keeps it running.</p>
        ) : (
          <>
            <ul className="st-connect__steps" role="status" aria-live="polite">
              {progress.steps.map((text, i) => {
                const last = i === progress.steps.length - 1 && phase === "running";
                return (
                  <li key={i}>
                    {last ? <Spinner /> : <Icon name="check" size={14} />} {last ? `${text}…` : text}
                  </li>
                );
              })}
            </ul>
            {progress.warnings.map((w, i) => (
              <Banner key={i} tone="warning">
                {w}
              </Banner>
            ))}
            {progress.error ? <Banner tone="danger">{progress.error}</Banner> : null}
            {progress.log.length > 0 ? (
              <>
                <Button size="sm" variant="link" onClick={() => setShowLog((v) => !v)}>
                  {showLog ? "Hide details" : "Show details"}
                </Button>
                {showLog ? (
                  <pre className="st-connect__log">
                    {progress.log.map((line, i) => (
                      <div key={i}>{line}</div>
                    ))}
                  </pre>
                ) : null}
              </>
            ) : null}
            {phase === "failed" ? (
              <div className="st-connect__actions">
                <Button onClick={() => void setUp(d, created)}>Try again</Button>
                <Button variant="secondary" onClick={() => void startOver()}>
                  Start over
                </Button>
              </div>
            ) : null}
          </>
        )}
      </FlowStep>
      <FlowStep n={3} look={phase === "ready" && online ? "done" : phase === "ready" ? "on" : "wait"} title="Wait for it">
        {phase !== "ready" || !created ? (
          <p>It shows up here when it connects.</p>
        ) : online && current ? (
          <>
            <p className="st-connect__done">
              {current.name} is online. Pick it when you create an agent.
            </p>
            <p>
              {[`WSL · ${d}`, `kept running by ${method === "systemd" ? "systemd" : "Windows task"}`, current.info?.claudeCodeVersion ? `Claude Code ${current.info.claudeCodeVersion}` : null]
                .filter(Boolean)
                .join(" · ")}
            </p>
            {current.info?.claudeCodeVersion && selected?.signedIn !== true ? (
              <p className="qv-pc__note">
                If Claude isn't signed in inside {d}: open the distro and run <code>claude</code>, then sign in.
              </p>
            ) : null}
            <div className="st-connect__actions">
              {canCreateAgent() ? <Button onClick={() => onNavigate({ tab: "agents", agentId: "new" })}>Create an agent on it</Button> : null}
              <Button variant="secondary" onClick={() => setMode(null)}>
                Done
              </Button>
            </div>
          </>
        ) : (
          <>
            <p className="st-connect__wait">
              <Spinner /> Waiting for {created.gateway.name} to connect…
            </p>
            <p>
              {late
                ? `Still nothing. Look at ~/.quorvane/gateway.log inside ${d}, or run quorvane-gateway status there.`
                : "It appears below as soon as the gateway reaches Quorvane."}
            </p>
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
