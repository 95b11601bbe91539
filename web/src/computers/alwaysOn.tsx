import { useState } from "react";
import type { Gateway, ServerComputerSetup } from "../api/types";
import { CodeBlock, Icon, Tabs, Toggle, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import "./computers.css";

/* Always-on computers: servers whose gateway runs in a container and stays on. */

export function AlwaysOnBadge({ title = "Runs all the time, on a server" }: { title?: string }) {
  return (
    <span className="qv-always-on" title={title}>
      <Icon name="server" size={12} />
      Always on
    </span>
  );
}

/** The line with the token and the claude setup-token placeholder each marked, first occurrence only. */
export function markSetupSecrets(line: string, token: string): string {
  let out = line;
  for (const secret of [token, "<from claude setup-token>"]) {
    if (!secret) continue;
    const at = out.indexOf(secret);
    if (at >= 0) out = `${out.slice(0, at)}[[${secret}]]${out.slice(at + secret.length)}`;
  }
  return out;
}

export function ServerGatewaySetup({ setup, token }: { setup: ServerComputerSetup; token: string }) {
  const [tab, setTab] = useState("beside");
  const mark = (lines: string[]) => lines.map((line) => markSetupSecrets(line, token));
  return (
    <div className="qv-server-setup">
      <Tabs
        tabs={[
          { id: "beside", label: "Beside your Quorvane server" },
          { id: "docker", label: "Any machine with Docker" },
        ]}
        value={tab}
        onChange={setTab}
      />
      {tab === "beside" ? (
        <>
          <p>
            On the machine that runs Quorvane, in its <code>deploy</code> folder: copy <code>gateway.env.example</code> to <code>gateway.env</code> with these
            lines, then start it.
          </p>
          <CodeBlock file label="gateway.env · deploy folder" lines={mark(setup.composeEnv)} />
          <CodeBlock label="Terminal · deploy folder" lines={setup.compose} />
        </>
      ) : (
        <>
          <p>On a server or a machine that stays on. It connects out to Quorvane: no open port needed.</p>
          <CodeBlock label="Terminal · on that machine" lines={mark(setup.dockerRun)} />
        </>
      )}
      <p className="qv-pc__note">
        <strong>Sign its models in.</strong> For Claude Code, run <code>claude setup-token</code> on your own computer and paste what it prints as{" "}
        <code>CLAUDE_CODE_OAUTH_TOKEN</code>, or use <code>ANTHROPIC_API_KEY</code>. For Codex, add <code>OPENAI_API_KEY</code>. Agents use your login, as on
        your laptop.
      </p>
    </div>
  );
}

export function AlwaysOnToggle({ gateway }: { gateway: Gateway }) {
  const ws = useWorkspace();
  const toast = useToast();
  const [sending, setSending] = useState(false);
  const reported = gateway.info?.alwaysOn === true;
  const followsReport = gateway.alwaysOnSetting === null || gateway.alwaysOnSetting === undefined;
  const detail =
    followsReport && reported
      ? "Its gateway runs in Quorvane's server image. Your stand-in and status reporter can use it while your laptop is off."
      : "A server that stays on. Your stand-in and status reporter can use it while your laptop is off.";
  const change = (next: boolean) => {
    setSending(true);
    // Back to what the gateway reports, the computer follows its own report again.
    ws.api
      .setGatewayAlwaysOn(gateway.id, next === reported ? null : next)
      .catch((cause: unknown) => toast(cause instanceof Error ? cause.message : String(cause), { tone: "danger" }))
      .finally(() => setSending(false));
  };
  return <Toggle label="Always on" detail={detail} checked={gateway.alwaysOn === true} disabled={sending} onChange={change} />;
}

export function ServerGatewayTroubleshooting({ gateway }: { gateway: Gateway }) {
  return (
    <div className="qv-pc__help">
      <p>Check its container on the server. It restarts on its own unless it was stopped:</p>
      <CodeBlock label="Terminal · on the server" lines={["docker ps --filter name=quorvane-gateway", "docker logs --tail 50 quorvane-gateway"]} />
      <p>If it says the token was rejected, choose New token on {gateway.name} and start it again with the new one.</p>
    </div>
  );
}

export interface AlwaysOnFallback {
  enabled: boolean;
  computer?: { name: string; online: boolean } | null;
}

export function AlwaysOnFallbackLine({ what, fallback }: { what: string; fallback: AlwaysOnFallback | null | undefined }) {
  const computer = fallback?.computer;
  return (
    <p className="qv-always-on-line">
      {what}{" "}
      {computer ? (
        <>
          <AlwaysOnBadge /> {computer.name}
          {computer.online ? " · online" : " · offline"}
        </>
      ) : (
        "You have no always-on computer yet: add a server computer in Computers."
      )}
    </p>
  );
}
