import type { Gateway, Member, Message, Run } from "../../api/types";
import { firstName, formatWhen, formatWhenToday } from "../../lib/format";
import { bareComputerName } from "../dmRules";

/*
 * Decisions of the private chat with an agent: its state, how it says where
 * the agent runs, loading an earlier conversation and copying the chat.
 */

export type AgentStatus = "removed" | "approval" | "working" | "ready" | "offline";

export const STATUS_WORDS: Readonly<Record<AgentStatus, string>> = {
  removed: "Removed",
  approval: "Needs approval",
  working: "Working",
  ready: "Ready",
  offline: "Offline",
};

export function agentStatus(input: { agent: Member | undefined; chatId: string; runs: readonly Run[]; online: boolean }): AgentStatus {
  const { agent } = input;
  if (!agent) return "removed";
  if (input.runs.some((run) => run.roomId === input.chatId && run.agentMemberId === agent.id && run.status === "approval")) return "approval";
  if (input.runs.some((run) => run.agentMemberId === agent.id && run.status === "running")) return "working";
  return input.online ? "ready" : "offline";
}

/** "your laptop", "Theo's workstation", or nothing without a computer. */
export function computerPhrase(agent: Member | undefined, meId: string, gateway: Gateway | undefined, owner: Member | undefined): string | null {
  if (!agent || !gateway) return null;
  const name = bareComputerName(gateway.name);
  return agent.agent?.ownerMemberId === meId ? `your ${name}` : `${firstName(owner?.displayName)}'s ${name}`;
}

export const ACCESS_WORDS: Readonly<Record<string, string>> = { read_only: "read-only", edit: "edit", full: "full" };

export function runtimeWord(runtime: string | null | undefined): string {
  return runtime === "codex" ? "Codex" : "Claude Code";
}

export function importsAllowed(input: { agent: Member | undefined; meId: string; canUse: boolean; feature: boolean }): boolean {
  const { agent } = input;
  return Boolean(agent?.agent && agent.agent.ownerMemberId === input.meId && input.canUse && !agent.agent.job && input.feature);
}

// ---------- earlier conversations ----------

const EARLIER_PAGE_FULL = 60;
const EARLIER_LIMIT = 1000;

/**
 * An earlier conversation's messages, oldest first: the newest page, then
 * older pages while the last was full and fewer than the limit are held.
 * `stale` says the user picked something else meanwhile: the rest is dropped.
 */
export async function loadEarlierMessages(
  fetchPage: (before: string | null) => Promise<Message[]>,
  onPage: (messages: Message[]) => void,
  stale: () => boolean,
  limit: number = EARLIER_LIMIT,
): Promise<Message[]> {
  let all: Message[] = [];
  let page = await fetchPage(null);
  if (stale()) return all;
  all = page;
  onPage(all);
  while (page.length >= EARLIER_PAGE_FULL && all.length < limit) {
    page = await fetchPage(all[0]!.id);
    if (stale()) return all;
    if (page.length === 0) break;
    all = [...page, ...all];
    onPage(all);
  }
  return all;
}

// ---------- copying the chat ----------

export interface CopyMeta {
  title: string;
  handle?: string | null;
  workspace: string;
  author: (memberId: string | null) => string;
  now?: Date;
}

const COPY_LIMIT = 5000;

/** The whole chat (or the earlier conversation shown) as Markdown, a heading per day. */
export async function copyChatAsMarkdown(fetchPage: (before: string | null) => Promise<Message[]>, meta: CopyMeta): Promise<string> {
  let page = await fetchPage(null);
  let all = page;
  while (page.length >= EARLIER_PAGE_FULL && all.length < COPY_LIMIT) {
    page = await fetchPage(all[0]!.id);
    if (page.length === 0) break;
    all = [...page, ...all];
  }
  const lines = [`# Private chat with ${meta.title}${meta.handle ? ` (@${meta.handle})` : ""}`, `_${meta.workspace} · copied ${formatWhenToday(meta.now ?? new Date())}_`];
  let heading = "";
  for (const message of all) {
    const day = formatWhenToday(message.createdAt);
    if (day !== heading) {
      heading = day;
      lines.push("", `## ${day}`);
    }
    if (message.kind === "system") {
      if (message.system?.event === "chat_reset") lines.push("", "---", "", "_New conversation_");
      continue;
    }
    lines.push("", `**${meta.author(message.authorMemberId)}** · ${formatWhen(message.createdAt)}`, message.body ?? "");
    for (const file of message.attachments ?? []) lines.push(`- 📎 ${file.name}`);
  }
  return `${lines.join("\n").trim()}\n`;
}

// ---------- past conversations ----------

export interface PastConversation {
  id: string;
  title: string;
  startedAt: string;
  messageCount: number;
  current?: boolean;
  imported?: { id: string; runtime: string; computerName: string; cwd: string; resumable: boolean; skipped: number } | null;
}

export function pastLine(item: PastConversation): string {
  let line = `${formatWhen(item.startedAt)} · ${item.messageCount} ${item.messageCount === 1 ? "message" : "messages"}`;
  if (item.imported) line += ` · from ${runtimeWord(item.imported.runtime)}`;
  if (item.current) line += " · current";
  return line;
}

/** The toast after continuing an earlier conversation. */
export function continuedText(item: PastConversation, agentName: string): string {
  const lead = `Back in “${item.title}”. `;
  if (item.imported && !item.imported.resumable) return `${lead}${agentName} starts a new session from your next message, with this conversation as context.`;
  if (item.imported) return `${lead}${agentName} picks up the ${runtimeWord(item.imported.runtime)} session from your next message.`;
  return `${lead}${agentName} picks up its session from your next message.`;
}

/** The last message with a body that an agent wrote: what "Share last answer" shares. */
export function lastAnswer(messages: readonly Message[] | undefined, isAgent: (id: string | null) => boolean): Message | undefined {
  if (!messages) return undefined;
  for (let i = messages.length - 1; i >= 0; i -= 1) {
    const message = messages[i]!;
    if (message.kind === "message" && !message.deleted && (message.body ?? "").trim() && isAgent(message.authorMemberId)) return message;
  }
  return undefined;
}
