import { useState } from "react";
import { hasFeature } from "../api/features";
import type { Gateway, IssuedGateway, Member } from "../api/types";
import { firstName, formatAge, formatLastSeen, pluralize } from "../lib/format";
import { computerWord } from "../lib/shell";
import { Avatar, Banner, CodeBlock, ConfirmButton, IconButton, TextInput, useToast } from "../ui";
import { compareVersions } from "../updates/versions";
import { useWorkspace } from "../workspace/context";
import { acpAgentsOf, acpRuntimeInfo } from "../agents/model";
import { WorkspaceComputerToggle } from "../agents/OwnershipSection";
import { AlwaysOnBadge, AlwaysOnToggle, ServerGatewayTroubleshooting } from "./alwaysOn";
import { ComputerIcon } from "./flowParts";
import { GatewayVersionNote } from "./notes";
import { removeWslComputer, type WslComputerRecord } from "./wslComputers";
import { WslComputerDetails, WslGatewayActions } from "./WslGatewayParts";

export interface ComputerRowProps {
  gateway: Gateway;
  newestClaudeCode: string | null;
  here: boolean;
  wsl?: WslComputerRecord | null;
  onNewToken: (issued: IssuedGateway) => void;
  onWslChanged: () => void;
}

const shortDate = (iso: string | null | undefined) => {
  const date = iso ? new Date(iso) : null;
  return date && !Number.isNaN(date.getTime()) ? date.toLocaleDateString("en-US", { month: "short", day: "numeric", year: "numeric" }) : "—";
};

const message = (cause: unknown) => (cause instanceof Error ? cause.message : String(cause));

