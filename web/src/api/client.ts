import {
  avatarScope,
  dataUrlToBlob,
  isPortraitId,
  randomPortraitId,
  readAvatarChoice,
  renderPortrait,
  storeAvatarChoice,
  type AgentAppearance,
} from "./agentAvatars";
import {
  apiRequest,
  uploadCustomEmoji,
  uploadPicture,
  uploadRoomFiles,
  type HttpMethod,
  type ServerInfo,
  type UploadOptions,
} from "./request";
import { readApprovals, readHeldItems, readPermissionRequests, type HeldItem } from "./readDecisions";
import { issuedGatewayAnswer, readGateways } from "./readGateways";
import { readRuns } from "./readRuns";
import { readTodos } from "./readTodos";
import { conversationAnswer, readBrowsedRooms, readConversations } from "./readConversations";
import { memberAnswer, readMemberPresence, readMembers, readOneMember } from "./readMembers";
import { readMessages, readThreadAnswer } from "./readMessages";
import { readMe, readSignInAnswer, readWorkspaceSummaries, workspaceAnswer } from "./readWorkspaces";
import type {
  Approval,
  Conversation,
  Gateway,
  IssuedGateway,
  Me,
  Member,
  Message,
  NotifyLevel,
  PermissionRequest,
  Run,
  Todo,
  Workspace,
  WorkspaceSummary,
} from "./types";

/** An object sent as it is. */
export type Fields = Record<string, unknown>;

/**
 * Answers whose shape belongs to the area that reads them; those areas type
 * them where they use them.
 */
// eslint-disable-next-line @typescript-eslint/no-explicit-any -- typed by each area where it reads the answer
export type AreaAnswer = any;

export type QueryValue = string | number | boolean | null | undefined;

export interface SignInAnswer {
  token: string;
  me: Me;
}

export interface ThreadAnswer {
  root: Message;
  replies: Message[];
}

export interface Pin {
  messageId: string;
  [field: string]: unknown;
}

export interface BrowseRoom {
  id: string;
  name: string;
  joined: boolean;
  [field: string]: unknown;
}

export interface MemberPresence {
  onlineMemberIds: string[];
  awayMemberIds?: string[];
  huddleMemberIds?: string[];
}

/** An id placed in a path, always URL-encoded. */
export const enc = (id: string): string => encodeURIComponent(id);

/**
 * A query string of the parameters in order, leaving out every empty, 0, false,
 * null or undefined value; "" when nothing remains.
 */
export function query(pairs: [string, QueryValue][]): string {
  const params = new URLSearchParams();
  for (const [name, value] of pairs) {
    if (value === undefined || value === null || value === "" || value === 0 || value === false) continue;
    params.append(name, String(value));
  }
  const text = params.toString();
  return text ? `?${text}` : "";
}

/**
 * The core client of named server calls, bound to one server, token and
 * workspace. A new one is built whenever one of those changes.
 */
