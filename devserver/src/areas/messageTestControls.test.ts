import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { openSocket, type Started, startServer } from "../testing.ts";

describe("posting as someone else, and searching by sender", () => {
  let s: Started;
  before(async () => (s = await startServer()));
  after(() => s.close());

  it("stores the message and sends it on the stream as its author's", async () => {
    const token = await s.login();
    const me = await s.call("GET", "/api/me", { token });
    const workspaceId = me.body.workspace.id as string;
    const socket = openSocket(s.base);
    await socket.opened;
    socket.send({ type: "auth", token, workspaceId });
    await socket.next("ready");

    const posted = await s.call("POST", "/api/_test/message", { body: { room: "general", author: "theo", body: "Injected hello" } });
    assert.equal(posted.status, 200);
    const event = await socket.next("message.created");
    assert.equal((event.message as { body: string }).body, "Injected hello");
    const conversations = (await s.call("GET", "/api/conversations", { token, workspaceId })).body as { id: string; name: string }[];
    const general = conversations.find((c) => c.name === "general")!;
    const page = (await s.call("GET", `/api/rooms/${general.id}/messages`, { token, workspaceId })).body as { body: string }[];
    assert.equal(page.at(-1)!.body, "Injected hello");

    for (const [body, status] of [
      [{ room: "nowhere", author: "theo", body: "x" }, 404],
      [{ room: "general", author: "nobody", body: "x" }, 404],
      [{ room: "general", author: "theo", body: " " }, 400],
    ] as const) {
      assert.equal((await s.call("POST", "/api/_test/message", { body })).status, status, JSON.stringify(body));
    }
    socket.ws.close();
  });

  it("keeps one member's messages for from:@handle and searches the rest of the query", async () => {
    const token = await s.login();
    const workspaceId = (await s.call("GET", "/api/me", { token })).body.workspace.id as string;
    const search = async (q: string) =>
      ((await s.call("GET", `/api/search?q=${encodeURIComponent(q)}`, { token, workspaceId })).body as { message: { body: string; authorMemberId: string } }[]);
    const members = (await s.call("GET", "/api/members", { token, workspaceId })).body as { id: string; handle: string }[];
    const scout = members.find((m) => m.handle === "scout")!;
    const fromScout = await search("from:@scout");
    assert.ok(fromScout.length > 0);
    assert.ok(fromScout.every((hit) => hit.message.authorMemberId === scout.id));
    assert.ok((await search("from:scout cancellation")).every((hit) => hit.message.body.includes("cancellation")));
    assert.deepEqual(await search("from:@nobody"), []);
  });
});
