/* The voice-call server calls, bound to one account and workspace. */
import { apiRequest } from "../api/request";
import type { SentTurn } from "./transcriptBook";
import type { ProviderConnect } from "./link";

export interface VoiceStatus {
  enabled: boolean;
  setupCalls: boolean;
  maxCallMinutes: number;
  maxDailyMinutes: number;
  usedSeconds: number;
}

export type ActionStatus = "queued" | "approval" | "working" | "done" | "failed";

export interface VoiceCallAction {
  id: string;
  request: string;
  status: ActionStatus;
  result?: string | null;
  error?: string | null;
  messageId?: string | null;
  finishedAt?: string | null;
}

export type EndReason = "hung_up" | "time_limit" | "daily_limit" | "lost" | "never_connected" | "failed" | "voice_off";

export interface VoiceCall {
  id: string;
  status: "connecting" | "live" | "ended";
  agentId: string | null;
  connectedAt: string | null;
  durationSeconds?: number | null;
  endReason?: EndReason | null;
  transcript: SentTurn[];
  moreTurns?: number;
  actions: VoiceCallAction[];
}

export interface StartAnswer {
  call: { id: string; cardMessageId: string | null; maxSeconds: number; actions: VoiceCallAction[] };
  connect: ProviderConnect;
}

export interface VoiceSettingsRecord {
  enabled: boolean;
  keySet: boolean;
  model: string;
  voice: string;
  baseUrl: string;
  maxCallMinutes: number;
  maxDailyMinutes: number;
  setupCalls: boolean;
  notesLanguage: string;
}

export interface AgentVoice {
  calls: boolean;
  voice: string;
  style: string;
}

export interface VoiceScope {
  server: string;
  token: string | null;
  workspaceId: string | null;
}

export function voiceApi(scope: VoiceScope) {
  const req = <T,>(method: "GET" | "POST" | "PUT" | "DELETE", path: string, body?: unknown) =>
    apiRequest<T>(scope.server, scope.token, scope.workspaceId, method, path, body);
  const call = (id: string) => `/api/voice/calls/${encodeURIComponent(id)}`;
  return {
    status: () => req<VoiceStatus>("GET", "/api/voice"),
    start: (body: { purpose: "chat"; roomId: string } | { purpose: "setup" }) => req<StartAnswer>("POST", "/api/voice/calls", body),
    get: (id: string) => req<VoiceCall>("GET", call(id)),
    connected: (id: string, providerCallId: string | null) => req("POST", `${call(id)}/connected`, { providerCallId }),
    transcript: (id: string, turns: SentTurn[]) => req<VoiceCall>("POST", `${call(id)}/transcript`, { turns }),
    work: (id: string, request: string) => req<VoiceCallAction>("POST", `${call(id)}/work`, { request }),
    end: (id: string, reason: EndReason, turns: SentTurn[]) =>
      req<{ endReason: EndReason; actions: VoiceCallAction[]; durationSeconds: number }>("POST", `${call(id)}/end`, { reason, turns }),
    readNotes: (id: string, after?: string) => req("GET", `${call(id)}/notes${after ? `?after=${encodeURIComponent(after)}` : ""}`),
    suggestNotes: (id: string, correction: unknown) => req("POST", `${call(id)}/notes/suggestions`, correction),
    settings: () => req<{ voice: VoiceSettingsRecord | null; canStoreSecrets: boolean }>("GET", "/api/workspace/settings/voice"),
    saveSettings: (body: Record<string, unknown>) => req<{ voice: VoiceSettingsRecord | null }>("PUT", "/api/workspace/settings/voice", body),
    removeSettings: () => req<{ voice: VoiceSettingsRecord | null }>("DELETE", "/api/workspace/settings/voice"),
    testSettings: () => req("POST", "/api/workspace/settings/voice/test", {}),
    agentVoice: (agentId: string) => req<AgentVoice>("GET", `/api/agents/${encodeURIComponent(agentId)}/voice`),
    saveAgentVoice: (agentId: string, voice: AgentVoice) =>
      req<AgentVoice>("PUT", `/api/agents/${encodeURIComponent(agentId)}/voice`, { ...voice, style: voice.style.trim() }),
  };
}

export type VoiceApi = ReturnType<typeof voiceApi>;
