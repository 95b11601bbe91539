import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { Member } from "../api/types";
import { errorText } from "../api/errors";
import { useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { freshMemories, splitChatMemories, type AgentMemory } from "./model";
import { readMemories, readOneMemory } from "./read";
import { forgetLater, undoForget, useForgetting } from "./pendingForgets";

const CHAT_MEMORY_REFRESH_MS = 180_000;
const CHAT_MEMORY_MIN_GAP_MS = 60_000;
const FINISHED = new Set(["succeeded", "failed", "cancelled", "declined", "interrupted"]);

export const chatMemorySeenKey = (chatId: string) => `quorvane.chatMemorySeen.${chatId}`;

function readSeen(chatId: string): string {
  try {
    const stored = localStorage.getItem(chatMemorySeenKey(chatId));
    if (stored) return stored;
  } catch {
    // Storage may be off; this visit then starts from now.
  }
  const now = new Date().toISOString();
  writeSeen(chatId, now);
  return now;
}

function writeSeen(chatId: string, at: string) {
  try {
    localStorage.setItem(chatMemorySeenKey(chatId), at);
  } catch {
    // Nothing to do: the count starts over next time.
  }
}

export interface ChatMemory {
  memories: AgentMemory[] | null;
  /** Why the memories couldn't be loaded, while none are. */
  error: string | null;
  reload(): void;
  here: AgentMemory[];
  forYou: AgentMemory[];
  fresh: AgentMemory[];
  seenAt: string;
  markSeen(): void;
  remember(text: string): Promise<boolean>;
  forget(memory: AgentMemory): void;
}

/** What an agent remembers beside a person's private chat with it, and what's new since they looked. */
export function useChatMemory(agent: Member | undefined, chatId: string): ChatMemory {
  const ws = useWorkspace();
  const toast = useToast();
  const [memories, setMemories] = useState<AgentMemory[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const hidden = useForgetting(agent?.id ?? null);
  const [seenAt, setSeenAt] = useState(() => readSeen(chatId));
  const lastLoad = useRef(0);
  const agentId = agent?.id ?? null;
  const isOwner = agent?.agent?.ownerMemberId === ws.me.id;

  const finished = useMemo(
    () =>
      Object.values(ws.state.runs ?? {})
        .filter((r) => r.roomId === chatId && FINISHED.has(r.status))
        .map((r) => r.id)
        .sort()
        .join(","),
    [ws.state.runs, chatId],
  );

  const load = useCallback(() => {
    if (!agentId) return;
    lastLoad.current = Date.now();
    ws.api.memories(agentId).then(
      (list) => {
        setMemories(readMemories(list));
        setError(null);
      },
      // A list already shown stays; without one the failure is said, not shown as an empty memory.
      (failure: unknown) => setError(errorText(failure) || "The server didn't answer."),
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the workspace's api is the same for the view's life
  }, [agentId]);

  useEffect(load, [load, finished]);

  useEffect(() => {
    const again = () => {
      if (document.visibilityState === "visible" && Date.now() - lastLoad.current >= CHAT_MEMORY_MIN_GAP_MS) load();
    };
    const timer = setInterval(again, CHAT_MEMORY_REFRESH_MS);
    window.addEventListener("focus", again);
    return () => {
      clearInterval(timer);
      window.removeEventListener("focus", again);
    };
  }, [load]);

  useEffect(() => setSeenAt(readSeen(chatId)), [chatId]);

  const people = useMemo(() => Object.values(ws.state.members).map((m) => ({ id: m.id, name: m.displayName })), [ws.state.members]);
  const visible = useMemo(() => (memories ?? []).filter((m) => !hidden.has(m.id)), [memories, hidden]);
  const { here, forYou } = useMemo(() => splitChatMemories(visible, { roomId: chatId, viewerId: ws.me.id, isOwner, people }), [visible, chatId, ws.me.id, isOwner, people]);
  const fresh = useMemo(() => freshMemories(here, seenAt, ws.me.id), [here, seenAt, ws.me.id]);

  return {
    memories,
    error: memories === null ? error : null,
    reload: load,
    here,
    forYou,
    fresh,
    seenAt,
    markSeen: () => {
      const now = new Date().toISOString();
      writeSeen(chatId, now);
      setSeenAt(now);
    },
    remember: async (text) => {
      if (!agent) return false;
      try {
        const made = readOneMemory(await ws.api.remember(agent.id, text, isOwner ? {} : { scope: "conversation", roomId: chatId }));
        if (made) setMemories((list) => [made, ...(list ?? [])]);
        else load();
        toast(`${agent.displayName} will remember it`);
        return true;
      } catch (failure) {
        toast(errorText(failure) || "Couldn't save it.", { tone: "danger" });
        return false;
      }
    },
    // Sent when the undo time is up, even once the chat has closed; the toast's Undo keeps it.
    forget: (memory) => {
      if (!agent) return;
      const id = memory.id;
      const owner = agent.id;
      const api = ws.api;
      const asked = forgetLater({
        agentId: owner,
        memoryId: id,
        send: () => api.forget(owner, id),
        onForgotten: () => setMemories((list) => (list ?? []).filter((m) => m.id !== id)),
        onFailed: (failure) => toast(errorText(failure) || "Couldn't forget it.", { tone: "danger" }),
      });
      if (asked) toast(`${agent.displayName} will forget it`, { action: "Undo", onAction: () => undoForget(owner, id) });
    },
  };
}
