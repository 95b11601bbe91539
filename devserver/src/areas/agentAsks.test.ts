import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { type Started, startServer } from "../testing.ts";
import { allowable, checkBackDelay } from "./agentAsks.ts";
import { addJobLogEntry } from "./premade.ts";

describe("agent asks", () => {
  let s: Started;
  let maya: { token: string; workspaceId: string };
  let theo: { token: string; workspaceId: string };
  let scoutId: string;
  before(async () => {
    s = await startServer();
    const mayaToken = await s.login();
    const workspaceId = (await s.call("GET", "/api/me", { token: mayaToken })).body.workspace.id as string;
    maya = { token: mayaToken, workspaceId };
    theo = { token: await s.login("theo@example.com"), workspaceId };
    scoutId = ((await s.call("GET", "/api/members", maya)).body as { id: string; handle: string }[]).find((m) => m.handle === "scout")!.id;
  });
  after(() => s.close());

  const ask = async (body: Record<string, unknown>) => {
    const answer = await s.call("POST", "/api/_test/agents/ask", { body });
    assert.equal(answer.status, 200, JSON.stringify(answer.body));
    return answer.body as Record<string, string>;
  };

  it("keeps the owner's access settings, gives access when an ask is allowed, and lets managers answer only when allowed", async () => {
    assert.equal((await s.call("GET", `/api/agents/${scoutId}/access`, theo)).status, 403);
    const first = (await s.call("GET", `/api/agents/${scoutId}/access`, maya)).body;
    assert.deepEqual([first.canEdit, first.settings.othersReach, first.grants], [true, "folder", []]);
    assert.equal((await s.call("PUT", `/api/agents/${scoutId}/access`, { ...maya, body: { messageTeammates: "sometimes" } })).status, 400);
    assert.equal((await s.call("PUT", `/api/agents/${scoutId}/access`, { ...theo, body: { managersAnswer: true } })).status, 403);

    const { askId } = await ask({ kind: "owner_ask", agent: "scout", for: "theo" });
    const asks = (await s.call("GET", "/api/owner-asks", maya)).body.asks as { id: string; canDecide: boolean }[];
    assert.equal(asks.find((a) => a.id === askId)?.canDecide, true);
    const allowed = await s.call("POST", `/api/owner-asks/${askId}/decide`, { ...maya, body: { action: "allow", access: { folders: [{ path: "~/code/harbor/api", edit: false }], commands: [], web: [] }, scope: "always" } });
    assert.equal(allowed.body.status, "allowed");
    const after = (await s.call("GET", `/api/agents/${scoutId}/access`, maya)).body;
    assert.equal(after.grants.length, 1);
    assert.deepEqual([after.grants[0].scope, after.grants[0].expiresAt], ["always", null]);
    const taken = await s.call("DELETE", `/api/agents/${scoutId}/access-grants/${after.grants[0].id}`, maya);
    assert.deepEqual(taken.body.grants, []);
  });

  it("decides a capability request: only allowable rules are kept, the message follows, and a settled request refuses more", async () => {
    const { requestId } = await ask({
      kind: "capability",
      capability: "denials",
      agent: "scout",
      for: "maya",
      room: "general",
      denials: [
        { tool: "Bash", summary: "for f in *; do wc -l $f; done", rule: "Bash(for f in *; do wc -l $f; done)" },
        { tool: "Bash", summary: "git log --oneline", rule: "Bash(git log:*)" },
        { tool: "Bash", summary: "sudo apt install jq", rule: "Bash(sudo apt install:*)" },
      ],
    });
    const seen = await s.call("GET", `/api/capability-requests/${requestId}`, theo);
    assert.deepEqual([seen.body.status, seen.body.canDecide], ["open", false]);
    assert.equal((await s.call("POST", `/api/capability-requests/${requestId}/decide`, { ...theo, body: { action: "allow" } })).status, 403);
    const decided = await s.call("POST", `/api/capability-requests/${requestId}/decide`, { ...maya, body: { action: "allow" } });
    assert.equal(decided.body.status, "allowed");
    const scout = ((await s.call("GET", "/api/members", maya)).body as { id: string; agent?: { allowRules?: string[] } }[]).find((m) => m.id === scoutId);
    assert.ok(scout?.agent?.allowRules?.includes("Bash(git log:*)"));
    assert.ok(!scout?.agent?.allowRules?.some((r) => r.startsWith("Bash(for") || r.startsWith("Bash(sudo")));
    assert.equal((await s.call("POST", `/api/capability-requests/${requestId}/decide`, { ...maya, body: { action: "dismiss" } })).status, 409);
    assert.equal((await s.call("POST", `/api/capability-requests/${requestId}/decide`, { ...maya, body: { action: "retry" } })).body.status, "retried");
  });

  it("schedules a check-back from a request, lets only the asker or a manager cancel it, and answers in the thread when due", async () => {
    const rooms = (await s.call("GET", "/api/conversations", maya)).body as { id: string; name: string }[];
    const general = rooms.find((r) => r.name === "general")!.id;
    const message = (await s.call("POST", `/api/rooms/${general}/messages`, { ...maya, body: { body: "@scout check back in 2 hours on the deploy" } })).body as { id: string };
    await s.call("POST", "/api/_test/runs/move", { body: { agent: "scout", finish: { reply: "On it." } } });
    const list = (await s.call("GET", `/api/agents/${scoutId}/followups`, maya)).body as { id: string; status: string; canCancel: boolean; threadRootId: string; dueAt: string }[];
    const mine = list.find((f) => f.threadRootId === message.id)!;
    assert.equal(mine.status, "pending");
    assert.equal(mine.canCancel, true);
    assert.ok(Date.parse(mine.dueAt) - Date.now() > 60 * 60_000);
    assert.equal((await s.call("POST", `/api/followups/${mine.id}/cancel`, theo)).status, 403);

    await s.call("POST", "/api/_test/followups/fire", { body: { followupId: mine.id } });
    assert.equal((await s.call("POST", `/api/followups/${mine.id}/cancel`, maya)).status, 409);
    await new Promise((r) => setTimeout(r, 1000));
    const done = ((await s.call("GET", `/api/agents/${scoutId}/followups`, maya)).body as { id: string; status: string }[]).find((f) => f.id === mine.id);
    assert.equal(done?.status, "done");
  });

  it("an agent's public-link request, once declined, says who declined it", async () => {
    const { linkId } = await ask({ kind: "public_link", agent: "scout", room: "general" });
    const seen = (await s.call("GET", `/api/public-links/${linkId}`, maya)).body;
    assert.deepEqual([seen.status, seen.canDecide, seen.requestedByAgent], ["pending", true, scoutId]);
    const declined = (await s.call("POST", `/api/public-links/${linkId}/decline`, { ...maya, body: {} })).body;
    assert.equal(declined.status, "declined");
    assert.ok(declined.decidedBy);
  });

  it("pages a built-in agent's question log, newest first, for its owner only", async () => {
    for (let i = 0; i < 55; i++) {
      addJobLogEntry(s.server.store, { agentId: scoutId, question: `q${i}`, askedBy: scoutId, roomId: null, outcome: "answered", note: null, answer: null, createdAt: new Date(Date.UTC(2026, 0, 1, 0, i)).toISOString() });
    }
    assert.equal((await s.call("GET", `/api/agents/${scoutId}/job-log`, theo)).status, 403);
    const first = (await s.call("GET", `/api/agents/${scoutId}/job-log`, maya)).body as { question: string; createdAt: string }[];
    assert.deepEqual([first.length, first[0]!.question], [50, "q54"]);
    const older = (await s.call("GET", `/api/agents/${scoutId}/job-log?before=${encodeURIComponent(first[49]!.createdAt)}`, maya)).body as { question: string }[];
    assert.deepEqual(older.map((e) => e.question), ["q4", "q3", "q2", "q1", "q0"]);
  });

  it("reads check-back times and allowable rules", () => {
    for (const [text, ms] of [
      ["please check back in 10 minutes", 600_000],
      ["check back in an hour", 3_600_000],
      ["Check back", 600_000],
      ["what does the README say?", null],
    ] as const) {
      assert.equal(checkBackDelay(text), ms, text);
    }
    for (const [rule, out] of [
      ["Bash(git log:*)", "Bash(git log:*)"],
      ["Bash(sudo apt install:*)", null],
      ["Bash(/usr/bin/env node x.js)", null],
      ["Bash(while true; do :; done)", null],
      ["WebFetch(domain:example.com)", "WebFetch(domain:example.com)"],
    ] as const) {
      assert.equal(allowable(rule), out, rule);
    }
  });
});
