import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { listenAs, openSocket, signedIn, type Started, startServer } from "../testing.ts";

interface Conversation {
  id: string;
  name: string;
  kind: string;
  unread: number;
  mentions: number;
  lastReadAt: string | null;
}

describe("messages", () => {
  let s: Started;
  before(async () => (s = await startServer()));
  after(() => s.close());

  it("pages 60 at a time, oldest first, strictly before the cursor", async () => {
    const maya = await signedIn(s);
    const { id } = await maya.room("design");
    for (let i = 0; i < 70; i++) await maya.call("POST", `/api/rooms/${id}/messages`, { body: `note ${i}`, parentId: null });
    const newest = (await maya.call("GET", `/api/rooms/${id}/messages`)).body as { id: string; body: string; createdAt: string }[];
    assert.equal(newest.length, 60);
    assert.equal(newest.at(-1)!.body, "note 69");
    assert.ok(newest.every((m, i) => i === 0 || newest[i - 1]!.createdAt < m.createdAt));

    const older = (await maya.call("GET", `/api/rooms/${id}/messages?before=${encodeURIComponent(newest[0]!.createdAt)}`)).body as { id: string }[];
    assert.equal(older.length, 12); // 2 seeded + the first 10 notes
    const seen = new Set([...newest, ...older].map((m) => m.id));
    assert.equal(seen.size, 72);
    const byId = (await maya.call("GET", `/api/rooms/${id}/messages?before=${newest[0]!.id}`)).body as { id: string }[];
    assert.deepEqual(byId.map((m) => m.id), older.map((m) => m.id));
  });

  it("echoes a post as message.created to readers only, and keeps counts per member", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const priya = await signedIn(s, "priya@example.com");
    const sockets = [maya, theo, priya].map((person) => {
      const socket = openSocket(s.base);
      void socket.opened.then(() => socket.send({ type: "auth", token: person.token, workspaceId: person.workspaceId }));
      return socket;
    });
    await Promise.all(sockets.map((socket) => socket.next("ready")));
    const [mayaSocket, theoSocket, priyaSocket] = sockets;

    const release = await maya.room("release-planning"); // private: Maya and Priya
    const before = (await priya.room("release-planning")).unread;
    await maya.call("POST", `/api/rooms/${release.id}/messages`, { body: "@priya can you check the notes?", parentId: null });
    const created = await priyaSocket!.next("message.created");
    assert.equal((created.message as { body: string }).body, "@priya can you check the notes?");
    await mayaSocket!.next("message.created");
    assert.equal(theoSocket!.received.filter((m) => m.type === "message.created").length, 0);

    const priyaView = await priya.room("release-planning");
    assert.equal(priyaView.unread, before + 1);
    assert.ok(priyaView.mentions >= 1);
    await priya.call("POST", `/api/rooms/${release.id}/read`);
    const read = await priya.room("release-planning");
    assert.deepEqual([read.unread, read.mentions], [0, 0]);
    assert.ok(read.lastReadAt);
    const update = await priyaSocket!.next("conversation.updated");
    assert.equal((update.conversation as Conversation).unread, 0);
    for (const socket of sockets) socket.ws.close();
  });

  it("lists pins newest pin first, with who pinned each and when", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const general = await maya.room("general");
    const page = (await maya.call("GET", `/api/rooms/${general.id}/messages`)).body as { id: string; pinned: boolean }[];
    const older = page.find((m) => !m.pinned)!;
    assert.equal((await theo.call("POST", `/api/messages/${older.id}/pin`, { body: {} })).status, 200);
    const pins = (await maya.call("GET", `/api/rooms/${general.id}/pins`)).body as { messageId: string; pinnedBy: string; pinnedAt: string }[];
    assert.equal(pins.length, 2);
    assert.deepEqual([pins[0]!.messageId, pins[0]!.pinnedBy], [older.id, theo.memberId]);
    assert.equal(pins[1]!.pinnedBy, maya.memberId);
    assert.ok(pins[0]!.pinnedAt > pins[1]!.pinnedAt);
    const message = (await maya.call("GET", `/api/rooms/${general.id}/messages`)).body.find((m: { id: string }) => m.id === older.id);
    assert.equal("pinnedBy" in message, false);
    assert.equal((await theo.call("DELETE", `/api/messages/${older.id}/pin`)).status, 200);
  });

  for (const [what, withReply, then] of [
    ["message", false, "message.deleted"],
    ["thread root (kept as a tombstone)", true, "message.updated"],
  ] as const) {
    it(`deleting a pinned ${what} tells readers it is unpinned, before the deletion`, async () => {
      const maya = await signedIn(s);
      const theo = await signedIn(s, "theo@example.com");
      const general = await maya.room("general");
      const posted = (await maya.call("POST", `/api/rooms/${general.id}/messages`, { body: "Pin me, then think better of it", parentId: null })).body as { id: string };
      if (withReply) await theo.call("POST", `/api/rooms/${general.id}/messages`, { body: "A reply", parentId: posted.id });
      assert.equal((await maya.call("POST", `/api/messages/${posted.id}/pin`, { body: {} })).status, 200);
      const pinsBefore = ((await maya.room("general")).pinCount as number) - 1;
      const socket = await listenAs(s, theo);
      assert.equal((await maya.call("DELETE", `/api/messages/${posted.id}`)).status, 204);

      const unpinned = await socket.waitFor((m) => m.type === "pin.changed" && m.messageId === posted.id);
      assert.deepEqual([unpinned.roomId, unpinned.pinned], [general.id, false]);
      const deletion = await socket.waitFor((m) => m.type === then && (m.messageId ?? m.message?.id) === posted.id);
      assert.ok(socket.received.indexOf(unpinned) < socket.received.indexOf(deletion));
      assert.equal((await theo.room("general")).pinCount, pinsBefore);
      socket.close();
    });
  }

  it("deleting a message that isn't pinned says nothing of pins", async () => {
    const maya = await signedIn(s);
    const general = await maya.room("general");
    const posted = (await maya.call("POST", `/api/rooms/${general.id}/messages`, { body: "Never pinned", parentId: null })).body as { id: string };
    const socket = await listenAs(s, maya);
    await maya.call("DELETE", `/api/messages/${posted.id}`);
    await socket.waitFor((m) => m.type === "message.deleted" && m.messageId === posted.id);
    assert.equal(socket.received.filter((m) => m.type === "pin.changed").length, 0);
    socket.close();
  });

  it("answers threads, pins and search; refuses rooms a person can't read", async () => {
    const maya = await signedIn(s);
    const priya = await signedIn(s, "priya@example.com");
    const general = await maya.room("general");
    const page = (await maya.call("GET", `/api/rooms/${general.id}/messages`)).body as { id: string; replyCount: number; pinned: boolean }[];
    const root = page.find((m) => m.replyCount > 0)!;
    const thread = await maya.call("GET", `/api/messages/${root.id}/thread`);
    assert.equal(thread.body.root.id, root.id);
    assert.equal(thread.body.replies.length, 3);

    const pins = (await maya.call("GET", `/api/rooms/${general.id}/pins`)).body as { messageId: string }[];
    assert.equal(pins.length, 1);
    assert.equal((await maya.call("DELETE", `/api/messages/${pins[0]!.messageId}/pin`)).status, 200);
    assert.equal(((await maya.call("GET", `/api/rooms/${general.id}/pins`)).body as unknown[]).length, 0);

    const hits = (await maya.call("GET", "/api/search?q=checklist")).body as { message: { body: string } }[];
    assert.ok(hits.some((hit) => hit.message.body.includes("Release checklist")));

    const theo = await signedIn(s, "theo@example.com");
    const release = await maya.room("release-planning");
    assert.equal((await theo.call("GET", `/api/rooms/${release.id}/messages`)).status, 404);
    assert.equal((await theo.call("POST", `/api/rooms/${release.id}/messages`, { body: "hi" })).status, 404);
    assert.ok(!((await theo.call("GET", "/api/search?q=draft the notes")).body as unknown[]).length);
    assert.ok(((await priya.call("GET", "/api/search?q=draft the notes")).body as unknown[]).length);
  });

  it("opens one direct message per group and one chat per agent", async () => {
    const maya = await signedIn(s);
    const members = (await maya.call("GET", "/api/members")).body as { id: string; handle: string; kind: string }[];
    const priya = members.find((m) => m.handle === "priya")!;
    const first = await maya.call("POST", "/api/dms", { memberIds: [priya.id] });
    const again = await maya.call("POST", "/api/dms", { memberIds: [priya.id, maya.memberId] });
    assert.equal(first.body.id, again.body.id);
    const scout = members.find((m) => m.handle === "scout")!;
    const chat = await maya.call("POST", `/api/agents/${scout.id}/chat`);
    assert.equal(chat.body.kind, "agent");
    assert.equal((await maya.call("POST", "/api/agents/nobody/chat")).status, 404);
  });
});

