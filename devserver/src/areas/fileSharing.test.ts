import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { listenAs, signedIn, type Row, type Started, startServer } from "../testing.ts";

/** A signed-in person who can also find a file by name and upload one. */
async function withFiles(s: Started, email?: string) {
  const who = await signedIn(s, email);
  const file = async (name: string) => ((await who.call("GET", `/api/files?q=${encodeURIComponent(name)}`)).body.files as Row[]).find((f) => f.name === name)!;
  const upload = async (path: string, fields: Record<string, string>, blob: Blob, name: string) => {
    const form = new FormData();
    for (const [k, v] of Object.entries(fields)) form.append(k, v);
    form.append("file", blob, name);
    const response = await fetch(`${s.base}${path}`, { method: "POST", headers: { Authorization: `Bearer ${who.token}`, "X-Workspace-Id": who.workspaceId }, body: form });
    return { status: response.status, body: (await response.json()) as Row };
  };
  return { ...who, file, upload };
}

const inAWeek = () => new Date(Date.now() + 7 * 86_400_000).toISOString();

describe("file discussion, versions and public links", () => {
  let s: Started;
  before(async () => (s = await startServer()));
  after(() => s.close());

  it("tells the people a comment mentions who can read the file, and nobody else", async () => {
    const maya = await withFiles(s);
    const theo = await withFiles(s, "theo@example.com");
    const priya = await withFiles(s, "priya@example.com");
    const [mayaHears, theoHears, priyaHears] = await Promise.all([maya, theo, priya].map((who) => listenAs(s, who)));
    const roadmap = await theo.file("roadmap.pdf");
    assert.equal((await theo.call("POST", `/api/files/${roadmap.id}/comments`, { body: "@maya and @priya: page 3? (cc @scout, @theo, @nobody)" })).status, 200);
    const told = await mayaHears.waitFor((e) => e.type === "file.mentioned");
    assert.deepEqual(told, { type: "file.mentioned", fileId: roadmap.id, fileName: "roadmap.pdf", byId: theo.memberId });
    await priyaHears.waitFor((e) => e.type === "file.mentioned" && e.fileId === roadmap.id);

    // The plan is in Maya and Priya's direct messages: Theo can't read it, so he isn't told.
    const plan = await maya.file("plan.md");
    await maya.call("POST", `/api/files/${plan.id}/comments`, { body: "@theo @priya thoughts?" });
    await priyaHears.waitFor((e) => e.type === "file.mentioned" && e.fileId === plan.id);
    assert.equal(theoHears.received.some((e) => e.type === "file.mentioned"), false);
    assert.equal(mayaHears.received.filter((e) => e.type === "file.mentioned").length, 1);
    for (const socket of [mayaHears, theoHears, priyaHears]) socket.close();
  });

  it("refuses a new version or a restore made on a stale base, and purges only with a reason of 4+ characters", async () => {
    const maya = await withFiles(s);
    const roadmap = await maya.file("roadmap.pdf");
    const record = (await maya.call("GET", `/api/files/${roadmap.id}/versions`)).body;
    assert.equal(record.current, 2);
    const blob = new Blob(["%PDF-1.4 v3"], { type: "application/pdf" });
    const stale = await maya.upload(`/api/files/${roadmap.id}/versions`, { baseVersion: "1", note: "" }, blob, "roadmap.pdf");
    assert.equal(stale.status, 409);
    const made = await maya.upload(`/api/files/${roadmap.id}/versions`, { baseVersion: "2", note: "Page 3" }, blob, "roadmap.pdf");
    assert.equal(made.status, 200);
    assert.equal(made.body.current, 3);
    assert.equal((await maya.file("roadmap.pdf")).version, 3);

    assert.equal((await maya.call("POST", `/api/files/${roadmap.id}/versions/1/restore`, { baseVersion: 2 })).status, 409);
    const restored = (await maya.call("POST", `/api/files/${roadmap.id}/versions/1/restore`, { baseVersion: 3 })).body;
    assert.equal(restored.current, 4);
    assert.equal(restored.versions[0].restoredFrom, 1);

    for (const [reason, status] of [["", 400], ["  abc ", 400], ["typo", 200]] as const) {
      assert.equal((await maya.call("POST", `/api/files/${roadmap.id}/versions/2/purge`, { reason })).status, status, `reason “${reason}”`);
    }
    const after = (await maya.call("GET", `/api/files/${roadmap.id}/versions`)).body;
    const purged = after.versions.find((v: Row) => v.number === 2);
    assert.equal(purged.url, null);
    assert.equal(purged.purged.reason, "typo");
    // The link to the purged version stops working.
    const links = (await maya.call("GET", `/api/files/${roadmap.id}/public-links`)).body as Row[];
    assert.ok(links.filter((l) => l.version === 2 && l.status !== "pending").every((l) => l.status === "revoked"));
  });

  it("makes a link to a file from a private DM only when it is confirmed, and only for whoever shared it", async () => {
    const maya = await withFiles(s);
    const plan = await maya.file("plan.md");
    const body = { expiresAt: inAWeek(), allowDownload: false };
    assert.equal((await maya.call("POST", `/api/files/${plan.id}/public-links`, body)).status, 400);
    const link = await maya.call("POST", `/api/files/${plan.id}/public-links`, { ...body, confirmPrivate: true });
    assert.equal(link.status, 200);
    assert.equal(link.body.status, "active");
    assert.match(link.body.url, /\/p\//);
    const priya = await withFiles(s, "priya@example.com");
    const hers = await priya.file("plan.md");
    assert.equal((await priya.call("POST", `/api/files/${hers.id}/public-links`, { ...body, confirmPrivate: true })).status, 403);
  });

  it("lets an owner approve an agent's request, and turning links off pauses them", async () => {
    const maya = await withFiles(s);
    const roadmap = await maya.file("roadmap.pdf");
    const links = (await maya.call("GET", `/api/files/${roadmap.id}/public-links`)).body as Row[];
    const request = links.find((l) => l.status === "pending")!;
    assert.equal(request.requestedDays, 14);
    const approved = (await maya.call("POST", `/api/public-links/${request.id}/approve`, { expiresAt: inAWeek(), allowDownload: true })).body;
    assert.equal(approved.status, "active");
    const off = (await maya.call("PUT", "/api/workspace/settings/public-links", { enabled: false, defaultDays: 60 })).body;
    assert.equal(off.settings.defaultDays, 60);
    assert.ok(off.links.filter((l: Row) => l.status === "active").every((l: Row) => l.paused));
    const theo = await withFiles(s, "theo@example.com");
    assert.equal((await theo.call("GET", "/api/workspace/settings/public-links")).status, 403);
    await maya.call("PUT", "/api/workspace/settings/public-links", { enabled: true, defaultDays: 7 });
  });
});
