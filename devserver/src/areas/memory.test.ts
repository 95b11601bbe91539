import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import { signedIn, type SignedIn, type Started, startServer } from "../testing.ts";

interface Memory {
  id: string;
  content: string;
  scope?: string;
  pinned: boolean;
  supersededBy: string | null;
  canChange: boolean;
  needsReview: boolean;
  flaggedBy: string | null;
}

describe("agent memory", () => {
  let s: Started;
  before(async () => (s = await startServer({ testControls: true })));
  after(() => s.close());
  beforeEach(async () => {
    await s.call("POST", "/api/_test/reset");
  });

  const scout = async (who: SignedIn) => (await who.member("scout")).id as string;

  it("reads by scope: the owner sees their own, a teammate only what's shared or kept for them", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const id = await scout(maya);
    const mine = (await maya.call("GET", `/api/agents/${id}/memories?history=1`)).body as Memory[];
    const theirs = (await theo.call("GET", `/api/agents/${id}/memories`)).body as Memory[];
    assert.ok(mine.some((m) => m.supersededBy), "history brings older versions");
    assert.ok(mine.every((m) => m.canChange));
    assert.ok(theirs.every((m) => !m.supersededBy && !m.canChange));
    assert.ok(theirs.every((m) => m.scope !== "owner"), "owner-scoped memories stay the owner's");
    assert.ok(theirs.some((m) => m.content.startsWith("Theo wants")), "kept for Theo");
    assert.ok(!mine.some((m) => m.content.startsWith("Theo wants")), "not for Maya");
    const stats = (await maya.call("GET", `/api/agents/${id}/stats`)).body;
    assert.equal(stats.memory.hidden.conversation, 1);
    assert.equal(stats.memory.denialList.length, 1);
  });

  it("changes: pin up to 15, review clears the check, a teammate only flags, the owner scopes", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const id = await scout(maya);
    const path = `/api/agents/${id}/memories`;
    const list = (await maya.call("GET", path)).body as Memory[];
    const migrated = list.find((m) => m.needsReview)!;
    const kept = await maya.call("PUT", `${path}/${migrated.id}`, { reviewed: true });
    assert.equal(kept.body.needsReview, false);
    const shared = list.find((m) => m.scope === "workspace")!;
    assert.equal((await theo.call("PUT", `${path}/${shared.id}`, { content: "x" })).status, 403);
    assert.equal((await theo.call("DELETE", `${path}/${shared.id}`)).status, 403);
    assert.equal((await theo.call("PATCH", `${path}/${shared.id}`, { scope: "owner" })).status, 403);
    assert.equal((await theo.call("POST", `${path}/${shared.id}/flag`)).body.flaggedBy, theo.memberId);
    assert.equal((await maya.call("PATCH", `${path}/${shared.id}`, { scope: "project" })).status, 400);
    const fixed = await maya.call("PUT", `${path}/${shared.id}`, { content: "  Fixed text  ", expiresAt: null });
    assert.deepEqual([fixed.body.content, fixed.body.flaggedBy, fixed.body.updatedBy], ["Fixed text", null, maya.memberId]);
    let pinned = list.filter((m) => m.pinned).length;
    for (let i = 0; pinned < 15; i++) {
      const made = await maya.call("POST", path, { content: `Note ${i}` });
      assert.equal((await maya.call("PUT", `${path}/${made.body.id}`, { pinned: true })).status, 200);
      pinned++;
    }
    const extra = await maya.call("POST", path, { content: "One too many" });
    assert.equal((await maya.call("PUT", `${path}/${extra.body.id}`, { pinned: true })).status, 409);
    assert.equal((await maya.call("DELETE", `${path}/${extra.body.id}`)).status, 200);
    assert.equal((await maya.call("DELETE", `${path}/${extra.body.id}`)).status, 404);
  });

  it("keeps a teammate's remembered note for them in that chat, whatever scope they ask", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const id = await scout(maya);
    const rooms = (await theo.call("GET", "/api/conversations")).body as { id: string; name?: string; kind: string }[];
    const general = rooms.find((r) => r.name === "general")!;
    const made = await theo.call("POST", `/api/agents/${id}/memories`, { content: "I review on Tuesdays", scope: "workspace", roomId: general.id });
    assert.deepEqual([made.body.scope, made.body.requesterId, made.body.roomId], ["conversation", theo.memberId, general.id]);
    const mayaSees = (await maya.call("GET", `/api/agents/${id}/memories`)).body as Memory[];
    assert.ok(!mayaSees.some((m) => m.id === made.body.id));
    assert.equal((await theo.call("POST", `/api/agents/${id}/memories`, { content: "x" })).status, 400);
  });

  it("recall: core, shared stems, newest to make up 12, and not-in-room", async () => {
    const maya = await signedIn(s);
    const id = await scout(maya);
    const rooms = (await maya.call("GET", "/api/conversations")).body as { id: string; name?: string }[];
    const general = rooms.find((r) => r.name === "general")!;
    const design = rooms.find((r) => r.name === "design")!;
    const result = (await maya.call("POST", `/api/agents/${id}/memory/test`, { askerId: maya.memberId, roomId: general.id, message: "When do we deploy?" })).body;
    assert.ok(result.core.items.some((i: { content: string }) => i.content.startsWith("Deploys happen")));
    assert.ok(result.matched.items.some((i: { content: string }) => /deploy/i.test(i.content)));
    assert.equal(result.all, true);
    assert.ok(result.prompt.length > 1);
    const members = (await maya.call("GET", "/api/members")).body as { id: string; displayName: string }[];
    const priya = members.find((m) => m.displayName.startsWith("Priya"))!;
    const away = (await maya.call("POST", `/api/agents/${id}/memory/test`, { askerId: priya.id, roomId: design.id, message: "x" })).body;
    assert.equal(away.notInRoom, true);
    const asPriya = (await maya.call("POST", `/api/agents/${id}/memory/test`, { askerId: priya.id, roomId: general.id, message: "sync retries" })).body;
    assert.ok(asPriya.leftOut.items.length + asPriya.leftOut.unseen >= 1, "the owner's own memory is left out for a teammate");
  });

  it("learns through the test control, and episodes answer with details", async () => {
    const maya = await signedIn(s);
    const id = await scout(maya);
    const learned = await s.call("POST", `/api/_test/agents/${id}/learn`, { body: { content: "Priya owns the checklist" } });
    assert.equal(learned.status, 200);
    const list = (await maya.call("GET", `/api/agents/${id}/memories`)).body as Memory[];
    assert.ok(list.some((m) => m.id === learned.body.id));
    const episodes = (await maya.call("GET", `/api/agents/${id}/episodes`)).body as { id: string; learned: number }[];
    assert.ok(episodes.length >= 3 && episodes.some((e) => e.learned > 0));
    const detail = (await maya.call("GET", `/api/agents/${id}/episodes/${episodes[0]!.id}`)).body;
    assert.ok(Array.isArray(detail.decisionList));
  });
});
