import { enc } from "../api/client";
import { apiRequest, type HttpMethod } from "../api/request";
import type {
  AgentJoinAnswer,
  HuddleHistoryPage,
  HuddleJoinAnswer,
  HuddleListAnswer,
  HuddleRecord,
  HuddleSettingsRecord,
  NotesLineOut,
  NotesListenAnswer,
  NotesRead,
} from "./types";

/** Every device joins as the desktop client, also from a plain browser. */
export const CLIENT = "desktop";

/** The huddle calls of one account and workspace. */
export function huddlesApi(server: string, token: string | null, workspaceId: string | null) {
  const req = <T = unknown>(method: HttpMethod, path: string, body?: unknown) => apiRequest<T>(server, token, workspaceId, method, path, body);
  const at = (id: string) => `/api/huddles/${enc(id)}`;
  return {
    list: () => req<HuddleListAnswer>("GET", "/api/huddles"),
    history: (before?: string | null) => req<HuddleHistoryPage>("GET", "/api/huddles/history" + (before ? `?before=${enc(before)}` : "")),
    get: (id: string) => req<HuddleRecord>("GET", at(id)),
    start: (roomId: string) => req<HuddleJoinAnswer>("POST", "/api/huddles", { roomId, client: CLIENT }),
    join: (id: string) => req<HuddleJoinAnswer>("POST", `${at(id)}/join`, { client: CLIENT }),
    leave: (id: string) => req("POST", `${at(id)}/leave`, {}),
    decline: (id: string) => req("POST", `${at(id)}/decline`, {}),
    invite: (id: string, memberIds: string[]) => req<HuddleRecord>("POST", `${at(id)}/people`, { memberIds }),
    end: (id: string) => req<HuddleRecord>("POST", `${at(id)}/end`, {}),
    addAgent: (id: string, agentId: string) => req<AgentJoinAnswer>("POST", `${at(id)}/agents`, { agentId }),
    removeAgent: (id: string, agentId: string) => req<HuddleRecord>("DELETE", `${at(id)}/agents/${enc(agentId)}`),
    notesOn: (id: string) => req<HuddleRecord>("POST", `${at(id)}/notes`, {}),
    notesOff: (id: string) => req<HuddleRecord>("DELETE", `${at(id)}/notes`),
    notes: (id: string, after = 0) => req<NotesRead>("GET", `${at(id)}/notes` + (after !== 0 ? `?after=${after}` : "")),
    listen: (id: string) => req<NotesListenAnswer>("POST", `${at(id)}/notes/listen`, {}),
    noteLines: (id: string, lines: NotesLineOut[]) => req("POST", `${at(id)}/notes/lines`, { lines }),
    noteScreen: (id: string, image: string) => req("POST", `${at(id)}/notes/screen`, { image }),
    decideSuggestion: (id: string, suggestionId: string, status: "accepted" | "dismissed") =>
      req("POST", `${at(id)}/notes/suggestions/${enc(suggestionId)}`, { status }),
    admitGuest: (id: string, guestId: string) => req("POST", `${at(id)}/guests/${enc(guestId)}/admit`, {}),
    denyGuest: (id: string, guestId: string) => req("POST", `${at(id)}/guests/${enc(guestId)}/deny`, {}),
    removeGuest: (id: string, guestId: string) => req("POST", `${at(id)}/guests/${enc(guestId)}/remove`, {}),
    lock: (id: string, locked: boolean) => req("POST", `${at(id)}/lock`, { locked }),
    settings: () => req<HuddleSettingsRecord>("GET", "/api/workspace/settings/huddles"),
    saveSettings: (patch: { enabled: boolean } | { linkGuests: boolean }) => req<HuddleSettingsRecord>("PUT", "/api/workspace/settings/huddles", patch),
  };
}

export type HuddlesApi = ReturnType<typeof huddlesApi>;

/**
 * Leaves while the page unloads: a keep-alive request that outlives the page, sent without
 * waiting and without reporting anything.
 */
export function keepAliveLeave(server: string, token: string, workspaceId: string | null, huddleId: string): void {
  const headers: Record<string, string> = { Authorization: `Bearer ${token}`, "Content-Type": "application/json" };
  if (workspaceId) headers["X-Workspace-Id"] = workspaceId;
  try {
    void fetch(`${server}/api/huddles/${enc(huddleId)}/leave`, { method: "POST", headers, body: "{}", keepalive: true }).catch(() => undefined);
  } catch {
    // The page is going away; nothing can be reported.
  }
}
