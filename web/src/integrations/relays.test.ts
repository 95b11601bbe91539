import { describe, expect, it } from "vitest";
import { actionsSavable, activityLine, commandsSavable } from "./RelayPanel";
import {
  RELAY_MESSAGE_ACTIONS_MAX,
  eventBlocked,
  installCode,
  keptEvents,
  relayCardPosition,
  relayHandlePreview,
  toggleEvent,
  typedActionId,
  typedCommandName,
  validRelayUrl,
} from "./relays";

describe("relay words", () => {
  it.each([
    ["CI", "ci"],
    ["  Deploy Bot!  ", "deploy-bot"],
    ["Ünïcode & co", "n-code-co"],
    ["---", "relay"],
    ["", "relay"],
    ["a__b--c", "a-b-c"],
  ])("the handle of %j is %j", (name, handle) => {
    expect(relayHandlePreview(name)).toBe(handle);
  });

  it.each([
    [["dm", "mention", "reply", "message"], ["post"], ["dm", "mention", "reply"]],
    [["dm", "mention", "message"], ["read"], ["mention", "message"]],
    [["message"], ["post", "read"], ["message"]],
    [[], ["post"], []],
  ] as const)("of %j with %j it keeps %j", (events, permissions, kept) => {
    expect(keptEvents([...events], [...permissions])).toEqual(kept);
  });

  it("says which permission an event needs, and keeps the vocabulary's order when toggled", () => {
    expect(eventBlocked("message", ["post"])).toBe("Needs the Read permission");
    expect(eventBlocked("dm", ["read"])).toBe("Needs the Post permission");
    expect(eventBlocked("mention", [])).toBeNull();
    expect(toggleEvent(["reaction", "mention"], "dm")).toEqual(["dm", "mention", "reaction"]);
    expect(toggleEvent(["dm", "mention"], "dm")).toEqual(["mention"]);
  });

  it.each([
    ["https://a.example/hook", true],
    ["HTTP://127.0.0.1:9/x", true],
    ["ftp://a.example", false],
    ["https://", false],
    ["https://a b", false],
  ])("the URL %j is valid: %j", (url, valid) => {
    expect(validRelayUrl(url)).toBe(valid);
  });

  it.each([
    ["https://q.example/relays/install/AbCdEf123", "AbCdEf123"],
    ["https://q.example/relays/install/AbCdEf123/", "AbCdEf123"],
    ["  AbCdEf123  ", "AbCdEf123"],
    ["https://q.example/relays/install/", "install"],
  ])("the install code of %j is %j", (link, code) => {
    expect(installCode(link)).toBe(code);
  });

  it.each([
    [typedCommandName, "Deploy Now!", "deploynow"],
    [typedCommandName, "roll-back_2", "roll-back2"],
    [typedActionId, "file issue/now", "fileissuenow"],
    [typedActionId, "a.b:c-d_E", "a.b:c-d_E"],
    [typedActionId, "x".repeat(70), "x".repeat(64)],
  ])("typing keeps only the allowed characters (%#)", (typed, text, kept) => {
    expect(typed(text)).toBe(kept);
  });
});

describe("relay editors' rows", () => {
  const saved = [{ name: "deploy", usage: "[branch]", description: "Deploy a branch" }];
  it.each([
    [saved, false],
    [[...saved, { name: "", usage: "", description: "" }], false],
    [[{ ...saved[0]!, usage: "[env]" }], true],
    [[], true],
  ])("commands %# savable: %j", (rows, savable) => {
    expect(commandsSavable(rows, saved)).toBe(savable);
  });

  const action = (id: string, label: string) => ({ id, label });
  it.each([
    [[action("file", "File it")], [], true],
    [[action("", "File it")], [], false],
    [[action("file", "   ")], [], false],
    [[action("file", "File it")], [action("file", "File it")], false],
    [Array.from({ length: RELAY_MESSAGE_ACTIONS_MAX + 1 }, (_, i) => action(`a${i}`, `A${i}`)), [], false],
  ])("actions %# savable: %j", (rows, before, savable) => {
    expect(actionsSavable(rows, before)).toBe(savable);
  });

  it.each([
    [{ action: "event", detail: "mention", roomId: "r1", via: "server" }, "Heard a mention in #general · Quorvane", null],
    [{ action: "command", detail: "/deploy", roomId: null, via: "server" }, "Answered /deploy · Quorvane", null],
    [{ action: "post", detail: "Build started", roomId: "r1", via: "token" }, "Posted in #general · relay API", "Build started"],
    [{ action: "refused", detail: "post: turned off", roomId: "gone", via: "webhook" }, "Refused · webhook", "post: turned off"],
  ])("an activity line reads (%#)", (line, text, detail) => {
    const shown = activityLine({ id: "a", at: "2026-01-01T00:00:00Z", ...line }, (id) => (id === "r1" ? "general" : null));
    expect(shown).toEqual({ text, detail });
  });
});

describe("relay card position", () => {
  const view = { width: 1000, height: 700 };
  it.each([
    ["right of the name when it fits", { left: 100, right: 160, top: 300 }, { left: 168, top: 292 }],
    ["left of a name near the right edge", { left: 800, right: 860, top: 300 }, { left: 504, top: 292 }],
    ["never past the left margin", { left: 200, right: 900, top: 300 }, { left: 8, top: 292 }],
    ["not below the window", { left: 100, right: 160, top: 650 }, { left: 168, top: 492 }],
    ["not above the window", { left: 100, right: 160, top: 2 }, { left: 168, top: 8 }],
  ])("goes %s", (_what, anchor, place) => {
    expect(relayCardPosition(anchor, view)).toEqual(place);
  });
});
