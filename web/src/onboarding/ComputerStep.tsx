import { useEffect, useState } from "react";
import { errorText } from "../api/errors";
import type { Gateway } from "../api/types";
import { connectThisComputer } from "../computers/thisComputer";
import { computerKind, inShell, isWindows } from "../lib/shell";
import { ClaudeCodeLocatorPanel, useClaudeCodeLocator } from "./ClaudeCodeLocator";
import { Button, CodeBlock, Field, Icon, Spinner, TextInput } from "../ui";
import { OnboardingHeader, OnboardingStepFrame, type StepProps } from "./stepFrame";
import "./onboarding.css";

const GATEWAY_POLL_MS = 2000;

/* Step four: connecting this computer. */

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
