import { useEffect, useRef, useState } from "react";
import type { Conversation, Member, Message } from "../api/types";
import { firstName } from "../lib/format";
import { markdownToPlainText } from "../markdown/text";

/*
 * The search dialog's rules: reading the query, what each result says, the
 * groups in order, snippets, and the message search with its debounce.
 */

export type SearchFilter = "all" | "messages" | "places" | "members";
const FILTERS: readonly SearchFilter[] = ["all", "messages", "places", "members"];
const SEARCH_DEBOUNCE_MS = 200;
const MESSAGE_RESULTS = 8;

export interface ParsedQuery {
  /** The whole query, trimmed and lower-cased. */
  needle: string;
  /** The handle of a leading "from:@handle", lower-cased. */
  sender: string | null;
  /** The query without that prefix. */
  text: string;
}

export function parseQuery(query: string): ParsedQuery {
  const trimmed = query.trim();
  const match = /^from:@?([A-Za-z0-9_-]+)\s*/.exec(trimmed);
  return {
    needle: trimmed.toLowerCase(),
    sender: match ? match[1]!.toLowerCase() : null,
    text: match ? trimmed.slice(match[0].length).trim() : trimmed,
  };
}

export function nextFilter(filter: SearchFilter, back: boolean): SearchFilter {
  const at = FILTERS.indexOf(filter);
  return FILTERS[(at + (back ? FILTERS.length - 1 : 1)) % FILTERS.length]!;
}

export type SearchItem =
  | { type: "conversation"; title: string; sub: string; conversation: Conversation }
  | { type: "agent" | "person"; title: string; sub: string; member: Member }
  | { type: "message"; title: string; sub: string; message: Message }
  | { type: "tip"; title: string; sub: string; fill: string };

export interface SearchGroup {
  id: "places" | "members" | "messages" | "recent" | "try";
  label: string;
  items: SearchItem[];
}

export interface SearchSources {
  conversations: readonly Conversation[];
  agents: readonly Member[];
  people: readonly Member[];
  meId: string;
  meHandle: string;
  title: (conversation: Conversation) => string;
  member: (id: string) => Member | undefined;
  /** An agent the user may use, for the second tip. */
  usableAgent?: Member;
}

function conversationItem(conversation: Conversation, sources: Pick<SearchSources, "title" | "member">): SearchItem {
  if (conversation.kind === "room") {
    return { type: "conversation", title: `#${conversation.name ?? ""}`, sub: conversation.topic ?? "", conversation };
  }
  if (conversation.kind === "agent") {
    return { type: "conversation", title: sources.title(conversation), sub: "Private chat · only you can see this", conversation };
  }
  const agents = (conversation.agents ?? []).map((a) => sources.member(a.memberId)?.displayName).filter((n): n is string => Boolean(n));
  return {
    type: "conversation",
    title: sources.title(conversation),
    sub: agents.length > 0 ? `Direct message · with ${agents.join(", ")}` : "Direct message",
    conversation,
  };
}

function memberItem(member: Member, sources: Pick<SearchSources, "meId" | "member">): SearchItem {
  if (member.kind === "agent") {
    let sub = `@${member.handle}`;
    const purpose = typeof member.agent?.purpose === "string" ? member.agent.purpose : "";
    if (purpose) sub += ` · ${purpose}`;
    const owner = member.agent ? sources.member(member.agent.ownerMemberId) : undefined;
    if (owner) sub += ` · ${firstName(owner.displayName)}'s`;
    return { type: "agent", title: member.displayName, sub, member };
  }
  return { type: "person", title: member.displayName, sub: `@${member.handle}${member.id === sources.meId ? " · you" : ""}`, member };
}

