import { createContext, useContext } from "react";
import type { AgentSetupHandle, VoiceCallSession, VoiceCallView } from "./session";
import type { VoiceStatus } from "./voiceApi";

export interface VoiceValue {
  status: VoiceStatus | null;
  view: VoiceCallView | null;
  session: VoiceCallSession | null;
  callAgent(roomId: string, agentId: string, agentName: string): void;
  startSetup(getSetupHandle: () => AgentSetupHandle | null): void;
  hangUp(): void;
  dismiss(): void;
  setMuted(muted: boolean): void;
  useSurface(): void;
  surfaces: number;
  refreshStatus(): void;
}

export const VoiceContext = createContext<VoiceValue | null>(null);

export function useVoice(): VoiceValue {
  const value = useContext(VoiceContext);
  if (!value) throw new Error("useVoice outside VoiceCallProvider");
  return value;
}

export function useVoiceOptional(): VoiceValue | null {
  return useContext(VoiceContext);
}

let huddleLeaver: (() => boolean) | null = null;

/** The huddle provider's way to leave the current huddle (true when there was one); null unregisters it. */
export function registerHuddleLeaver(leaver: (() => boolean) | null): void {
  huddleLeaver = leaver;
}

export function leaveHuddleForCall(): boolean {
  return huddleLeaver ? huddleLeaver() : false;
}
