import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { type Started, startServer } from "../testing.ts";

describe("a thread's follow state", () => {
  let s: Started;
  before(async () => (s = await startServer()));
  after(() => s.close());

  it("follows the threads one started, until muted or unfollowed", async () => {
    const token = await s.login();
    const me = (await s.call("GET", "/api/me", { token })).body;
    const workspaceId = me.workspace.id as string;
    const store = s.server.store;
    const roots = [...store.messages.values()].filter((m) => m.parentId === null && m.workspaceId === workspaceId);
    const mine = roots.find((m) => m.authorMemberId === me.member.id)!;
    const call = (method: string, id: string, body?: unknown) => s.call(method, `/api/inbox/threads/${encodeURIComponent(id)}`, { token, workspaceId, body });

    assert.deepEqual((await call("GET", mine.id)).body, { rootId: mine.id, following: true, muted: false });
    assert.deepEqual((await call("PUT", mine.id, { muted: true })).body, { rootId: mine.id, following: false, muted: true });
    assert.deepEqual((await call("GET", mine.id)).body, { rootId: mine.id, following: false, muted: true });
    assert.deepEqual((await call("PUT", mine.id, { following: true })).body, { rootId: mine.id, following: true, muted: false });
    assert.equal((await call("PUT", mine.id, {})).status, 400);
    assert.equal((await call("GET", "msg_nowhere")).status, 404);
    const reply = [...store.messages.values()].find((m) => m.parentId !== null)!;
    assert.equal((await call("GET", reply.id)).status, 404);
  });
});
