import { enc, query } from "../api/client";
import { apiRequest, type HttpMethod } from "../api/request";
import { readFollowState, readInboxCounts, readInboxPage, readSavedIds, readSavedList, readThreadsPage, readThreadUnread, savedAnswer } from "./readInbox";

export interface FollowState {
  following: boolean;
  muted: boolean;
}

/** The person's inbox on one server and workspace. */
export function inboxClient(server: string, token: string | null, workspaceId: string | null) {
  const req = <T>(method: HttpMethod, path: string, body?: unknown) => apiRequest<T>(server, token, workspaceId, method, path, body);
  return {
    list: (filter: string, before?: string | null, limit = 50) =>
      req<unknown>("GET", "/api/inbox" + query([["filter", filter], ["before", before], ["limit", limit]])).then(readInboxPage),
    counts: () => req<unknown>("GET", "/api/inbox/counts").then(readInboxCounts),
    read: (messageIds: string[]) => req<unknown>("POST", "/api/inbox/read", { messageIds }).then(readInboxCounts),
    unread: (messageId: string) => req<unknown>("POST", "/api/inbox/unread", { messageId }).then(readInboxCounts),
    readAll: (filter: string) => req<unknown>("POST", "/api/inbox/read-all", { filter }).then(readInboxCounts),
    threads: (before?: string | null) => req<unknown>("GET", "/api/inbox/threads" + query([["before", before], ["limit", 20]])).then(readThreadsPage),
    followState: (rootId: string): Promise<FollowState> => req<unknown>("GET", `/api/inbox/threads/${enc(rootId)}`).then(readFollowState),
    follow: (rootId: string, body: { following: boolean } | { muted: boolean }): Promise<FollowState> => req<unknown>("PUT", `/api/inbox/threads/${enc(rootId)}`, body).then(readFollowState),
    readThread: (rootId: string) => req<unknown>("POST", `/api/inbox/threads/${enc(rootId)}/read`, {}),
    threadUnread: (rootId: string) => req<unknown>("GET", `/api/inbox/threads/${enc(rootId)}/unread`).then(readThreadUnread),
    saved: (done = false) => req<unknown>("GET", `/api/inbox/saved?done=${done ? 1 : 0}`).then(readSavedList),
    savedIds: () => req<unknown>("GET", "/api/inbox/saved/ids").then(readSavedIds),
    save: (messageId: string, remindAt?: string | null) => req<unknown>("PUT", `/api/inbox/saved/${enc(messageId)}`, remindAt ? { remindAt } : {}).then(savedAnswer),
    updateSaved: (messageId: string, patch: { done: boolean } | { remindAt: string | null }) =>
      req<unknown>("PATCH", `/api/inbox/saved/${enc(messageId)}`, patch).then(savedAnswer),
    unsave: (messageId: string) => req<unknown>("DELETE", `/api/inbox/saved/${enc(messageId)}`),
  };
}

export type InboxClient = ReturnType<typeof inboxClient>;