export function ComputerRow({ gateway, newestClaudeCode, here, wsl, onNewToken, onWslChanged }: ComputerRowProps) {
  const ws = useWorkspace();
  const toast = useToast();
  const [renaming, setRenaming] = useState<string | null>(null);
  const mine = gateway.ownerMemberId === ws.me.id;
  const workspaceOwner = ws.me.role === "owner";
  const manage = mine || workspaceOwner;
  const online = gateway.online;
  const everSeen = Boolean(gateway.lastSeenAt || gateway.connectedAt);
  const agents: Member[] = Object.values(ws.state.members).filter((m) => m.kind === "agent" && m.agent?.gatewayId === gateway.id);
  const agentIds = new Set(agents.map((a) => a.id));
  // The server counts every waiting request; the runs this window has loaded are only those of the
  // conversations opened here, so they stand in only for a server that doesn't count.
  const waiting = online
    ? 0
    : typeof gateway.waiting === "number" && Number.isFinite(gateway.waiting)
      ? Math.max(0, Math.floor(gateway.waiting))
      : Object.values(ws.state.runs).filter((r) => agentIds.has(r.agentMemberId) && r.status === "queued" && r.waitReason === "computer_offline").length;
  const owner = ws.member(gateway.ownerMemberId);
  const names = agents.map((a) => a.displayName).join(" & ");

  const saveName = () => {
    const next = (renaming ?? "").trim();
    setRenaming(null);
    if (!next || next === gateway.name) return;
    ws.api.renameGateway(gateway.id, next).catch((cause: unknown) => toast(message(cause), { tone: "danger" }));
  };

  const newToken = () => {
    ws.api.newGatewayToken(gateway.id).then(onNewToken, (cause: unknown) => toast(message(cause), { tone: "danger" }));
  };

  const remove = async () => {
    try {
      await ws.api.removeGateway(gateway.id);
    } catch (cause) {
      toast(message(cause), { tone: "danger" });
      return;
    }
    toast(`Removed ${gateway.name}`);
    if (wsl && ws.api.workspaceId) {
      const warning = await removeWslComputer(ws.account.server, ws.api.workspaceId, gateway.id, wsl);
      onWslChanged();
      if (warning) toast(warning, { tone: "danger" });
    }
  };

  const removeLabel = wsl
    ? `Remove and uninstall from ${wsl.distro}${agents.length ? `; ${names} stop` : ""}`
    : agents.length
      ? `Remove; ${names} stop`
      : "Remove it";

  const age = formatAge(gateway.connectedAt);
  const stateLine = online
    ? age === "just now" || !age
      ? "Online · just connected"
      : `Online · connected for ${age}`
    : gateway.lastSeenAt
      ? `Offline · last seen ${formatLastSeen(gateway.lastSeenAt)}`
      : "Offline · never connected";

  const claude = gateway.info?.claudeCodeVersion;
  const outdated = Boolean(claude && newestClaudeCode && compareVersions(claude, newestClaudeCode) < 0);
  const runtimes = gateway.info?.runtimes;
  const codex = runtimes?.find((r) => r.runtime === "codex");
  const codexText =
    codex && typeof codex.version === "string" && codex.version ? `${codex.version}${codex.signedIn === false ? " · not signed in" : ""}` : "Not found";

  const ownerFirst = firstName(owner?.displayName);
  const head = `${waiting ? `${pluralize(waiting, "request")} waiting. ` : ""}${
    mine ? (everSeen ? "Reconnect it to resume its agents." : "Connect it to run its agents.") : `Ask ${ownerFirst} to ${everSeen ? "reconnect" : "connect"} it.`
  }`;

  return (
    <article className={`qv-pc ${online ? "qv-pc--on" : "qv-pc--off"}`} aria-label={gateway.name}>
      <header className="qv-pc__head">
        <span className={`qv-pc__icon${online ? " qv-pc__icon--pulse" : ""}`} aria-hidden="true">
          <ComputerIcon gateway={gateway} />
        </span>
        {renaming !== null ? (
          <TextInput
            aria-label="Computer name"
            autoFocus
            maxLength={60}
            value={renaming}
            onChange={(event) => setRenaming(event.target.value)}
            onBlur={saveName}
            onKeyDown={(event) => {
              if (event.key === "Enter") saveName();
              else if (event.key === "Escape") {
                event.preventDefault();
                setRenaming(null);
              }
            }}
          />
        ) : (
          <h4 className="qv-pc__name">
            {gateway.name}
            {gateway.alwaysOn ? <AlwaysOnBadge /> : null}
            <span className="qv-pc__whose">
              {!mine ? ` · ${owner?.displayName ?? "Someone"}` : ""}
              {here ? ` · this ${computerWord}` : ""}
            </span>
          </h4>
        )}
        {mine && renaming === null ? <IconButton icon="pencil" label="Rename" size="sm" onClick={() => setRenaming(gateway.name)} /> : null}
      </header>
      <p className="qv-pc__state">{stateLine}</p>
      {manage ? (
        <div className="qv-pc__actions">
          {mine && !here ? (
            <ConfirmButton confirmLabel="Disconnect and make a new token" onConfirm={newToken}>
              New token
            </ConfirmButton>
          ) : null}
          <ConfirmButton confirmLabel={removeLabel} onConfirm={() => void remove()}>
            Remove
          </ConfirmButton>
        </div>
      ) : null}
      <dl className="qv-pc__details">
        <dt>Hostname</dt>
        <dd>{gateway.info?.hostname || "—"}</dd>
        <WslComputerDetails gateway={gateway} record={wsl} />
        <dt>Claude Code</dt>
        <dd>
          {claude ?? (everSeen ? "Not found" : "—")}
          {outdated ? <span className="qv-pc__mark"> update</span> : null}
        </dd>
        {runtimes ? (
          <>
            <dt>Codex</dt>
            <dd>{codexText}</dd>
          </>
        ) : null}
        {acpRuntimeInfo(gateway) ? (
          <>
            <dt>ACP agents</dt>
            <dd>{acpAgentsOf(gateway).map((adapter) => adapter.name).join(", ") || "None found · custom commands work"}</dd>
          </>
        ) : null}
        <dt>Gateway</dt>
        <dd>
          {online ? "Running" : everSeen ? "Not responding" : "Not connected yet"}
          {gateway.info?.version ? ` · ${gateway.info.version}` : ""}
        </dd>
        <dt>Token</dt>
        <dd>Created {shortDate(gateway.tokenCreatedAt)}</dd>
      </dl>
      {mine && wsl ? <WslGatewayActions gateway={gateway} record={wsl} /> : null}
      <div className="qv-pc__runs">
        <h5>Runs</h5>
        {agents.length === 0 ? (
          <p>No agents yet</p>
        ) : (
          <ul>
            {agents.map((agent) => {
              const working = ws.agentRunning(agent.id);
              return (
                <li key={agent.id}>
                  <Avatar name={agent.displayName} handle={agent.handle} kind="agent" size={20} offline={!online} working={working} memberId={agent.id} />
                  {agent.displayName} <span className="qv-pc__run-state">{working ? "working" : online ? "ready" : "paused"}</span>
                </li>
              );
            })}
          </ul>
        )}
      </div>
      {mine && !here && hasFeature(ws.state.workspace, "server-computers") ? <AlwaysOnToggle gateway={gateway} /> : null}
      {mine && workspaceOwner && hasFeature(ws.state.workspace, "agent-ownership") ? <WorkspaceComputerToggle gateway={gateway} /> : null}
      {mine && online ? <GatewayVersionNote gateway={gateway} /> : null}
      {!online ? (
        <div className="qv-pc__alert">
          {mine ? (
            <details open>
              <summary>{head}</summary>
              <OfflineHelp gateway={gateway} here={here} everSeen={everSeen} />
            </details>
          ) : (
            <Banner tone="warning">{head}</Banner>
          )}
        </div>
      ) : null}
    </article>
  );
}

function OfflineHelp({ gateway, here, everSeen }: { gateway: Gateway; here: boolean; everSeen: boolean }) {
  if (here) return <p>Its gateway runs inside Quorvane: see This {computerWord}, above. Once it reconnects it picks up waiting requests.</p>;
  if (gateway.alwaysOn) return <ServerGatewayTroubleshooting gateway={gateway} />;
  if (everSeen) {
    return (
      <>
        <p>Wake {gateway.name}. The gateway starts again when you log in there; if it doesn't, run:</p>
        <CodeBlock label="Terminal · on that computer" lines={["npx quorvane-gateway@latest service install"]} />
        <p>It reconnects with its existing token and picks up waiting requests.</p>
      </>
    );
  }
  return <p>It hasn't connected yet. Run its commands on {gateway.name}, or choose New token to get them again.</p>;
}

