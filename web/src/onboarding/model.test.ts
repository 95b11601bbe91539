import { describe, expect, it } from "vitest";
import { PORTRAIT_IDS } from "../api/agentAvatars";
import { shufflePortrait } from "./AgentPicturePicker";
import { codeOf, codeShown, leftButton, looksLikeEmail, newInvites, previewHandle, reachable, sendLabel } from "./model";

describe("the invite-code field", () => {
  it.each([
    ["ab12-cd34", "AB12CD34", "AB12-CD34"],
    ["ab12-cd34x", "AB12CD34", "AB12-CD34"],
    ["a b", "AB", "AB"],
    ["abcd1", "ABCD1", "ABCD-1"],
  ])("%j keeps %s and shows %s", (typed, kept, shown) => {
    expect(codeOf(typed)).toBe(kept);
    expect(codeShown(codeOf(typed))).toBe(shown);
  });
});

describe("steps", () => {
  it.each([
    // index, done, current, joined → reachable
    [1, [0], 1, false, true],
    [2, [0, 1], 1, false, false],
    [2, [0, 1], 1, true, true],
    [1, [0], 0, false, true],
    [3, [0, 1], 2, true, false],
    [0, [0], 3, true, true],
  ])("step %i with %j done, on %i, joined %s: %s", (index, done, current, joined, open) => {
    expect(reachable(index, new Set(done), current, joined)).toBe(open);
  });

  it.each([
    [0, false, false, "sign-out"],
    [1, false, false, "back"],
    [1, true, false, "cancel"],
    [0, true, false, "cancel"],
    [1, true, true, "back"],
    [4, true, true, "back"],
  ] as const)("step %i, from an existing context %s, joined %s: %s", (index, fromExisting, joined, button) => {
    expect(leftButton(index, fromExisting, joined)).toBe(button);
  });
});

describe("invites", () => {
  it("counts only plausible addresses not sent yet", () => {
    const fresh = newInvites(["Ana@Example.com ", "sam@example.com", "not-an-address", ""], ["ana@example.com"]);
    expect(fresh).toEqual(["sam@example.com"]);
    expect(sendLabel(fresh.length)).toBe("Send 1 invite");
    expect(sendLabel(2)).toBe("Send 2 invites");
    expect(sendLabel(0)).toBe("Send invites");
  });

  it.each([
    ["a@b.co", true],
    [" a@b.co ", true],
    ["a@b", false],
    ["@b.co", false],
    ["a b@c.io", false],
  ])("%j looks like an address: %s", (text, ok) => {
    expect(looksLikeEmail(text)).toBe(ok);
  });
});

describe("the preview's handle", () => {
  it.each([
    ["scout", "Anything", "scout"],
    [null, "Research Bot 2!", "research-bot-2"],
    [null, "  --Ünï--  ", "n"],
    [null, "", "agent"],
  ])("agent %j typed %j → %s", (handle, typed, shown) => {
    expect(previewHandle(handle, typed)).toBe(shown);
  });
});

describe("Shuffle", () => {
  it("never draws the portrait shown now", () => {
    for (const current of PORTRAIT_IDS) {
      expect(shufflePortrait(current, () => current)).not.toBe(current);
    }
    expect(shufflePortrait(PORTRAIT_IDS[0], () => PORTRAIT_IDS[3])).toBe(PORTRAIT_IDS[3]);
  });
});
