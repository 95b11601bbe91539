import { isRecord } from "../lib/outside";
import type { HuddleRecord } from "./types";

/**
 * The huddle an event carries, when it can be read as one: an id, a room and a status as text, and
 * its lists as lists. Anything else is left out (said once on the console), so the huddle state
 * never meets a huddle it can't draw.
 */
export function huddleOfEvent(value: unknown): HuddleRecord | null {
  const readable =
    isRecord(value) &&
    typeof value.id === "string" &&
    typeof value.roomId === "string" &&
    typeof value.status === "string" &&
    ["participants", "ringing", "agents", "waiting", "webGuests", "guests"].every((list) => Array.isArray(value[list]));
  if (readable) return value as unknown as HuddleRecord;
  console.error("Quorvane left out a huddle it couldn't read.");
  return null;
}
