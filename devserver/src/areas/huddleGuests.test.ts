import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { type Started, startServer } from "../testing.ts";

describe("huddle settings and link guests", () => {
  let s: Started;
  let maya: string;
  let theo: string;
  let workspaceId: string;
  let general: string;
  const as = (token: string) => ({ token, workspaceId });

  before(async () => {
    s = await startServer();
    maya = await s.login();
    theo = await s.login("theo@example.com");
    workspaceId = (await s.call("GET", "/api/me", { token: maya })).body.workspace.id;
    general = ((await s.call("GET", "/api/conversations", as(maya))).body as { id: string; name?: string }[]).find((c) => c.name === "general")!.id;
  });
  after(() => s.close());

  it("tell owners the server isn't ready without a media server, and refuse turning huddles on", async () => {
    const settings = (await s.call("GET", "/api/workspace/settings/huddles", as(maya))).body;
    assert.deepEqual([settings.enabled, settings.serverReady], [false, false]);
    assert.equal((await s.call("PUT", "/api/workspace/settings/huddles", { ...as(maya), body: { enabled: true } })).status, 409);
    assert.equal((await s.call("GET", "/api/workspace/settings/huddles", as(theo))).status, 403);
  });

  it("let a guest wait, be admitted, removed or denied, and turn them all away when links are switched off", async () => {
    await s.call("POST", "/api/_test/huddles/media", { body: {} });
    const huddle = (await s.call("POST", "/api/huddles", { ...as(maya), body: { roomId: general, client: "desktop" } })).body.huddle;
    assert.equal((await s.call("POST", `/api/_test/huddles/${huddle.id}/link-guest`, { body: { name: "Ada Lovelace" } })).status, 403);
    await s.call("PUT", "/api/workspace/settings/huddles", { ...as(maya), body: { linkGuests: true } });
    const ada = (await s.call("POST", `/api/_test/huddles/${huddle.id}/link-guest`, { body: { name: "Ada Lovelace" } })).body.guestId;
    const bob = (await s.call("POST", `/api/_test/huddles/${huddle.id}/link-guest`, { body: { name: "Bob" } })).body.guestId;
    // Only someone in the huddle answers.
    assert.equal((await s.call("POST", `/api/huddles/${huddle.id}/guests/${ada}/admit`, { ...as(theo), body: {} })).status, 403);
    assert.equal((await s.call("POST", `/api/huddles/${huddle.id}/guests/${ada}/admit`, { ...as(maya), body: {} })).status, 200);
    await s.call("POST", `/api/huddles/${huddle.id}/guests/${bob}/deny`, { ...as(maya), body: {} });
    let record = (await s.call("GET", `/api/huddles/${huddle.id}`, as(maya))).body;
    assert.deepEqual(record.waiting, []);
    assert.deepEqual(record.webGuests, [{ id: ada, identity: `guest:${ada}`, name: "Ada Lovelace" }]);
    await s.call("POST", `/api/huddles/${huddle.id}/guests/${ada}/remove`, { ...as(maya), body: {} });
    assert.deepEqual((await s.call("GET", `/api/huddles/${huddle.id}`, as(maya))).body.webGuests, []);

    await s.call("POST", `/api/_test/huddles/${huddle.id}/link-guest`, { body: { name: "Cy" } });
    const off = (await s.call("PUT", "/api/workspace/settings/huddles", { ...as(maya), body: { linkGuests: false } })).body;
    assert.equal(off.linkGuests, false);
    record = (await s.call("GET", `/api/huddles/${huddle.id}`, as(maya))).body;
    assert.deepEqual(record.waiting, []);
    assert.deepEqual(record.guestNames, ["Ada Lovelace"]);

    // Turning huddles off ends the live one.
    await s.call("PUT", "/api/workspace/settings/huddles", { ...as(maya), body: { enabled: false } });
    assert.equal((await s.call("GET", `/api/huddles/${huddle.id}`, as(maya))).body.status, "ended");
  });
});
