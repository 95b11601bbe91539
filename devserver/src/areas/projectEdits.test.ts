import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import { listenAs, signedIn, type SignedIn, type Started, startServer } from "../testing.ts";
import { remoteKeyOf } from "./projectEdits.ts";

const memberId = async (who: SignedIn, handle: string) => (await who.member(handle)).id as string;

describe("projects", () => {
  let s: Started;
  before(async () => (s = await startServer({ testControls: true })));
  beforeEach(async () => {
    await s.call("POST", "/api/_test/reset");
  });
  after(() => s.close());

  it("reads repository addresses and refuses what isn't one", () => {
    const cases: [string, string | null][] = [
      ["https://github.com/acme/site", "github.com/acme/site"],
      ["https://GitHub.com/acme/site.git/", "github.com/acme/site"],
      ["git@gitlab.example.org:team/sub/app.git", "gitlab.example.org/team/sub/app"],
      ["github.com/acme/site", "github.com/acme/site"],
      ["file:///etc/passwd", null],
      ["https://github.com/acme", null],
      ["https://github.com/acme/site?x=1", null],
      ["javascript:alert(1)//github.com/a/b", null],
    ];
    for (const [address, key] of cases) assert.equal(remoteKeyOf(address), key, address);
  });

  it("makes a project under the key rules, keeps a private one to its members and a listed one's inside too", async () => {
    const maya = await signedIn(s);
    const priya = await signedIn(s, "priya@example.com");
    const bad = await maya.call("POST", "/api/projects", { name: "Docs", key: "1DOC" });
    assert.equal(bad.status, 400);
    assert.match(bad.body.error, /two to five letters or digits/);
    const taken = await maya.call("POST", "/api/projects", { name: "Docs", key: "lch" });
    assert.equal(taken.status, 409);
    assert.match(taken.body.error, /names another project/);
    assert.equal((await maya.call("POST", "/api/projects", { name: "launch" })).status, 409);

    const made = await maya.call("POST", "/api/projects", { name: " Docs ", description: "The handbook", visibility: "private", key: "doc" });
    assert.equal(made.status, 200);
    assert.deepEqual([made.body.name, made.body.key, made.body.myRole, made.body.members.length], ["Docs", "DOC", "maintainer", 1]);
    const id = made.body.id as string;
    assert.equal((await priya.call("GET", `/api/projects/${id}`)).status, 404);

    // A changed key leaves the old one taken, so old references keep their project.
    assert.equal((await maya.call("PATCH", `/api/projects/${id}`, { key: "HB" })).body.key, "HB");
    assert.equal((await maya.call("POST", "/api/projects", { name: "Other", key: "DOC" })).status, 409);

    await maya.call("PATCH", `/api/projects/${id}`, { visibility: "listed" });
    const peek = (await priya.call("GET", `/api/projects/${id}`)).body;
    assert.deepEqual([peek.name, peek.description, peek.myRole, peek.members], ["Docs", "The handbook", null, undefined]);
    assert.equal((await priya.call("GET", `/api/projects/${id}/git`)).status, 403);
    assert.equal((await priya.call("PATCH", `/api/projects/${id}`, { state: "archived" })).status, 403);
  });

  it("lets maintainers add people, agents, rooms and repositories, tells members, and lets anyone leave", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const id = (await maya.call("POST", "/api/projects", { name: "Docs", key: "DOC" })).body.id as string;
    const theoId = await memberId(maya, "theo");
    const scoutId = await memberId(maya, "scout");
    const design = await maya.room("design");

    const socket = await listenAs(s, theo, ["project.changed"]);
    await maya.call("PUT", `/api/projects/${id}/members/${theoId}`, { role: "member" });
    assert.equal((await socket.next("project.changed")).projectId, id);

    assert.equal((await theo.call("PUT", `/api/projects/${id}/agents/${scoutId}`)).status, 403, "a member adds no agent");
    const withScout = await maya.call("PUT", `/api/projects/${id}/agents/${scoutId}`);
    assert.deepEqual(withScout.body.agentIds, [scoutId]);
    const linked = await maya.call("PUT", `/api/projects/${id}/rooms/${design.id}`);
    assert.deepEqual(linked.body.rooms.map((r: { name: string; shared: boolean }) => [r.name, r.shared]), [["design", true]]);

    const repo = await maya.call("POST", `/api/projects/${id}/repositories`, { url: "https://github.com/acme/web", defaultBranch: " " });
    assert.deepEqual(
      repo.body.repositories.map((r: { remoteKey: string; defaultBranch: string; provider: string; github: { installationId: number } }) => [r.remoteKey, r.defaultBranch, r.provider, r.github.installationId]),
      [["github.com/acme/web", "main", "github", 4101]],
    );
    assert.equal((await maya.call("POST", `/api/projects/${id}/repositories`, { url: "github.com/ACME/web" })).status, 409);
    assert.equal((await maya.call("POST", `/api/projects/${id}/repositories`, { url: "ftp://x/y/z" })).status, 400);

    // The only maintainer stays one; Theo leaves by himself.
    assert.equal((await maya.call("PUT", `/api/projects/${id}/members/${maya.memberId}`, { role: "member" })).status, 409);
    assert.equal((await maya.call("DELETE", `/api/projects/${id}/members/${maya.memberId}`)).status, 409);
    assert.equal((await theo.call("DELETE", `/api/projects/${id}/members/${maya.memberId}`)).status, 403);
    assert.equal((await theo.call("DELETE", `/api/projects/${id}/members/${theo.memberId}`)).status, 200);
    assert.equal((await theo.call("GET", `/api/projects/${id}`)).status, 404);
    socket.ws.close();
  });

  it("keeps Git rules for maintainers to change and answers the app's repositories with who uses them", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const launch = ((await theo.call("GET", "/api/projects")).body.projects as { id: string; name: string }[]).find((p) => p.name === "Launch")!;
    const full = (await theo.call("GET", `/api/projects/${launch.id}`)).body;
    const done = full.statuses.find((x: { kind: string }) => x.kind === "done").id as string;
    const blocked = full.statuses.find((x: { kind: string }) => x.kind === "blocked").id as string;

    const rules = (await maya.call("GET", `/api/projects/${launch.id}/git`)).body;
    assert.deepEqual([rules.enabled, rules.canEdit, rules.rules.merged], [true, false, done]);
    assert.equal((await maya.call("PUT", `/api/projects/${launch.id}/git`, { enabled: false })).status, 403);
    assert.equal((await theo.call("PUT", `/api/projects/${launch.id}/git`, { rules: { merged: blocked } })).status, 400);
    assert.equal((await theo.call("PUT", `/api/projects/${launch.id}/git`, { rules: { shipped: done } })).status, 400);
    const changed = (await theo.call("PUT", `/api/projects/${launch.id}/git`, { rules: { merged: done, pushed: null }, mergeInto: "any" })).body;
    assert.deepEqual([changed.rules, changed.mergeInto, changed.canEdit], [{ merged: done, pushed: null }, "any", true]);

    const apps = (await maya.call("GET", "/api/workspace/github/app-repositories")).body;
    assert.equal(apps.complete, true);
    assert.deepEqual(apps.repositories.find((r: { fullName: string }) => r.fullName === "acme/web").usedBy.map((p: { name: string }) => p.name), ["Launch"]);
    await s.call("POST", "/api/_test/github/app-repositories", { body: { complete: false } });
    assert.equal((await maya.call("GET", "/api/workspace/github/app-repositories")).body.complete, false);

    const id = (await maya.call("POST", "/api/projects", { name: "Docs" })).body.id as string;
    assert.equal((await maya.call("POST", `/api/projects/${id}/repositories/pick`, { installationId: 4101, fullName: "acme/nope" })).status, 404);
    const picked = (await maya.call("POST", `/api/projects/${id}/repositories/pick`, { installationId: 4101, fullName: "acme/docs" })).body;
    assert.deepEqual(picked.repositories.map((r: { remoteKey: string; defaultBranch: string }) => [r.remoteKey, r.defaultBranch]), [["github.com/acme/docs", "trunk"]]);
    assert.equal((await maya.call("PUT", `/api/projects/${id}/git`, { enabled: false })).status, 409, "no key, no Git rules");
  });

  it("lists tasks with agents on the Work page by project, agent and person", async () => {
    const maya = await signedIn(s);
    const all = (await maya.call("GET", "/api/work")).body.items as { task: { title: string; agent: { memberId: string } } ; projectName: string | null; overlaps: number }[];
    assert.ok(all.length > 0);
    assert.ok(all.every((i) => i.task.agent));
    // Its working copy shares a file with Theo's own to-do, which counts though Maya can't see it.
    assert.equal(all.find((i) => i.task.title === "Fix the date picker's week start")?.overlaps, 1);
    assert.ok(all.filter((i) => i.task.title !== "Fix the date picker's week start").every((i) => i.overlaps === 0));
    const scoutId = await memberId(maya, "scout");
    const scouts = (await maya.call("GET", `/api/work?agentId=${scoutId}`)).body.items as typeof all;
    assert.ok(scouts.every((i) => i.task.agent.memberId === scoutId));
    const nobody = (await maya.call("GET", "/api/work?personId=nobody")).body.items as typeof all;
    assert.deepEqual(nobody, []);
  });
});
