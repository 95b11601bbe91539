import { useCallback, useEffect, useRef, useState } from "react";
import * as bridge from "../lib/bridge";
import { computerKind } from "../lib/shell";
import { Button, IconButton } from "../ui/Button";
import { Icon } from "../ui/Icon";
import { useEscapeLayer } from "../ui/layers";
import {
  AgentsCard,
  AskAgentFooter,
  ComputerCard,
  GatewayUpdateCard,
  KeepAwakeCard,
  MentionsCard,
  NeedsYourOkCard,
  RecentRunCard,
  RunsTodayCard,
  TodosCard,
  TrayHeader,
  TraySignedOut,
} from "./cards";
import { failureText, hidePanel, openMain, sendTrayAction, sizePanel } from "./host";
import { readTrayPanelState } from "./readPanelState";
import type { TrayAction, TrayPanelState } from "./types";

type Phase = "in" | "shown" | "out";

/** How long a decision shows its spinner when no new snapshot removes it. */
const ACTING_MS = 4000;
/** The page's padding above and below the card. */
const PAGE_PADDING = 24;

export function TrayPanel() {
  const shell = bridge.inShell();
  const [panel, setPanel] = useState<TrayPanelState | null>(null);
  const [phase, setPhase] = useState<Phase>(shell ? "in" : "shown");
  const [now, setNow] = useState(() => Date.now());
  const [acting, setActing] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [asking, setAsking] = useState(false);
  const [switching, setSwitching] = useState(false);
  const showsBody = panel?.snapshot?.signedIn === true;
  const card = useRef<HTMLDivElement>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const body = useRef<HTMLDivElement>(null);
  const reported = useRef(-1);
  const computer = computerKind();
  // The panel is the window's only layer: Escape hides it.
  useEscapeLayer(shell, hidePanel);

  useEffect(() => {
    const tick = window.setInterval(() => setNow(Date.now()), 1000);
    return () => window.clearInterval(tick);
  }, []);

  useEffect(() => {
    if (!shell) return;
    let alive = true;
    const frames: number[] = [];
    const readState = () => {
      bridge.invoke<unknown>("tray_state").then(
        (state) => alive && setPanel(readTrayPanelState(state)),
        () => {},
      );
    };
    const enter = () => {
      setPhase("in");
      setAsking(false);
      setSwitching(false);
      setError(null);
      frames.push(requestAnimationFrame(() => frames.push(requestAnimationFrame(() => alive && setPhase("shown")))));
    };
    const stops = [
      bridge.listen<unknown>("tray:state", (state) => setPanel(readTrayPanelState(state))),
      bridge.listen("tray:refresh", () => {
        enter();
        readState();
        bridge.invoke("gateway_status").catch(() => {});
      }),
      bridge.listen("tray:leave", () => setPhase("out")),
    ];
    readState();
    enter();
    return () => {
      alive = false;
      frames.forEach((frame) => cancelAnimationFrame(frame));
      for (const stop of stops) void stop.then((off) => off());
    };
  }, [shell]);

  // The host sizes the window to the card; report at once and on every change. On a screen too
  // short for the whole card the host caps the window and the body scrolls, so the height asked
  // for is the card's with its body unscrolled (the body's content is watched for that).
  useEffect(() => {
    const element = card.current;
    if (!shell || !element) return;
    const report = () => {
      const scroll = scroller.current;
      const hidden = scroll ? scroll.scrollHeight - scroll.clientHeight : 0;
      const height = Math.ceil(element.offsetHeight + hidden + PAGE_PADDING);
      if (height === reported.current) return;
      reported.current = height;
      sizePanel(height);
    };
    report();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(report);
    observer.observe(element);
    if (body.current) observer.observe(body.current);
    // A changed text scale in the main window restyles this page too.
    const onStorage = () => requestAnimationFrame(report);
    window.addEventListener("storage", onStorage);
    return () => {
      observer.disconnect();
      window.removeEventListener("storage", onStorage);
    };
  }, [shell, showsBody]);

  const decide = useCallback((key: string, action: TrayAction) => {
    setActing(key);
    setError(null);
    sendTrayAction(action).catch((cause) => setError(failureText(cause)));
    window.setTimeout(() => setActing((current) => (current === key ? null : current)), ACTING_MS);
  }, []);

  const gateway = useCallback((command: "gateway_pause" | "gateway_resume") => {
    setActing("gateway");
    setError(null);
    bridge
      .invoke(command)
      .catch((cause) => setError(failureText(cause)))
      .finally(() => setActing((current) => (current === "gateway" ? null : current)));
  }, []);

  const snapshot = panel?.snapshot ?? null;
  const signedIn = snapshot?.signedIn === true;
  const agents = snapshot?.agents ?? [];

  return (
    <div ref={card} className={`tp tp--${phase}`} role="dialog" aria-label="Quorvane">
      {!snapshot || !signedIn ? (
        <TraySignedOut opening={!panel} />
      ) : (
        <>
          <TrayHeader snapshot={snapshot} switching={switching} onSwitching={setSwitching} />
          <div ref={scroller} className="tp-scroll">
            <div ref={body} className="tp-body">
              <ComputerCard
                local={panel?.local ?? null}
                computer={computer}
                acting={acting === "gateway"}
                onPause={() => gateway("gateway_pause")}
                onResume={() => gateway("gateway_resume")}
              />
              {panel?.keepAwake ? <KeepAwakeCard state={panel.keepAwake} now={now} computer={computer} /> : null}
              {(snapshot.gatewayUpdates ?? []).map((update) => (
                <GatewayUpdateCard key={update.id} update={update} />
              ))}
              <NeedsYourOkCard snapshot={snapshot} acting={acting} onDecide={decide} />
              <AgentsCard agents={agents} now={now} />
              <MentionsCard snapshot={snapshot} />
              {snapshot.runsToday ? <RunsTodayCard runs={snapshot.runsToday} /> : null}
              {snapshot.todos ? <TodosCard todos={snapshot.todos} /> : null}
              {snapshot.runsToday?.last ? <RecentRunCard run={snapshot.runsToday.last} /> : null}
              {error ? (
                <div className="tp-error tp-wide" role="alert">
                  <Icon name="circle-alert" size={14} />
                  {error}
                </div>
              ) : null}
            </div>
          </div>
          {asking ? (
            <AskAgentFooter agents={agents} onCancel={() => setAsking(false)} />
          ) : (
            <footer className="tp-foot">
              <Button variant="secondary" size="sm" icon="external-link" onClick={() => openMain()}>
                Open Quorvane
              </Button>
              <Button
                variant="secondary"
                size="sm"
                icon="sparkle"
                disabled={agents.length === 0}
                onClick={() => setAsking(true)}
              >
                Ask an agent…
              </Button>
              <IconButton
                icon="settings"
                label="Settings"
                size="sm"
                onClick={() => openMain({ kind: "settings", tab: "agents" })}
              />
            </footer>
          )}
        </>
      )}
    </div>
  );
}
