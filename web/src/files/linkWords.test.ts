import type { Conversation } from "../api/types";
import { endOfDayIn, expiryChoice, lastDayText, linkExpiryText, linkStatusWord, sharePlace } from "./linkWords";

const HOUR = 3_600_000;
const NOW = Date.parse("2026-03-06T12:00:00Z");

describe("linkExpiryText", () => {
  it.each([
    [null, "No expiry"],
    [NOW + 30 * 60_000, "Expires in 1 h"],
    [NOW + 5.4 * HOUR, "Expires in 5 h"],
    [NOW + 30 * HOUR, "Expires tomorrow"],
    [NOW + 60 * HOUR, "Expires in 3 days"],
    [NOW + 7 * 24 * HOUR, "Expires in 7 days"],
    [NOW - HOUR, "Expired Mar 6"],
  ])("%s reads “%s”", (at, text) => {
    expect(linkExpiryText(at === null ? null : new Date(at).toISOString(), NOW)).toBe(text);
  });
});

describe("endOfDayIn across a daylight-saving change", () => {
  const zone = process.env.TZ;
  afterEach(() => {
    process.env.TZ = zone;
  });
  // Both zones move their clocks in the week after 6 March 2026 (America on the 8th).
  it.each([
    ["America/New_York", 1, "2026-03-07"],
    ["America/New_York", 7, "2026-03-13"],
    ["Europe/Berlin", 30, "2026-04-05"],
    ["Europe/Berlin", 90, "2026-06-04"],
  ])("in %s, %i days ahead ends at 23:59 local on %s", (tz, days, day) => {
    process.env.TZ = tz;
    const end = endOfDayIn(days, new Date(NOW));
    expect([end.getHours(), end.getMinutes(), end.getSeconds()]).toEqual([23, 59, 0]);
    const local = `${end.getFullYear()}-${String(end.getMonth() + 1).padStart(2, "0")}-${String(end.getDate()).padStart(2, "0")}`;
    expect(local).toBe(day);
  });
});

describe("where a link comes from", () => {
  const others = () => [{ displayName: "Theo Park" }, { displayName: "Priya Nair" }];
  const base = { id: "c", memberIds: [] as string[] };
  it.each([
    [undefined, "this conversation", true],
    [{ ...base, kind: "room", name: "general" }, "#general", false],
    [{ ...base, kind: "room", name: "release", private: true }, "#release", true],
    [{ ...base, kind: "agent" }, "a private chat", true],
    [{ ...base, kind: "dm" }, "a direct message with Theo, Priya", true],
  ])("%o is “%s”, private %s", (conversation, text, isPrivate) => {
    expect(sharePlace(conversation as Conversation | undefined, others)).toEqual({ text, private: isPrivate });
  });

  it("names a DM without others plainly", () => {
    expect(sharePlace({ ...base, kind: "dm" } as Conversation, () => []).text).toBe("a direct message");
  });
});

describe("link words", () => {
  it.each([
    [{ status: "active", paused: true }, "Paused"],
    [{ status: "active" }, "Public"],
    [{ status: "pending" }, "Waiting"],
    [{ status: "revoked", paused: true }, "Revoked"],
  ] as const)("%o reads %s", (link, word) => expect(linkStatusWord(link)).toBe(word));

  it.each([
    [14, "pick"],
    [30, 30],
    [null, 7],
    [-3, 7],
  ] as const)("a request for %s days starts the field on %s", (days, choice) => expect(expiryChoice(days)).toBe(choice));
});

describe("a link's last day", () => {
  it("is written as the interface writes dates", () => {
    expect(lastDayText(new Date(2026, 2, 3, 23, 59))).toBe("Stops working at the end of Tue, Mar 3, 2026");
  });
});
