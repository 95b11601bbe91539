import { createContext, useContext, type CSSProperties } from "react";
import { ICON_DRAWINGS, ICONS, type IconName } from "./iconTable";
import { AgentGlyph, CustomGlyph, isCustomGlyph } from "./glyphs";
import linearMark from "./brands/linear.svg";
import notionMark from "./brands/notion.svg";
import slackMark from "./brands/slack.svg";
import googleDriveMark from "./brands/google-drive.svg";
import postgresMark from "./brands/postgres.svg";
import sentryMark from "./brands/sentry.svg";
import vercelMark from "./brands/vercel.svg";
import stripeMark from "./brands/stripe.svg";
import bitbucketMark from "./brands/bitbucket.svg";

export { ICONS, type IconName };

export const BRAND_ICONS = [
  "github",
  "linear",
  "notion",
  "slack",
  "google-drive",
  "postgres",
  "sentry",
  "vercel",
  "stripe",
  "bitbucket",
] as const;

export type BrandName = (typeof BRAND_ICONS)[number];

/** Any name an `icon` or `name` property accepts. */
export type AnyIconName = IconName | BrandName;

const BRAND_PICTURES: Record<Exclude<BrandName, "github">, string> = {
  linear: linearMark,
  notion: notionMark,
  slack: slackMark,
  "google-drive": googleDriveMark,
  postgres: postgresMark,
  sentry: sentryMark,
  vercel: vercelMark,
  stripe: stripeMark,
  bitbucket: bitbucketMark,
};

export type IconStyle = "duotone" | "mono";

/** Areas that want flat icons (composer menus, clips, huddles) provide "mono". */
export const IconStyleContext = createContext<IconStyle>("duotone");

export function isBrandIcon(name: string): name is BrandName {
  return (BRAND_ICONS as readonly string[]).includes(name);
}

export function isIconName(name: string): name is IconName {
  return (ICONS as readonly string[]).includes(name);
}

/** The code-hosting cat mark, in the current text colour. */
function GithubMark() {
  return (
    <svg viewBox="0 0 24 24" width="100%" height="100%" fill="currentColor" aria-hidden="true" focusable="false">
      <path
        fillRule="evenodd"
        d="M5.2 3.2 9.4 6.8a10 10 0 0 1 5.2 0l4.2-3.6.6 5.6A7.6 7.6 0 0 1 21 13c0 4.7-4 8-9 8s-9-3.3-9-8a7.6 7.6 0 0 1 1.6-4.2z M8.6 12.3a1.3 1.6 0 1 0 0 3.2 1.3 1.6 0 1 0 0-3.2z M15.4 12.3a1.3 1.6 0 1 0 0 3.2 1.3 1.6 0 1 0 0-3.2z"
      />
    </svg>
  );
}

export function BrandMark({ name }: { name: BrandName }) {
  if (name === "github") return <GithubMark />;
  return (
    <img
      className={`qv-brand qv-brand--${name}`}
      src={BRAND_PICTURES[name]}
      alt=""
      draggable={false}
      width="100%"
      height="100%"
    />
  );
}

export interface IconProps {
  name: AnyIconName | string;
  size?: number;
  style?: IconStyle;
  className?: string;
  title?: string;
}

function IconDrawing({ name, style }: { name: string; style: IconStyle }) {
  if (name === "sparkle" || name === "agent") return <AgentGlyph size={24} style={{ width: "100%", height: "100%", verticalAlign: "top" }} />;
  if (!isIconName(name)) return null;
  if (style === "duotone" && isCustomGlyph(name)) return <CustomGlyph name={name} />;
  const Drawing = ICON_DRAWINGS[name as Exclude<IconName, "sparkle" | "agent">];
  if (style === "mono") return <Drawing size="100%" strokeWidth={1.8} aria-hidden="true" focusable="false" />;
  return (
    <>
      <Drawing size="100%" className="qv-icon__plane" fill="currentColor" stroke="none" aria-hidden="true" focusable="false" />
      <Drawing size="100%" className="qv-icon__detail" strokeWidth={2} aria-hidden="true" focusable="false" />
    </>
  );
}

/** One icon from the interface's vocabulary, in the surrounding icon style. */
export function Icon({ name, size = 16, style, className, title }: IconProps) {
  const contextStyle = useContext(IconStyleContext);
  const brand = isBrandIcon(name);
  const look = style ?? contextStyle;
  const base = brand ? "qv-icon qv-icon--brand" : `qv-icon qv-icon--${look}`;
  const box: CSSProperties = { width: size, height: size };
  const a11y = title ? { role: "img", "aria-label": title } : { "aria-hidden": true as const };
  return (
    <span className={className ? `${base} ${className}` : base} style={box} {...a11y}>
      {brand ? <BrandMark name={name} /> : <IconDrawing name={name} style={look} />}
    </span>
  );
}
