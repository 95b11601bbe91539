import { createContext, useContext } from "react";
import type { HuddlesApi } from "./api";
import type { HuddleMedia, HuddleMediaView } from "./media";
import type { AgentBridgeView } from "./agentBridge";
import type { HuddleRecord, HuddleRing } from "./types";

export interface SwitchConfirm {
  title: string;
  body: string;
  confirm: string;
  run: () => void;
}

export interface OwnWindowHandle {
  focus(): void;
}

/** What `useHuddles` gives every huddle view. */
export interface HuddleContextValue {
  available: boolean;
  supported: boolean;
  live: Record<string, HuddleRecord>;
  byRoom(roomId: string): HuddleRecord | undefined;
  ringing: HuddleRing[];
  current: HuddleRecord | null;
  currentRoomId: string | null;
  media: HuddleMedia | null;
  view: HuddleMediaView | null;
  rejoining: boolean;
  aloneLeft: number | null;
  stayAlone(): void;
  inHuddle: Set<string>;
  busy: boolean;
  windowOpen: boolean;
  expanded: boolean;
  setExpanded(expanded: boolean): void;
  ownWindow: boolean;
  attachOwnWindow(handle: OwnWindowHandle | null): void;
  showWindow(): void;
  hideWindow(): void;
  start(roomId: string): void;
  join(huddleId: string): void;
  /** Joins a scheduled huddle's occurrence (its conversation decides the one-huddle question). */
  joinMeeting(meetingId: string, roomId: string): void;
  leave(): void;
  decline(huddleId: string): void;
  invite(memberIds: string[]): Promise<void>;
  end(huddleId: string): void;
  setMuted(muted: boolean): void;
  setCamera(on: boolean): void;
  setSharing(on: boolean): void;
  react(emoji: string): void;
  open(conversationId: string, threadRootId?: string): void;
  member: boolean;
  agentsOffered: boolean;
  /** Agents this window runs in its huddle. */
  agentViews: AgentBridgeView[];
  addAgent(agentId: string): void;
  removeAgent(agentId: string): void;
  askAgent(agentId: string): void;
  /** Notes can be taken here: the server offers them, voice is on, and the user is in the conversation. */
  notesAvailable: boolean;
  notesOn(): Promise<boolean>;
  notesOff(): void;
  api: HuddlesApi;
}

export const HuddleContext = createContext<HuddleContextValue | null>(null);

export function useHuddles(): HuddleContextValue {
  const value = useContext(HuddleContext);
  if (!value) throw new Error("useHuddles outside HuddleProvider");
  return value;
}

export function useHuddlesOptional(): HuddleContextValue | null {
  return useContext(HuddleContext);
}
