import { describe, expect, it } from "vitest";
import type { Member, Run } from "../api/types";
import { agentInvolvedInMessage, canDecideAsk, formatDayTime, mentionableAgents } from "./shared";

const now = new Date(2026, 2, 4, 10, 0); // Wednesday, March 4, 2026

describe("day and time words", () => {
  it.each<[Date, string]>([
    [new Date(2026, 2, 4, 15, 5), "today at 3:05 PM"],
    [new Date(2026, 2, 5, 9, 0), "tomorrow at 9:00 AM"],
    [new Date(2026, 2, 3, 23, 30), "yesterday at 11:30 PM"],
    [new Date(2026, 5, 12, 8, 0), "Jun 12 at 8:00 AM"],
    [new Date(2027, 0, 2, 8, 0), "Jan 2, 2027 at 8:00 AM"],
  ])("formatDayTime(%s)", (at, words) => {
    expect(formatDayTime(at, now)).toBe(words);
  });
});

describe("who takes part", () => {
  const agent = (id: string, extra: Partial<Member> = {}): Member => ({ id, kind: "agent", handle: id, displayName: id, ...extra });
  const agents = [
    agent("scout"),
    agent("hidden", { hidden: true }),
    agent("reporter", { agent: { ownerMemberId: "x", runtime: "codex", gatewayId: null, job: "status_reporter" } }),
    agent("quill"),
    agent("mine-only"),
  ];
  const canUse = (a: Member) => a.id !== "mine-only";

  it("mentionable agents are shown, without a system job, usable, and in a private room present", () => {
    expect(mentionableAgents({ kind: "room", private: false, memberIds: [] }, agents, canUse).map((a) => a.id)).toEqual(["scout", "quill"]);
    expect(
      mentionableAgents({ kind: "room", private: true, memberIds: ["me"], agents: [{ memberId: "quill" }] }, agents, canUse).map((a) => a.id),
    ).toEqual(["quill"]);
  });

  it("an agent took part when it wrote the message or ran on it", () => {
    const runs = [{ id: "r", agentMemberId: "quill", roomId: "x", status: "succeeded", createdAt: "", triggerMessageId: "m1" } as Run];
    expect(agentInvolvedInMessage({ id: "m1", authorMemberId: "me" }, "quill", runs)).toBe(true);
    expect(agentInvolvedInMessage({ id: "m2", authorMemberId: "scout" }, "scout", [])).toBe(true);
    expect(agentInvolvedInMessage({ id: "m2", authorMemberId: "me" }, "quill", runs)).toBe(false);
  });

  it("a pending ask is decided by who asked it or who may decide", () => {
    expect(canDecideAsk({ status: "pending", requesterId: "me" }, "me", false)).toBe(true);
    expect(canDecideAsk({ status: "pending", requesterId: "ann" }, "me", true)).toBe(true);
    expect(canDecideAsk({ status: "pending", requesterId: "ann" }, "me", false)).toBe(false);
    expect(canDecideAsk({ status: "done", requesterId: "me" }, "me", true)).toBe(false);
  });
});
