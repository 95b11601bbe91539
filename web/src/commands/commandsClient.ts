import { useMemo } from "react";
import { enc, type AreaAnswer } from "../api/client";
import { apiRequest, type HttpMethod } from "../api/request";
import { readPollAnswer } from "../conversations/readPolls";
import { useWorkspace } from "../workspace/context";
import type { CommandCatalog } from "./language";
import { readCatalog, readCommandUses, readWorkspaceCommands, workspaceCommandAnswer, type WorkspaceCommand } from "./readCommands";

/* The REST client of slash commands, polls and the workspace's custom commands. */

export type { CommandUse, WorkspaceCommand } from "./readCommands";

export type CommandDraft = Omit<WorkspaceCommand, "id" | "uses" | "lastUsedAt"> & { id: string | null };

/** The body a saved command is sent as. */
export function commandPayload(draft: CommandDraft) {
  return {
    name: draft.name.trim().replace(/^\//, "").toLowerCase(),
    description: draft.description.trim(),
    template: draft.template.trim(),
    folder: draft.folder.trim(),
    agentId: draft.agentId,
    requiresApproval: draft.requiresApproval,
    audience: draft.audience,
    enabled: draft.enabled,
    audienceMembers: draft.audience === "people" ? draft.audienceMembers : [],
    audienceRooms: draft.audience === "rooms" ? draft.audienceRooms : [],
  };
}

export function commandsClient(server: string, token: string | null, workspaceId: string | null) {
  const req = <T = AreaAnswer,>(method: HttpMethod, path: string, body?: unknown) => apiRequest<T>(server, token, workspaceId, method, path, body);
  return {
    catalog: async (): Promise<CommandCatalog> => readCatalog(await req<unknown>("GET", "/api/commands")),
    relayCommand: (id: string, body: { roomId: string; threadId: string | null; text: string }) =>
      req<{ private?: boolean; text?: string }>("POST", `/api/relay-commands/${enc(id)}/run`, body),
    catchup: (body: Record<string, unknown>) =>
      req<{ caughtUp?: boolean; covers?: string; agentId?: string; chatId?: string }>("POST", "/api/commands/catchup", body),
    skill: (body: Record<string, unknown>) => req("POST", "/api/commands/skill", body),
    custom: (id: string, body: Record<string, unknown>) => req("POST", `/api/commands/custom/${enc(id)}`, body),
    review: (body: Record<string, unknown>) => req("POST", "/api/commands/review", body),
    ephemeral: (body: Record<string, unknown>) => req<{ runId: string; agentId: string }>("POST", "/api/commands/ephemeral", body),
    createPoll: (roomId: string, body: Record<string, unknown>) => req("POST", `/api/rooms/${enc(roomId)}/polls`, body),
    poll: async (messageId: string) => readPollAnswer(await req<unknown>("GET", `/api/polls/${enc(messageId)}`)),
    // A single-answer poll takes the chosen option (null takes the vote back) without `selected`.
    vote: async (id: string, option: string | null, selected?: boolean) =>
      readPollAnswer(await req<unknown>("POST", `/api/polls/${enc(id)}/vote`, selected === undefined ? { option } : { option, selected })),
    closePoll: async (id: string, reopen = false) => readPollAnswer(await req<unknown>("POST", `/api/polls/${enc(id)}/close`, { reopen })),
    addPollOption: async (id: string, text: string) => readPollAnswer(await req<unknown>("POST", `/api/polls/${enc(id)}/options`, { text })),
    removePollOption: async (id: string, optionId: string) => readPollAnswer(await req<unknown>("DELETE", `/api/polls/${enc(id)}/options/${enc(optionId)}`)),
    exportLink: (roomId: string, body: { threadRootId: string | null; since: string | null }) =>
      req<{ url: string; messages: number; filename: string }>("POST", `/api/rooms/${enc(roomId)}/export`, body),
    compact: (chatId: string) => req("POST", `/api/agent-chats/${enc(chatId)}/compact`, {}),
    chatModel: (chatId: string) => req<{ model: string | null; agentModel: string }>("GET", `/api/agent-chats/${enc(chatId)}/model`),
    setChatModel: (chatId: string, model: string | null) => req<{ model: string | null }>("PUT", `/api/agent-chats/${enc(chatId)}/model`, { model }),
    workspaceCommands: async () => readWorkspaceCommands(await req<unknown>("GET", "/api/workspace/commands")),
    setCatchupAgent: (agentId: string | null) => req("PUT", "/api/workspace/commands/settings", { catchupAgentId: agentId }),
    createCommand: async (body: ReturnType<typeof commandPayload>) => workspaceCommandAnswer(await req<unknown>("POST", "/api/workspace/commands", body)),
    updateCommand: async (id: string, body: ReturnType<typeof commandPayload>) => workspaceCommandAnswer(await req<unknown>("PUT", `/api/workspace/commands/${enc(id)}`, body)),
    deleteCommand: (id: string) => req("DELETE", `/api/workspace/commands/${enc(id)}`),
    commandUses: async (id: string) => readCommandUses(await req<unknown>("GET", `/api/workspace/commands/${enc(id)}/uses`)),
  };
}

export type CommandsClient = ReturnType<typeof commandsClient>;

/** The client of the current account and workspace. */
export function useCommandsClient(): CommandsClient {
  const { account, api } = useWorkspace();
  return useMemo(() => commandsClient(account.server, account.token, api.workspaceId), [account.server, account.token, api.workspaceId]);
}
