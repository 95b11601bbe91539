import { afterEach, describe, expect, it, vi } from "vitest";
import { huddleOfEvent } from "./readHuddleEvent";

const huddle = { id: "hud_1", roomId: "room_1", status: "live", participants: [], ringing: [], agents: [], waiting: [], webGuests: [], guests: [] };

describe("huddleOfEvent", () => {
  afterEach(() => vi.restoreAllMocks());

  it("reads a huddle as the server sends it", () => {
    expect(huddleOfEvent(huddle)).toBe(huddle);
  });

  it.each([
    ["null", null],
    ["text", "a huddle"],
    ["a list", [huddle]],
    ["an id that is a number", { ...huddle, id: 7 }],
    ["a room that is an object", { ...huddle, roomId: { id: "room_1" } }],
    ["no status", { ...huddle, status: null }],
    ["ringing as text", { ...huddle, ringing: "mem_1" }],
    ["participants as an object", { ...huddle, participants: { 0: "mem_1" } }],
  ])("leaves out %s", (_, value) => {
    const said = vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(huddleOfEvent(value)).toBeNull();
    expect(said).toHaveBeenCalledTimes(1);
  });
});
