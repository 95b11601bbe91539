import { createContext, useContext } from "react";
import type { Conversation, Member } from "../api/types";
import type { AgentMemory, Episode, MemoryNumbers } from "./model";

export interface Place {
  label: string;
  priv: boolean;
}

interface MemoryActions {
  pin(memory: AgentMemory, on: boolean): Promise<void>;
  review(memory: AgentMemory, changes: Record<string, unknown>): Promise<boolean>;
  share(memory: AgentMemory, scope: "workspace" | "owner"): Promise<void>;
  flag(memory: AgentMemory): Promise<void>;
  forget(memory: AgentMemory): void;
}

export interface MemoryContextValue {
  agent: Member;
  viewerId: string;
  isOwner: boolean;
  ownerName: string;
  canEdit: boolean;
  all: AgentMemory[];
  live: AgentMemory[];
  replaced: Map<string, AgentMemory[]>;
  episodes: Episode[] | null;
  numbers: MemoryNumbers | null;
  people: { id: string; name: string }[];
  name(id: string | null | undefined): string;
  who(id: string | null | undefined): string;
  member(id: string | null | undefined): Member | undefined;
  place(roomId: string | null | undefined, where?: string): Place;
  actions: MemoryActions;
  openEpisode(id: string): void;
  showMemory(id: string): void;
  openConversation?: (roomId: string, threadRootId?: string | null) => void;
  /** The row being flashed after `showMemory`. */
  flashId: string | null;
}

export const MemoryContext = createContext<MemoryContextValue | null>(null);

export function useMemory(): MemoryContextValue {
  const value = useContext(MemoryContext);
  if (!value) throw new Error("useMemory outside MemoryView");
  return value;
}

/** Where a memory or episode came from, as the viewer may name it. */
export function memoryPlace(
  conversation: Conversation | undefined,
  where: string | undefined,
  names: { others: (c: Conversation) => string[]; title: (c: Conversation) => string },
): Place {
  if (!conversation) {
    const label = where || "a conversation";
    return { label, priv: !label.startsWith("#") };
  }
  if (conversation.kind === "room") return { label: `#${conversation.name || "room"}`, priv: Boolean(conversation.private) };
  if (conversation.kind === "dm" && conversation.purpose !== "agent_chat") {
    const others = names.others(conversation);
    return { label: others.length === 0 ? "Your notes" : `DM with ${others.join(", ")}`, priv: true };
  }
  return { label: names.title(conversation), priv: true };
}
