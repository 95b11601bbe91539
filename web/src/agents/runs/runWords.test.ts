import { describe, expect, it } from "vitest";
import type { Run } from "../../api/types";
import { copiedSessionText } from "./useOpenRunSession";
import { activePhrase, computerShort, decidedText, endedSentence, permissionCountdownText, replyDetailsParts, runSessionTarget } from "./runWords";

const NOW = Date.parse("2026-03-01T12:00:00Z");
const inSeconds = (s: number) => new Date(NOW + s * 1000).toISOString();

describe("permissionCountdownText", () => {
  it.each([
    [89, "89 s"],
    [90, "2 min"],
    [125, "2 min"],
    [150, "3 min"],
    [-30, "0 s"],
  ])("%i seconds left reads %s", (seconds, text) => {
    expect(permissionCountdownText(inSeconds(seconds), NOW)).toBe(text);
  });
});

describe("replyDetailsParts", () => {
  const finished = (usage: unknown, activity: Run["activity"] = []): Run => ({
    id: "r",
    agentMemberId: "a",
    roomId: "x",
    status: "succeeded",
    createdAt: inSeconds(0),
    startedAt: inSeconds(0),
    finishedAt: inSeconds(75),
    usage,
    activity,
  });
  it.each([
    [{ toolCalls: 1, inputTokens: 900, outputTokens: 99 }, ["1:15", "1 step", "999 tokens"]],
    [{ toolCalls: 4, inputTokens: 600, outputTokens: 400 }, ["1:15", "4 steps", "1.0k tokens"]],
    [{ toolCalls: 2, inputTokens: 12000, outputTokens: 345 }, ["1:15", "2 steps", "12k tokens"]],
  ])("usage %j reads %j", (usage, parts) => {
    expect(replyDetailsParts(finished(usage))).toEqual(parts);
  });
  it("counts tool steps without usage, and shows only the duration with neither", () => {
    const tools = [
      { kind: "tool", text: "Using Read", at: inSeconds(3) },
      { kind: "status", text: "Thinking", at: inSeconds(4) },
    ];
    expect(replyDetailsParts(finished(undefined, tools))).toEqual(["1:15", "1 step"]);
    expect(replyDetailsParts(finished(undefined))).toEqual(["1:15"]);
  });
});

describe("runSessionTarget", () => {
  const base = { workdir: "/code/app" };
  it.each<[string, Partial<Run>, ReturnType<typeof runSessionTarget>]>([
    ["no session", { session: undefined }, undefined],
    ["no folder", { session: { mode: "visible", shortId: "abc123" } }, undefined],
    ["an ACP session", { session: { ...base, mode: "visible", runtime: "acp", shortId: "abc123" } }, undefined],
    ["a visible session attaches by short id", { session: { ...base, mode: "visible", shortId: "abc123", sessionId: "f00d-1" } }, { mode: "attach", id: "abc123", workdir: "/code/app", runtime: "claude-code" }],
    ["visible Codex attaches by session id", { session: { ...base, mode: "visible", runtime: "codex", sessionId: "f00d-1" } }, { mode: "attach", id: "f00d-1", workdir: "/code/app", runtime: "codex" }],
    ["a finished headless run resumes", { status: "failed", session: { ...base, mode: "headless", sessionId: "f00d-1" } }, { mode: "resume", id: "f00d-1", workdir: "/code/app", runtime: "claude-code" }],
    ["a running headless run has none", { status: "running", session: { ...base, mode: "headless", sessionId: "f00d-1" } }, undefined],
  ])("%s", (_name, fields, target) => {
    expect(runSessionTarget({ status: "succeeded", ...fields } as Run)).toEqual(target);
  });
});

describe("run sentences", () => {
  it.each([
    [{ status: "queued" as const, position: 0 }, "is queued"],
    [{ status: "queued" as const, position: 1 }, "is queued · 1 ahead"],
    [{ status: "queued" as const, paused: true, position: 2 }, "is paused · it starts when resumed"],
    [{ status: "waiting" as const, computerName: null }, "is waiting for its computer to come online"],
    [{ status: "running" as const, permissionLabel: "needs your OK", attention: true }, "needs your OK"],
    [{ status: "running" as const, attention: true }, "is waiting for your approval in Claude Code"],
  ])("%j reads %s", (input, phrase) => {
    expect(activePhrase(input)).toBe(phrase);
  });

  it.each([
    ["Maya's laptop", "laptop"],
    ["Maya’s old laptop", "old laptop"],
    ["build-box", "build-box"],
    [null, "computer"],
  ])("%s is shortened to %s", (name, short) => {
    expect(computerShort(name)).toBe(short);
  });

  it("says why an ended run didn't finish, and who decided on an interrupted one", () => {
    expect(endedSentence("Scout", "declined", null)).toBe("Scout didn't run: its owner declined. Ask again, or use another agent.");
    expect(endedSentence("Scout", "failed", null)).toBe("Scout couldn't finish: unknown error");
    expect(decidedText(null, "restart")).toBe("Someone started it again.");
    expect(decidedText("Ann", "leave")).toBe("Ann left it as it was.");
  });
});

describe("the toast after a run's command is copied", () => {
  it.each([
    [true, /^Command copied\. Run it in a terminal on this (computer|Mac|PC)\.$/],
    [false, /^Command copied\. Run it in a terminal on that computer\.$/],
  ])("for a run here %s", (here, words) => expect(copiedSessionText(here)).toMatch(words));
});
