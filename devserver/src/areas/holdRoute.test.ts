import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { type Started, startServer } from "../testing.ts";

describe("holding a route", () => {
  let s: Started;
  before(async () => (s = await startServer()));
  after(() => s.close());

  it("keeps matching requests unanswered until released, then answers them as usual", async () => {
    const token = await s.login();
    assert.equal((await s.call("POST", "/api/_test/hold-route", { body: { path: "/api/me", method: "get", times: 1 } })).status, 200);
    let answered = false;
    const held = s.call("GET", "/api/me", { token }).then((answer) => {
      answered = true;
      return answer;
    });
    for (let i = 0; i < 50 && (await s.call("GET", "/api/_test/hold-route")).body.held === 0; i++) await new Promise((done) => setTimeout(done, 10));
    assert.equal((await s.call("GET", "/api/_test/hold-route")).body.held, 1);
    assert.equal(answered, false);
    // Used up after one: the next request goes through.
    assert.equal((await s.call("GET", "/api/me", { token })).status, 200);
    assert.deepEqual((await s.call("DELETE", "/api/_test/hold-route")).body, { released: 1 });
    assert.equal((await held).status, 200);
  });

  it("refuses a path outside the API or among the test controls", async () => {
    for (const path of ["/index.html", "/api/_test/reset", 5]) {
      assert.equal((await s.call("POST", "/api/_test/hold-route", { body: { path } })).status, 400);
    }
  });
});
