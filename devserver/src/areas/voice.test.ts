import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { listenAs, type Row, signedIn, type SignedIn, type Started, startServer } from "../testing.ts";

async function scoutChat(maya: SignedIn) {
  const scout = await maya.member("scout");
  return (await maya.conversations()).find((c) => c.kind === "agent" && c.agentId === scout.id)!;
}

describe("voice calls", () => {
  let s: Started;
  before(async () => (s = await startServer({ testControls: true })));
  after(() => s.close());
  beforeEach(async () => {
    await s.call("POST", "/api/_test/reset");
  });

  it("refuses calls while they are off, then runs one: card, transcript, work, end, 409 after", async () => {
    const maya = await signedIn(s);
    const chat = await scoutChat(maya);
    assert.equal((await maya.call("POST", "/api/voice/calls", { purpose: "chat", roomId: chat.id })).status, 409);
    await s.call("PUT", "/api/_test/voice", { body: { on: true } });
    const status = await maya.call("GET", "/api/voice");
    assert.deepEqual(status.body, { enabled: true, setupCalls: true, maxCallMinutes: 15, maxDailyMinutes: 60, usedSeconds: 0 });

    const runsIn = () => [...s.server.store.runs.values()].filter((r) => r.roomId === chat.id).length;
    const runsBefore = runsIn();
    const started = await maya.call("POST", "/api/voice/calls", { purpose: "chat", roomId: chat.id });
    assert.equal(started.status, 200);
    assert.equal(runsIn(), runsBefore, "the call's card asks the agent for nothing");
    const { call, connect } = started.body;
    assert.equal(call.maxSeconds, 900);
    assert.match(connect.clientSecret, /^ek_/);
    const id = call.id as string;

    assert.equal((await maya.call("POST", `/api/voice/calls/${id}/connected`, { providerCallId: "rtc_1" })).status, 200);
    const record = await maya.call("POST", `/api/voice/calls/${id}/transcript`, { turns: [{ id: "t1", role: "caller", text: "Fix the flaky test", at: new Date().toISOString() }] });
    assert.equal(record.body.status, "live");
    assert.equal(record.body.transcript.length, 1);

    const action = await maya.call("POST", `/api/voice/calls/${id}/work`, { request: "Fix the flaky upload test" });
    assert.equal(action.body.status, "queued");
    await sleep(1_500);
    const after = await maya.call("GET", `/api/voice/calls/${id}`);
    assert.equal(after.body.actions[0].status, "done");

    const ended = await maya.call("POST", `/api/voice/calls/${id}/end`, { reason: "hung_up", turns: [] });
    assert.equal(ended.body.endReason, "hung_up");
    assert.equal((await maya.call("POST", `/api/voice/calls/${id}/transcript`, { turns: [] })).status, 409);
  });

  it("answers the key only as keySet, to owners only", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    assert.equal((await theo.call("PUT", "/api/workspace/settings/voice", { apiKey: "sk-voice-123456" })).status, 403);
    assert.equal((await maya.call("PUT", "/api/workspace/settings/voice", { apiKey: "short" })).status, 400);
    const saved = await maya.call("PUT", "/api/workspace/settings/voice", { apiKey: "sk-voice-123456", maxCallMinutes: 5, enabled: true });
    assert.equal(saved.body.voice.keySet, true);
    assert.equal(saved.body.voice.maxCallMinutes, 5);
    assert.ok(!JSON.stringify(saved.body).includes("sk-voice"));
    const read = await maya.call("GET", "/api/workspace/settings/voice");
    assert.ok(!JSON.stringify(read.body).includes("sk-voice"));
  });

  it("lets only an agent's managers change how it sounds", async () => {
    const maya = await signedIn(s);
    const priya = await signedIn(s, "priya@example.com");
    const chat = await scoutChat(maya);
    const agentId = (chat as { agentId: string }).agentId;
    assert.equal((await maya.call("GET", `/api/agents/${agentId}/voice`)).body.calls, true);
    assert.equal((await priya.call("PUT", `/api/agents/${agentId}/voice`, { calls: false, voice: "", style: "" })).status, 403);
    assert.equal((await maya.call("PUT", `/api/agents/${agentId}/voice`, { calls: true, voice: "cedar", style: "x".repeat(601) })).status, 400);
  });
});

