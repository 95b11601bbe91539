import { Component, type CSSProperties, type ErrorInfo, type ReactNode } from "react";
import { copyText } from "../lib/shell";

interface State {
  error: Error | null;
}

// Fixed colours: the theme itself may be what broke.
const frame: CSSProperties = {
  position: "fixed",
  inset: 0,
  display: "grid",
  placeItems: "center",
  padding: 24,
  background: "#141412",
  color: "#e8e8e3",
  fontFamily: "system-ui, -apple-system, 'Segoe UI', sans-serif",
};
const box: CSSProperties = { maxWidth: 520, display: "flex", flexDirection: "column", gap: 14 };
const textSize = (px: number) => `calc(${px}px * var(--ts, 1))`;
const buttonBase: CSSProperties = {
  height: 36,
  padding: "0 16px",
  borderRadius: 8,
  fontSize: textSize(12),
  fontWeight: 600,
  cursor: "pointer",
};

/** Catches drawing errors anywhere below and replaces the window with a way to carry on. */
export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error("Quorvane crashed while drawing", error, info.componentStack);
  }

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <div style={frame}>
        <div role="alert" style={box}>
          <div style={{ fontSize: textSize(16), fontWeight: 650 }}>Quorvane hit a problem drawing this screen</div>
          <div style={{ fontSize: textSize(12), color: "#b9b6ac" }}>Reload to carry on. Nothing you wrote is lost.</div>
          <code
            style={{
              display: "block",
              padding: "10px 12px",
              borderRadius: 8,
              background: "#1f1e1b",
              fontFamily: "ui-monospace, Consolas, monospace",
              fontSize: textSize(12),
              whiteSpace: "pre-wrap",
              wordBreak: "break-word",
            }}
          >
            {error.message}
          </code>
          <div style={{ display: "flex", gap: 8 }}>
            <button
              type="button"
              style={{ ...buttonBase, background: "#c8e05a", color: "#141412", border: "1px solid #c8e05a" }}
              onClick={() => window.location.reload()}
            >
              Reload
            </button>
            <button
              type="button"
              style={{ ...buttonBase, background: "transparent", color: "#e8e8e3", border: "1px solid #4a4841" }}
              onClick={() => void copyText(`${error.message}\n${error.stack ?? ""}`)}
            >
              Copy details
            </button>
          </div>
        </div>
      </div>
    );
  }
}