describe("uploads", () => {
  let s: Started;
  before(async () => (s = await startServer({ maxUploadBytes: 1024 })));
  after(() => s.close());

  async function send(maya: Awaited<ReturnType<typeof signedIn>>, roomId: string, form: FormData, kind = "files") {
    const response = await fetch(`${s.base}/api/rooms/${roomId}/${kind}`, {
      method: "POST",
      headers: { Authorization: `Bearer ${maya.token}`, "X-Workspace-Id": maya.workspaceId },
      body: form,
    });
    return { status: response.status, body: (await response.json()) as Record<string, any> };
  }

  it("stores files as a message's attachments behind a signed address", async () => {
    const maya = await signedIn(s);
    const general = await maya.room("general");
    const form = new FormData();
    form.append("body", "Here's the sketch");
    form.append("file", new Blob(["<svg/>"], { type: "image/png" }), "sketch.png");
    const answer = await send(maya, general.id, form);
    assert.equal(answer.status, 200);
    const attachment = answer.body.message.attachments[0];
    assert.deepEqual([attachment.name, attachment.size], ["sketch.png", 6]);
    assert.equal(await (await fetch(attachment.url)).text(), "<svg/>");
    const unsigned = await fetch(attachment.url.replace(/sig=[^&]+/, "sig=forged"));
    assert.equal(unsigned.status, 401);
  });

  it("serves the demo workspace's own file at this server's address, after a reset too", async () => {
    for (const round of ["fresh", "reset"]) {
      if (round === "reset") await s.call("POST", "/api/_test/reset");
      const maya = await signedIn(s);
      const general = await maya.room("general");
      const messages = (await maya.call("GET", `/api/rooms/${general.id}/messages`)).body as { attachments: { name: string; url: string }[] }[];
      const file = messages.flatMap((m) => m.attachments).find((a) => a.name === "upload-limits.csv")!;
      assert.ok(file.url.startsWith(`${s.base}/api/files/`), `${round}: ${file.url}`);
      assert.match(await (await fetch(file.url)).text(), /^plan,max upload\n/);
    }
  });

  it("refuses a file over the limit with 413", async () => {
    const maya = await signedIn(s);
    const general = await maya.room("general");
    const form = new FormData();
    form.append("file", new Blob([new Uint8Array(2048)]), "big.bin");
    const answer = await send(maya, general.id, form);
    assert.deepEqual([answer.status, answer.body.error], [413, "That's bigger than this server accepts."]);
  });

  it("takes one recorded clip with its details and poster", async () => {
    const maya = await signedIn(s);
    const general = await maya.room("general");
    const form = new FormData();
    form.append("clip", JSON.stringify({ kind: "audio_clip", durationMs: 3200, waveform: [4, 60, 100], transcript: null }));
    form.append("file", new Blob(["ogg"], { type: "audio/webm" }), "voice.webm");
    const answer = await send(maya, general.id, form, "clips");
    assert.equal(answer.status, 200);
    assert.equal(answer.body.message.attachments[0].clip.durationMs, 3200);
  });
});

