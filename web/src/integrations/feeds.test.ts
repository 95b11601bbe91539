import { describe, expect, it } from "vitest";
import { switchedFamilies } from "./RoomFollows";
import { feedScopeLabel, type FeedService } from "./feeds";

describe("feed follows", () => {
  it.each([
    ["linear", "*", "every team"],
    ["linear", "eng", "ENG"],
    ["jira", "ops", "OPS"],
    ["sentry", "web", "web"],
    ["stripe", "*", "live and test"],
    ["bitbucket", "acme/Web", "acme/Web"],
  ] as const)("%s %j reads %j", (service, scope, label) => {
    expect(feedScopeLabel(service as FeedService, scope)).toBe(label);
  });

  it.each([
    [["issues", "comments"], "comments", ["issues"]],
    [["issues"], "comments", ["issues", "comments"]],
    [["issues"], "issues", null],
  ])("switching a family of %j (%s) leaves %j", (features, id, left) => {
    expect(switchedFamilies(features, id)).toEqual(left);
  });

});
