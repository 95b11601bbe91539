import { describe, expect, it } from "vitest";
import { repoFollowBody, type RepoChange } from "./RoomGithub";
import type { GithubSubscription } from "./feeds";

const newer: GithubSubscription = {
  id: "f1",
  repository: "acme/web",
  features: ["pulls", "workflows"],
  branches: null,
  labels: ["bug"],
  skipDrafts: false,
  onlyMembers: false,
  skipBots: false,
  workflowMode: "changes",
  workflowNames: [],
  workflowEvents: [],
  workflowLogs: false,
};
const older: GithubSubscription = { repository: "acme/web", features: ["pulls"], branches: ["main"], labels: [] };
const base = { features: ["pulls", "workflows"], branches: null, labels: ["bug"], workflowMode: "changes", workflowNames: [], workflowEvents: [] };

describe("what saving a repository follow sends", () => {
  it.each<[string, GithubSubscription, RepoChange, Record<string, unknown> | null]>([
    ["the last family off: nothing", { ...newer, features: ["pulls"] }, { features: [] }, null],
    ["a family on", newer, { features: ["pulls", "workflows", "issues"] }, { ...base, features: ["pulls", "workflows", "issues"] }],
    ["empty branches: null, unchanged so nothing", newer, { branches: "  " }, null],
    ["emptied branches: null", { ...newer, branches: ["main"] }, { branches: "" }, { ...base, branches: null }],
    ["branches split at commas and trimmed", newer, { branches: " main ,release/*,, " }, { ...base, branches: ["main", "release/*"] }],
    ["unchanged labels: nothing", newer, { labels: "bug" }, null],
    ["drafts switched on means skipDrafts false: unchanged", newer, { skipDrafts: false }, null],
    ["drafts switched off sends skipDrafts true", newer, { skipDrafts: true }, { ...base, skipDrafts: true }],
    ["an older server: only features, branches and labels", older, { labels: "-wip, ui" }, { features: ["pulls"], branches: ["main"], labels: ["-wip", "ui"] }],
    ["a workflow mode", newer, { workflowMode: "failures" }, { ...base, workflowMode: "failures" }],
  ])("%s", (_what, follow, change, body) => {
    expect(repoFollowBody(follow, change)).toEqual(body);
  });
});
