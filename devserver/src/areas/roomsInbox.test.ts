import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { signedIn, type Started, startServer } from "../testing.ts";

describe("rooms", () => {
  let s: Started;
  before(async () => (s = await startServer()));
  after(() => s.close());

  it("keeps private rooms to their members, names unique, and management to the creator or an owner", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const secret = (await theo.call("POST", "/api/rooms", { name: "secret", topic: "", private: true, memberIds: [], agentIds: [] })).body;
    // Maya owns the workspace but isn't in the private room: she neither browses nor reads it.
    assert.ok(!((await maya.call("GET", "/api/rooms/browse")).body as { id: string }[]).some((r) => r.id === secret.id));
    assert.equal((await maya.call("PATCH", `/api/rooms/${secret.id}`, { name: "x" })).status, 404);

    const open = (await theo.call("POST", "/api/rooms", { name: "open-plan", topic: "", private: false, memberIds: [], agentIds: [] })).body;
    assert.equal((await theo.call("PATCH", `/api/rooms/${open.id}`, { name: "general" })).status, 409);
    const general = await maya.room("general");
    assert.equal((await theo.call("POST", `/api/rooms/${general.id}/archive`)).status, 403);
    const renamed = await maya.call("PATCH", `/api/rooms/${open.id}`, { name: "open-space", color: "slate" });
    assert.deepEqual([renamed.body.name, renamed.body.color], ["open-space", "slate"]);

    assert.equal((await theo.call("DELETE", `/api/rooms/${open.id}`, { confirmName: "open-plan" })).status, 400);
    assert.equal((await theo.call("DELETE", `/api/rooms/${open.id}`, { confirmName: " #open-space " })).status, 204);
    assert.equal((await maya.call("GET", `/api/rooms/${open.id}/messages`)).status, 404);
  });

  it("writes a system line for the guideline and the answering agent, and moves a copy", async () => {
    const maya = await signedIn(s);
    const general = await maya.room("general");
    const saved = await maya.call("PUT", `/api/rooms/${general.id}/guideline`, { text: "Be brief." });
    assert.equal(saved.body.guideline.text, "Be brief.");
    assert.equal((await maya.call("PUT", `/api/rooms/${general.id}/guideline`, { text: "x".repeat(4001) })).status, 400);
    const messages = (await maya.call("GET", `/api/rooms/${general.id}/messages`)).body as { system?: { event: string; cleared?: boolean } }[];
    assert.deepEqual(messages.at(-1)!.system, { event: "guideline_updated", cleared: false, actorId: maya.memberId });

    const me = (await maya.call("GET", "/api/me")).body;
    const side = me.workspaces.find((w: { name: string }) => w.name === "Weekend Projects");
    const release = await maya.room("release-planning");
    const moved = (await maya.call("POST", `/api/rooms/${release.id}/move`, { targetWorkspaceId: side.id, archiveOriginal: true })).body;
    assert.equal(moved.workspaceName, "Weekend Projects");
    assert.equal(moved.formerAuthors, 2); // Priya and Quill aren't in that workspace
    assert.equal(moved.skipped.polls, 1);
    assert.equal(moved.originalArchived, true);
  });
});

describe("inbox and polls", () => {
  let s: Started;
  before(async () => (s = await startServer()));
  after(() => s.close());

  it("counts a mention and a reply in a followed thread, and follows the read marks", async () => {
    const maya = await signedIn(s);
    const counts = (await maya.call("GET", "/api/inbox/counts")).body;
    assert.deepEqual([counts.me >= 1, counts.threads >= 1, counts.saved], [true, true, 1]);
    const me = (await maya.call("GET", "/api/inbox?filter=me")).body.items as { message: { id: string }; unread: boolean }[];
    const first = me.find((i) => i.unread)!;
    const after = (await maya.call("POST", "/api/inbox/read", { messageIds: [first.message.id] })).body;
    assert.equal(after.me, counts.me - 1);

    type Thread = { root: { id: string }; unread: number };
    const threads = (await maya.call("GET", "/api/inbox/threads")).body.threads as Thread[];
    assert.equal(threads.reduce((sum, t) => sum + t.unread, 0), counts.threads);
    const muted = threads.find((t) => t.unread > 0)!;
    await maya.call("PUT", `/api/inbox/threads/${muted.root.id}`, { muted: true });
    const left = (await maya.call("GET", "/api/inbox/threads")).body.threads as Thread[];
    assert.deepEqual(left.map((t) => t.root.id), threads.filter((t) => t !== muted).map((t) => t.root.id));
    assert.deepEqual((await maya.call("PUT", `/api/inbox/threads/${muted.root.id}`, { muted: false })).body, { rootId: muted.root.id, following: true, muted: false });
  });

  it("votes, hides anonymous voters and tells only the voter their own choice", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const general = await maya.room("general");
    const poll = (await theo.call("POST", `/api/rooms/${general.id}/polls`, { question: "Lunch?", options: ["Soup", "Salad"], multiple: false, anonymous: true, allowAdding: false, closesAt: null })).body;
    const [soup, salad] = poll.poll.options as { id: string }[];
    const voted = (await maya.call("POST", `/api/polls/${poll.id}/vote`, { option: soup!.id })).body;
    assert.deepEqual(voted.mine, [soup!.id]);
    assert.deepEqual(voted.options[0].voterIds, []);
    assert.deepEqual((await theo.call("GET", `/api/polls/${poll.id}`)).body.mine, []);
    const moved = (await maya.call("POST", `/api/polls/${poll.id}/vote`, { option: salad!.id })).body;
    assert.deepEqual(moved.options.map((o: { votes: number }) => o.votes), [0, 1]);
    assert.equal((await maya.call("POST", `/api/polls/${poll.id}/close`, {})).status, 403);
    assert.equal((await theo.call("DELETE", `/api/polls/${poll.id}/options/${salad!.id}`)).status, 409);
  });
});

