import { enc } from "../api/client";
import { apiRequest, type HttpMethod } from "../api/request";

export interface PollAnswer {
  mine: string[];
  [field: string]: unknown;
}

export interface NewPoll {
  parentId: string | null;
  question: string;
  options: string[];
  multiple: boolean;
  anonymous: boolean;
  allowAdding: boolean;
  closesAt: string | null;
}

/** Calls behind slash commands and the parts they start; polls are addressed by their message id. */
export function commandsClient(server: string, token: string | null, workspaceId: string | null) {
  const req = <T>(method: HttpMethod, path: string, body?: unknown) => apiRequest<T>(server, token, workspaceId, method, path, body);
  return {
    createPoll: (roomId: string, body: NewPoll) => req<unknown>("POST", `/api/rooms/${enc(roomId)}/polls`, body),
    poll: (messageId: string) => req<PollAnswer>("GET", `/api/polls/${enc(messageId)}`),
    vote: (messageId: string, option: string | null, selected?: boolean) =>
      req<PollAnswer>("POST", `/api/polls/${enc(messageId)}/vote`, selected === undefined ? { option } : { option, selected }),
    closePoll: (messageId: string, reopen = false) => req<PollAnswer>("POST", `/api/polls/${enc(messageId)}/close`, { reopen }),
    addPollOption: (messageId: string, text: string) => req<PollAnswer>("POST", `/api/polls/${enc(messageId)}/options`, { text }),
    removePollOption: (messageId: string, optionId: string) => req<PollAnswer>("DELETE", `/api/polls/${enc(messageId)}/options/${enc(optionId)}`),
  };
}

export type CommandsClient = ReturnType<typeof commandsClient>;
