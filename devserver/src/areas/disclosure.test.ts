import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { type Started, startServer } from "../testing.ts";

describe("what a message to someone else's agent discloses", () => {
  let s: Started;
  before(async () => (s = await startServer()));
  after(() => s.close());

  it("names the approver and whose computer the agent runs on, for the room given", async () => {
    const store = s.server.store;
    const byHandle = (handle: string) => [...store.members.values()].find((m) => m.handle === handle)!;
    const token = await s.login();
    const workspaceId = (await s.call("GET", "/api/me", { token })).body.workspace.id as string;
    const general = [...store.conversations.values()].find((c) => c.name === "general")!;
    // Quill is Theo's agent; it runs on a computer of Theo's and asks him first.
    const quill = byHandle("quill");
    const theo = byHandle("theo");
    const maya = store.gateways.values().next().value!;
    store.gateways.set("gw_theo", { ...maya, id: "gw_theo", name: "theo-laptop", ownerMemberId: theo.id });
    quill.agent!.gatewayId = "gw_theo";
    quill.agent!.requireApproval = true;

    const answer = await s.call("GET", `/api/agents/${quill.id}/disclosure?roomId=${general.id}`, { token, workspaceId });
    assert.equal(answer.status, 200);
    assert.deepEqual(answer.body, {
      agentId: quill.id,
      approval: { required: true, coveredInAdvance: false, approverIds: [theo.id] },
      otherPersonsComputer: true,
      runsOn: { computerName: "theo-laptop" },
    });
    const scout = byHandle("scout");

    for (const [path, status] of [
      [`/api/agents/${scout.id}/disclosure`, 400],
      [`/api/agents/${scout.id}/disclosure?roomId=room_nowhere`, 404],
      [`/api/agents/${byHandle("theo").id}/disclosure?roomId=${general.id}`, 404],
      [`/api/agents/mem_nowhere/disclosure?roomId=${general.id}`, 404],
    ] as const) {
      assert.equal((await s.call("GET", path, { token, workspaceId })).status, status, path);
    }
  });
});
