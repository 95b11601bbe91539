import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import { listenAs, type Row, signedIn, type Started, startServer } from "../testing.ts";

describe("task cards in messages", () => {
  let s: Started;
  before(async () => (s = await startServer({ testControls: true })));
  beforeEach(async () => {
    await s.call("POST", "/api/_test/reset");
  });
  after(() => s.close());

  const scoutsCard = async (maya: Awaited<ReturnType<typeof signedIn>>) => {
    const chat = (await maya.conversations()).find((c) => c.kind === "agent")!;
    const messages = (await maya.call("GET", `/api/rooms/${chat.id}/messages`)).body as Row[];
    return messages.find((m) => m.blocks?.[0]?.type === "task")!;
  };

  it("shows the demo's to-do waiting for its run's approval, and follows the run once it is approved", async () => {
    const maya = await signedIn(s);
    const message = await scoutsCard(maya);
    const card = message.blockState.b0.task;
    const scout = await maya.member("scout");
    assert.deepEqual(
      { ...card, runId: typeof card.runId },
      { title: "Deploy the staging build", status: "In progress", stage: "doing", ref: null, agentId: scout.id, agentState: "awaiting_approval", assigneeIds: [], ownerId: maya.memberId, needs: null, button: "approve", runId: "string" },
    );
    const todo = (await maya.call("GET", `/api/todos/${message.blocks[0].id}`)).body;
    assert.equal(todo.todo.title, "Deploy the staging build");

    const socket = await listenAs(s, maya);
    assert.equal((await maya.call("POST", `/api/runs/${card.runId}/approve`, {})).status, 200);
    const updated = await socket.waitFor((e) => e.type === "message.updated" && e.message.id === message.id);
    assert.deepEqual(
      { agentState: updated.message.blockState.b0.task.agentState, button: updated.message.blockState.b0.task.button, runId: updated.message.blockState.b0.task.runId },
      { agentState: "working", button: "open", runId: null },
    );
    socket.close();
  });

  it("makes a card when a task is posted, and shows a task some of the room can't see as private", async () => {
    const maya = await signedIn(s);
    const general = await maya.room("general");
    const invoice = ((await maya.call("GET", "/api/todos")).body.todos as Row[]).find((t) => t.title === "Send the invoice to Northwind")!;
    const posted = (await s.call("POST", "/api/_test/message", { body: { room: "general", author: "maya", body: "Mine:", blocks: [{ type: "task", id: invoice.id }] } })).body;
    const shown = ((await maya.call("GET", `/api/rooms/${general.id}/messages`)).body as Row[]).find((m) => m.id === posted.id)!;
    assert.deepEqual(shown.blockState.b0.task, { private: true });

    // In her notes, where only she reads, the same to-do shows whole and follows its changes.
    const notes = (await maya.conversations()).find((c) => c.purpose === "notes")!;
    const inNotes = (await s.call("POST", "/api/_test/message", { body: { room: notes.id, author: "maya", body: "For me:", blocks: [{ type: "task", id: invoice.id }] } })).body;
    const socket = await listenAs(s, maya);
    await maya.call("PATCH", `/api/todos/${invoice.id}`, { title: "Send the invoice to Northwind today" });
    const updated = await socket.waitFor((e) => e.type === "message.updated" && e.message.id === inNotes.id);
    assert.equal(updated.message.blockState.b0.task.title, "Send the invoice to Northwind today");
    assert.equal(updated.message.blockState.b0.task.button, "open");
    socket.close();
  });
});
