import { enc } from "../api/client";
import { apiRequest } from "../api/request";
import type { Conversation } from "../api/types";

/** A wake-up an agent scheduled to check back in a thread. */
export interface CheckBack {
  id: string;
  status: "pending" | "running" | "done" | "cancelled" | "failed" | (string & {});
  note: string;
  dueAt: string;
  where: string;
  askedBy: string | null;
  reason: string | null;
  roomId: string | null;
  threadRootId: string | null;
  canCancel: boolean;
}

/** A conversation's guideline and answering agent, and an agent's check-backs. */
export function roomAgentsApi(server: string, token: string | null, workspaceId: string | null) {
  return {
    setGuideline: (roomId: string, text: string) => apiRequest<Conversation>(server, token, workspaceId, "PUT", `/api/rooms/${enc(roomId)}/guideline`, { text }),
    setResponder: (roomId: string, agentId: string | null) => apiRequest<Conversation>(server, token, workspaceId, "PUT", `/api/rooms/${enc(roomId)}/responder`, { agentId }),
    agentFollowups: (agentId: string) => apiRequest<CheckBack[]>(server, token, workspaceId, "GET", `/api/agents/${enc(agentId)}/followups`),
    cancelFollowup: (followupId: string) => apiRequest<unknown>(server, token, workspaceId, "POST", `/api/followups/${enc(followupId)}/cancel`, {}),
  };
}