describe("decisions", () => {
  let s: Started;
  before(async () => (s = await startServer()));
  after(() => s.close());

  it("lets only the agent's owner approve, and settles held items and asks once", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const [approval] = (await maya.call("GET", "/api/approvals")).body as { run: { id: string } }[];
    assert.equal((await theo.call("POST", `/api/runs/${approval!.run.id}/approve`)).status, 403);
    assert.equal((await maya.call("POST", `/api/runs/${approval!.run.id}/approve`)).body.status, "running");
    assert.equal((await maya.call("POST", `/api/runs/${approval!.run.id}/decline`)).status, 409);

    const [held] = (await maya.call("GET", "/api/knowledge/held")).body as { id: string }[];
    assert.equal((await theo.call("POST", `/api/knowledge/held/${held!.id}/share`)).status, 404);
    assert.equal((await maya.call("POST", `/api/knowledge/held/${held!.id}/share`)).status, 200);
    assert.equal(((await maya.call("GET", "/api/knowledge/held")).body as unknown[]).length, 0);

    const [ask] = ((await maya.call("GET", "/api/owner-asks")).body as { asks: { id: string; canDecide: boolean }[] }).asks;
    assert.equal(ask!.canDecide, true);
    assert.equal((await theo.call("POST", `/api/owner-asks/${ask!.id}/decide`, { action: "allow" })).status, 403);
    const decided = await maya.call("POST", `/api/owner-asks/${ask!.id}/decide`, { action: "decline", text: "Not this week" });
    assert.deepEqual([decided.body.status, decided.body.reason], ["declined", "Not this week"]);
    assert.equal((await maya.call("POST", `/api/owner-asks/${ask!.id}/decide`, { action: "allow" })).status, 409);
  });

  it("posts a poll in a thread as a reply whose question mentions nobody, with its closing time, and refuses one in an archived room", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const general = await maya.room("general");
    const root = (await theo.call("POST", `/api/rooms/${general.id}/messages`, { body: "Planning lunch" })).body;
    const closesAt = new Date(Date.now() + 3_600_000).toISOString();
    const poll = await theo.call("POST", `/api/rooms/${general.id}/polls`, { parentId: root.id, question: "Lunch, @maya?", options: ["Soup", "Salad"], closesAt });
    assert.equal(poll.status, 200);
    assert.deepEqual([poll.body.parentId, poll.body.kind, poll.body.roomMention, poll.body.poll.closesAt], [root.id, "message", false, closesAt]);
    const mentions = (await maya.call("GET", "/api/inbox?filter=me")).body.items as { message: { id: string } }[];
    assert.ok(!mentions.some((item) => item.message.id === poll.body.id));
    const thread = (await maya.call("GET", `/api/messages/${root.id}/thread`)).body as { root: { replyCount: number }; replies: { id: string }[] };
    assert.deepEqual([thread.root.replyCount, thread.replies.map((m) => m.id)], [1, [poll.body.id]]);

    const room = (await maya.call("POST", "/api/rooms", { name: "lunch-club", topic: "", private: false, memberIds: [], agentIds: [] })).body;
    await maya.call("POST", `/api/rooms/${room.id}/archive`);
    const refused = await maya.call("POST", `/api/rooms/${room.id}/polls`, { question: "Soup?", options: ["Yes", "No"] });
    assert.deepEqual([refused.status, refused.body.error], [403, "You can't post in this conversation."]);
    assert.equal((await maya.call("PUT", `/api/rooms/${room.id}/guideline`, { text: "Hi" })).status, 403);
  });
});
