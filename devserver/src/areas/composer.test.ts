import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { listenAs, signedIn, type SignedIn, type Started, startServer } from "../testing.ts";
import { previewKey } from "./linkPreviews.ts";

describe("link previews", () => {
  let s: Started;
  before(async () => (s = await startServer()));
  after(() => s.close());

  it("answer from the local table only, and nothing for other addresses", async () => {
    const maya = await signedIn(s);
    const known = await maya.call("GET", `/api/link-preview?url=${encodeURIComponent("https://www.docs.example.com/getting-started/")}`);
    assert.equal(known.status, 200);
    assert.equal(known.body.preview.title, "Getting started");
    assert.equal(known.body.preview.url, "https://www.docs.example.com/getting-started/");
    assert.match(known.body.preview.image, /^http:\/\/127\.0\.0\.1:\d+\/api\/link-preview\/pictures\/chart\.svg$/);

    const picture = await fetch(known.body.preview.image as string);
    assert.equal(picture.headers.get("content-type"), "image/svg+xml");
    assert.match(await picture.text(), /^<svg /);

    const unknown = await maya.call("GET", `/api/link-preview?url=${encodeURIComponent("https://elsewhere.dev/page")}`);
    assert.deepEqual(unknown.body, { preview: null });
  });

  it("refuse what isn't an http address, and callers who aren't signed in", async () => {
    const maya = await signedIn(s);
    assert.equal((await maya.call("GET", `/api/link-preview?url=${encodeURIComponent("ftp://example.com")}`)).status, 400);
    assert.equal((await s.call("GET", "/api/link-preview?url=https%3A%2F%2Fexample.com")).status, 401);
  });

  it("key addresses without case, www or a trailing slash", () => {
    assert.equal(previewKey("HTTPS://WWW.Example.com/"), "example.com");
    assert.equal(previewKey("javascript:alert(1)"), null);
  });
});

describe("typing relay", () => {
  let s: Started;
  before(async () => (s = await startServer()));
  after(() => s.close());

  const stream = (person: SignedIn) => listenAs(s, person, ["conversation.typing"]);

  it("reaches readers of the room only, and names threads by a root of that room", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const priya = await signedIn(s, "priya@example.com");
    const [mayaSocket, theoSocket, priyaSocket] = await Promise.all([stream(maya), stream(theo), stream(priya)]);
    // A round trip through the test controls orders the accepts before the typing.
    await s.call("GET", "/api/_test/state");

    const release = await maya.room("release-planning"); // private: Maya and Priya
    const general = await maya.room("general");
    const root = (await maya.call("POST", `/api/rooms/${general.id}/messages`, { body: "a thread", parentId: null })).body;
    const rootId = (root.message ?? root).id as string;
    const elsewhere = (await maya.call("POST", `/api/rooms/${release.id}/messages`, { body: "private", parentId: null })).body;
    const elsewhereId = (elsewhere.message ?? elsewhere).id as string;

    mayaSocket.send({ type: "typing", roomId: release.id, parentId: null, typing: true });
    mayaSocket.send({ type: "typing", roomId: general.id, parentId: elsewhereId, typing: true });
    mayaSocket.send({ type: "typing", roomId: general.id, parentId: "msg_missing", typing: true });
    mayaSocket.send({ type: "typing", roomId: general.id, parentId: rootId, typing: true });

    const inThread = await theoSocket.next("conversation.typing");
    assert.deepEqual(
      { roomId: inThread.roomId, parentId: inThread.parentId, typing: inThread.typing },
      { roomId: general.id, parentId: rootId, typing: true },
    );
    const priyaFirst = await priyaSocket.next("conversation.typing");
    assert.equal(priyaFirst.roomId, release.id);
    await priyaSocket.next("conversation.typing");
    await s.call("GET", "/api/_test/state");
    assert.equal(theoSocket.received.filter((m) => m.type === "conversation.typing").length, 0);
    assert.equal(priyaSocket.received.filter((m) => m.type === "conversation.typing").length, 0);

    // Someone who can't read a room can't type in it either.
    theoSocket.send({ type: "typing", roomId: release.id, parentId: null, typing: true });
    await s.call("GET", "/api/_test/state");
    assert.equal(priyaSocket.received.filter((m) => m.type === "conversation.typing").length, 0);

    for (const socket of [mayaSocket, theoSocket, priyaSocket]) socket.ws.close();
  });
});
