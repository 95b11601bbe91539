import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { signedIn, type Started, startServer } from "../testing.ts";

interface Summary {
  id: string;
  slug: string;
  title: string;
  kind: string;
  dueEntries: number;
}

describe("knowledge", () => {
  let s: Started;
  before(async () => (s = await startServer({ testControls: true })));
  after(() => s.close());

  const pageBySlug = async (who: Awaited<ReturnType<typeof signedIn>>, slug: string) => (await who.call("GET", `/api/knowledge/slugs/${slug}`)).body.page;

  it("versions a page, refusing a stale save with a sentence and restoring an old version as a new one", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const deploys = await pageBySlug(maya, "deploys");
    assert.equal((await maya.call("PATCH", `/api/knowledge/pages/${deploys.id}`, { body: "v2 text", tags: ["ops"], baseVersion: deploys.version })).status, 200);
    const stale = await theo.call("PATCH", `/api/knowledge/pages/${deploys.id}`, { body: "old draft", tags: [], baseVersion: deploys.version });
    assert.equal(stale.status, 409);
    assert.match(stale.body.error ?? stale.body.message, /Maya Chen saved version 2/);
    assert.equal((await maya.call("POST", `/api/knowledge/pages/${deploys.id}/restore`, { version: 1 })).status, 200);
    const history = (await maya.call("GET", `/api/knowledge/pages/${deploys.id}/history`)).body.revisions as { version: number; via: string; restoredVersion?: number }[];
    assert.deepEqual(history.map((r) => [r.version, r.via]), [[3, "restore"], [2, "edit"], [1, "create"]]);
    assert.equal((await maya.call("GET", `/api/knowledge/pages/${deploys.id}/history/2`)).body.body, "v2 text");
  });

  it("keeps a room's page to the room's members on every read and write", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const plan = await pageBySlug(maya, "release-plan");
    assert.ok(plan.roomId);
    for (const [method, path, body] of [
      ["GET", `/api/knowledge/pages/${plan.id}`, undefined],
      ["GET", "/api/knowledge/slugs/release-plan", undefined],
      ["PATCH", `/api/knowledge/pages/${plan.id}`, { body: "x", tags: [], baseVersion: plan.version }],
      ["GET", `/api/knowledge/pages/${plan.id}/history`, undefined],
      ["POST", `/api/knowledge/pages/${plan.id}/entries`, { text: "x", ownerId: null }],
    ] as const) {
      assert.equal((await theo.call(method, path, body)).status, 404, `${method} ${path}`);
    }
    const theoPages = ((await theo.call("GET", "/api/knowledge")).body.pages as Summary[]).map((p) => p.slug);
    assert.ok(!theoPages.includes("release-plan"));
    const found = (await theo.call("GET", "/api/knowledge/search?q=release")).body.results as { page: Summary; snippet: string }[];
    assert.ok(found.every((r) => r.page.slug !== "release-plan"));
    assert.ok(found.some((r) => /«release»/i.test(r.snippet)));
  });

  it("lets only owners and page owners change settings, and reviews make a due fact current", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    assert.equal((await theo.call("PUT", "/api/knowledge/settings", { reviewDays: 30 })).status, 403);
    const deploys = await pageBySlug(maya, "deploys");
    assert.equal((await theo.call("PUT", `/api/knowledge/pages/${deploys.id}/settings`, { editPolicy: "owners" })).status, 403);

    const before = (await maya.call("GET", "/api/knowledge")).body;
    assert.equal(before.dueForYou, 1);
    const detail = (await maya.call("GET", `/api/knowledge/pages/${deploys.id}`)).body;
    const due = (detail.entries as { id: string; review: string; text: string }[]).find((e) => e.review === "due")!;
    assert.equal((await maya.call("POST", `/api/knowledge/entries/${due.id}/review`, { action: "update", evidence: "cal", text: due.text })).status, 400);
    assert.equal((await maya.call("POST", `/api/knowledge/entries/${due.id}/review`, { action: "update", evidence: "cal", text: "Deploys stop at 3pm." })).status, 200);
    assert.equal((await maya.call("GET", "/api/knowledge")).body.dueForYou, 0);
    const log = (await maya.call("GET", `/api/knowledge/entries/${due.id}/reviews`)).body.reviews;
    assert.deepEqual([log[0].action, log[0].beforeText, log[0].afterText], ["update", due.text, "Deploys stop at 3pm."]);

    // The clock moves past the review period: checked facts fall due again.
    await s.call("POST", "/api/_test/knowledge/clock", { body: { days: 200 } });
    assert.ok((await maya.call("GET", "/api/knowledge")).body.dueForYou >= 1);
  });

  it("approves a stale proposal with changes, and turns another down", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const edit = (await s.call("POST", "/api/_test/knowledge/propose", { body: { slug: "deploys", body: "agent text", stale: true } })).body.proposalId;
    const fresh = (await s.call("POST", "/api/_test/knowledge/propose", { body: { title: "Incidents", body: "Write them up." } })).body.proposalId;
    const listed = (await maya.call("GET", "/api/knowledge")).body.proposals as { id: string; stale: boolean; needsYou: boolean }[];
    assert.equal(listed.find((p) => p.id === edit)?.stale, true);
    assert.equal((await theo.call("POST", `/api/knowledge/proposals/${edit}/approve`, {})).status, 403);
    const approved = await maya.call("POST", `/api/knowledge/proposals/${edit}/approve`, { body: "my text", title: "Deploys" });
    const page = (await maya.call("GET", `/api/knowledge/pages/${approved.body.pageId}`)).body.page;
    assert.deepEqual([page.title, page.body], ["Deploys", "my text"]);
    assert.equal((await maya.call("POST", `/api/knowledge/proposals/${fresh}/reject`, { note: "" })).status, 200);
    assert.ok(!((await maya.call("GET", "/api/knowledge")).body.proposals as { id: string }[]).some((p) => p.id === fresh || p.id === edit));
  });

  it("writes bios for oneself, or as an owner, never with another title", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    assert.equal((await theo.call("PUT", `/api/knowledge/bios/${maya.memberId}`, { responsibilities: "x", goals: "", more: "" })).status, 403);
    const bio = (await theo.call("GET", `/api/knowledge/bios/${theo.memberId}`)).body;
    assert.equal(bio.canEdit, true);
    const saved = await theo.call("PUT", `/api/knowledge/bios/${theo.memberId}`, { responsibilities: "- Sync", goals: "Ship", more: "", baseVersion: bio.page.version });
    assert.equal(saved.status, 200);
    const again = (await theo.call("GET", `/api/knowledge/bios/${theo.memberId}`)).body;
    assert.deepEqual([again.responsibilities, again.goals, again.page.title], ["- Sync", "Ship", "Theo Park"]);
    assert.equal((await theo.call("PATCH", `/api/knowledge/pages/${again.page.id}`, { title: "Boss", body: "", tags: [], baseVersion: again.page.version })).status, 400);
  });
});
