import { createContext, useContext, useState } from "react";
import { AgentIdentityContext, PORTRAIT_ASSETS, PORTRAITS_SHEET } from "../lib/portraits";
import { readAvatarChoice } from "../api/agentAvatars";
import { ownValue } from "../lib/outside";
import { BrandMark, Icon, type AnyIconName } from "./Icon";

const AVATAR_COLORS = ["clay", "pine", "heather", "slate", "ochre", "plum", "olive", "stone"] as const;

/** A relay's or feed bot's kind, drawn with the service's icon. */
const BOT_ICONS: Readonly<Record<string, AnyIconName>> = {
  linear: "list-checks",
  sentry: "triangle-alert",
  pagerduty: "bell",
  vercel: "vercel",
  jira: "ticket",
  stripe: "stripe",
  bitbucket: "bitbucket",
};

/** Member handle → photo address; the profile cards provider fills it. */
export const MemberPhotoContext = createContext<Readonly<Record<string, string>>>({});

/** The same text always gets the same avatar colour. */
export function avatarColor(text: string): string {
  let h = 5381;
  for (const char of text) h = (Math.imul(h, 33) + char.charCodeAt(0)) | 0;
  return `var(--avatar-${AVATAR_COLORS[Math.abs(h) % 8]})`;
}

export function initials(name: string): string {
  return name
    .split(/\s+/)
    .filter(Boolean)
    .map((word) => Array.from(word)[0] ?? "")
    .join("")
    .slice(0, 2)
    .toUpperCase();
}

/** 32-bit FNV-1a over the text's code points. */
export function fnv1a(text: string): number {
  let h = 2166136261;
  for (const char of text) {
    h ^= char.codePointAt(0)!;
    h = Math.imul(h, 16777619) >>> 0;
  }
  return h >>> 0;
}

/** Remembers the one picture address that failed to load in this component. */
function useFailedUrl(): [string | null, (url: string) => void] {
  return useState<string | null>(null);
}

export function AgentPortrait({ identity }: { identity: string }) {
  const { scope, identities } = useContext(AgentIdentityContext);
  const [failed, setFailed] = useFailedUrl();
  const agent = identities.get(identity);
  const choice = agent ? readAvatarChoice(scope, agent.id) : null;
  const chosenNow = Boolean(choice?.pending && choice.explicit);

  let portrait: string | undefined;
  if (choice?.customPhoto) portrait = choice.customPhoto;
  else if (choice && chosenNow) portrait = PORTRAIT_ASSETS[choice.portraitId];
  else if (agent?.portraitId && PORTRAIT_ASSETS[agent.portraitId]) portrait = PORTRAIT_ASSETS[agent.portraitId];
  else if (choice) portrait = PORTRAIT_ASSETS[choice.portraitId];

  let shown: string | undefined;
  if (chosenNow && portrait) shown = portrait;
  else if (agent?.photoUrl && agent.photoUrl !== failed) shown = agent.photoUrl;
  else if (portrait && portrait !== failed) shown = portrait;

  if (shown) {
    return <img className="qv-portrait" src={shown} alt="" draggable={false} onError={() => setFailed(shown)} />;
  }
  // Nothing chosen: one quarter of the portraits sheet, always the same one for this agent.
  const quarter = fnv1a(agent?.id ?? identity) % 4;
  return (
    <span
      className="qv-portrait qv-portrait--sheet"
      style={{
        backgroundImage: `url("${PORTRAITS_SHEET}")`,
        backgroundSize: "400% auto",
        backgroundPosition: `${quarter * (100 / 3)}% 45%`,
      }}
    />
  );
}

export interface AvatarProps {
  name?: string;
  handle?: string;
  kind?: "human" | "agent";
  size?: number;
  working?: boolean;
  offline?: boolean;
  photo?: string | null;
  memberId?: string;
}

export function Avatar({ name = "?", handle, kind = "human", size = 32, working, offline, photo, memberId }: AvatarProps) {
  const photos = useContext(MemberPhotoContext);
  const [failed, setFailed] = useFailedUrl();
  const agent = kind === "agent";
  const url = photo !== undefined ? photo : ownValue(photos, handle);
  const showPhoto = !agent && Boolean(url) && url !== failed;

  const classes = ["qv-avatar"];
  if (agent) classes.push("qv-avatar--agent");
  if (showPhoto) classes.push("qv-avatar--photo");
  if (working) classes.push("qv-avatar--working");
  if (offline) classes.push("qv-avatar--offline");

  return (
    <span
      className={classes.join(" ")}
      role="img"
      aria-label={agent ? `${name}, agent` : name}
      style={{
        width: size,
        height: size,
        fontSize: size * (agent ? 0.5 : 0.38),
        background: agent || showPhoto ? undefined : avatarColor(handle || name),
      }}
    >
      {agent ? (
        <AgentPortrait identity={memberId || handle || name} />
      ) : showPhoto ? (
        <img src={url!} alt="" draggable={false} onError={() => setFailed(url!)} />
      ) : (
        <span aria-hidden="true">{initials(name)}</span>
      )}
    </span>
  );
}

export interface BotAvatarProps {
  name?: string;
  kind?: string;
  size?: number;
}

export function BotAvatar({ name = "?", kind = "custom", size = 32 }: BotAvatarProps) {
  const feedIcon = BOT_ICONS[kind];
  const classes = ["qv-avatar", "qv-avatar--bot"];
  if (kind === "github") classes.push("qv-avatar--github");
  if (feedIcon) classes.push("qv-avatar--feed");
  const plain = kind !== "github" && !feedIcon;
  return (
    <span
      className={classes.join(" ")}
      role="img"
      aria-label={`${name}, bot`}
      style={{ width: size, height: size, fontSize: size * 0.36, background: plain ? avatarColor(name) : undefined }}
    >
      {kind === "github" ? (
        <span style={{ width: size * 0.6, height: size * 0.6, display: "inline-block" }} aria-hidden="true">
          <BrandMark name="github" />
        </span>
      ) : feedIcon ? (
        <Icon name={feedIcon} size={Math.round(size * 0.56)} />
      ) : (
        <span aria-hidden="true">{initials(name)}</span>
      )}
    </span>
  );
}
