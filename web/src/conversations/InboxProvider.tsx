import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { onWorkspaceEvent } from "../api/events";
import { hasFeature } from "../api/features";
import type { Message, Run } from "../api/types";
import { setBadgeCount } from "../lib/shell";
import { useWorkspace } from "../workspace/context";
import type { WorkspaceState } from "../workspace/rules";
import { inboxClient, type FollowState, type InboxClient } from "./inboxClient";
import { INBOX_REFRESH_MS, type InboxCounts, type InboxNeeds, type SavedItem } from "./inboxRules";
import { canDecideOwnerAsk, useOwnerAsks } from "../agents/runs/ownerAsks";
import { useTodoPick } from "../work/store";


export interface InboxValue {
  api: InboxClient;
  counts: InboxCounts | null;
  needs: InboxNeeds;
  badge: number;
  savedIds: ReadonlySet<string>;
  /** Grows each time the Activity lists should load again. */
  version: number;
  refresh(): void;
  markRead(ids: string[]): Promise<void>;
  markUnread(id: string): Promise<void>;
  readAll(filter: string): Promise<void>;
  save(id: string, remindAt?: string | null): Promise<SavedItem | null>;
  updateSaved(id: string, patch: { done: boolean } | { remindAt: string | null }): Promise<SavedItem | null>;
  unsave(id: string): Promise<void>;
  follow(rootId: string, body: { following: boolean } | { muted: boolean }): Promise<FollowState>;
  readThread(rootId: string): Promise<void>;
}

const InboxContext = createContext<InboxValue | null>(null);

export function useInbox(): InboxValue {
  const value = useContext(InboxContext);
  if (!value) throw new Error("useInbox needs an InboxProvider.");
  return value;
}

export function useOptionalInbox(): InboxValue | null {
  return useContext(InboxContext);
}

/** Whether a workspace event should bring the counts up to date. */
function refreshesInbox(event: { type: string; [field: string]: unknown }, meId: string): boolean {
  switch (event.type) {
    case "message.created": {
      const message = event.message as Message | undefined;
      if (!message || message.kind !== "message") return false;
      return !(message.authorMemberId === meId && !message.parentId);
    }
    case "run.updated": {
      const run = event.run as Run | undefined;
      return run?.status === "succeeded" && run.requestedBy === meId;
    }
    case "conversation.removed":
    case "conversation.updated":
    case "message.deleted":
      return true;
    default:
      return false;
  }
}

function unreadFingerprint(conversations: WorkspaceState["conversations"]): string {
  return conversations.values()
    .map((c) => `${c.id}:${c.unread ?? 0}:${c.mentions ?? 0}`)
    .sort()
    .join("|");
}

