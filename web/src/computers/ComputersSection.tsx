import { useEffect, useMemo, useState } from "react";
import { hasFeature } from "../api/features";
import type { Gateway } from "../api/types";
import { ownValue } from "../lib/outside";
import type { SectionProps } from "../settings/sectionProps";
import { Button, EmptyState } from "../ui";
import { ClaudeCodeLocatorPanel, useClaudeCodeLocator } from "../onboarding/ClaudeCodeLocator";
import { compareVersions } from "../updates/versions";
import { useWorkspace } from "../workspace/context";
import { ComputerRow } from "./ComputerRow";
import { ConnectComputerFlow } from "./ConnectComputerFlow";
import type { PageMode } from "./flowParts";
import { platform, wslAvailable } from "./platform";
import { ThisComputerCard } from "./ThisComputerCard";
import { findThisComputer, readThisComputer, useLocalGateway } from "./thisComputer";
import { readWslComputers, useWslDistros } from "./wslComputers";
import { WslSetupFlow } from "./WslSetupFlow";
import "./computers.css";

/** Which Claude Code this Windows computer's agents use: the Windows one or one inside WSL. */
function ClaudeCodeLocatorForSettings() {
  const model = useClaudeCodeLocator(true);
  return <ClaudeCodeLocatorPanel {...model} variant="settings" />;
}

export function ComputersSection({ target, onNavigate, layout }: Pick<SectionProps, "target" | "onNavigate" | "layout">) {
  const ws = useWorkspace();
  const server = ws.account.server;
  const workspaceId = ws.api.workspaceId ?? ws.state.workspace.id;
  const inApp = platform.inShell();
  const mac = useLocalGateway(server);
  const [mode, setMode] = useState<PageMode>(target.addComputer ? { kind: "add", server: false } : null);
  const [flowKey, setFlowKey] = useState(0);
  const [wslVersion, setWslVersion] = useState(0);

  useEffect(() => {
    if (target.addComputer) setMode({ kind: "add", server: false });
  }, [target.addComputer]);

  const gateways = useMemo(() => Object.values(ws.state.gateways).sort((a, b) => a.name.localeCompare(b.name)), [ws.state.gateways]);
  const record = readThisComputer(server, workspaceId);
  const found = findThisComputer(gateways, ws.me.id, mac.connections, mac.hostname, record);
  const distros = useWslDistros(wslAvailable());
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the version says the stored computers changed
  const wslRecords = useMemo(() => readWslComputers(server, workspaceId), [server, workspaceId, wslVersion]);
  const newestClaudeCode = gateways.reduce<string | null>((best, g) => {
    const v = g.info?.claudeCodeVersion ?? null;
    return v && (!best || compareVersions(v, best) > 0) ? v : best;
  }, null);
  const serverComputers = hasFeature(ws.state.workspace, "server-computers");
  const any = gateways.length > 0;

  const open = (next: PageMode) => {
    setFlowKey((n) => n + 1);
    setMode(next);
  };
  const here = (g: Gateway) => mac.local?.available === true && found.gateway?.id === g.id;
  const mine = gateways.filter((g) => g.ownerMemberId === ws.me.id);
  const theirs = gateways.filter((g) => g.ownerMemberId !== ws.me.id);
  const online = gateways.filter((g) => g.online).length;
  const agentCount = Object.values(ws.state.members).filter((m) => m.kind === "agent" && ownValue(ws.state.gateways, m.agent?.gatewayId)).length;

  const row = (g: Gateway) => (
    <ComputerRow
      key={g.id}
      gateway={g}
      newestClaudeCode={newestClaudeCode}
      here={here(g)}
      wsl={ownValue(wslRecords, g.id) ?? null}
      onNewToken={(issued) => open({ kind: "issued", issued })}
      onWslChanged={() => setWslVersion((n) => n + 1)}
    />
  );

  return (
    <section className="qv-settings-section qv-computers">
      <header className="qv-computers__header">
        <div>
          <h2>Computers</h2>
          <p>Agents run on these computers with their owner's Claude Code or Codex login. Keep the gateway running and they stay available.</p>
        </div>
        {mode === null ? (
          <div className="qv-computers__actions">
            {any || inApp || !serverComputers ? (
              <Button icon="plus" variant={serverComputers || inApp || any ? "secondary" : "primary"} onClick={() => open({ kind: "add", server: false })}>
                {inApp ? "Another computer" : "Add a computer"}
              </Button>
            ) : null}
            {wslAvailable() && distros.length > 0 ? (
              <Button icon="terminal" variant="secondary" onClick={() => open({ kind: "wsl" })}>
                Add WSL as a computer
              </Button>
            ) : null}
            {serverComputers ? (
              <Button icon="server" variant={inApp || any ? "secondary" : "primary"} onClick={() => open({ kind: "add", server: true })}>
                Add a server computer
              </Button>
            ) : null}
          </div>
        ) : null}
      </header>
      {inApp ? <ThisComputerCard mac={mac} gateway={found.gateway} connection={found.connection} locator={wslAvailable() ? <ClaudeCodeLocatorForSettings /> : null} /> : null}
      {any ? (
        <div className="qv-computers__figures">
          <p>
            <strong>
              {online}/{gateways.length}
            </strong>{" "}
            online
          </p>
          <p>
            <strong>{agentCount}</strong> agents across them
          </p>
          <p>
            <strong>{gateways.length - online}</strong> need attention
          </p>
        </div>
      ) : null}
      {mode?.kind === "wsl" ? (
        <WslSetupFlow key={flowKey} distros={distros} setMode={setMode} onNavigate={onNavigate} onSaved={() => setWslVersion((n) => n + 1)} />
      ) : mode ? (
        <ConnectComputerFlow key={flowKey} mode={mode} setMode={setMode} onNavigate={onNavigate} />
      ) : null}
      {!any && !mode && !inApp ? (
        <EmptyState
          icon="monitor"
          action={
            <Button icon="plus" onClick={() => open({ kind: "add", server: false })}>
              Add a computer
            </Button>
          }
        >
          No computers connected yet. Add the computer your agents should run on.
        </EmptyState>
      ) : null}
      {mine.length > 0 ? (
        <>
          <h3 className="qv-computers__group">Your computers · {mine.length}</h3>
          <div className={`qv-computers__grid${layout.compact ? " qv-computers__grid--one" : ""}`}>{mine.map(row)}</div>
        </>
      ) : null}
      {theirs.length > 0 ? (
        <>
          <h3 className="qv-computers__group">Teammates' computers · {theirs.length}</h3>
          <p className="qv-computers__note">Your teammates' agents run on these. Only the owner can make a new token.</p>
          <div className={`qv-computers__grid${layout.compact ? " qv-computers__grid--one" : ""}`}>{theirs.map(row)}</div>
        </>
      ) : null}
    </section>
  );
}
