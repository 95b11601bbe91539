import { createContext, useContext } from "react";
import type { ApiClient, Fields, ThreadAnswer } from "../api/client";
import type { ConnectionStatus } from "../api/events";
import type { Capabilities, Conversation, Gateway, Member, Message, Run, User } from "../api/types";
import { useSourceValue, type LatestSource } from "../lib/latestSource";
import type { RoomRef } from "../markdown/context";
import type { Account } from "../session/accounts";
import type { WorkspaceState } from "./rules";

/** What every view of the open workspace reads through `useWorkspace`. */
export interface WorkspaceValue {
  api: ApiClient;
  account: Account;
  user: User;
  /** The person's own member record as the store holds it now. */
  me: Member;
  state: WorkspaceState;
  /** Why the workspace hasn't loaded, while it hasn't and its last load failed; `reload` tries again. */
  loadError: string | null;

  connection: ConnectionStatus;
  /** Seconds to the next attempt while offline. */
  retryIn: number | null;
  retryNow(): void;
  setTyping(roomId: string, parentId: string | null, typing: boolean): void;

  setActiveConversation(id: string | null): void;
  noteAtEnd(id: string, atEnd: boolean): void;
  markRead(id: string): void;

  loadConversation(id: string): Promise<void>;
  loadOlder(id: string): Promise<void>;
  /** Answers what the server sent, so a view can keep a root the store no longer holds. */
  loadThread(rootId: string): Promise<ThreadAnswer>;
  loadPins(id: string): Promise<void>;
  reload(): Promise<void>;

  send(roomId: string, body: string, parentId?: string | null): Promise<unknown>;
  sendFiles(
    roomId: string,
    files: File[],
    body: string,
    parentId?: string | null,
    onProgress?: (fraction: number) => void,
    extra?: Fields,
  ): Promise<unknown>;

  capabilities: Capabilities;
  upsertConversation(conversation: Conversation): void;
  upsertMember(member: Member): void;

  member(id: string | null | undefined): Member | undefined;
  displayName(id: string | null | undefined): string;
  conversationTitle(conversation: Conversation): string;
  agentChat(agentId: string): Conversation | undefined;
  dmOthers(conversation: Conversation): Member[];
  findMessage(id: string | null | undefined): Message | undefined;

  agents: Member[];
  people: Member[];
  rooms: readonly RoomRef[];

  agentGateway(agentId: string): Gateway | undefined;
  agentOnline(agentId: string): boolean;
  agentRunning(agentId: string): boolean;
  canUseAgent(member: Member | null | undefined): boolean;
  canManageAgent(member: Member | null | undefined): boolean;

  ticketsFor(threadRootId: string): Run[];
  runForReply(messageId: string): Run | undefined;
  /** Runs the person asked to hear about when they start; views add ids. */
  notifyWhenStarts: Set<string>;
}

/**
 * The open workspace as a lasting source: its value changes at every store change, the source
 * never does. A context whose value changes makes React search everything below it that did not
 * draw again (every row of a long room) for readers; readers of a source are told directly.
 */
export type WorkspaceSource = LatestSource<WorkspaceValue>;

export const WorkspaceSourceContext = createContext<WorkspaceSource | null>(null);

/** A fixed workspace value, for views drawn in tests without a provider's source. */
export const WorkspaceContext = createContext<WorkspaceValue | null>(null);

export function useWorkspace(): WorkspaceValue {
  const value = useOptionalWorkspace();
  if (!value) throw new Error("useWorkspace outside WorkspaceProvider");
  return value;
}

/** The workspace when there is one; for editors that also render outside a workspace. */
export function useOptionalWorkspace(): WorkspaceValue | null {
  const source = useContext(WorkspaceSourceContext);
  const fixed = useContext(WorkspaceContext);
  const live = useSourceValue(source);
  return source ? live : fixed;
}

/** The page has the focus and is visible. */
export function isLookingAtPage(): boolean {
  return typeof document !== "undefined" && document.hasFocus() && document.visibilityState === "visible";
}
