import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { listenAs, signedIn, type Started, startServer } from "../testing.ts";

describe("posting as someone else, and searching by sender", () => {
  let s: Started;
  before(async () => (s = await startServer()));
  after(() => s.close());

  it("stores the message and sends it on the stream as its author's", async () => {
    const maya = await signedIn(s);
    const socket = await listenAs(s, maya);

    const posted = await s.call("POST", "/api/_test/message", { body: { room: "general", author: "theo", body: "Injected hello" } });
    assert.equal(posted.status, 200);
    const event = await socket.next("message.created");
    assert.equal((event.message as { body: string }).body, "Injected hello");
    const general = await maya.room("general");
    const page = (await maya.call("GET", `/api/rooms/${general.id}/messages`)).body as { body: string }[];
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
    const maya = await signedIn(s);
    const search = async (q: string) =>
      ((await maya.call("GET", `/api/search?q=${encodeURIComponent(q)}`)).body as { message: { body: string; authorMemberId: string } }[]);
    const scout = await maya.member("scout");
    const fromScout = await search("from:@scout");
    assert.ok(fromScout.length > 0);
    assert.ok(fromScout.every((hit) => hit.message.authorMemberId === scout.id));
    assert.ok((await search("from:scout cancellation")).every((hit) => hit.message.body.includes("cancellation")));
    assert.deepEqual(await search("from:@nobody"), []);
  });
});
