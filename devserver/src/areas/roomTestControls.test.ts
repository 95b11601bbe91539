import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { type Started, startServer } from "../testing.ts";

describe("a made-up room with many messages", () => {
  let s: Started;
  before(async () => (s = await startServer()));
  after(() => s.close());

  it("pages back through every message in order, read by everyone, and later posts sort last", async () => {
    const made = await s.call("POST", "/api/_test/room-with-messages", { body: { name: "long-room", count: 130 } });
    assert.equal(made.status, 200);
    const ids = made.body.messageIds as string[];
    assert.equal(ids.length, 130);

    const token = await s.login();
    const workspaceId = (await s.call("GET", "/api/me", { token })).body.workspace.id as string;
    const rooms = (await s.call("GET", "/api/conversations", { token, workspaceId })).body as { id: string; name: string; unread: number }[];
    const room = rooms.find((c) => c.name === "long-room");
    assert.ok(room, "the room is listed for the demo user");
    assert.equal(room.id, made.body.id);
    assert.equal(room.unread, 0);

    // Walk the pages back from the newest, as the interface does.
    const seen: { id: string; body: string; createdAt: string }[] = [];
    let cursor = "";
    for (;;) {
      const page = (await s.call("GET", `/api/rooms/${room.id}/messages${cursor}`, { token, workspaceId })).body as typeof seen;
      if (page.length === 0) break;
      seen.unshift(...page);
      cursor = `?before=${page[0]!.id}`;
    }
    assert.deepEqual(seen.map((m) => m.id), ids);
    assert.equal(seen[0]!.body, "Message 1 of 130");
    assert.equal(seen.at(-1)!.body, "Message 130 of 130");
    const times = seen.map((m) => Date.parse(m.createdAt));
    assert.ok(times.every((t, i) => i === 0 || t - times[i - 1]! >= 60_000), "messages are spaced in time");
    assert.ok(times.at(-1)! < Date.now());

    await s.call("POST", "/api/_test/message", { body: { room: "long-room", author: "theo", body: "Fresh one" } });
    const latest = (await s.call("GET", `/api/rooms/${room.id}/messages`, { token, workspaceId })).body as { body: string }[];
    assert.equal(latest.at(-1)!.body, "Fresh one");
  });

  it("can give runs of messages one time, and pages cut by time never split what it doesn't answer", async () => {
    const made = await s.call("POST", "/api/_test/room-with-messages", { body: { name: "imported", count: 130, sameTime: 8 } });
    assert.equal(made.status, 200);
    const token = await s.login();
    const workspaceId = (await s.call("GET", "/api/me", { token })).body.workspace.id as string;
    const page = async (before?: string) =>
      (await s.call("GET", `/api/rooms/${made.body.id}/messages${before ? `?before=${encodeURIComponent(before)}` : ""}`, { token, workspaceId }))
        .body as { id: string; createdAt: string }[];

    const newest = await page();
    assert.equal(newest.length, 60);
    const oldest = newest[0]!.createdAt;
    assert.ok(newest.filter((m) => m.createdAt === oldest).length < 8, "the first page ends inside a run of one time");
    // "before" a time answers what is strictly older.
    assert.ok((await page(oldest)).every((m) => m.createdAt < oldest));

    // Asking a millisecond past the oldest time held, and dropping what is held, misses nothing.
    const held = [...newest];
    for (;;) {
      const next = await page(new Date(Date.parse(held[0]!.createdAt) + 1).toISOString());
      const fresh = next.filter((m) => !held.some((h) => h.id === m.id));
      held.unshift(...fresh);
      if (next.length < 60) break;
    }
    assert.deepEqual(held.map((m) => m.id), made.body.messageIds);
  });

  it("refuses a bad name, a taken name and a count out of range", async () => {
    for (const [body, status] of [
      [{ name: "", count: 5 }, 400],
      [{ name: "Has Spaces", count: 5 }, 400],
      [{ name: "general", count: 5 }, 409],
      [{ name: "fresh", count: 0 }, 400],
      [{ name: "fresh", count: 2.5 }, 400],
      [{ name: "fresh", count: 20001 }, 400],
      [{ name: "fresh", count: 5, workspaceId: "ws_nowhere" }, 404],
      [{ name: "fresh", count: 5, sameTime: 0 }, 400],
      [{ name: "fresh", count: 5, sameTime: 6 }, 400],
    ] as const) {
      assert.equal((await s.call("POST", "/api/_test/room-with-messages", { body })).status, status, JSON.stringify(body));
    }
  });

  it("is not there without test controls", async () => {
    const plain = await startServer({ testControls: false });
    try {
      assert.equal((await plain.call("POST", "/api/_test/room-with-messages", { body: { name: "x", count: 1 } })).status, 404);
    } finally {
      await plain.close();
    }
  });
});

