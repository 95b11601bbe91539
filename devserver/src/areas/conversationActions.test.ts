import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { listenAs, type Row, signedIn, type Started, startServer } from "../testing.ts";

describe("message actions, direct messages and agent chats", () => {
  let s: Started;
  before(async () => (s = await startServer()));
  after(() => s.close());

  it("sends a copy to yourself with where it came from, making the notes conversation when missing", async () => {
    const theo = await signedIn(s, "theo@example.com");
    assert.equal((await theo.conversations()).some((c) => c.purpose === "notes"), false);
    const general = (await theo.conversations()).find((c) => c.name === "general")!;
    const [first] = (await theo.call("GET", `/api/rooms/${general.id}/messages`)).body as Row[];
    const copy = (await theo.call("POST", `/api/messages/${first!.id}/save-to-notes`, {})).body as Row;
    const notes = (await theo.conversations()).find((c) => c.purpose === "notes")!;
    assert.equal(copy.roomId, notes.id);
    assert.deepEqual(copy.savedFrom, { roomId: general.id, roomName: "general", messageId: first!.id, authorName: "Maya Chen" });
  });

  it("deletes only the author's own messages", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const design = (await maya.conversations()).find((c) => c.name === "design")!;
    const mine = (await maya.call("POST", `/api/rooms/${design.id}/messages`, { body: "typo", parentId: null })).body as Row;
    assert.equal((await theo.call("DELETE", `/api/messages/${mine.id}`)).status, 403);
    assert.equal((await maya.call("DELETE", `/api/messages/${mine.id}`)).status, 204);
  });

  it("brings an agent in with a scope and posts the brief as the user; removes it again", async () => {
    const maya = await signedIn(s);
    const dm = (await maya.conversations()).find((c) => c.kind === "dm" && !c.purpose && c.memberIds.length === 2)!;
    const members = (await maya.call("GET", "/api/members")).body as Row[];
    const scout = members.find((m) => m.handle === "scout")!;
    assert.equal((await maya.call("POST", `/api/dms/${dm.id}/agents`, { agentId: scout.id, scope: "most" })).status, 400);
    const answer = await maya.call("POST", `/api/dms/${dm.id}/agents`, { agentId: scout.id, scope: "recent", brief: "price a backup" });
    assert.equal(answer.status, 200);
    assert.ok((answer.body.agents as Row[]).some((a) => a.memberId === scout.id));
    const messages = (await maya.call("GET", `/api/rooms/${dm.id}/messages`)).body as Row[];
    assert.equal(messages.at(-1)!.body, "@scout price a backup");
    assert.equal(messages.at(-1)!.authorMemberId, maya.memberId);
    const removed = await maya.call("DELETE", `/api/dms/${dm.id}/agents/${scout.id}`);
    assert.equal((removed.body.agents as Row[]).length, 0);
  });

  it("lets only the starter of a group of three archive, restore and delete it", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const archived = (await maya.call("GET", "/api/dms/archived")).body as Row[];
    assert.equal(archived.length, 1);
    assert.equal((await theo.call("POST", `/api/dms/${archived[0]!.id}/restore`, {})).status, 403);
    assert.equal((await maya.call("POST", `/api/dms/${archived[0]!.id}/restore`, {})).body.archivedAt, null);
    const pair = (await maya.conversations()).find((c) => c.kind === "dm" && !c.purpose && c.memberIds.length === 2)!;
    assert.equal((await maya.call("POST", `/api/dms/${pair.id}/archive`, {})).status, 403);
    assert.equal((await maya.call("DELETE", `/api/dms/${archived[0]!.id}`)).status, 200);
    assert.equal((await maya.call("GET", `/api/rooms/${archived[0]!.id}/messages`)).status, 404);
  });

  it("keeps an agent chat's conversations: reset starts one with a chat_reset line, continue brings one back", async () => {
    const maya = await signedIn(s);
    const chat = (await maya.conversations()).find((c) => c.kind === "agent")!;
    const before = (await maya.call("GET", `/api/agent-chats/${chat.id}/conversations`)).body as Row[];
    assert.equal(before.length, 3);
    assert.equal(before[0]!.current, true);
    assert.ok(before.some((c) => c.imported?.runtime === "claude-code"));
    await maya.call("POST", `/api/agent-chats/${chat.id}/reset`, {});
    const page = (await maya.call("GET", `/api/rooms/${chat.id}/messages`)).body as Row[];
    assert.deepEqual(page.map((m) => m.system?.event), ["chat_reset"]);
    const earlier = before[0]!;
    const old = (await maya.call("GET", `/api/agent-chats/${chat.id}/conversations/${earlier.id}/messages`)).body as Row[];
    assert.ok(old.length >= 2);
    const which = (await maya.call("GET", `/api/agent-chats/${chat.id}/messages/${old[0]!.id}/conversation`)).body;
    assert.deepEqual(which, { conversationId: earlier.id, current: false });
    await maya.call("POST", `/api/agent-chats/${chat.id}/conversations/${earlier.id}/continue`, {});
    const back = (await maya.call("GET", `/api/rooms/${chat.id}/messages`)).body as Row[];
    assert.deepEqual(back.map((m) => m.id), old.map((m) => m.id));
  });

  it("reads and imports history for the agent's owner only", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const chat = (await maya.conversations()).find((c) => c.kind === "agent")!;
    const gateways = (await maya.call("GET", "/api/gateways")).body as Row[];
    const gatewayId = gateways[0]!.id;
    assert.equal((await theo.call("GET", `/api/agent-chats/${chat.id}/history/folders?gatewayId=${gatewayId}`)).status, 404);
    const { folders } = (await maya.call("GET", `/api/agent-chats/${chat.id}/history/folders?gatewayId=${gatewayId}`)).body;
    const { sessions } = (await maya.call("GET", `/api/agent-chats/${chat.id}/history/sessions?gatewayId=${gatewayId}&folder=${encodeURIComponent(folders[0].path)}`)).body;
    const again = (sessions as Row[]).find((x) => x.imported)!;
    assert.equal(again.newTurns, 3);
    const fresh = (sessions as Row[]).find((x) => !x.imported)!;
    const { results } = (
      await maya.call("POST", `/api/agent-chats/${chat.id}/history/import`, {
        gatewayId,
        sessions: [fresh, again, { runtime: "codex", sessionId: "gone" }].map((x) => ({ runtime: x.runtime, sessionId: x.sessionId })),
      })
    ).body;
    assert.deepEqual((results as Row[]).map((r) => r.status), ["imported", "appended", "failed"]);
  });

  it("runs a relay's actions: a toast, a form, field errors, and an answer that comes later", async () => {
    const maya = await signedIn(s);
    const general = (await maya.conversations()).find((c) => c.name === "general")!;
    const [message] = (await maya.call("GET", `/api/rooms/${general.id}/messages`)).body as Row[];
    const { actions } = (await maya.call("GET", `/api/rooms/${general.id}/message-actions`)).body;
    const relay = actions[0].relayId;
    const run = (actionId: string) => maya.call("POST", `/api/messages/${message!.id}/message-actions/${relay}`, { actionId, clickId: "c1" });
    assert.ok((await run("ticket")).body.toast);
    assert.equal((await run("report")).body.open.callback_id, "report");
    assert.deepEqual((await run("forward")).body, {});
    const submit = (values: Row, callbackId = "report") => maya.call("POST", `/api/messages/${message!.id}/message-actions/${relay}/submit`, { callbackId, values });
    assert.ok((await submit({ title: " " })).body.errors.title);
    assert.equal((await submit({ title: "Broken" }, "elsewhere")).status, 404);

    // The form's answer, and the answer to "Check it later", reach only Maya, on the stream, a moment later.
    const socket = await listenAs(s, maya, ["message_action.answer"]);
    const theo = await listenAs(s, await signedIn(s, "theo@example.com"), ["message_action.answer"]);
    assert.ok((await submit({ title: "Broken", urgency: "now" })).body.toast);
    const filed = await socket.waitFor((e) => e.type === "message_action.answer");
    assert.deepEqual({ messageId: filed.messageId, roomId: filed.roomId, relay: filed.relay.name }, { messageId: message!.id, roomId: general.id, relay: "Harbor Desk" });
    assert.match(filed.result.private.text, /“Broken”, marked \*now\*/);
    assert.deepEqual(await run("later").then((r) => r.body), {});
    await socket.waitFor((e) => e.type === "message_action.answer" && e.result.toast === "Harbor Desk looked at it.");
    assert.equal(theo.received.some((e) => e.type === "message_action.answer"), false);
    socket.close();
    theo.close();
  });

  it("previews a thread and makes public links only with publicLinks on, confirming private threads", async () => {
    const maya = await signedIn(s);
    const general = (await maya.conversations()).find((c) => c.name === "general")!;
    const roots = (await maya.call("GET", `/api/rooms/${general.id}/messages`)).body as Row[];
    const root = roots.find((m) => m.replyCount > 0)!;
    await s.call("PUT", "/api/_test/capabilities", { body: { capabilities: { publicLinks: false } } });
    assert.equal((await maya.call("GET", `/api/messages/${root.id}/share/preview`)).status, 403);
    await s.call("PUT", "/api/_test/capabilities", { body: { capabilities: { publicLinks: true } } });
    const preview = (await maya.call("GET", `/api/messages/${root.id}/share/preview`)).body;
    assert.equal(preview.messages.length, 4);
    assert.equal(preview.private, false);
    const link = (await maya.call("POST", `/api/messages/${root.id}/public-links`, { fileIds: [], lastMessageId: preview.lastMessageId })).body;
    assert.equal(link.status, "active");
    assert.equal(((await maya.call("GET", `/api/messages/${root.id}/public-links`)).body as Row[]).length, 1);
    const release = (await maya.conversations()).find((c) => c.name === "release-planning")!;
    const [secret] = (await maya.call("GET", `/api/rooms/${release.id}/messages`)).body as Row[];
    assert.equal((await maya.call("POST", `/api/messages/${secret!.id}/public-links`, {})).status, 400);
    assert.equal((await maya.call("POST", `/api/messages/${secret!.id}/public-links`, { confirmPrivate: true })).status, 200);
  });
});
