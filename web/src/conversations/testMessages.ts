import type { Message } from "../api/types";

/** A message for tests: by "ann" in room "r1" unless told otherwise. */
export function msg(id: string, fields: Partial<Message> = {}): Message {
  return {
    id,
    roomId: "r1",
    parentId: null,
    authorMemberId: "ann",
    kind: "message",
    body: `body of ${id}`,
    createdAt: "2026-03-04T12:00:00.000Z",
    ...fields,
  };
}

/** Local time on a fixed day, as an ISO instant (grouping and days follow the device's calendar). */
export function at(hours: number, minutes = 0, day = 4): string {
  return new Date(2026, 2, day, hours, minutes, 0, 0).toISOString();
}
