/** What the server says about huddles; the interface only reads these records. */

type HuddleStatus = "live" | "ended";

export interface HuddleAgentEntry {
  agentId: string;
  addedBy: string;
  connected: boolean;
}

export interface HuddleNotesState {
  status: "on" | "paused" | "off";
  by: string | null;
  lines: number;
  version: number;
}

interface WaitingGuest {
  id: string;
  name: string;
  email?: string;
}

interface LinkGuest {
  id: string;
  identity: string;
  name: string;
}

interface HuddleMoved {
  huddleId?: string;
  participantId?: string;
  roomId: string;
}

export interface HuddleRecord {
  id: string;
  roomId: string;
  roomName?: string;
  title: string | null;
  status: HuddleStatus;
  startedBy: string;
  startedAt: string;
  endedAt: string | null;
  participants: { memberId: string }[];
  ringing: string[];
  agents: HuddleAgentEntry[];
  notes: HuddleNotesState | null;
  waiting: WaitingGuest[];
  webGuests: LinkGuest[];
  guests: string[];
  locked: boolean;
  meetingId?: string;
  cardMessageId?: string;
  movedTo?: HuddleMoved;
  /** History entries and cards only. */
  people?: string[];
  missed?: string[];
  agentsEver?: string[];
  guestNames?: string[];
}

interface HuddleConnect {
  url: string;
  token: string;
}

export interface HuddleJoinAnswer {
  huddle: HuddleRecord;
  participantId: string;
  connect: HuddleConnect;
}

export interface HuddleListAnswer {
  live: HuddleRecord[];
  ringing: HuddleRecord[];
}

export interface HuddleHistoryPage {
  huddles: HuddleRecord[];
  nextBefore: string | null;
}

interface VoiceConnect {
  url: string;
  clientSecret: string;
}

export interface AgentJoinAnswer {
  huddle: HuddleRecord;
  call: { id: string; maxSeconds: number; actions: unknown };
  voice: VoiceConnect;
  media: HuddleConnect;
}

export interface NotesLine {
  id: number;
  speakerName: string;
  kind: string;
  text: string;
  startedAt: string;
}

export interface NotesSuggestion {
  id: string;
  lineId: number | null;
  agentId: string;
  about: string;
  correction: string;
  why: string;
  status: "open" | "accepted" | "dismissed";
  decidedBy: string | null;
  decidedAt: string | null;
  createdAt: string;
}

export interface NotesRead {
  body: string;
  writtenAt: string | null;
  suggestions: NotesSuggestion[];
  lines: NotesLine[];
  more: boolean;
}

export interface NotesListenAnswer {
  connect: VoiceConnect;
  renewAt: string;
}

export interface NotesLineOut {
  id: string;
  speaker: string;
  text: string;
  startedAt: string;
  endedAt: string;
}

export interface HuddleSettingsRecord {
  enabled: boolean;
  url: string;
  serverReady: boolean;
  reachable: boolean;
  problem: string | null;
  linkGuests?: boolean;
}

type HuddleLeftReason = "replaced" | "removed" | "ended" | "left" | "moved" | "dropped";

export interface HuddleRing {
  huddle: HuddleRecord;
  invitedBy: string | null;
}

/** The huddle's side events, as they arrive. */
export type HuddleEvent =
  | { type: "huddle.updated"; huddle: HuddleRecord }
  | { type: "huddle.ringing"; huddle: HuddleRecord; invitedBy?: string }
  | { type: "huddle.ring_stopped"; huddleId: string }
  | { type: "huddle.left"; huddleId: string; participantId: string; reason: HuddleLeftReason; movedTo?: { huddleId: string; participantId: string; roomId: string } }
  | { type: "huddle.presence"; memberIds: string[] };