/** The groups to list, in order, for a query, filter and scope. */
export function searchGroups(
  query: string,
  filter: SearchFilter,
  scope: string | null,
  sources: SearchSources,
  messages: readonly Message[],
  recent: readonly string[],
): SearchGroup[] {
  const { needle, sender } = parseQuery(query);
  if (!needle) {
    const recentItems = recent
      .map((id) => sources.conversations.find((c) => c.id === id))
      .filter((c): c is Conversation => Boolean(c))
      .slice(0, 3)
      .map((c) => conversationItem(c, sources));
    const tips: SearchItem[] = [{ type: "tip", title: `from:@${sources.meHandle}`, sub: "Only messages from one member", fill: `from:@${sources.meHandle} ` }];
    if (sources.usableAgent) {
      const handle = sources.usableAgent.handle;
      tips.push({ type: "tip", title: `from:@${handle}`, sub: "Everything an agent replied", fill: `from:@${handle} ` });
    }
    const groups: SearchGroup[] = [];
    if (recentItems.length > 0) groups.push({ id: "recent", label: "Recent", items: recentItems });
    groups.push({ id: "try", label: "Try", items: tips });
    return groups;
  }
  const groups: SearchGroup[] = [];
  if (!scope && (filter === "all" || filter === "places")) {
    const agentIds = new Set(sources.agents.map((a) => a.id));
    const items = sources.conversations
      // Chats with agents that still exist are found through their agent.
      .filter((c) => !(c.kind === "agent" && c.agentId && agentIds.has(c.agentId)))
      .map((c) => conversationItem(c, sources))
      .filter((item) => `${item.title} ${item.sub}`.toLowerCase().includes(needle));
    if (items.length > 0) groups.push({ id: "places", label: "Rooms & conversations", items });
  }
  if (!scope && (filter === "all" || filter === "members")) {
    const wanted = sender ?? needle;
    const items = [...sources.agents, ...sources.people]
      .map((m) => memberItem(m, sources))
      .filter((item) => item.type !== "tip" && `${item.title} ${"member" in item ? item.member.handle : ""} ${item.sub}`.toLowerCase().includes(wanted));
    if (items.length > 0) groups.push({ id: "members", label: "People & agents", items });
  }
  if ((filter === "all" || filter === "messages") && messages.length > 0) {
    groups.push({
      id: "messages",
      label: `Messages · ${messages.length}`,
      items: messages.map((message) => ({ type: "message", title: "", sub: "", message })),
    });
  }
  return groups;
}

/** Where the needle first occurs in the title, split for marking. */
export function markParts(title: string, needle: string): [string, string, string] {
  const at = needle ? title.toLowerCase().indexOf(needle.toLowerCase()) : -1;
  if (at < 0) return [title, "", ""];
  return [title.slice(0, at), title.slice(at, at + needle.length), title.slice(at + needle.length)];
}

/** A message's body around the first match: the start for an early or missing match, else a window around it. */
export function snippetOf(body: string, text: string): string {
  const plain = markdownToPlainText(body);
  const at = text ? plain.toLowerCase().indexOf(text.toLowerCase()) : -1;
  if (at < 40) return plain.length > 110 ? `${plain.slice(0, 110)}…` : plain;
  const end = at + 80;
  return `…${plain.slice(at - 30, end)}${end < plain.length ? "…" : ""}`;
}

export type SearchCall = (query: string, roomId: string | null) => Promise<unknown>;

/**
 * The message results: one server search 200 ms after the last change of
 * query, filter or scope; an answer to an earlier call is dropped.
 */
export function useMessageSearch(search: SearchCall, query: string, filter: SearchFilter, scope: string | null): { messages: Message[]; running: boolean } {
  const [messages, setMessages] = useState<Message[]>([]);
  const [running, setRunning] = useState(false);
  const latest = useRef(0);
  const searchRef = useRef(search);
  searchRef.current = search;

  useEffect(() => {
    const call = ++latest.current;
    const { needle } = parseQuery(query);
    if (!needle || (filter !== "all" && filter !== "messages")) {
      setMessages([]);
      setRunning(false);
      return;
    }
    setRunning(true);
    const timer = setTimeout(() => {
      searchRef.current(query.trim(), scope).then(
        (answer) => {
          if (call !== latest.current) return;
          const hits = Array.isArray(answer) ? answer : [];
          setMessages(
            hits
              .map((hit) => (hit && typeof hit === "object" ? (hit as { message?: Message }).message : undefined))
              .filter((m): m is Message => Boolean(m && typeof m.id === "string"))
              .slice(0, MESSAGE_RESULTS),
          );
          setRunning(false);
        },
        () => {
          if (call !== latest.current) return;
          setMessages([]);
          setRunning(false);
        },
      );
    }, SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [query, filter, scope]);

  return { messages, running };
}
