/** Settings search: the words of every section, matching and ranking. */
import { mergedParts, partTitle, type SettingsEntry } from "./sections";

/** Words that find a section without appearing in it. */
const SECTION_KEYWORDS: Readonly<Record<string, readonly string[]>> = {
  profile: ["name", "photo", "picture", "status", "pronouns", "time zone", "timezone", "about", "bio"],
  "account:you": ["sign out", "log out", "server", "email", "account", "password"],
  "account:notifications": ["sound", "sounds", "alerts", "push", "badge", "mute", "do not disturb"],
  "account:appearance": ["theme", "themes", "colour", "color", "dark", "light", "mode", "font", "typeface", "code font", "sidebar", "gradient"],
  "account:messages": ["density", "compact", "comfortable", "line spacing", "grouping", "previews", "file previews", "media"],
  "account:accessibility": ["text size", "zoom", "bigger", "dyslexia", "contrast", "motion", "animation", "underline", "links", "focus", "keyboard", "low vision"],
  "account:ai": ["claude", "codex", "mcp", "token", "tokens", "cli", "api key"],
  "account:device": ["app icon", "icon", "tray", "menu bar", "keep awake", "microphone", "transcription", "updates", "version"],
  "account:usage": ["cost", "spend", "tokens", "budget"],
  "workspace:overview": ["workspace name", "logo", "rename"],
  "workspace:members": ["people", "roles", "owner", "remove", "teammates"],
  "workspace:invitations": ["invite", "invite code", "invite link", "join"],
  agents: ["agent", "bot", "claude", "codex", "assistant"],
  computers: ["computer", "gateway", "machine", "server", "wsl", "laptop"],
  "workspace:storage": ["s3", "r2", "minio", "bucket", "files", "uploads", "attachments"],
  "workspace:email": ["smtp", "mail"],
  "workspace:transcription": ["speech", "whisper", "captions", "voice notes"],
  "workspace:voice": ["calls", "realtime", "phone"],
  "workspace:huddles": ["livekit", "meetings", "video", "screen share"],
  "workspace:emoji": ["emoji", "reactions"],
  "workspace:skills": ["skills", "playbooks"],
  "workspace:commands": ["slash", "slash commands"],
  "workspace:api": ["tokens", "keys", "api key"],
  "workspace:connections": ["github", "linear", "sentry", "pagerduty", "vercel", "jira", "stripe", "bitbucket", "integrations"],
  "workspace:bots": ["relays", "webhooks", "bots"],
  "workspace:knowledge": ["wiki", "pages", "facts", "docs"],
  "workspace:usage": ["cost", "budget", "cap", "spend"],
  "workspace:links": ["public", "share", "sharing"],
  "workspace:audit": ["log", "audit", "pause", "history"],
};

/** Titles and labels inside a section that a search jumps to; each stands in the section's text. */
export const SECTION_PHRASES: Readonly<Record<string, readonly string[]>> = {
  profile: ["Your profile", "Edit profile", "How teammates see you", "Status", "Full name", "What you do", "Pronouns", "About", "Time zone"],
  "account:you": ["Signed in", "Use another server", "About this app", "Sign out"],
  "account:notifications": ["Notifications", "Desktop notifications", "Sounds", "Sound volume"],
  "account:appearance": ["Font", "Code font", "Weight", "Colour mode", "Theme", "Sidebar"],
  "account:messages": ["Messages & media", "Layout", "Density", "Line spacing", "Group messages in a row", "Messages and files", "Show file previews"],
  "account:accessibility": ["Starting points", "Reading", "Text size", "Clarity and motion", "Increase contrast", "Underline links", "Always show focus rings", "Motion"],
  "account:ai": ["AI tools and tokens", "Connect your AI tools", "An instruction for your assistant"],
  "account:usage": ["Your usage"],
  "account:device": ["This device", "Preferences", "App icon", "Options", "Keep the display on too", "Only while plugged in", "Open Quorvane at login", "Transcription"],
  "workspace:overview": ["Workspace profile", "Services"],
  "workspace:invitations": ["Invitations", "Email an invite"],
  "workspace:storage": ["Bucket", "Endpoint", "Region", "Access key ID", "Folder in the bucket"],
  "workspace:email": ["SMTP server", "Port", "Security", "Username", "From"],
  "workspace:transcription": ["Cloud speech-to-text", "On each computer", "Language"],
  "workspace:memory": ["Memory", "Always on", "Summaries"],
  "workspace:voice": ["Provider", "Limits", "Each person, per day", "Longest call", "Voice"],
  "workspace:huddles": ["Media server"],
  "workspace:commands": ["Catch-up agent"],
  "workspace:api": ["Allow API tokens"],
  "workspace:connections": ["Connections", "Integrations", "Agents' GitHub tools", "Your own"],
  "workspace:bots": ["How relays work", "New relay"],
  "workspace:usage": ["Usage"],
  "workspace:links": ["Recent file activity"],
};

