import { useMemo } from "react";
import { enc } from "../api/client";
import { apiRequest } from "../api/request";
import { useWorkspace } from "../workspace/context";
import { readApproved, readBio, readOverview, readPageAnswer, readPageDetail, readReviews, readRevision, readRevisions, readSearch } from "./read";
import type { EditPolicy, ReviewAction } from "./types";

interface CreatePageBody {
  title: string;
  roomId?: string | null;
  tags: string[];
  editPolicy: EditPolicy;
  body?: string;
  projectId?: string;
}

interface UpdatePageBody {
  title?: string;
  tags: string[];
  body: string;
  baseVersion: number;
}

interface PageSettingsBody {
  editPolicy?: EditPolicy;
  ownerId?: string | null;
  roomId?: string | null;
}

export interface BioBody {
  responsibilities: string;
  goals: string;
  more: string;
  baseVersion?: number;
}

/** The knowledge calls of one account and workspace. */
function createKnowledgeApi(server: string, token: string | null, workspaceId: string | null) {
  const req = <T>(method: "GET" | "POST" | "PUT" | "PATCH" | "DELETE", path: string, body?: unknown) =>
    apiRequest<T>(server, token, workspaceId, method, path, body);
  return {
    overview: () => req<unknown>("GET", "/api/knowledge").then(readOverview),
    search: (text: string, limit = 20) => req<unknown>("GET", `/api/knowledge/search?q=${encodeURIComponent(text)}&limit=${limit}`).then(readSearch),
    settings: (body: { reviewDays: number } | { trustedAgentIds: string[] }) => req<unknown>("PUT", "/api/knowledge/settings", body),
    page: (id: string) => req<unknown>("GET", `/api/knowledge/pages/${enc(id)}`).then(readPageDetail),
    bySlug: (slug: string) => req<unknown>("GET", `/api/knowledge/slugs/${enc(slug)}`).then(readPageAnswer),
    create: (body: CreatePageBody) => req<unknown>("POST", "/api/knowledge/pages", body).then(readPageAnswer),
    update: (id: string, body: UpdatePageBody) => req<unknown>("PATCH", `/api/knowledge/pages/${enc(id)}`, body),
    pageSettings: (id: string, body: PageSettingsBody) => req<unknown>("PUT", `/api/knowledge/pages/${enc(id)}/settings`, body),
    remove: (id: string) => req<unknown>("DELETE", `/api/knowledge/pages/${enc(id)}`),
    history: (id: string) => req<unknown>("GET", `/api/knowledge/pages/${enc(id)}/history`).then(readRevisions),
    revision: (id: string, version: number) => req<unknown>("GET", `/api/knowledge/pages/${enc(id)}/history/${enc(String(version))}`).then(readRevision),
    restore: (id: string, version: number) => req<unknown>("POST", `/api/knowledge/pages/${enc(id)}/restore`, { version }),
    addEntry: (pageId: string, fields: { text: string; ownerId: string | null }) =>
      req<unknown>("POST", `/api/knowledge/pages/${enc(pageId)}/entries`, fields),
    editEntry: (id: string, fields: { text: string; ownerId: string | null }) => req<unknown>("PATCH", `/api/knowledge/entries/${enc(id)}`, fields),
    review: (id: string, body: { action: ReviewAction; evidence: string; text?: string }) =>
      req<unknown>("POST", `/api/knowledge/entries/${enc(id)}/review`, body),
    reviews: (id: string) => req<unknown>("GET", `/api/knowledge/entries/${enc(id)}/reviews`).then(readReviews),
    bio: (memberId: string) => req<unknown>("GET", `/api/knowledge/bios/${enc(memberId)}`).then(readBio),
    saveBio: (memberId: string, body: BioBody) => req<unknown>("PUT", `/api/knowledge/bios/${enc(memberId)}`, body),
    approve: (id: string, fields: { body?: string; title?: string } = {}) =>
      req<unknown>("POST", `/api/knowledge/proposals/${enc(id)}/approve`, fields).then(readApproved),
    reject: (id: string, note = "") => req<unknown>("POST", `/api/knowledge/proposals/${enc(id)}/reject`, { note }),
  };
}

export type KnowledgeApi = ReturnType<typeof createKnowledgeApi>;

export function useKnowledgeApi(): KnowledgeApi {
  const ws = useWorkspace();
  const { server, token } = ws.account;
  const workspaceId = ws.state.workspace.id;
  return useMemo(() => createKnowledgeApi(server, token, workspaceId), [server, token, workspaceId]);
}

export const errorText = (failure: unknown): string => (failure instanceof Error ? failure.message : String(failure));
