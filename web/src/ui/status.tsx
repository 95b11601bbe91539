import type { ReactNode } from "react";

export type BadgeTone = "agent" | "ok" | "warn" | "danger" | "muted" | "info" | (string & {});

export function Badge({ tone = "agent", children }: { tone?: BadgeTone; children?: ReactNode }) {
  const text = children ?? (tone === "agent" ? "agent" : null);
  return <span className={`qv-badge qv-badge--${tone}`}>{text}</span>;
}

export type PresenceStatus = "offline" | "online" | "waiting";

export function PresenceDot({ status = "offline", agent }: { status?: PresenceStatus; agent?: boolean }) {
  const classes = ["qv-dot"];
  if (status === "online") classes.push(agent ? "qv-dot--agent-on" : "qv-dot--on");
  if (status === "waiting") classes.push("qv-dot--waiting");
  return <span className={classes.join(" ")} role="img" aria-label={status} />;
}

export function Spinner({ size = 12 }: { size?: number }) {
  return <span className="qv-spinner" role="img" aria-label="Working" style={{ width: size, height: size }} />;
}
