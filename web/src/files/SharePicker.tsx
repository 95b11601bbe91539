/* "Share … in…": picks a conversation whose composer gets the files. */
import { useMemo, useState } from "react";
import type { Conversation } from "../api/types";
import { Icon, Modal } from "../ui";
import { useWorkspace } from "../workspace/context";
import "../blocks/blocks.css";
import "./files.css";

export interface PickerRow {
  conversation: Conversation;
  title: string;
}

const ORDER: Record<Conversation["kind"], number> = { room: 0, dm: 1, agent: 2 };

/** Conversations whose title holds the search (a leading "#" ignored): rooms, then DMs, then agent chats, each by title. */
export function pickerRows(conversations: readonly Conversation[], titleOf: (c: Conversation) => string, search: string): PickerRow[] {
  const needle = search.trim().replace(/^#/, "").toLowerCase();
  return conversations
    .map((conversation) => ({ conversation, title: conversation.kind === "room" ? `#${conversation.name ?? ""}` : titleOf(conversation) }))
    .filter((row) => !needle || row.title.toLowerCase().includes(needle))
    .sort((a, b) => ORDER[a.conversation.kind] - ORDER[b.conversation.kind] || a.title.localeCompare(b.title));
}

export function SharePicker({ count, onPick, onClose }: { count: number; onPick: (conversationId: string) => void; onClose: () => void }) {
  const ws = useWorkspace();
  const [search, setSearch] = useState("");
  const all = useMemo(() => ws.state.conversations.values().filter((c) => !c.archivedAt && c.canPost !== false), [ws.state.conversations]);
  const rows = pickerRows(all, (c) => ws.conversationTitle(c), search);
  return (
    <Modal header={`Share ${count === 1 ? "this file" : `${count} files`} in…`} width={460} onClose={onClose}>
      <input
        className="qv-attach__search"
        type="search"
        autoFocus
        placeholder="Rooms and people"
        aria-label="Find a conversation"
        value={search}
        onChange={(event) => setSearch(event.target.value)}
      />
      {rows.length === 0 ? (
        <p className="qv-bk-hint">No conversation matches.</p>
      ) : (
        <ul className="qv-sharepicker" aria-label="Conversations">
          {rows.map(({ conversation, title }) => (
            <li key={conversation.id}>
              <button type="button" className="qv-sharepicker__row" onClick={() => onPick(conversation.id)}>
                <Icon name={conversation.kind === "room" ? (conversation.private ? "lock" : "hash") : conversation.kind === "agent" ? "sparkle" : "user"} size={14} />
                <span className="qv-sharepicker__name">{conversation.kind === "room" ? conversation.name : title}</span>
                {conversation.kind === "dm" ? <span className="qv-bk-hint">Direct message</span> : conversation.kind === "agent" ? <span className="qv-bk-hint">Your chat</span> : null}
              </button>
            </li>
          ))}
        </ul>
      )}
    </Modal>
  );
}
