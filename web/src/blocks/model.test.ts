import { describe, expect, it } from "vitest";
import {
  blockIdAt,
  clickId,
  elementAllowed,
  elementDone,
  elementTooltip,
  formValues,
  missingRequired,
  nextPollChoice,
  peopleWords,
  pollShare,
  rsvpPlacesLeft,
  safeLink,
  safePicture,
  safeTone,
  safeWidth,
  visibleBlocks,
  type MessageBlock,
} from "./model";

describe("block ids", () => {
  it.each<[MessageBlock, number, Parameters<typeof blockIdAt>[2], string]>([
    [{ type: "section" }, 0, undefined, "b0"],
    [{ type: "section", block_id: "mine" }, 3, undefined, "mine"],
    [{ type: "section" }, 2, { id: "b0", column: 1 }, "b0.1.2"],
    [{ type: "section" }, 1, { id: "b4" }, "b4.1"],
    [{ type: "section" }, 2, "private", "p2"],
  ])("%j at %i in %j is %s", (block, index, parent, id) => {
    expect(blockIdAt(block, index, parent)).toBe(id);
  });
});

describe("which blocks draw", () => {
  const link = { type: "button", text: "Open", url: "https://x.example" };
  const press = { type: "button", text: "Go", action_id: "go" };
  const event = { type: "event", title: "Deploy" };
  const types = (blocks: MessageBlock[], only?: string[], keepLinks?: boolean) =>
    visibleBlocks({ blocks }, only, keepLinks).map(({ block, id }) => `${id}:${block.type}:${(block.elements as unknown[] | undefined)?.length ?? "-"}`);

  it("drops what the inspector shows, and link buttons, from an event message", () => {
    expect(types([event, { type: "facts" }, { type: "actions", elements: [link, press] }, { type: "actions", elements: [link] }])).toEqual([
      "b0:event:-",
      "b2:actions:1",
    ]);
  });
  it("keeps facts and links without an event, and keeps ids of dropped blocks in place", () => {
    expect(types([{ type: "facts" }, { type: "actions", elements: [link] }])).toEqual(["b0:facts:-", "b1:actions:1"]);
    expect(types([{ type: "header" }, { type: "actions", elements: [link] }, { type: "poll" }], ["poll"])).toEqual(["b2:poll:-"]);
    expect(types([{ type: "actions", elements: [link, press] }], undefined, false)).toEqual(["b0:actions:1"]);
  });
});

describe("elements", () => {
  const owner = { meId: "m1", meRole: "owner" };
  const member = { meId: "m2", meRole: "member" };
  it.each([
    [{ type: "button" }, member, true],
    [{ type: "button", who: {} }, member, true],
    [{ type: "button", who: { owners: true } }, owner, true],
    [{ type: "button", who: { owners: true } }, member, false],
    [{ type: "button", who: { people: ["m2"] } }, member, true],
    [{ type: "button", who: { people: ["m3"], owners: true } }, member, false],
  ])("%j for %j allowed: %s", (element, viewer, allowed) => {
    expect(elementAllowed(element, viewer)).toBe(allowed);
  });

  it("is done when spent, or used once by the viewer only", () => {
    const once = { type: "button", action_id: "go", once: true };
    const state = { used: { go: ["m1"] } };
    expect(elementDone(once, state, owner)).toBe(true);
    expect(elementDone(once, state, member)).toBe(false);
    expect(elementDone({ type: "button", action_id: "go" }, state, owner)).toBe(false);
    expect(elementDone({ type: "button", action_id: "go" }, { spent: ["go"] }, member)).toBe(true);
    expect(elementTooltip(false, true)).toBe("This isn't yours to answer");
    expect(elementTooltip(true, true)).toBe("Already done");
  });

  it("builds form values and spots required inputs left blank", () => {
    const fields = [
      { type: "input", action_id: "a" },
      { type: "input", action_id: "b", initial: "x" },
      { type: "input", action_id: "c", optional: true },
      { type: "checkboxes", action_id: "d" },
    ];
    expect(formValues(fields, { a: { value: "hi" }, d: { values: ["1"] } })).toEqual({ a: "hi", b: "x", c: null, d: ["1"] });
    expect(missingRequired(fields, { a: { value: "   " } })).toBe(true);
    expect(missingRequired(fields, { a: { value: "ok" } })).toBe(false);
    expect(missingRequired(fields, { a: { value: "ok" }, b: { value: "" } })).toBe(true);
  });

  it("makes click ids of ten base-36 characters", () => {
    expect(clickId()).toMatch(/^[0-9a-z]{10}$/);
  });
});

describe("polls, invitations and names", () => {
  it.each<[string, boolean, number[], number, boolean, number[] | null]>([
    ["poll", false, [], 1, false, [1]],
    ["poll", false, [1], 1, false, []],
    ["poll", false, [1], 0, false, [0]],
    ["poll", true, [0], 2, false, [0, 2]],
    ["poll", true, [0, 2], 0, false, [2]],
    ["poll", false, [], 1, true, null],
    ["quiz", false, [], 1, false, [1]],
    ["quiz", false, [1], 0, false, null],
  ])("%s (multiple %s) from %j picking %i (closed %s)", (type, multiple, current, index, closed, next) => {
    expect(nextPollChoice({ type, multiple }, current, index, closed)).toEqual(next);
  });

  it("shares, places left and people", () => {
    expect(pollShare(1, 3)).toBe(33);
    expect(pollShare(0, 0)).toBe(0);
    expect(rsvpPlacesLeft(10, 12)).toBe(0);
    expect(peopleWords(["Ann", "Bo", "Cy"])).toBe("Ann and 2 others");
    expect(peopleWords(["Ann", "Bo"])).toBe("Ann and Bo");
  });
});

describe("values from relays and agents", () => {
  it.each([
    ["https://ok.example/a", "https://ok.example/a", "https://ok.example/a"],
    ["javascript:alert(1)", null, null],
    ["data:image/png;base64,AAAA", null, null],
    ["/api/files/f1?sig=x", null, "/api/files/f1?sig=x"],
    ["/api/files/../auth/session", null, null],
    ["file:///etc/passwd", null, null],
    [42, null, null],
  ])("%j: link %j, picture %j", (value, link, picture) => {
    expect(safeLink(value)).toBe(link);
    expect(safePicture(value)).toBe(picture);
  });

  it.each([
    ["success", "success"],
    ["c3", "c3"],
    ["red; background:url(x)", "neutral"],
    ["Danger", "neutral"],
    [undefined, "neutral"],
  ])("tone %j is %s", (tone, safe) => {
    expect(safeTone(tone)).toBe(safe);
  });

  it.each([
    [2, 2],
    [0, 1],
    [-3, 1],
    [Number.POSITIVE_INFINITY, 1],
    ["2", 1],
  ])("width %j is %i", (width, safe) => {
    expect(safeWidth(width)).toBe(safe);
  });
});
