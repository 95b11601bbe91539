import type { CSSProperties } from "react";
import { SHELL_DRAG_REGION_ATTRIBUTE, inShell, ownTitleBar } from "../lib/shell";

const LIGHTS = ["#ED6A5E", "#F5BF4F", "#61C554"];

/**
 * The title bar strip: nothing where the system draws the title bar, a native drag region where
 * the window has none, and three decorative window lights in a browser.
 */
export function TitleBar({ className, style }: { className?: string; style?: CSSProperties }) {
  if (inShell && !ownTitleBar) return null;
  const classes = ["qv-titlebar", ownTitleBar && "qv-titlebar--native", className].filter(Boolean).join(" ");
  if (ownTitleBar) {
    return <div className={classes} style={style} aria-hidden="true" {...{ [SHELL_DRAG_REGION_ATTRIBUTE]: "" }} />;
  }
  return (
    <div className={classes} style={style} aria-hidden="true" data-drag-strip="">
      {LIGHTS.map((color) => (
        <span key={color} className="qv-titlebar__light" style={{ background: color }} />
      ))}
    </div>
  );
}
