// Our own drawings: the agent glyph and the two-tone glyphs that replace the
// icon set's outline in the duotone style. All are 24 by 24 in currentColor.
import type { CSSProperties, ReactNode } from "react";

const AGENT_GLYPH_PATH =
  "M5 3.5h14a3 3 0 0 1 3 3v8.5a3 3 0 0 1-3 3h-6.2L7.4 21.5v-3.5H5a3 3 0 0 1-3-3V6.5a3 3 0 0 1 3-3z M9 7h2v7.4H9z M14.4 12.2a1.7 1.7 0 1 0 0 3.4 1.7 1.7 0 1 0 0-3.4z";

export const CUSTOM_GLYPHS = [
  "inbox",
  "folder",
  "folder-open",
  "list-todo",
  "book-open",
  "briefcase",
  "kanban",
  "layout-dashboard",
  "zap",
  "hash",
  "headphones",
  "calendar-days",
  "calendar-plus",
  "lock",
] as const;

export type CustomGlyphName = (typeof CUSTOM_GLYPHS)[number];

const PLANE = 0.35;

/** Outlined details share one stroke style. */
function Stroke({ d, width = 1.7 }: { d: string; width?: number }) {
  return <path d={d} fill="none" stroke="currentColor" strokeWidth={width} strokeLinecap="round" strokeLinejoin="round" />;
}

const calendarBase = (
  <>
    <rect x="3" y="4.5" width="18" height="16.5" rx="3.5" opacity={PLANE} />
    <path d="M3 8a3.5 3.5 0 0 1 3.5-3.5h11A3.5 3.5 0 0 1 21 8v1.5H3z" />
    <Stroke d="M8 2.5v4M16 2.5v4" />
  </>
);

const DRAWINGS: Record<CustomGlyphName, ReactNode> = {
  inbox: (
    <>
      <rect x="3" y="4" width="18" height="16" rx="3.5" opacity={PLANE} />
      <path d="M3 13h5.2l1.6 2.6h4.4l1.6-2.6H21v3.5a3.5 3.5 0 0 1-3.5 3.5h-11A3.5 3.5 0 0 1 3 16.5z" />
    </>
  ),
  folder: (
    <>
      <path d="M3 7a2.5 2.5 0 0 1 2.5-2.5h3.8l2.2 2.2h7.9A2.5 2.5 0 0 1 21.9 9.2v8.3a2.5 2.5 0 0 1-2.5 2.5H5.5A2.5 2.5 0 0 1 3 17.5z" opacity={PLANE} />
      <path d="M3 7a2.5 2.5 0 0 1 2.5-2.5h3.8l2.2 2.2H3z" />
      <rect x="3" y="9.6" width="18.9" height="1.7" rx="0.85" />
    </>
  ),
  "folder-open": (
    <>
      <path d="M2.5 7a2.5 2.5 0 0 1 2.5-2.5h3.8l2.2 2.2H17a2.5 2.5 0 0 1 2.5 2.5V11H2.5z" opacity={PLANE} />
      <path d="M2.5 7a2.5 2.5 0 0 1 2.5-2.5h3.8l2.2 2.2H2.5z" opacity={PLANE} />
      <path d="M6.2 10.5h15a1.2 1.2 0 0 1 1.15 1.55l-1.85 6.15A2.5 2.5 0 0 1 18.1 20H3.4a1.2 1.2 0 0 1-1.15-1.55l2.05-6.55A2 2 0 0 1 6.2 10.5z" />
    </>
  ),
  "list-todo": (
    <>
      <rect x="3" y="3" width="18" height="18" rx="4" opacity={PLANE} />
      <Stroke d="M6.6 8.6l1.6 1.6 3-3.2" />
      <Stroke d="M13.6 9h4M13.6 15.5h4" />
      <rect x="6.6" y="13.6" width="3.8" height="3.8" rx="1.1" fill="none" stroke="currentColor" strokeWidth="1.6" />
    </>
  ),
  "book-open": (
    <>
      <path d="M2 5.4c3.3-1.1 6.6-.8 10 1.4 3.4-2.2 6.7-2.5 10-1.4v13.2c-3.3-1.1-6.6-.8-10 1.4-3.4-2.2-6.7-2.5-10-1.4z" opacity={PLANE} />
      <Stroke d="M12 6.8V20" width={1.8} />
      <Stroke d="M5 9.4c1.5-.3 2.9-.2 4.2.4M5 12.8c1.5-.3 2.9-.2 4.2.4M14.8 9.8c1.3-.6 2.7-.7 4.2-.4M14.8 13.2c1.3-.6 2.7-.7 4.2-.4" width={1.5} />
    </>
  ),
  briefcase: (
    <>
      <rect x="2.5" y="7" width="19" height="13" rx="3" opacity={PLANE} />
      <Stroke d="M9 7V5.6A1.6 1.6 0 0 1 10.6 4h2.8A1.6 1.6 0 0 1 15 5.6V7" width={1.8} />
      <rect x="2.5" y="12" width="19" height="1.7" />
      <rect x="10.3" y="10.6" width="3.4" height="4.4" rx="1.2" />
    </>
  ),
  kanban: (
    <>
      <rect x="3" y="3" width="18" height="18" rx="4" opacity={PLANE} />
      <rect x="6.3" y="6.5" width="2.8" height="10" rx="1.4" />
      <rect x="10.6" y="6.5" width="2.8" height="6" rx="1.4" />
      <rect x="14.9" y="6.5" width="2.8" height="8" rx="1.4" />
    </>
  ),
  "layout-dashboard": (
    <>
      <rect x="3" y="3" width="18" height="18" rx="4" opacity={PLANE} />
      <rect x="6" y="6" width="5" height="7" rx="1.5" />
      <rect x="13" y="6" width="5" height="4" rx="1.5" />
      <rect x="13" y="12" width="5" height="6" rx="1.5" />
      <rect x="6" y="15" width="5" height="3" rx="1.5" />
    </>
  ),
  zap: (
    <>
      <circle cx="12" cy="12" r="9.5" opacity={PLANE} />
      <path d="M13.4 3.6 6.6 13.1h4.9l-.9 7.3 7-9.8h-4.9z" />
    </>
  ),
  hash: (
    <>
      <rect x="2.5" y="2.5" width="19" height="19" rx="5.5" opacity={0.2} />
      <Stroke d="M10.2 6.5 8.8 17.5M15.4 6.5 14 17.5M6.5 10h12M5.6 14h12" width={1.8} />
    </>
  ),
  headphones: (
    <>
      <path d="M3 13.5a9 9 0 0 1 18 0V17h-2.6v-3.5a6.4 6.4 0 0 0-12.8 0V17H3z" opacity={PLANE} />
      <rect x="3" y="13" width="5" height="8" rx="2.2" />
      <rect x="16" y="13" width="5" height="8" rx="2.2" />
    </>
  ),
  "calendar-days": (
    <>
      {calendarBase}
      <circle cx="8" cy="13.2" r="1.15" />
      <circle cx="12" cy="13.2" r="1.15" />
      <circle cx="16" cy="13.2" r="1.15" />
      <circle cx="8" cy="17" r="1.15" />
      <circle cx="12" cy="17" r="1.15" />
    </>
  ),
  "calendar-plus": (
    <>
      {calendarBase}
      <Stroke d="M12 12.3v5.8M9.1 15.2h5.8" width={1.8} />
    </>
  ),
  lock: (
    <>
      <rect x="4" y="10" width="16" height="11" rx="3" opacity={PLANE} />
      <Stroke d="M8 10V7.6a4 4 0 0 1 8 0V10" width={1.8} />
      <circle cx="12" cy="14.8" r="1.7" />
      <rect x="11.25" y="15" width="1.5" height="3.2" rx="0.75" />
    </>
  ),
};

