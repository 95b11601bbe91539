import { enc } from "../api/client";
import { apiRequest } from "../api/request";
import type { Conversation } from "../api/types";

/** A conversation's guideline and answering agent. */
export function roomAgentsApi(server: string, token: string | null, workspaceId: string | null) {
  return {
    setGuideline: (roomId: string, text: string) => apiRequest<Conversation>(server, token, workspaceId, "PUT", `/api/rooms/${enc(roomId)}/guideline`, { text }),
    setResponder: (roomId: string, agentId: string | null) => apiRequest<Conversation>(server, token, workspaceId, "PUT", `/api/rooms/${enc(roomId)}/responder`, { agentId }),
  };
}
