import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { type Started, startServer } from "../testing.ts";

describe("message blocks", () => {
  let s: Started;
  before(async () => (s = await startServer()));
  after(() => s.close());

  const post = async (body: Record<string, unknown>) => (await s.call("POST", "/api/_test/message", { body: { room: "general", ...body } })).body as { id: string; bot?: { name: string } };

  it("refuses a button outside `who` and a spent `once`, and lets the allowed use it once", async () => {
    const maya = await s.login();
    const workspaceId = (await s.call("GET", "/api/me", { token: maya })).body.workspace.id as string;
    const members = (await s.call("GET", "/api/members", { token: maya, workspaceId })).body as { id: string; handle: string }[];
    const theoId = members.find((m) => m.handle === "theo")!.id;
    const message = await post({
      relay: "Deploys",
      blocks: [
        {
          type: "actions",
          elements: [
            { type: "button", text: "Promote", action_id: "promote", who: { owners: true }, once: true },
            { type: "button", text: "Theo's", action_id: "theo", who: { people: [theoId] } },
          ],
        },
      ],
    });
    assert.equal(message.bot?.name, "Deploys");
    const act = (token: string, actionId: string) =>
      s.call("POST", `/api/messages/${message.id}/actions`, { token, workspaceId, body: { blockId: "b0", actionId, state: {}, clickId: "abcdefghij" } });
    const theo = await s.login("theo@example.com");
    assert.equal((await act(theo, "promote")).status, 403);
    assert.equal((await act(maya, "theo")).status, 403);
    assert.equal((await act(theo, "theo")).status, 200);
    assert.equal((await act(maya, "promote")).status, 200);
    assert.equal((await act(maya, "promote")).status, 403);
  });

  it("keeps votes, answers a form's first try with a field error, and sends pull details", async () => {
    const maya = await s.login();
    const workspaceId = (await s.call("GET", "/api/me", { token: maya })).body.workspace.id as string;
    const message = await post({
      author: "priya",
      body: "Vote",
      blocks: [
        { type: "poll", question: "Which?", options: ["A", "B"] },
        { type: "form", fields: [{ type: "input", action_id: "summary" }] },
      ],
    });
    const vote = await s.call("POST", `/api/messages/${message.id}/blocks/b0`, { token: maya, workspaceId, body: { op: "vote", options: [1] } });
    assert.equal(vote.status, 200);
    const page = (await s.call("GET", `/api/messages/${message.id}/github/pull`, { token: maya, workspaceId })).status;
    assert.equal(page, 404, "a person's message has no pull request");
    const submit = () => s.call("POST", `/api/messages/${message.id}/submit`, { token: maya, workspaceId, body: { blockId: "b1", values: { summary: "ok" } } });
    assert.ok((await submit()).body.errors.summary);
    assert.equal((await submit()).body.toast, "Thanks, that's sent.");
    const relayed = await post({ relay: "Code", card: { title: "PR" } });
    const pull = (await s.call("GET", `/api/messages/${relayed.id}/github/pull`, { token: maya, workspaceId })).body;
    assert.equal(pull.files.length, 8);
    assert.equal(pull.truncated, true);
  });

  it("keeps a block named like an object's own members to itself, and other blocks' decisions apart", async () => {
    const maya = await s.login();
    const workspaceId = (await s.call("GET", "/api/me", { token: maya })).body.workspace.id as string;
    const approval = (blockId: string) => ({ type: "approval", block_id: blockId, title: "Ship it?" });
    const decide = (messageId: string, blockId: string) =>
      s.call("POST", `/api/messages/${messageId}/blocks/${encodeURIComponent(blockId)}`, { token: maya, workspaceId, body: { op: "approve" } });
    const hostile = await post({ relay: "Deploys", blocks: ["__proto__", "constructor", "toString"].map(approval) });
    for (const blockId of ["__proto__", "constructor", "toString"]) {
      assert.equal((await decide(hostile.id, blockId)).status, 200, blockId);
      assert.equal((await decide(hostile.id, blockId)).status, 409, `${blockId} is decided once`);
    }
    assert.equal(({} as Record<string, unknown>).outcome, undefined, "no object gains a decision");
    const plain = await post({ relay: "Deploys", blocks: [approval("ship")] });
    assert.equal((await decide(plain.id, "ship")).status, 200, "another message's approval is still open");
    const buttons = await post({
      relay: "Deploys",
      blocks: [{ type: "actions", elements: ["__proto__", "constructor"].map((id) => ({ type: "button", text: id, action_id: id, once: true })) }],
    });
    const click = (actionId: string) =>
      s.call("POST", `/api/messages/${buttons.id}/actions`, { token: maya, workspaceId, body: { blockId: "b0", actionId, state: {}, clickId: "abcdefghij" } });
    for (const actionId of ["__proto__", "constructor"]) {
      assert.equal((await click(actionId)).status, 200, actionId);
      assert.equal((await click(actionId)).status, 403, `${actionId} is used once`);
    }
    const checklist = await post({ relay: "Deploys", blocks: [{ type: "checklist", items: [{ id: "__proto__", text: "Odd" }] }] });
    const check = await s.call("POST", `/api/messages/${checklist.id}/blocks/b0`, { token: maya, workspaceId, body: { op: "check", item: "__proto__", done: true } });
    assert.equal(check.status, 200);
    assert.equal(({} as Record<string, unknown>).by, undefined, "no object gains a check");
  });
});