/** The inbox's counts and saved marks for the open workspace; null without the "inbox" feature. */
export function InboxProvider({ children, client }: { children: ReactNode; client?: InboxClient }) {
  const ws = useWorkspace();
  const { account, state, me } = ws;
  const enabled = hasFeature(state.workspace, "inbox");
  const workspaceId = state.workspace.id;
  const api = useMemo(() => client ?? inboxClient(account.server, account.token, workspaceId || null), [client, account.server, account.token, workspaceId]);
  const [counts, setCounts] = useState<InboxCounts | null>(null);
  const [savedIds, setSavedIds] = useState<ReadonlySet<string>>(new Set());
  const [version, setVersion] = useState(0);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const live = useRef({ ws, api });
  live.current = { ws, api };

  useEffect(() => {
    if (!enabled) return;
    let current = true;
    setCounts(null);
    api.counts().then((answer) => current && setCounts(answer), () => undefined);
    api.savedIds().then((answer) => current && setSavedIds(new Set(Array.isArray(answer?.ids) ? answer.ids : [])), () => undefined);
    return () => {
      current = false;
    };
  }, [api, enabled]);

  const refresh = useCallback(() => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      timer.current = null;
      live.current.api.counts().then(setCounts, () => undefined);
      setVersion((n) => n + 1);
    }, INBOX_REFRESH_MS);
  }, []);

  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const meId = me.id;
  useEffect(() => {
    if (!enabled) return;
    const stop = onWorkspaceEvent((event) => {
      if (refreshesInbox(event, meId)) refresh();
    });
    const onFocus = () => refresh();
    window.addEventListener("focus", onFocus);
    return () => {
      stop();
      window.removeEventListener("focus", onFocus);
    };
  }, [enabled, meId, refresh]);

  const fingerprint = unreadFingerprint(state.conversations);
  const seenPrint = useRef<string | null>(null);
  useEffect(() => {
    if (!enabled) return;
    if (seenPrint.current !== null && seenPrint.current !== fingerprint) refresh();
    seenPrint.current = fingerprint;
  }, [enabled, fingerprint, refresh]);

  const settleCounts = useCallback(async (answer: InboxCounts) => {
    setCounts(answer);
    setVersion((n) => n + 1);
    const current = live.current.ws;
    try {
      for (const conversation of await current.api.conversations()) current.upsertConversation(conversation);
    } catch {
      // The sidebar catches up with the next event.
    }
  }, []);

  const markRead = useCallback(
    async (ids: string[]) => {
      if (ids.length === 0) return;
      await settleCounts(await live.current.api.read(ids));
    },
    [settleCounts],
  );
  const markUnread = useCallback(async (id: string) => settleCounts(await live.current.api.unread(id)), [settleCounts]);
  const readAll = useCallback(async (filter: string) => settleCounts(await live.current.api.readAll(filter)), [settleCounts]);

  const save = useCallback(
    async (id: string, remindAt?: string | null) => {
      setSavedIds((now) => new Set(now).add(id));
      try {
        const item = await live.current.api.save(id, remindAt);
        refresh();
        return item;
      } catch (failure) {
        setSavedIds((now) => {
          const next = new Set(now);
          next.delete(id);
          return next;
        });
        throw failure;
      }
    },
    [refresh],
  );

  const updateSaved = useCallback(
    async (id: string, patch: { done: boolean } | { remindAt: string | null }) => {
      const item = await live.current.api.updateSaved(id, patch);
      setSavedIds((now) => {
        const next = new Set(now);
        if (item?.doneAt) next.delete(id);
        else next.add(id);
        return next;
      });
      refresh();
      return item;
    },
    [refresh],
  );

  const unsave = useCallback(
    async (id: string) => {
      await live.current.api.unsave(id);
      setSavedIds((now) => {
        const next = new Set(now);
        next.delete(id);
        return next;
      });
      refresh();
    },
    [refresh],
  );

  const follow = useCallback(
    async (rootId: string, body: { following: boolean } | { muted: boolean }) => {
      const answer = await live.current.api.follow(rootId, body);
      refresh();
      return answer;
    },
    [refresh],
  );

  const readThread = useCallback(
    async (rootId: string) => {
      try {
        await live.current.api.readThread(rootId);
        refresh();
      } catch {
        // The thread stays unread; the next visit tries again.
      }
    },
    [refresh],
  );

  const ownerAsks = useOwnerAsks().asks.filter(canDecideOwnerAsk).length;
  const todos = useTodoPick((store) => store.needsYouCount) ?? 0;
  const needs: InboxNeeds = useMemo(
    () => ({
      approvals: state.approvals.length + state.interrupted.length + state.held.length + ownerAsks,
      permissions: state.permissions.filter((p) => p.status === "pending").length,
      todos,
    }),
    [state.approvals, state.interrupted, state.held, state.permissions, ownerAsks, todos],
  );
  const badge = (counts?.all ?? 0) + needs.approvals + needs.permissions;

  const value = useMemo<InboxValue>(
    () => ({ api, counts, needs, badge, savedIds, version, refresh, markRead, markUnread, readAll, save, updateSaved, unsave, follow, readThread }),
    [api, counts, needs, badge, savedIds, version, refresh, markRead, markUnread, readAll, save, updateSaved, unsave, follow, readThread],
  );
  return <InboxContext.Provider value={enabled ? value : null}>{children}</InboxContext.Provider>;
}

/** The badge without the inbox: room mentions, other conversations' unread, and decisions waiting. */
function fallbackBadge(state: Pick<ReturnType<typeof useWorkspace>["state"], "conversations" | "approvals" | "permissions">): number {
  let count = 0;
  for (const c of state.conversations.values()) count += c.kind === "room" ? (c.mentions ?? 0) : (c.unread ?? 0);
  return count + state.approvals.length + state.permissions.filter((p) => p.status === "pending").length;
}

/** Keeps the application icon's badge at what needs the person. */
export function AppBadgeSync() {
  const inbox = useOptionalInbox();
  const { state } = useWorkspace();
  const count = inbox ? inbox.badge : fallbackBadge(state);
  useEffect(() => {
    setBadgeCount(count);
  }, [count]);
  useEffect(() => () => setBadgeCount(0), []);
  return null;
}
