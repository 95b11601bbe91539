import type { Member } from "../api/types";
import type { Meeting } from "./meetingTypes";
import type { HuddleRecord } from "./types";

/** The people of the huddle tests: "me" is Maya. */
export const people: Member[] = [
  { id: "me", kind: "human", handle: "maya", displayName: "Maya Chen" },
  { id: "theo", kind: "human", handle: "theo", displayName: "Theo Park" },
  { id: "priya", kind: "human", handle: "priya", displayName: "Priya Nair" },
];

/** A weekly meeting Maya hosts with Theo going, for tests, changed by `fields`. */
export function meeting(fields: Partial<Meeting> = {}): Meeting {
  return {
    id: "m1",
    title: "Sync",
    description: "",
    roomId: "r1",
    hostId: "me",
    startsAt: "2030-03-06T09:00:00.000Z",
    endsAt: "2030-03-06T09:30:00.000Z",
    opensAt: "2030-03-06T08:50:00.000Z",
    firstStartsAt: "2030-03-06T09:00:00.000Z",
    durationMinutes: 30,
    timeZone: "UTC",
    repeat: { kind: "weekly", days: [3] },
    repeatUntil: null,
    remindMinutes: 10,
    access: "invited",
    link: null,
    linkGuests: false,
    invitees: [{ memberId: "theo", response: "yes" }],
    ...fields,
  };
}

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
