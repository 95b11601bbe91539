import { useEffect, useRef, type ReactNode } from "react";
import { onWorkspaceEvent } from "../api/events";
import type { Conversation, Message } from "../api/types";
import { firstName, summarizeFileNames } from "../lib/format";
import { markdownToPlainText } from "../markdown";
import { useWorkspace } from "../workspace/context";
import { RoomTile } from "../workspace/glyphs";
import "./inbox.css";

/* What the Activity page's lists share: how a row names its author, place and text, and the single keys over a list. */

/** Who wrote a message, as rows show it. */
export function useAuthorLabel(message: Message): { name: string; agent: boolean; bot: boolean; memberId?: string } {
  const ws = useWorkspace();
  if (message.standIn) return { name: `${firstName(ws.displayName(message.standIn.forMemberId))}'s stand-in`, agent: true, bot: false };
  const member = message.authorMemberId ? ws.member(message.authorMemberId) : undefined;
  if (member) return { name: member.displayName, agent: member.kind === "agent", bot: false, memberId: member.id };
  if (message.bot) return { name: message.bot.name, agent: false, bot: true };
  if (message.formerAuthor) return { name: message.formerAuthor.displayName, agent: false, bot: false };
  return { name: "Removed member", agent: false, bot: false };
}

/** Where a message lives: a room tile and name, a chat, a conversation's title, or the server's label. */
export function useWhereLabel(roomId: string, where?: string | null): ReactNode | null {
  const ws = useWorkspace();
  const conversation: Conversation | undefined = ws.state.conversations.get(roomId) ?? ws.state.archived[roomId];
  if (!conversation) return where ? <span className="qv-where">{where}</span> : null;
  if (conversation.kind === "room") {
    return (
      <span className="qv-where">
        {/* A private room's tile carries its lock. */}
        <RoomTile conversation={conversation} size={14} /> {conversation.name}
      </span>
    );
  }
  if (conversation.kind === "agent") return <span className="qv-where">your chat with {ws.conversationTitle(conversation)}</span>;
  if (!conversation.purpose && conversation.memberIds.length <= 2) return null;
  return <span className="qv-where">{ws.conversationTitle(conversation)}</span>;
}

/** A row's one line: the body as plain text, else its clip or files. */
export function inboxText(message: Message): string {
  // eslint-disable-next-line no-control-regex -- a NUL stands in for an underscore Markdown must not read
  const text = markdownToPlainText((message.body ?? "").replace(/(\w)_(?=\w)/g, "$1\u0000")).replace(/\u0000/g, "_");
  if (text.trim()) return text;
  const clip = (message.attachments ?? []).find((a) => a.clip);
  if (clip) return clip.clip?.kind === "video_clip" ? "Video clip" : "Voice clip";
  const files = summarizeFileNames((message.attachments ?? []).map((a) => a.name));
  return files || "…";
}

function typingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  return Boolean(target.closest('input, textarea, select, [contenteditable="true"], [contenteditable=""], [role="dialog"], [role="menu"]'));
}

export interface ListKeys {
  count: number;
  selected: number | null;
  select: (index: number | null) => void;
  rowId: (index: number) => string;
  open: (index: number) => void;
  toggleRead: (index: number) => void;
  toggleSave: (index: number) => void;
}

/** Single keys over a list: j/k or arrows move, Enter or o opens, e and s act on the selected row. */
/** Keeps the messages of a listed inbox page current: deleted ones leave, edited ones change in place. */
export function useListedMessagesCurrent<T extends { message: Message }>(setItems: (update: (now: T[] | null) => T[] | null) => void) {
  useEffect(
    () =>
      onWorkspaceEvent((event) => {
        if (event.type === "message.deleted") setItems((now) => now && now.filter((i) => i.message.id !== event.messageId));
        else if (event.type === "message.updated") {
          const message = event.message as Message | undefined;
          if (message) setItems((now) => now && now.map((i) => (i.message.id === message.id ? { ...i, message } : i)));
        }
      }),
    [setItems],
  );
}

export function useListKeys(keys: ListKeys): void {
  const live = useRef(keys);
  live.current = keys;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const now = live.current;
      if (event.metaKey || event.ctrlKey || event.altKey || event.defaultPrevented) return;
      if (typingTarget(event.target) || typingTarget(document.activeElement)) return;
      if (document.querySelector(".qv-modal-scrim, .qv-search-scrim")) return;
      if (now.count === 0) return;
      const move = (index: number) => {
        event.preventDefault();
        now.select(index);
        document.getElementById(now.rowId(index))?.scrollIntoView({ block: "nearest" });
      };
      if (event.key === "j" || event.key === "ArrowDown") move(now.selected === null ? 0 : Math.min(now.count - 1, now.selected + 1));
      else if (event.key === "k" || event.key === "ArrowUp") move(now.selected === null ? 0 : Math.max(0, now.selected - 1));
      else if (now.selected === null || now.selected >= now.count) return;
      else if (event.key === "Enter" || event.key === "o") {
        event.preventDefault();
        now.open(now.selected);
      } else if (event.key === "e") {
        event.preventDefault();
        now.toggleRead(now.selected);
      } else if (event.key === "s") {
        event.preventDefault();
        now.toggleSave(now.selected);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}
