import { enc, query } from "../api/client";
import { apiRequest, type HttpMethod } from "../api/request";
import type { FollowedThread, InboxCounts, InboxItem, SavedItem } from "./inboxRules";

export interface FollowState {
  following: boolean;
  muted: boolean;
}

/** The person's inbox on one server and workspace. */
export function inboxClient(server: string, token: string | null, workspaceId: string | null) {
  const req = <T>(method: HttpMethod, path: string, body?: unknown) => apiRequest<T>(server, token, workspaceId, method, path, body);
  return {
    list: (filter: string, before?: string | null, limit = 50) =>
      req<{ items: InboxItem[]; next: string | null }>("GET", "/api/inbox" + query([["filter", filter], ["before", before], ["limit", limit]])),
    counts: () => req<InboxCounts>("GET", "/api/inbox/counts"),
    read: (messageIds: string[]) => req<InboxCounts>("POST", "/api/inbox/read", { messageIds }),
    unread: (messageId: string) => req<InboxCounts>("POST", "/api/inbox/unread", { messageId }),
    readAll: (filter: string) => req<InboxCounts>("POST", "/api/inbox/read-all", { filter }),
    threads: (before?: string | null) => req<{ threads: FollowedThread[]; next: string | null }>("GET", "/api/inbox/threads" + query([["before", before], ["limit", 20]])),
    followState: (rootId: string) => req<FollowState>("GET", `/api/inbox/threads/${enc(rootId)}`),
    follow: (rootId: string, body: { following: boolean } | { muted: boolean }) => req<FollowState>("PUT", `/api/inbox/threads/${enc(rootId)}`, body),
    readThread: (rootId: string) => req<unknown>("POST", `/api/inbox/threads/${enc(rootId)}/read`, {}),
    threadUnread: (rootId: string) => req<{ unread: number; firstUnreadId: string | null }>("GET", `/api/inbox/threads/${enc(rootId)}/unread`),
    saved: (done = false) => req<{ items: SavedItem[] }>("GET", `/api/inbox/saved?done=${done ? 1 : 0}`),
    savedIds: () => req<{ ids: string[] }>("GET", "/api/inbox/saved/ids"),
    save: (messageId: string, remindAt?: string | null) => req<SavedItem>("PUT", `/api/inbox/saved/${enc(messageId)}`, remindAt ? { remindAt } : {}),
    updateSaved: (messageId: string, patch: { done: boolean } | { remindAt: string | null }) => req<SavedItem>("PATCH", `/api/inbox/saved/${enc(messageId)}`, patch),
    unsave: (messageId: string) => req<unknown>("DELETE", `/api/inbox/saved/${enc(messageId)}`),
  };
}

export type InboxClient = ReturnType<typeof inboxClient>;
