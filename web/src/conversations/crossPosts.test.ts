import { describe, expect, it } from "vitest";
import { crossPostStatusText } from "./crossPosts";

describe("cross-post wording", () => {
  const post = { what: "the release notes", targetLabel: "#general" };
  it.each([
    ["posted", undefined, "Posted the release notes in #general"],
    ["cancelled", undefined, "Not posted: the release notes stays here"],
    ["expired", undefined, "Not posted: nobody answered in a day"],
    ["failed", "the room is archived", "Couldn't post the release notes: the room is archived"],
    ["failed", undefined, "Couldn't post the release notes"],
    ["pending_confirm", undefined, "Waiting to post the release notes in #general"],
  ])("%s (%s)", (status, reason, text) => {
    expect(crossPostStatusText({ ...post, status, reason })).toBe(text);
  });
});
