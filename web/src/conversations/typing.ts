import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { onSideEvent, onWorkspaceEvent } from "../api/events";
import type { Message, ServerEvent } from "../api/types";
import { useWorkspace } from "../workspace/context";

/*
 * Typing: telling the others while the user types (at most every two seconds,
 * and a stop three seconds after the last key), and who else types here
 * (each entry lives seven seconds after that person's last signal).
 */

const TYPING_RESEND_MS = 2000;
const TYPING_STOP_MS = 3000;
export const TYPING_SHOWN_MS = 7000;
const TYPING_SWEEP_MS = 1000;

/** The user's own typing signal for one conversation or thread. */
export class OwnTyping {
  private typing = false;
  private lastSent = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly send: (typing: boolean) => void,
    private readonly now: () => number = Date.now,
  ) {}

  /** The composer says the user types (true) or stopped (false). */
  update(isTyping: boolean): void {
    if (!isTyping) {
      this.stop();
      return;
    }
    const now = this.now();
    if (!this.typing || now - this.lastSent >= TYPING_RESEND_MS) {
      this.send(true);
      this.lastSent = now;
    }
    this.typing = true;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => this.stop(), TYPING_STOP_MS);
  }

  /** Ends typing: "stopped" goes out once when the user was typing. */
  stop(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    if (this.typing) this.send(false);
    this.typing = false;
    this.lastSent = 0;
  }
}

/** Member id → when that entry expires. */
export type TypingEntries = ReadonlyMap<string, number>;

interface TypingScope {
  roomId: string;
  parentId: string | null;
  meId: string;
}

/** Others' typing after one event of the stream; the same map when nothing changed. */
export function typingAfterEvent(entries: TypingEntries, event: ServerEvent, scope: TypingScope, now: number): TypingEntries {
  if (event.type === "conversation.typing") {
    const memberId = typeof event.memberId === "string" ? event.memberId : "";
    const parentId = typeof event.parentId === "string" ? event.parentId : null;
    if (event.roomId !== scope.roomId || parentId !== scope.parentId || !memberId || memberId === scope.meId) return entries;
    const next = new Map(entries);
    if (event.typing === true) next.set(memberId, now + TYPING_SHOWN_MS);
    else if (!next.delete(memberId)) return entries;
    return next;
  }
  if (event.type === "message.created") {
    const message = event.message as Message | undefined;
    const author = message?.authorMemberId;
    if (!message || message.roomId !== scope.roomId || (message.parentId ?? null) !== scope.parentId) return entries;
    if (!author || !entries.has(author)) return entries;
    const next = new Map(entries);
    next.delete(author);
    return next;
  }
  return entries;
}

/** The entries still alive; the same map when none expired. */
export function dropExpired(entries: TypingEntries, now: number): TypingEntries {
  let expired = false;
  for (const until of entries.values()) if (until <= now) expired = true;
  if (!expired) return entries;
  return new Map([...entries].filter(([, until]) => until > now));
}

/** "Ana is typing…", "Ana and Bo are typing…", "Ana, Bo and 3 others are typing…". */
export function typingText(names: readonly string[]): string {
  switch (names.length) {
    case 0:
      return "";
    case 1:
      return `${names[0]} is typing…`;
    case 2:
      return `${names[0]} and ${names[1]} are typing…`;
    case 3:
      return `${names[0]}, ${names[1]} and ${names[2]} are typing…`;
    default:
      return `${names[0]}, ${names[1]} and ${names.length - 2} others are typing…`;
  }
}

const NOBODY: TypingEntries = new Map();

/**
 * Typing in one conversation (or thread): `onTyping` for the composer, and the
 * names of the people typing here.
 */
export function useTypingIndicator(roomId: string | null | undefined, parentId: string | null = null) {
  const { connection, setTyping, me, member, state } = useWorkspace();
  const online = connection === "online";
  const workspaceId = state.workspace?.id ?? "";
  const meId = me.id;

  // Own typing: one sender per place; it stops when the place, the connection or the view goes.
  const sender = useMemo(
    () => (roomId && online ? new OwnTyping((typing) => setTyping(roomId, parentId, typing)) : null),
    [roomId, parentId, online, setTyping],
  );
  useEffect(() => {
    if (!sender) return undefined;
    const stop = () => sender.stop();
    const onVisibility = () => {
      if (document.visibilityState === "hidden") sender.stop();
    };
    window.addEventListener("blur", stop);
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      window.removeEventListener("blur", stop);
      document.removeEventListener("visibilitychange", onVisibility);
      sender.stop();
    };
  }, [sender]);
  const senderRef = useRef(sender);
  senderRef.current = sender;
  const onTyping = useCallback((isTyping: boolean) => senderRef.current?.update(isTyping), []);

  // Others' typing.
  const [entries, setEntries] = useState<TypingEntries>(NOBODY);
  useEffect(() => {
    setEntries(NOBODY);
    if (!roomId || !online) return undefined;
    const scope: TypingScope = { roomId, parentId, meId };
    const hear = (event: ServerEvent) => setEntries((current) => typingAfterEvent(current, event, scope, Date.now()));
    const stopSide = onSideEvent(hear);
    const stopStore = onWorkspaceEvent(hear);
    const sweep = setInterval(() => setEntries((current) => dropExpired(current, Date.now())), TYPING_SWEEP_MS);
    return () => {
      stopSide();
      stopStore();
      clearInterval(sweep);
    };
  }, [roomId, parentId, online, meId, workspaceId]);

  const names = useMemo(() => {
    if (!online) return [];
    return [...entries.keys()]
      .map((id) => member(id))
      .filter((m) => m && m.kind === "human")
      .map((m) => m!.displayName);
  }, [entries, online, member]);

  return { onTyping, names };
}
