import { useMemo } from "react";
import { useWorkspace } from "../workspace/context";

/** An agent's ask to post a message or file in another room for the person who asked it. */
export interface CrossPost {
  id: string;
  status: "pending_confirm" | "posted" | "cancelled" | "expired" | "failed" | string;
  what: string;
  targetLabel: string;
  reason?: string | null;
  kind?: string;
  preview?: unknown;
  audience?: unknown;
  bringIn?: unknown;
  agentId?: string;
  requesterId?: string;
  targetRoomId?: string;
  postedMessageId?: string | null;
  postedParentId?: string | null;
}

/** How a cross-post stands, in words. */
export function crossPostStatusText(crossPost: Pick<CrossPost, "status" | "what" | "targetLabel" | "reason">): string {
  switch (crossPost.status) {
    case "posted":
      return `Posted ${crossPost.what} in ${crossPost.targetLabel}`;
    case "cancelled":
      return `Not posted: ${crossPost.what} stays here`;
    case "expired":
      return "Not posted: nobody answered in a day";
    case "failed":
      return `Couldn't post ${crossPost.what}${crossPost.reason ? `: ${crossPost.reason}` : ""}`;
    default:
      return `Waiting to post ${crossPost.what} in ${crossPost.targetLabel}`;
  }
}

/** Confirming (or cancelling) a cross-post. */
export function useCrossPostApi(): { confirm: (crossPostId: string, post: boolean) => Promise<CrossPost> } {
  const { api } = useWorkspace();
  return useMemo(
    () => ({
      confirm: (crossPostId: string, post: boolean) => api.confirmCrossPost(crossPostId, post) as Promise<CrossPost>,
    }),
    [api],
  );
}