export function isCustomGlyph(name: string): name is CustomGlyphName {
  return (CUSTOM_GLYPHS as readonly string[]).includes(name);
}

/** The two-tone drawing of a custom glyph, or nothing for other names. */
export function CustomGlyph({ name }: { name: string }) {
  if (!isCustomGlyph(name)) return null;
  return (
    <svg viewBox="0 0 24 24" width="100%" height="100%" fill="currentColor" aria-hidden="true" focusable="false">
      {DRAWINGS[name]}
    </svg>
  );
}

export interface AgentGlyphProps {
  size?: number;
  className?: string;
  style?: CSSProperties;
  title?: string;
}

/** The agent mark: a speech bubble with a bar and a dot cut out, sized to sit in text. */
export function AgentGlyph({ size = 14, className, style, title }: AgentGlyphProps) {
  const a11y = title ? { role: "img", "aria-label": title } : { "aria-hidden": true as const };
  return (
    <svg
      viewBox="0 0 24 24"
      width={size}
      height={size}
      className={className ? `qv-agentglyph ${className}` : "qv-agentglyph"}
      style={{ display: "inline-block", flexShrink: 0, verticalAlign: "-0.14em", ...style }}
      fill="currentColor"
      focusable="false"
      {...a11y}
    >
      {title ? <title>{title}</title> : null}
      <path d={AGENT_GLYPH_PATH} fillRule="evenodd" clipRule="evenodd" />
    </svg>
  );
}

/** Two agent glyphs, one behind the other: a conversation between agents. */
export function AgentPairGlyph({ size = 18 }: { size?: number }) {
  const inner = Math.round(size * 0.74);
  return (
    <span className="qv-agentpair" style={{ width: size, height: size }} aria-hidden="true">
      <AgentGlyph size={inner} className="qv-agentpair__back" />
      <AgentGlyph size={inner} className="qv-agentpair__front" />
    </span>
  );
}
