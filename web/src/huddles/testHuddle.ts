import type { HuddleRecord } from "./types";

/** A live huddle record for tests, changed by `fields`. */
export function huddle(fields: Partial<HuddleRecord> = {}): HuddleRecord {
  return {
    id: "h1",
    roomId: "r1",
    title: null,
    status: "live",
    startedBy: "me",
    startedAt: "2026-01-01T10:00:00.000Z",
    endedAt: null,
    participants: [],
    ringing: [],
    agents: [],
    notes: null,
    waiting: [],
    webGuests: [],
    guests: [],
    locked: false,
    ...fields,
  };
}
