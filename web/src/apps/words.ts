import type { Conversation, Member } from "../api/types";
import type { App } from "./api";

/** "Someone" for an unknown or hidden member, an agent's display name, a person's first name. */
export function appPersonName(member: Member | null | undefined): string {
  if (!member || member.hidden) return "Someone";
  if (member.kind === "agent") return member.displayName;
  return member.displayName.trim().split(/\s+/)[0] || member.displayName;
}

/** How a conversation is named in app texts. */
export function appPlace(conversation: Conversation | null | undefined, title?: (c: Conversation) => string): string {
  if (!conversation) return "a private conversation";
  if (conversation.kind === "room") return `#${conversation.name ?? ""}`;
  if (conversation.kind === "agent" || conversation.purpose === "agent_chat") return "a private chat";
  return title ? title(conversation) : "a private conversation";
}

/** "Ana", "Ana, Ben and Cy", "Ana, Ben, Cy, Dee, Eve and 2 more". */
export function appPeopleList(names: string[]): string {
  if (names.length <= 1) return names[0] ?? "";
  if (names.length > 5) return `${names.slice(0, 5).join(", ")} and ${names.length - 5} more`;
  return `${names.slice(0, -1).join(", ")} and ${names[names.length - 1]}`;
}

/** Pinned apps first, then by last change, newest first. */
export function directoryOrder(apps: readonly App[]): App[] {
  const at = (app: App) => (app.updatedAt ? Date.parse(app.updatedAt) || 0 : 0);
  return [...apps].sort((a, b) => Number(Boolean(b.pinned)) - Number(Boolean(a.pinned)) || at(b) - at(a));
}

/** "by @scout" for an agent creator, "by Maya" for a person. */
export function creatorWords(member: Member | null | undefined): string {
  if (!member) return "by Someone";
  return member.kind === "agent" ? `by @${member.handle}` : `by ${appPersonName(member)}`;
}

const dayFormat = new Intl.DateTimeFormat("en-US", { month: "short", day: "numeric", year: "numeric" });
const timeFormat = new Intl.DateTimeFormat("en-US", { hour: "numeric", minute: "2-digit" });

/** A moment as the day followed by the time of day. */
export function appMoment(iso: string | null | undefined): string {
  if (!iso) return "";
  const at = new Date(iso);
  if (Number.isNaN(at.getTime())) return "";
  return `${dayFormat.format(at)}, ${timeFormat.format(at)}`;
}

export function plural(count: number, one: string, many: string): string {
  return `${count} ${count === 1 ? one : many}`;
}