export function createApiClient(server: string, token: string | null, workspaceId: string | null) {
  function req<T = AreaAnswer>(method: HttpMethod, path: string, body?: unknown): Promise<T> {
    return apiRequest<T>(server, token, workspaceId, method, path, body);
  }
  const scope = workspaceId ? avatarScope(server, workspaceId) : null;

  async function createAgent(fields: Fields, appearance?: AgentAppearance | null): Promise<Member> {
    const body = appearance ? { ...fields, portraitId: appearance.portraitId } : fields;
    const agent = memberAnswer(await req("POST", "/api/agents", body));
    if (scope && agent?.id) {
      if (appearance) {
        storeAvatarChoice(scope, agent.id, { ...appearance, pending: true, explicit: true });
      } else if (isPortraitId(agent.portraitId)) {
        storeAvatarChoice(scope, agent.id, { portraitId: agent.portraitId, pending: !agent.photoUrl });
      } else if (!readAvatarChoice(scope, agent.id)) {
        storeAvatarChoice(scope, agent.id, { portraitId: randomPortraitId(), pending: true });
      }
    }
    return agent;
  }

  async function applyAgentAppearance(agent: Member, appearance: AgentAppearance): Promise<Member> {
    if (scope) storeAvatarChoice(scope, agent.id, { ...appearance, pending: true, explicit: true });
    // A custom photo goes up later, through syncAgentAvatar.
    if (appearance.customPhoto) return agent;
    try {
      const updated = memberAnswer(
        await req("PUT", `/api/agents/${enc(agent.id)}/portrait`, {
          portraitId: appearance.portraitId,
        }),
      );
      if (scope) {
        storeAvatarChoice(scope, agent.id, {
          portraitId: appearance.portraitId,
          pending: !updated?.photoUrl,
          explicit: true,
        });
      }
      return updated;
    } catch {
      // The choice stays pending and is sent again by syncAgentAvatar.
      return agent;
    }
  }

  async function syncAgentAvatar(agent: Member): Promise<Member> {
    if (!scope) return agent;
    const choice = readAvatarChoice(scope, agent.id);
    if (!choice?.pending) return agent;
    let answer: unknown;
    if (choice.customPhoto) {
      const picture = dataUrlToBlob(choice.customPhoto);
      if (!picture) return agent;
      answer = await uploadPicture(server, token, workspaceId, `/api/agents/${enc(agent.id)}/profile-photo`, picture);
    } else if (agent.portraitId) {
      answer = await req("PUT", `/api/agents/${enc(agent.id)}/portrait`, {
        portraitId: choice.explicit ? choice.portraitId : agent.portraitId,
      });
    } else {
      const picture = await renderPortrait(choice.portraitId);
      answer = await uploadPicture(server, token, workspaceId, `/api/agents/${enc(agent.id)}/photo`, picture);
    }
    const updated = readOneMember(answer);
    storeAvatarChoice(scope, agent.id, { ...choice, pending: !updated?.photoUrl });
    return updated ?? agent;
  }

  return {
    server,
    workspaceId,
    serverInfo: () => req<ServerInfo>("GET", "/api/server"),
    signup: async (name: string, email: string, password: string): Promise<SignInAnswer> => readSignInAnswer(await req("POST", "/api/auth/signup", { name, email, password })),
    login: async (email: string, password: string): Promise<SignInAnswer> => readSignInAnswer(await req("POST", "/api/auth/login", { email, password })),
    logout: () => req("POST", "/api/auth/logout", {}),
    me: async (): Promise<Me> => readMe(await req("GET", "/api/me")),
    updateMe: async (fields: Fields): Promise<Me> => readMe(await req("PATCH", "/api/me", fields)),
    uploadPhoto: async (picture: Blob): Promise<Me> => readMe(await uploadPicture(server, token, workspaceId, "/api/me/photo", picture)),
    removePhoto: () => req("DELETE", "/api/me/photo"),
    workspaces: async (): Promise<WorkspaceSummary[]> => readWorkspaceSummaries(await req("GET", "/api/workspaces")),
    createWorkspace: async (name: string): Promise<Workspace> => workspaceAnswer(await req("POST", "/api/workspaces", { name })),
    joinWorkspace: async (inviteCode: string): Promise<Workspace> => workspaceAnswer(await req("POST", "/api/workspaces/join", { inviteCode })),
    workspace: async (): Promise<Workspace> => workspaceAnswer(await req("GET", "/api/workspace")),
    renameWorkspace: (name: string) => req("PATCH", "/api/workspace", { name }),
    updateWorkspace: (fields: Fields) => req("PATCH", "/api/workspace", fields),
    uploadLogo: (picture: Blob) => uploadPicture<Workspace>(server, token, workspaceId, "/api/workspace/logo", picture),
    removeLogo: () => req("DELETE", "/api/workspace/logo"),
    newInviteCode: () => req("POST", "/api/workspace/invite-code", {}),
    sendInvites: (emails: string[]) => req("POST", "/api/workspace/invites", { emails }),
    workspaceSettings: () => req("GET", "/api/workspace/settings"),
    saveStorage: (settings: Fields) => req("PUT", "/api/workspace/settings/storage", settings),
    removeStorage: () => req("DELETE", "/api/workspace/settings/storage"),
    saveMail: (settings: Fields) => req("PUT", "/api/workspace/settings/mail", settings),
    removeMail: () => req("DELETE", "/api/workspace/settings/mail"),
    testMail: (to?: string | null) => req("POST", "/api/workspace/settings/mail/test", to ? { to } : {}),
    members: async (): Promise<Member[]> => readMembers(await req("GET", "/api/members")),
    memberPresence: async (): Promise<MemberPresence> => readMemberPresence(await req("GET", "/api/members/presence")),
    setMemberRole: (memberId: string, role: string) => req("PATCH", `/api/members/${enc(memberId)}/role`, { role }),
    freeHandle: (base: string) => req("GET", "/api/handles/free" + query([["base", base]])),
    conversations: async (): Promise<Conversation[]> => readConversations(await req("GET", "/api/conversations")),
    archivedConversations: async (): Promise<Conversation[]> => readConversations(await req("GET", "/api/conversations?archived=1")),
    archiveRoom: (roomId: string) => req("POST", `/api/rooms/${enc(roomId)}/archive`, {}),
    restoreRoom: (roomId: string) => req("POST", `/api/rooms/${enc(roomId)}/restore`, {}),
    deleteRoom: (roomId: string, confirmName: string) => req("DELETE", `/api/rooms/${enc(roomId)}`, { confirmName }),
    moveRoom: (roomId: string, targetWorkspaceId: string, archiveOriginal: boolean) => req("POST", `/api/rooms/${enc(roomId)}/move`, { targetWorkspaceId, archiveOriginal }),
    createRoom: (fields: Fields) => req("POST", "/api/rooms", fields),
    browseRooms: async (): Promise<BrowseRoom[]> => readBrowsedRooms(await req("GET", "/api/rooms/browse")),
    joinRoom: (roomId: string) => req("POST", `/api/rooms/${enc(roomId)}/join`, {}),
    updateRoom: (roomId: string, fields: Fields) => req("PATCH", `/api/rooms/${enc(roomId)}`, fields),
    leaveRoom: (roomId: string) => req("POST", `/api/rooms/${enc(roomId)}/leave`, {}),
    addRoomMembers: (roomId: string, memberIds: string[]) => req("POST", `/api/rooms/${enc(roomId)}/members`, { memberIds }),
    removeRoomMember: (roomId: string, memberId: string) => req("DELETE", `/api/rooms/${enc(roomId)}/members/${enc(memberId)}`),
    bringAgentToRoom: (roomId: string, fields: Fields) => req("POST", `/api/rooms/${enc(roomId)}/agents`, fields),
    removeAgentFromRoom: (roomId: string, agentId: string) => req("DELETE", `/api/rooms/${enc(roomId)}/agents/${enc(agentId)}`),
    markRead: (roomId: string) => req("POST", `/api/rooms/${enc(roomId)}/read`, {}),
    setNotify: (roomId: string, notify: NotifyLevel) => req("PUT", `/api/rooms/${enc(roomId)}/notify`, { notify }),
    openDm: async (memberIds: string[]): Promise<Conversation> => conversationAnswer(await req("POST", "/api/dms", { memberIds })),
    openNotes: () => req("POST", "/api/me/notes", {}),
    saveToNotes: (messageId: string) => req("POST", `/api/messages/${enc(messageId)}/save-to-notes`, {}),
    blockAction: (messageId: string, fields: Fields) => req("POST", `/api/messages/${enc(messageId)}/actions`, fields),
    linkPreview: (url: string) => req("GET", "/api/link-preview" + query([["url", url]])),
    bitbucketPull: (messageId: string) => req("GET", `/api/messages/${enc(messageId)}/bitbucket/pull`),
    githubPull: (messageId: string) => req("GET", `/api/messages/${enc(messageId)}/github/pull`),
    blockSubmit: (messageId: string, fields: Fields) => req("POST", `/api/messages/${enc(messageId)}/submit`, fields),
    blockChange: (messageId: string, blockId: string, fields: Fields) => req("POST", `/api/messages/${enc(messageId)}/blocks/${enc(blockId)}`, fields),
    relays: () => req("GET", "/api/relays"),
    openRelayDm: (relayId: string) => req("POST", `/api/relays/${enc(relayId)}/dm`, {}),
    bringAgent: (dmId: string, fields: Fields) => req("POST", `/api/dms/${enc(dmId)}/agents`, fields),
    removeAgentFromDm: (dmId: string, agentId: string) => req("DELETE", `/api/dms/${enc(dmId)}/agents/${enc(agentId)}`),
    archivedDms: async (): Promise<Conversation[]> => readConversations(await req("GET", "/api/dms/archived")),
    archiveDm: (dmId: string) => req("POST", `/api/dms/${enc(dmId)}/archive`, {}),
    restoreDm: (dmId: string) => req("POST", `/api/dms/${enc(dmId)}/restore`, {}),
    deleteDm: (dmId: string) => req("DELETE", `/api/dms/${enc(dmId)}`),
    agentChat: async (agentId: string): Promise<Conversation> => conversationAnswer(await req("POST", `/api/agents/${enc(agentId)}/chat`, {})),
    resetAgentChat: (chatId: string) => req("POST", `/api/agent-chats/${enc(chatId)}/reset`, {}),
    chatConversations: (chatId: string) => req("GET", `/api/agent-chats/${enc(chatId)}/conversations`),
    chatConversationMessages: (chatId: string, conversationId: string, before?: string | null) => req("GET", `/api/agent-chats/${enc(chatId)}/conversations/${enc(conversationId)}/messages` + query([["before", before]])),
    continueChatConversation: (chatId: string, conversationId: string) => req("POST", `/api/agent-chats/${enc(chatId)}/conversations/${enc(conversationId)}/continue`, {}),
    chatMessageConversation: (chatId: string, messageId: string) => req("GET", `/api/agent-chats/${enc(chatId)}/messages/${enc(messageId)}/conversation`),
    confirmCrossPost: (crossPostId: string, post: boolean) => req("POST", `/api/cross-posts/${enc(crossPostId)}/confirm`, { post }),
    shareAnswer: (chatId: string, messageId: string, toRoomId: string) => req("POST", `/api/agent-chats/${enc(chatId)}/share`, { messageId, toRoomId }),
    historyFolders: (chatId: string, gatewayId: string) => req("GET", `/api/agent-chats/${enc(chatId)}/history/folders` + query([["gatewayId", gatewayId]])),
    historySessions: (chatId: string, gatewayId: string, folder: string) => req("GET", `/api/agent-chats/${enc(chatId)}/history/sessions` + query([["gatewayId", gatewayId], ["folder", folder]])),
    historyPreview: (chatId: string, gatewayId: string, runtime: string, sessionId: string) => req("GET", `/api/agent-chats/${enc(chatId)}/history/sessions/${enc(runtime)}/${enc(sessionId)}` + query([["gatewayId", gatewayId]])),
    importHistory: (chatId: string, gatewayId: string, sessions: unknown[]) => req("POST", `/api/agent-chats/${enc(chatId)}/history/import`, { gatewayId, sessions }),
    removeImport: (chatId: string, importId: string) => req("DELETE", `/api/agent-chats/${enc(chatId)}/history/imports/${enc(importId)}`),
    messages: async (roomId: string, before?: string | null): Promise<Message[]> => readMessages(await req("GET", `/api/rooms/${enc(roomId)}/messages` + query([["before", before]]))),
    thread: async (messageId: string): Promise<ThreadAnswer> => readThreadAnswer(await req("GET", `/api/messages/${enc(messageId)}/thread`)),
    postMessage: (roomId: string, body: string, parentId?: string | null, extra?: Fields) =>
      req("POST", `/api/rooms/${enc(roomId)}/messages`, { body, parentId: parentId ?? null, ...extra }),
    stepIntoRoom: (roomId: string) => req("POST", `/api/rooms/${enc(roomId)}/step-in`, {}),
    postObserverNote: (roomId: string, body: string) => req("POST", `/api/rooms/${enc(roomId)}/notes`, { body }),
    setChatBackground: (roomId: string, background: boolean) => req("PUT", `/api/rooms/${enc(roomId)}/background`, { background }),
    uploadFiles: (roomId: string, files: File[] | Blob[], options?: UploadOptions, onProgress?: (fraction: number) => void) =>
      uploadRoomFiles<AreaAnswer>(server, token, workspaceId, roomId, files, options, onProgress),
    react: (messageId: string, emoji: string) => req("POST", `/api/messages/${enc(messageId)}/reactions`, { emoji }),
    editMessage: (messageId: string, body: string) => req("PATCH", `/api/messages/${enc(messageId)}`, { body }),
    deleteMessage: (messageId: string) => req("DELETE", `/api/messages/${enc(messageId)}`),
    scheduled: (roomId: string) => req("GET", "/api/scheduled" + query([["roomId", roomId]])),
    scheduleMessage: (fields: Fields) => req("POST", "/api/scheduled", fields),
    updateScheduled: (scheduledId: string, fields: Fields) => req("PATCH", `/api/scheduled/${enc(scheduledId)}`, fields),
    cancelScheduled: (scheduledId: string) => req("DELETE", `/api/scheduled/${enc(scheduledId)}`),
    sendScheduledNow: (scheduledId: string) => req("POST", `/api/scheduled/${enc(scheduledId)}/send`, {}),
    customEmoji: () => req("GET", "/api/emoji"),
    addCustomEmoji: (name: string, file: Blob, fileName?: string) => uploadCustomEmoji<AreaAnswer>(server, token, workspaceId, name, file, fileName),
    deleteCustomEmoji: (emojiId: string) => req("DELETE", `/api/emoji/${enc(emojiId)}`),
    pins: (roomId: string) => req<Pin[]>("GET", `/api/rooms/${enc(roomId)}/pins`),
    pin: (messageId: string) => req("POST", `/api/messages/${enc(messageId)}/pin`, {}),
    unpin: (messageId: string) => req("DELETE", `/api/messages/${enc(messageId)}/pin`),
    search: (q: string, roomId?: string | null) => req("GET", "/api/search" + query([["q", q], ["roomId", roomId]])),
    projects: () => req("GET", "/api/projects"),
    project: (projectId: string) => req("GET", `/api/projects/${enc(projectId)}`),
    createProject: (fields: Fields) => req("POST", "/api/projects", fields),
    updateProject: (projectId: string, fields: Fields) => req("PATCH", `/api/projects/${enc(projectId)}`, fields),
    roomProject: (roomId: string) => req("GET", `/api/rooms/${enc(roomId)}/project`),
    projectStatuses: (projectId: string) => req("GET", `/api/projects/${enc(projectId)}/statuses`),
    projectGit: (projectId: string) => req("GET", `/api/projects/${enc(projectId)}/git`),
    setProjectGit: (projectId: string, settings: Fields) => req("PUT", `/api/projects/${enc(projectId)}/git`, settings),
    addProjectStatus: (projectId: string, fields: Fields) => req("POST", `/api/projects/${enc(projectId)}/statuses`, fields),
    renameProjectStatus: (projectId: string, statusId: string, name: string) => req("PATCH", `/api/projects/${enc(projectId)}/statuses/${enc(statusId)}`, { name }),
    orderProjectStatuses: (projectId: string, ids: string[]) => req("PUT", `/api/projects/${enc(projectId)}/statuses/order`, { ids }),
    removeProjectStatus: (projectId: string, statusId: string) => req("DELETE", `/api/projects/${enc(projectId)}/statuses/${enc(statusId)}`),
    setProjectMember: (projectId: string, memberId: string, role: string) => req("PUT", `/api/projects/${enc(projectId)}/members/${enc(memberId)}`, { role }),
    removeProjectMember: (projectId: string, memberId: string) => req("DELETE", `/api/projects/${enc(projectId)}/members/${enc(memberId)}`),
    addRepository: (projectId: string, fields: Fields) => req("POST", `/api/projects/${enc(projectId)}/repositories`, fields),
    removeRepository: (projectId: string, repositoryId: string) => req("DELETE", `/api/projects/${enc(projectId)}/repositories/${enc(repositoryId)}`),
    linkProjectRoom: (projectId: string, roomId: string) => req("PUT", `/api/projects/${enc(projectId)}/rooms/${enc(roomId)}`),
    unlinkProjectRoom: (projectId: string, roomId: string) => req("DELETE", `/api/projects/${enc(projectId)}/rooms/${enc(roomId)}`),
    addProjectAgent: (projectId: string, agentId: string) => req("PUT", `/api/projects/${enc(projectId)}/agents/${enc(agentId)}`),
    removeProjectAgent: (projectId: string, agentId: string) => req("DELETE", `/api/projects/${enc(projectId)}/agents/${enc(agentId)}`),
    accessPolicies: (agentId: string) => req("GET", `/api/agents/${enc(agentId)}/access-policies`),
    createAccessPolicy: (agentId: string, fields: Fields) => req("POST", `/api/agents/${enc(agentId)}/access-policies`, fields),
    revokeAccessPolicy: (agentId: string, policyId: string) => req("DELETE", `/api/agents/${enc(agentId)}/access-policies/${enc(policyId)}`),
    backupApprovers: (agentId: string) => req("GET", `/api/agents/${enc(agentId)}/backup-approvers`),
    addBackupApprover: (agentId: string, approverId: string, expiresAt: string) => req("POST", `/api/agents/${enc(agentId)}/backup-approvers`, { approverId, expiresAt }),
    removeBackupApprover: (agentId: string, approverId: string) => req("DELETE", `/api/agents/${enc(agentId)}/backup-approvers/${enc(approverId)}`),
    pauseAgent: (agentId: string, paused: boolean) => req("POST", `/api/agents/${enc(agentId)}/pause`, { paused }),
    pauseState: () => req("GET", "/api/workspace/pause"),
    pauseWorkspace: (paused: boolean) => req("POST", "/api/workspace/pause", { paused }),
    pauseTodo: (todoId: string, paused: boolean) => req("POST", `/api/todos/${enc(todoId)}/pause`, { paused }),
    audit: (filters: { before?: string | null; limit?: number | null; [name: string]: QueryValue } = {}) =>
      req("GET", "/api/audit" + query(Object.entries(filters).map(([k, v]) => [k, k === "limit" && typeof v === "number" ? String(v) : v]))),
    work: (filters: { attention?: boolean; projectId?: string | null; agentId?: string | null; personId?: string | null; [name: string]: QueryValue } = {}) =>
      req("GET", "/api/work" + query(Object.entries(filters).map(([k, v]) => [k, k === "attention" ? (v === true ? "1" : undefined) : v]))),
    disclosure: (agentId: string, roomId: string) => req("GET", `/api/agents/${enc(agentId)}/disclosure` + query([["roomId", roomId]])),
    runs: (roomId: string): Promise<Run[]> => req<unknown>("GET", `/api/rooms/${enc(roomId)}/runs`).then(readRuns),
    runsSince: (since: string) => req("GET", "/api/activity/runs" + query([["since", since]])),
    cancelRun: (runId: string) => req("POST", `/api/runs/${enc(runId)}/cancel`, {}),
    approveRun: (runId: string) => req("POST", `/api/runs/${enc(runId)}/approve`, {}),
    declineRun: (runId: string) => req("POST", `/api/runs/${enc(runId)}/decline`, {}),
    retryRun: (runId: string) => req("POST", `/api/runs/${enc(runId)}/retry`, {}),
    reassignRun: (runId: string, agentId: string) => req("POST", `/api/runs/${enc(runId)}/reassign`, { agentId }),
    interruptedRuns: () => req("GET", "/api/runs/interrupted"),
    recoverRun: (runId: string, action: string, acknowledge?: boolean) =>
      req("POST", `/api/runs/${enc(runId)}/recover`, { action, acknowledge: acknowledge ?? false }),
    approvals: (): Promise<Approval[]> => req<unknown>("GET", "/api/approvals").then(readApprovals),
    permissions: (): Promise<PermissionRequest[]> => req<unknown>("GET", "/api/permissions").then(readPermissionRequests),
    decidePermission: (permissionId: string, decision: "deny" | "allow" | "allow_run" | "allow_always", rule?: string | null) =>
      req("POST", `/api/permissions/${enc(permissionId)}/decide`, rule === undefined ? { decision } : { decision, rule }),
    createAgent,
    applyAgentAppearance,
    syncAgentAvatar,
    updateAgent: async (agentId: string, fields: Fields): Promise<Member> => memberAnswer(await req("PATCH", `/api/agents/${enc(agentId)}`, fields)),
    deleteAgent: (agentId: string) => req("DELETE", `/api/agents/${enc(agentId)}`),
    shareAgent: (agentId: string, sharing: Fields) => req("PUT", `/api/agents/${enc(agentId)}/sharing`, sharing),
    agentStats: (agentId: string) => req("GET", `/api/agents/${enc(agentId)}/stats`),
    memories: (agentId: string, options: { history?: boolean } = {}) =>
      req("GET", `/api/agents/${enc(agentId)}/memories` + (options.history ? "?history=1" : "")),
    agentEpisodes: (agentId: string) => req("GET", `/api/agents/${enc(agentId)}/episodes`),
    agentEpisode: (agentId: string, episodeId: string) => req("GET", `/api/agents/${enc(agentId)}/episodes/${enc(episodeId)}`),
    testRecall: (agentId: string, fields: Fields) => req("POST", `/api/agents/${enc(agentId)}/memory/test`, fields),
    flagMemory: (agentId: string, memoryId: string) => req("POST", `/api/agents/${enc(agentId)}/memories/${enc(memoryId)}/flag`, {}),
    forget: (agentId: string, memoryId: string) => req("DELETE", `/api/agents/${enc(agentId)}/memories/${enc(memoryId)}`),
    remember: (agentId: string, content: string, options: { createdAt?: string; scope?: string; roomId?: string | null } = {}) =>
      req("POST", `/api/agents/${enc(agentId)}/memories`, {
        content,
        createdAt: options.createdAt,
        scope: options.scope === "project" ? undefined : options.scope,
        roomId: options.roomId,
      }),
    reviewMemory: (agentId: string, memoryId: string, fields: Fields) => req("PUT", `/api/agents/${enc(agentId)}/memories/${enc(memoryId)}`, fields),
    transcribeClip: (fileId: string) => req("POST", `/api/files/${enc(fileId)}/transcribe`, {}),
    saveClipTranscript: (fileId: string, text: string, engine: string) => req("PUT", `/api/files/${enc(fileId)}/transcript`, { text, engine }),
    heldKnowledge: (): Promise<HeldItem[]> => req<unknown>("GET", "/api/knowledge/held").then(readHeldItems),
    decideHeld: (heldId: string, share: boolean) =>
      req("POST", `/api/knowledge/held/${enc(heldId)}/${share ? "share" : "discard"}`, {}),
    scopeMemory: (agentId: string, memoryId: string, scope: string) => req("PATCH", `/api/agents/${enc(agentId)}/memories/${enc(memoryId)}`, { scope }),
    permissionRules: (agentId: string) => req("GET", `/api/agents/${enc(agentId)}/permission-rules`),
    addPermissionRule: (agentId: string, rule: string) => req("POST", `/api/agents/${enc(agentId)}/permission-rules`, { rule }),
    removePermissionRule: (agentId: string, ruleId: string) => req("DELETE", `/api/agents/${enc(agentId)}/permission-rules/${enc(ruleId)}`),
    capabilities: () => req("GET", "/api/capabilities"),
    computerSetup: (gatewayId: string) => req("GET", `/api/gateways/${enc(gatewayId)}/setup`),
    setAgentDefaults: (gatewayId: string, defaults: Fields) => req("PUT", `/api/gateways/${enc(gatewayId)}/agent-defaults`, defaults),
    gateways: async (): Promise<Gateway[]> => readGateways(await req("GET", "/api/gateways")),
    addGateway: async (name: string, kind?: "computer" | "server"): Promise<IssuedGateway> =>
      issuedGatewayAnswer(await req("POST", "/api/gateways", { name, kind: kind ?? "computer" })),
    newGatewayToken: async (gatewayId: string): Promise<IssuedGateway> => issuedGatewayAnswer(await req("POST", `/api/gateways/${enc(gatewayId)}/token`, {})),
    renameGateway: (gatewayId: string, name: string) => req("PATCH", `/api/gateways/${enc(gatewayId)}`, { name }),
    // null: follow what the gateway reports about itself.
    setGatewayAlwaysOn: (gatewayId: string, alwaysOn: boolean | null) => req("PATCH", `/api/gateways/${enc(gatewayId)}`, { alwaysOn }),
    removeGateway: (gatewayId: string) => req("DELETE", `/api/gateways/${enc(gatewayId)}`),
    todos: async (): Promise<Todo[]> => {
      const answer = await req<{ todos?: unknown }>("GET", "/api/todos");
      return readTodos(answer?.todos);
    },
  };
}

export type ApiClient = ReturnType<typeof createApiClient>;
