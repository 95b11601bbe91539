import { describe, expect, it } from "vitest";
import type { Member } from "../api/types";
import { formatWhen, formatWhenToday } from "../lib/format";
import { describeSystemMessage } from "./systemText";
import { msg } from "./testMessages";

const MEMBERS: Record<string, Member> = {
  me: { id: "me", kind: "human", handle: "mia", displayName: "Mia Park" },
  ann: { id: "ann", kind: "human", handle: "ann", displayName: "Ann Lee" },
  bo: { id: "bo", kind: "human", handle: "bo", displayName: "Bo Stone" },
  rev: { id: "rev", kind: "agent", handle: "reviewer", displayName: "Reviewer", agent: { ownerMemberId: "ann", runtime: "claude-code", gatewayId: null } },
  mine: { id: "mine", kind: "agent", handle: "helper", displayName: "Helper", agent: { ownerMemberId: "me", runtime: "claude-code", gatewayId: null } },
};
const lookups = { member: (id: string) => MEMBERS[id], meId: "me", inRoom: true };
const when = "2026-03-04T12:00:00.000Z";
const time = formatWhen(when);

function system(event: string, fields: Record<string, unknown> = {}, body = "") {
  return msg("s", { kind: "system", authorMemberId: null, body, createdAt: when, system: { event, ...fields } });
}

describe("system message texts", () => {
  it.each([
    ["I added two people", system("people_added", { actorId: "me", memberIds: ["ann", "bo"] }), { actor: "You", action: "added Ann and Bo" }],
    ["someone removed me", system("people_removed", { actorId: "ann", memberIds: ["bo", "me"] }), { actor: "Ann", action: "removed Bo and you" }],
    ["someone joined", system("person_joined", { actorId: "bo" }), { actor: "Bo", action: "joined" }],
    ["someone left", system("person_left", { actorId: "ann" }), { actor: "Ann", action: "left" }],
    ["an unknown person left", system("person_left", { actorId: "gone" }), { actor: "Someone", action: "left" }],
  ])("people line: %s", (_, message, expected) => {
    expect(describeSystemMessage(message, lookups)).toEqual({ kind: "people", event: message.system?.event, time, ...expected });
  });

  it.each([
    ["brought in", system("agent_joined", { actorId: "ann", agentId: "rev" }), true, { verb: "brought", agent: "Reviewer", place: "the room" }],
    ["removed", system("agent_left", { actorId: "ann", agentId: "rev" }), false, { verb: "removed", agent: "Reviewer", place: "the conversation" }],
    ["a deleted agent", system("agent_left", { actorId: "ann", agentId: "gone" }), true, { agent: "An agent" }],
    ["another's agent with a scope", system("agent_joined", { actorId: "ann", agentId: "rev", scopeLabel: "Reads this room only" }), true, { scope: "Reads this room only · runs on Ann's computer" }],
    ["my own agent with a scope", system("agent_joined", { actorId: "me", agentId: "mine", scopeLabel: "Reads this room only" }), true, { actor: "Mia", scope: "Reads this room only" }],
  ])("agent line: %s", (_, message, inRoom, expected) => {
    expect(describeSystemMessage(message, { ...lookups, inRoom })).toMatchObject({ kind: "agent", time, ...expected });
  });

  it.each([
    [
      system("agent_eval", { actorId: "ann", agentId: "rev", evalCases: 4 }),
      `Ann evaluated Reviewer · 4 cases · ${time}`,
      "Answers to Reviewer's evaluation cases aren't posted here: see its settings, under Versions.",
    ],
    [system("agent_eval", { actorId: "ann", agentId: "rev" }), `Ann evaluated Reviewer · 0 cases · ${time}`, undefined],
    [system("chat_reset", { agentId: "rev" }), `New conversation · ${time}`, "Reviewer starts a fresh session from here. Everything above stays readable."],
    [system("chat_switch", { agentId: "rev" }), `Picked up again · ${formatWhenToday(when)}`, "Picked up again: Reviewer continues this conversation's session."],
  ])("divider %#", (message, text, title) => {
    const line = describeSystemMessage(message, lookups);
    expect(line).toMatchObject({ kind: "divider", text });
    if (title) expect(line).toMatchObject({ title });
  });

  it("draws a paused chat with the server's words", () => {
    expect(describeSystemMessage(system("chat_paused", {}, "Reviewer is paused."), lookups)).toEqual({ kind: "paused", text: "Reviewer is paused.", time });
  });

  it.each(["capability_request", "owner_ask", "automation_run", "guideline_updated"])("hands %s to its area", (event) => {
    expect(describeSystemMessage(system(event), lookups)).toEqual({ kind: "card", event });
  });

  it("draws nothing without a system record", () => {
    expect(describeSystemMessage(msg("s", { kind: "system" }), lookups)).toBeUndefined();
  });
});
