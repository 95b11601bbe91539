import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import { signedIn, type Started, startServer } from "../testing.ts";

describe("workspace administration", () => {
  let s: Started;
  before(async () => (s = await startServer({ testControls: true })));
  after(() => s.close());
  beforeEach(async () => {
    await s.call("POST", "/api/_test/reset");
  });

  it("lets owners only change the workspace, and keeps one owner", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const refusals: [string, string, unknown][] = [
      ["PATCH", "/api/workspace", { name: "Mine" }],
      ["PATCH", `/api/members/${theo.memberId}/role`, { role: "owner" }],
      ["DELETE", `/api/workspace/members/${maya.memberId}`, undefined],
      ["POST", "/api/workspace/pause", { paused: true }],
      ["GET", "/api/workspace/pause", undefined],
      ["DELETE", "/api/workspace/logo", undefined],
    ];
    for (const [method, path, body] of refusals) assert.equal((await theo.call(method, path, body)).status, 403, `${method} ${path}`);
    assert.equal((await maya.call("PATCH", "/api/workspace", { name: "x".repeat(81) })).status, 400);
    assert.equal((await maya.call("PATCH", "/api/workspace", { description: "Builds the app." })).status, 200);
    assert.equal((await maya.call("GET", "/api/workspace")).body.description, "Builds the app.");
    assert.equal((await maya.call("PATCH", `/api/members/${maya.memberId}/role`, { role: "member" })).status, 409);
    const made = await maya.call("PATCH", `/api/members/${theo.memberId}/role`, { role: "owner" });
    assert.deepEqual([made.status, made.body.role], [200, "owner"]);
  });

  it("removes a person, pausing their agents until someone takes them", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const removed = await maya.call("DELETE", `/api/workspace/members/${theo.memberId}`);
    assert.equal(removed.status, 200);
    assert.ok(removed.body.agentsWaiting >= 1);
    assert.equal((await theo.call("GET", "/api/members")).status >= 400, true);
    const pause = await maya.call("GET", "/api/workspace/pause");
    assert.equal(pause.body.pausedAgentIds.length, removed.body.agentsWaiting);
  });

  it("e-mails invites into the outbox, a bouncing domain failing", async () => {
    const maya = await signedIn(s);
    const answer = await maya.call("POST", "/api/workspace/invites", { emails: ["ana@example.com", "bo@bounce.example", "nope"] });
    assert.deepEqual(answer.body, { sent: ["ana@example.com"], failed: ["bo@bounce.example", "nope"] });
    const outbox = (await s.call("GET", "/api/_test/outbox")).body as { to: string }[];
    assert.deepEqual(outbox.map((m) => m.to), ["ana@example.com"]);
  });

  it("pages the trail by time, shows members what concerns them, and records a pause on top", async () => {
    const maya = await signedIn(s);
    const priya = await signedIn(s, "priya@example.com");
    const first = (await maya.call("GET", "/api/audit?limit=50")).body.events as { at: string; id: string }[];
    assert.equal(first.length, 50);
    const older = (await maya.call("GET", `/api/audit?limit=50&before=${encodeURIComponent(first.at(-1)!.at)}`)).body.events as { id: string }[];
    assert.ok(older.length > 0);
    assert.ok(older.every((e) => !first.some((f) => f.id === e.id)));
    const mine = (await priya.call("GET", "/api/audit?limit=50")).body.events as { actorId: string; requesterId: string }[];
    assert.ok(mine.length > 0 && mine.length < 56);
    assert.ok(mine.every((e) => e.actorId === priya.memberId || e.requesterId === priya.memberId));
    const paused = await maya.call("POST", "/api/workspace/pause", { paused: true });
    assert.ok(paused.body.workspacePausedAt);
    const top = (await maya.call("GET", "/api/audit?limit=50")).body.events[0];
    assert.deepEqual([top.action, top.actorId], ["workspace.paused", maya.memberId]);
  });
});