describe("a workspace at scale", () => {
  let s: Started;
  before(async () => (s = await startServer()));
  after(() => s.close());

  it("adds rooms everyone is in and people without an account", async () => {
    const made = await s.call("POST", "/api/_test/workspace-at-scale", { body: { rooms: 3, members: 5 } });
    assert.equal(made.status, 200);
    assert.equal(made.body.rooms.length, 3);
    const token = await s.login();
    const workspaceId = (await s.call("GET", "/api/me", { token })).body.workspace.id as string;
    const rooms = (await s.call("GET", "/api/conversations", { token, workspaceId })).body as { name: string; unread: number }[];
    assert.deepEqual(rooms.filter((r) => r.name.startsWith("scale-")).map((r) => [r.name, r.unread]), [["scale-1", 0], ["scale-2", 0], ["scale-3", 0]]);
    const members = (await s.call("GET", "/api/members", { token, workspaceId })).body as { displayName: string }[];
    assert.equal(members.filter((m) => m.displayName.startsWith("Scale Person ")).length, 5);
  });

  it("posts a stream of messages into rooms in turn, each saying when it was posted", async () => {
    await s.call("POST", "/api/_test/room-with-messages", { body: { name: "busy-a", count: 1 } });
    await s.call("POST", "/api/_test/room-with-messages", { body: { name: "busy-b", count: 1 } });
    const before = Date.now();
    const streamed = await s.call("POST", "/api/_test/message-stream", { body: { rooms: ["busy-a", "busy-b"], perSecond: 20, seconds: 1 } });
    assert.equal(streamed.status, 200);
    assert.equal(streamed.body.posted, 20);
    const token = await s.login();
    const workspaceId = (await s.call("GET", "/api/me", { token })).body.workspace.id as string;
    const rooms = (await s.call("GET", "/api/conversations", { token, workspaceId })).body as { id: string; name: string }[];
    const a = rooms.find((r) => r.name === "busy-a")!;
    const page = (await s.call("GET", `/api/rooms/${a.id}/messages`, { token, workspaceId })).body as { body: string }[];
    const busy = page.filter((m) => m.body.startsWith("Busy message "));
    assert.equal(busy.length, 10);
    const stamp = Number(/ at (\d+)$/.exec(busy[0]!.body)![1]);
    assert.ok(stamp >= before && stamp <= Date.now());
  });

  it("refuses rooms it doesn't know and rates out of range", async () => {
    for (const [body, status] of [
      [{ rooms: [], perSecond: 1, seconds: 1 }, 400],
      [{ rooms: ["nowhere"], perSecond: 1, seconds: 1 }, 404],
      [{ rooms: ["general"], perSecond: 0, seconds: 1 }, 400],
      [{ rooms: ["general"], perSecond: 1, seconds: 121 }, 400],
    ] as const) {
      assert.equal((await s.call("POST", "/api/_test/message-stream", { body })).status, status, JSON.stringify(body));
    }
    assert.equal((await s.call("POST", "/api/_test/workspace-at-scale", { body: { rooms: 1001, members: 0 } })).status, 400);
  });
});