describe("work handed over on a call", () => {
  // The demo server plays runs by itself; with test controls only the call's own work moves.
  for (const testControls of [true, false]) {
    describe(testControls ? "with test controls" : "on the demo server", () => {
      let s: Started;
      before(async () => (s = await startServer({ testControls })));
      after(() => s.close());

      async function callScout(who: SignedIn) {
        if (testControls) await s.call("PUT", "/api/_test/voice", { body: { on: true } });
        else await (await signedIn(s)).call("PUT", "/api/workspace/settings/voice", { apiKey: "sk-voice-123456", enabled: true });
        const scout = await who.member("scout");
        const chat = (await who.call("POST", `/api/agents/${scout.id}/chat`)).body as Row;
        const started = await who.call("POST", "/api/voice/calls", { purpose: "chat", roomId: chat.id });
        assert.equal(started.status, 200, JSON.stringify(started.body));
        const id = started.body.call.id as string;
        await who.call("POST", `/api/voice/calls/${id}/connected`, {});
        return { id, chat };
      }
      const runsFor = (messageId: string) => [...s.server.store.runs.values()].filter((r) => r.triggerMessageId === messageId);

      it("runs it to Done as one run, live and when read again, with the call's answer as its only reply", async () => {
        const maya = await signedIn(s);
        const socket = await listenAs(s, maya);
        const { id, chat } = await callScout(maya);
        const action = (await maya.call("POST", `/api/voice/calls/${id}/work`, { request: "Fix the flaky upload test" })).body as Row;
        const done = await socket.waitFor((m) => m.type === "run.updated" && m.run.triggerMessageId === action.messageId && m.run.status === "succeeded");
        socket.close();
        assert.equal(runsFor(action.messageId).length, 1);
        await sleep(3_000); // longer than the demo's own run takes to answer
        const runs = (await maya.call("GET", `/api/rooms/${chat.id}/runs`)).body as Row[];
        const run = runs.find((r) => r.id === done.run.id)!;
        assert.equal(run.status, "succeeded");
        const messages = (await maya.call("GET", `/api/rooms/${chat.id}/messages`)).body as Row;
        const fromScout = (Array.isArray(messages) ? messages : messages.messages).filter((m: Row) => m.authorMemberId === run.agentMemberId && m.createdAt >= done.run.createdAt);
        assert.deepEqual(fromScout.map((m: Row) => m.id), [run.replyMessageId]);
        assert.match(fromScout[0].body, /^Done: Fix the flaky upload test\./);
        const card = (await maya.call("GET", `/api/voice/calls/${id}`)).body as Row;
        assert.equal(card.actions[0].status, "done");
        assert.equal(card.actions[0].result, fromScout[0].body);
      });

      it("waits for the owner when someone else asks to deploy, and runs once approved", async () => {
        const maya = await signedIn(s);
        const theo = await signedIn(s, "theo@example.com");
        const { id } = await callScout(theo);
        const action = (await theo.call("POST", `/api/voice/calls/${id}/work`, { request: "Deploy the fix" })).body as Row;
        assert.equal(action.status, "approval");
        await sleep(1_500);
        const [run] = runsFor(action.messageId);
        assert.equal(run?.status, "approval");
        assert.equal((await maya.call("POST", `/api/runs/${run!.id}/approve`)).status, 200);
        await sleep(1_500);
        assert.equal(run!.status, "succeeded");
        assert.equal((await theo.call("GET", `/api/voice/calls/${id}`)).body.actions[0].status, "done");
      });
    });
  }
});
