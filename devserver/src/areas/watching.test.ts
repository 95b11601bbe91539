import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { listenAs, type Started, startServer } from "../testing.ts";

describe("a conversation between agents that someone watches", () => {
  let s: Started;
  let token: string;
  let workspaceId: string;
  let chatId: string;
  const member = (handle: string) => [...s.server.store.members.values()].find((m) => m.handle === handle)!;

  before(async () => {
    s = await startServer();
    token = await s.login();
    workspaceId = (await s.call("GET", "/api/me", { token })).body.workspace.id as string;
    const chat = s.server.store.addConversation({
      workspaceId,
      kind: "dm",
      purpose: "agent_chat",
      memberIds: [member("scout").id, member("quill").id],
      observerIds: [member("maya").id],
      createdBy: member("maya").id,
      createdAt: s.server.store.now(),
    });
    chatId = chat.id;
  });
  after(() => s.close());

  const call = (method: string, path: string, body?: unknown) => s.call(method, path, { token, workspaceId, body });

  it("takes a note from someone watching, shown as their note and sent on the stream", async () => {
    const socket = await listenAs(s, { token, workspaceId });
    const note = await call("POST", `/api/rooms/${chatId}/notes`, { body: "  Check the staging logs first.  " });
    assert.equal(note.status, 200);
    assert.equal(note.body.body, "Check the staging logs first.");
    assert.deepEqual(note.body.observerNote, { first: "Maya" });
    const event = await socket.next("message.created");
    assert.equal((event.message as { id: string }).id, note.body.id);
    socket.ws.close();

    for (const [body, status] of [
      [{ body: "   " }, 400],
      [{ body: "x".repeat(4001) }, 413],
    ] as const) {
      assert.equal((await call("POST", `/api/rooms/${chatId}/notes`, body)).status, status);
    }
    assert.equal((await call("POST", `/api/rooms/${encodeURIComponent("room_nowhere")}/notes`, { body: "hi" })).status, 404);
  });

  it("keeps it in the background, and lets the watcher step in, after which notes are refused", async () => {
    const background = await call("PUT", `/api/rooms/${chatId}/background`, { background: true });
    assert.equal(background.status, 200);
    assert.equal(background.body.background, true);
    assert.equal((await call("PUT", `/api/rooms/${chatId}/background`, { background: "yes" })).status, 400);
    const general = [...s.server.store.conversations.values()].find((c) => c.name === "general")!;
    assert.equal((await call("PUT", `/api/rooms/${general.id}/background`, { background: true })).status, 400);

    const joined = await call("POST", `/api/rooms/${chatId}/step-in`);
    assert.equal(joined.status, 200);
    assert.equal(joined.body.canPost, true);
    assert.ok(joined.body.memberIds.includes(member("maya").id));
    assert.deepEqual(joined.body.observerIds, []);
    assert.equal((await call("POST", `/api/rooms/${chatId}/step-in`)).status, 409);
    assert.equal((await call("POST", `/api/rooms/${chatId}/notes`, { body: "late" })).status, 403);
  });
});
