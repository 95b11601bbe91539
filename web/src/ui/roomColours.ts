import type { Conversation } from "../api/types";

/* A room's colour: the one chosen for it, else one picked from its id. */

export const ROOM_COLOURS = [
  ["sage", "#5FB3A9"],
  ["periwinkle", "#8C9BFF"],
  ["lilac", "#C49BEF"],
  ["pink", "#F08AA0"],
  ["amber", "#E2B05B"],
  ["sky", "#6FB4E3"],
  ["leaf", "#8FBF6A"],
  ["coral", "#E8916A"],
  ["green", "#5BBF85"],
  ["blue", "#5B9CF0"],
  ["indigo", "#7F86F0"],
  ["violet", "#A887EC"],
  ["rose", "#EE7F9C"],
  ["red", "#EB7466"],
  ["orange", "#EE9F5E"],
  ["gold", "#D9B84F"],
  ["olive", "#A9B85E"],
  ["slate", "#94A3B8"],
] as const;

const AUTOMATIC_COLOURS = 8;

export function roomColourValue(key: string | null | undefined): string | undefined {
  return ROOM_COLOURS.find(([name]) => name === key)?.[1];
}

/** The colour picked from the room id: the same on every device, always one of the first eight. */
export function automaticRoomColour(id: string): string {
  let h = 0;
  for (let i = 0; i < id.length; i += 1) h = (Math.imul(h, 31) + id.charCodeAt(i)) | 0;
  return ROOM_COLOURS[Math.abs(h) % AUTOMATIC_COLOURS]![1];
}

export function roomColour(room: Pick<Conversation, "id" | "color">): string {
  return roomColourValue(room.color) ?? automaticRoomColour(room.id);
}