describe("members and presence", () => {
  it("shows e-mail addresses to owners only and reports who is online", async () => {
    const s = await startServer();
    try {
      const maya = await signedIn(s);
      const theo = await signedIn(s, "theo@example.com");
      const asTheo = (await theo.call("GET", "/api/members")).body as { handle: string; email: string }[];
      assert.equal(asTheo.find((m) => m.handle === "priya")!.email, "");
      assert.equal(asTheo.find((m) => m.handle === "theo")!.email, "theo@example.com");
      const asMaya = (await maya.call("GET", "/api/members")).body as { handle: string; email: string }[];
      assert.equal(asMaya.find((m) => m.handle === "priya")!.email, "priya@example.com");

      const socket = await listenAs(s, theo);
      socket.send({ type: "presence", client: "desktop", active: false, available: true });
      await s.call("GET", "/api/_test/state");
      const presence = (await maya.call("GET", "/api/members/presence")).body;
      assert.ok(presence.awayMemberIds.includes(theo.memberId));
      assert.ok(!presence.onlineMemberIds.includes(maya.memberId));
      socket.ws.close();
    } finally {
      await s.close();
    }
  });
});

describe("profile", () => {
  let s: Started;
  before(async () => (s = await startServer()));
  after(() => s.close());

  it("checks each field against its limit and keeps what was there on a refusal", async () => {
    const maya = await signedIn(s);
    const cases: [Record<string, unknown>, number, string?][] = [
      [{ name: "  " }, 400, "Enter your name."],
      [{ title: "x".repeat(81) }, 400, "What you do can be at most 80 characters."],
      [{ pronouns: "y".repeat(41) }, 400],
      [{ about: "z".repeat(501) }, 400],
      [{ timeZone: "Mars/Olympus_Mons" }, 400, "Choose a time zone from the list."],
      [{ status: { emoji: "", text: "t".repeat(101) } }, 400],
      [{ name: " Maya C. ", timeZone: "Asia/Kolkata", pronouns: "xe/xem" }, 200],
    ];
    for (const [body, status, error] of cases) {
      const answer = await maya.call("PATCH", "/api/me", body);
      assert.equal(answer.status, status, JSON.stringify(body));
      if (error) assert.equal(answer.body.error, error);
    }
    const member = (await maya.call("GET", "/api/me")).body.member;
    assert.deepEqual([member.displayName, member.timeZone, member.pronouns, member.title], ["Maya C.", "Asia/Kolkata", "xe/xem", "Engineering lead"]);
  });

  it("keeps a photo per workspace and tells the others", async () => {
    const maya = await signedIn(s);
    const put = async (type: string) => {
      const form = new FormData();
      form.append("file", new Blob([new Uint8Array([137, 80, 78, 71])], { type }), "me.png");
      const response = await fetch(`${s.base}/api/me/photo`, {
        method: "PUT",
        headers: { Authorization: `Bearer ${maya.token}`, "X-Workspace-Id": maya.workspaceId },
        body: form,
      });
      return response.status;
    };
    assert.equal(await put("text/html"), 400);
    assert.equal(await put("image/png"), 204);
    const photo = (await maya.call("GET", "/api/me")).body.member.photoUrl as string;
    assert.match(photo, /\/api\/files\/.+\?sig=/);
    assert.equal((await maya.call("DELETE", "/api/me/photo")).status, 204);
    assert.equal((await maya.call("GET", "/api/me")).body.member.photoUrl, null);
  });
});
