import { useEffect, useRef } from "react";

/** Where Settings should open. */
export interface SettingsTarget {
  tab: "profile" | "account" | "workspace" | "agents" | "computers";
  /** An account section's id. */
  accountPart?: string;
  /** The older way to name an account place: only "ai-tools" is read. */
  accountSection?: string;
  /** A workspace section's id; "github" and the feed services stand for Connections with that service open. */
  workspaceSection?: string;
  /** The agents tab: which agent, which of its tabs, and a premade agent to start from. */
  agentId?: string;
  agentTab?: string;
  premade?: string;
  /** The computers tab: start adding one. */
  addComputer?: boolean;
  /** What to jump to after opening: a phrase, or "part:<section key>". */
  find?: string;
}

/** A request to open a conversation; every request is a new record, so repeating one acts again. */
export interface OpenRequest {
  id: string;
  at: number;
  threadId?: string;
}

const OPEN_SETTINGS_EVENT = "quorvane:open-settings";
export const OPEN_CONVERSATION_EVENT = "quorvane:open-conversation";
export const OPEN_KNOWLEDGE_EVENT = "quorvane:open-knowledge";

/** Asks the main window to open Settings at `target`. */
export function openSettings(target: SettingsTarget): void {
  window.dispatchEvent(new CustomEvent(OPEN_SETTINGS_EVENT, { detail: target }));
}

let pendingTarget: SettingsTarget | null = null;

/** Remembers one target (the last wins) for the next `useOpenSettings` that mounts. */
export function setPendingSettingsTarget(target: SettingsTarget): void {
  pendingTarget = target;
}

/** Hands a remembered target to `handler` once on mount, then every open-settings request. */
export function useOpenSettings(handler: (target: SettingsTarget) => void): void {
  const handlerRef = useRef(handler);
  handlerRef.current = handler;
  useEffect(() => {
    if (pendingTarget) {
      const target = pendingTarget;
      pendingTarget = null;
      handlerRef.current(target);
    }
    const onOpen = (event: Event) => {
      const detail = (event as CustomEvent<SettingsTarget>).detail;
      if (detail && typeof detail === "object") handlerRef.current(detail);
    };
    window.addEventListener(OPEN_SETTINGS_EVENT, onOpen);
    return () => window.removeEventListener(OPEN_SETTINGS_EVENT, onOpen);
  }, []);
}

/** The conversation id of an open-conversation event: a bare id or {id}; null without one. */
export function conversationIdOf(detail: unknown): string | null {
  if (typeof detail === "string") return detail || null;
  if (detail && typeof detail === "object") {
    const id = (detail as { id?: unknown }).id;
    if (typeof id === "string" && id) return id;
  }
  return null;
}
