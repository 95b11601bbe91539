import { useEffect, useRef, useState } from "react";
import type { Gateway } from "../api/types";
import { computerWord, defaultComputerName } from "../lib/shell";
import { Banner, Button, ConfirmButton, Icon, PresenceDot, Spinner, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { gatewayDisconnect, gatewayKeepRunning, type GatewayConnection } from "./gateway";
import { connectThisComputer, type LocalGateway } from "./thisComputer";

/** How long a start may take before the card says the gateway isn't responding. */
const STARTING_MS = 30_000;

type Busy = null | "start" | "stop" | "keep";

export interface ThisComputerCardProps {
  mac: LocalGateway;
  gateway: Gateway | null;
  connection: GatewayConnection | null;
  /** The Claude Code locator, on Windows. */
  locator?: React.ReactNode;
}

export function ThisComputerCard({ mac, gateway, connection, locator }: ThisComputerCardProps) {
  const ws = useWorkspace();
  const toast = useToast();
  const [busy, setBusy] = useState<Busy>(null);
  const [error, setError] = useState<string | null>(null);
  const [startedAt, setStartedAt] = useState<number | null>(null);
  const [, setTick] = useState(0);
  const local = mac.local;
  const word = computerWord;

  const online = gateway?.online === true;
  const serviceRunning = local?.service?.running === true;
  const anyRunning = serviceRunning || local?.running === true;
  const startingLeft = startedAt === null ? 0 : startedAt + STARTING_MS - Date.now();
  const starting = Boolean(connection) && !online && startingLeft > 0;

  // Re-render when the start's grace ends, so "Starting…" turns into what is true.
  useEffect(() => {
    if (!starting) return;
    const timer = setTimeout(() => setTick((n) => n + 1), startingLeft);
    return () => clearTimeout(timer);
  }, [starting, startingLeft]);

  const available = local?.available === true;
  const refresh = mac.refresh;
  const firstOnline = useRef(true);
  useEffect(() => {
    if (firstOnline.current) {
      firstOnline.current = false;
      return;
    }
    if (available) void refresh();
  }, [online, available, refresh]);

  const act = (kind: Exclude<Busy, null>, work: () => Promise<void>) => {
    setBusy(kind);
    setError(null);
    work()
      .catch((cause: unknown) => setError(cause instanceof Error ? cause.message : String(cause)))
      .finally(() => setBusy(null));
  };

  const start = () =>
    act("start", async () => {
      const name = defaultComputerName(ws.me.displayName, mac.hostname, Object.values(ws.state.gateways).map((g) => g.name));
      const { local: status } = await connectThisComputer(ws.api, ws.account.server, gateway, name);
      mac.setLocal(status);
      setStartedAt(Date.now());
    });
  const stop = () =>
    act("stop", async () => {
      if (!connection) return;
      // Pages never hold a connection's token, so it is stopped by its server.
      mac.setLocal(await gatewayDisconnect({ token: null, server: connection.server }));
      setStartedAt(null);
      toast(`${gateway?.name ?? `This ${word}`} no longer runs agents`);
    });
  const keep = () =>
    act("keep", async () => {
      mac.setLocal(await gatewayKeepRunning());
      setStartedAt(Date.now());
    });

  const connectedOnline = Boolean(connection) && online;
  const label = `This ${word}`;
  const classes = `st-card st-thismac${connectedOnline ? " st-thismac--on" : ""}`;

  if (!local) {
    return (
      <section className={classes} aria-label={label} aria-busy="true">
        <p className="st-thismac__status">
          <Spinner /> Checking this {word}…
        </p>
      </section>
    );
  }

  let body: React.ReactNode;
  if (!local.available) {
    body = (
      <>
        <h3>This {word}</h3>
        <p>This copy of Quorvane doesn't include the gateway. Connect it like any other computer: “Another computer” shows the commands to run here.</p>
      </>
    );
  } else if (connection) {
    const name = gateway?.name ?? connection.gatewayName ?? `This ${word}`;
    const lastError = connection.lastError ? `It couldn't connect: ${connection.lastError.replace(/\.+$/, "")}. ` : "It's set to run in the background but hasn't connected. ";
    body = (
      <>
        <h3>{name} runs agents</h3>
        <p className="st-thismac__status">
          {online ? (
            <>
              <PresenceDot status="online" /> {serviceRunning ? "Online · in the background, even when Quorvane is closed" : "Online · running from a terminal"}
            </>
          ) : starting || busy === "start" ? (
            <>
              <Spinner /> Starting…
            </>
          ) : (
            <>
              <PresenceDot status="offline" /> {anyRunning ? "Not responding" : "Not running"}
            </>
          )}
        </p>
        <div className="st-thismac__actions">
          {!anyRunning ? (
            <Button size="sm" onClick={keep} disabled={busy !== null}>
              {busy === "keep" ? (
                <>
                  <Spinner /> Starting…
                </>
              ) : (
                "Keep it running"
              )}
            </Button>
          ) : null}
          <ConfirmButton confirmLabel="Stop; its agents pause" onConfirm={stop} disabled={busy !== null}>
            Stop using this {word}
          </ConfirmButton>
        </div>
        {online && !gateway?.info?.claudeCodeVersion && !locator ? (
          <Banner tone="warning">
            Claude Code wasn't found on this {word}. Install it and sign in by running <code>claude</code> once in a terminal. Agents can't run here until then.
          </Banner>
        ) : null}
        {!online && !starting && busy !== "start" && anyRunning ? (
          <Banner tone="info">
            {lastError}Check that this {word} is online, or stop using it and turn it on again.
          </Banner>
        ) : null}
      </>
    );
  } else if (gateway && online) {
    body = (
      <>
        <h3>{gateway.name} is connected from a terminal</h3>
        <p>Let the app keep it running in the background instead. The gateway in the terminal stops.</p>
        <div className="st-thismac__actions">
          <ConfirmButton confirmLabel="Switch; the terminal's gateway stops" onConfirm={start} disabled={busy !== null} variant="primary">
            Run it from the app
          </ConfirmButton>
        </div>
      </>
    );
  } else {
    body = (
      <>
        <h3>Use this {word} for agents</h3>
        <p>
          {gateway
            ? `Turn ${gateway.name} back on. Its agents pick up where they left off.`
            : "Agents you create on it run here with your Claude Code or Codex login, in the background, even when Quorvane is closed."}
        </p>
        <div className="st-thismac__actions">
          <Button onClick={start} disabled={busy !== null}>
            {busy === "start" ? (
              <>
                <Spinner /> Setting up…
              </>
            ) : gateway ? (
              `Use this ${word} again`
            ) : (
              `Use this ${word}`
            )}
          </Button>
        </div>
      </>
    );
  }

  return (
    <section className={classes} aria-label={label}>
      <span className="st-thismac__icon" aria-hidden="true">
        <Icon name="laptop" size={20} />
      </span>
      <div className="st-thismac__main">
        {body}
        {available ? locator : null}
        {error ? <Banner tone="danger">{error}</Banner> : null}
      </div>
    </section>
  );
}
