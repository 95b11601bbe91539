import { apiRequest } from "../api/request";
import type { Account } from "../session/accounts";
import type { FollowState } from "./notices";

/** A thread's follow state is asked again after this long. */
export const FOLLOW_CACHE_MS = 30_000;

/**
 * Whether the person follows or muted a thread, from the inbox; a failure
 * counts as neither.
 */
export async function fetchFollowState(account: Account, workspaceId: string, threadId: string): Promise<FollowState> {
  try {
    const answer = await apiRequest<{ following?: unknown; muted?: unknown }>(
      account.server,
      account.token,
      workspaceId || null,
      "GET",
      `/api/inbox/threads/${encodeURIComponent(threadId)}`,
    );
    return { following: answer?.following === true, muted: answer?.muted === true };
  } catch {
    return { following: false, muted: false };
  }
}