export interface SearchHit {
  title: string;
  find: string;
}

export interface SearchMatch {
  entry: SettingsEntry;
  hits: SearchHit[];
}

const WORD_BREAKS = /[\s&,/·-]+/;

export function textMatches(text: string, query: string): boolean {
  const t = text.toLowerCase();
  if (t.startsWith(query)) return true;
  if (t.split(WORD_BREAKS).some((word) => word.startsWith(query))) return true;
  return query.length > 2 && t.includes(query);
}

/**
 * Ranked matches: a label match ranks 0, a part title 1, a phrase 2, a keyword 3; ties keep the
 * navigation order. `phrases` are the phrases of what is built (a part not built brings none).
 */
export function searchSettings(
  entries: readonly SettingsEntry[],
  rawQuery: string,
  present: readonly string[],
  phrases: Readonly<Record<string, readonly string[]>> = SECTION_PHRASES,
): SearchMatch[] {
  const query = rawQuery.trim().toLowerCase();
  if (!query) return [];
  const ranked: { match: SearchMatch; rank: number; order: number }[] = [];
  entries.forEach((entry, order) => {
    const labelMatches = textMatches(entry.label, query);
    let rank = labelMatches ? 0 : 9;
    const hits: SearchHit[] = [];
    const add = (hit: SearchHit, hitRank: number) => {
      rank = Math.min(rank, hitRank);
      if (!hits.some((h) => h.title.toLowerCase() === hit.title.toLowerCase())) hits.push(hit);
    };
    for (const part of mergedParts(entry.key, present)) {
      const title = partTitle(part);
      // A second part is also found through its keywords ("invite" finds "Invitations").
      const partFound = title && (textMatches(title, query) || (SECTION_KEYWORDS[part] ?? []).some((k) => textMatches(k, query)));
      if (part !== entry.key && partFound) add({ title, find: `part:${part}` }, 1);
      for (const phrase of phrases[part] ?? []) {
        if (phrase.toLowerCase() !== entry.label.toLowerCase() && textMatches(phrase, query)) add({ title: phrase, find: phrase }, 2);
      }
      const keyword = (SECTION_KEYWORDS[part] ?? []).find((k) => k.includes(query) || query.includes(k));
      if (keyword && hits.length === 0 && !labelMatches) add({ title: keyword, find: part === entry.key ? "" : `part:${part}` }, 3);
    }
    if (rank < 9) ranked.push({ match: { entry, hits }, rank, order });
  });
  ranked.sort((a, b) => a.rank - b.rank || a.order - b.order);
  return ranked.map((r) => r.match);
}

/** The hint under a matched entry: its first three hits, then how many more. */
export function hitHint(hits: readonly SearchHit[]): string {
  const shown = hits.slice(0, 3).map((h) => h.title).join(" · ");
  return hits.length > 3 ? `${shown} +${hits.length - 3}` : shown;
}
