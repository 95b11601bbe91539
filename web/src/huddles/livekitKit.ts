import { DisconnectReason, Room, RoomEvent, Track, VideoPresets } from "livekit-client";
import type { RoomKit } from "./roomKit";

/** The media SDK as the huddle media uses it; the assignment checks it against the seam. */
export const livekitKit: RoomKit = {
  Room,
  RoomEvent,
  DisconnectReason,
  Track,
  VideoPresets,
  getLocalDevices: (kind, requestPermissions) => Room.getLocalDevices(kind, requestPermissions),
};
