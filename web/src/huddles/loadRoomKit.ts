import type { RoomKit } from "./roomKit";

declare global {
  // A test build may hand the page a stand-in kit before it loads (the relay room of the e2e flows).
  var __quorvaneRoomKit: RoomKit | undefined;
}

let kit: Promise<RoomKit> | null = null;

/** Loads the media SDK on first use. */
export function loadRoomKit(): Promise<RoomKit> {
  if (globalThis.__quorvaneRoomKit) return Promise.resolve(globalThis.__quorvaneRoomKit);
  kit ??= import("./livekitKit").then((m) => m.livekitKit).catch((failure) => {
    kit = null;
    throw failure;
  });
  return kit;
}
