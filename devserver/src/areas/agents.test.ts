import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import { signedIn, type Started, startServer } from "../testing.ts";

describe("agents", () => {
  let s: Started;
  before(async () => (s = await startServer({ testControls: true })));
  after(() => s.close());
  beforeEach(async () => {
    await s.call("POST", "/api/_test/reset");
  });

  it("creates with a free handle from the name, refuses a taken one, and says who changed", async () => {
    const maya = await signedIn(s);
    const gateways = (await maya.call("GET", "/api/gateways")).body as { id: string }[];
    const made = await maya.call("POST", "/api/agents", { name: "Scout", gatewayId: gateways[0]!.id, accessLevel: "edit", template: "repo_helper" });
    assert.equal(made.status, 200);
    assert.deepEqual([made.body.handle, made.body.agent.accessLevel, made.body.agent.ownerMemberId], ["scout-2", "edit", maya.memberId]);
    assert.equal((await maya.call("POST", "/api/agents", { name: "Other", handle: "@Scout" })).status, 409);
    assert.match((await maya.call("POST", "/api/agents", { name: "  " })).body.error, /^name:/);
    assert.match((await maya.call("POST", "/api/agents", { name: "X", handle: "no way" })).body.error, /^handle:/);
    assert.equal((await maya.call("POST", "/api/agents", { name: "Zoë Bot" })).body.handle, "zoe-bot");
    const theo = await signedIn(s, "theo@example.com");
    // Another person's computer can't be used.
    assert.equal((await theo.call("POST", "/api/agents", { name: "T", gatewayId: gateways[0]!.id })).status, 400);
    assert.equal((await maya.call("POST", "/api/agents", { name: "A", runtime: "acp" })).status, 400);
  });

  it("lets managers change it, only the owner share or remove it, and checks folders", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const agent = (await maya.call("POST", "/api/agents", { name: "Helper" })).body;
    const path = `/api/agents/${agent.id}`;
    assert.equal((await theo.call("PATCH", path, { purpose: "x" })).status, 403);
    const shared = await maya.call("PUT", `${path}/sharing`, { mode: "people", people: [{ memberId: theo.memberId, permission: "manage" }, { memberId: "nobody", permission: "use" }], requireApproval: true });
    assert.deepEqual(shared.body.agent.shares, [{ memberId: theo.memberId, permission: "manage" }]);
    const changed = await theo.call("PATCH", path, { purpose: "Review PRs", starters: [" a ", "", "b", "c", "d", "e"] });
    assert.deepEqual([changed.body.agent.purpose, changed.body.agent.starters], ["Review PRs", ["a", "b", "c", "d"]]);
    assert.equal((await theo.call("PATCH", path, { sessionAccess: true })).status, 403);
    assert.equal((await theo.call("PATCH", path, { runtime: "acp", acp: { preset: null, command: "evil", args: [] } })).status, 403);
    assert.equal((await maya.call("PATCH", path, { workdir: "~/code/../../etc" })).status, 400);
    assert.equal((await theo.call("PUT", `${path}/sharing`, { mode: "everyone" })).status, 403);
    assert.equal((await theo.call("DELETE", path)).status, 403);
    const priv = await maya.call("PUT", `${path}/sharing`, { mode: "private", people: [{ memberId: theo.memberId }], requireApproval: true });
    assert.deepEqual([priv.body.agent.shares, priv.body.agent.requireApproval], [[], false]);
    assert.equal((await maya.call("DELETE", path)).status, 200);
    assert.equal((await maya.call("PATCH", path, { purpose: "y" })).status, 404);
  });

  it("shows a computer's setup to its owner only, and keeps always-allowed rules", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const gateway = ((await maya.call("GET", "/api/gateways")).body as { id: string }[])[0]!;
    const setup = await maya.call("GET", `/api/gateways/${gateway.id}/setup`);
    assert.deepEqual([setup.status, setup.body.defaults, setup.body.inventory.claude.instructions], [200, null, true]);
    assert.equal((await theo.call("GET", `/api/gateways/${gateway.id}/setup`)).status, 403);
    const agent = (await maya.call("POST", "/api/agents", { name: "Rules" })).body;
    const rules = `/api/agents/${agent.id}/permission-rules`;
    const start = (await maya.call("GET", rules)).body as { source: string }[];
    assert.ok(start.length > 0 && start.every((r) => r.source === "group"));
    const added = (await maya.call("POST", rules, { rule: " Bash(npm run lint:*) " })).body as { id: string; rule: string; source: string }[];
    const manual = added.find((r) => r.source === "manual")!;
    assert.equal(manual.rule, "Bash(npm run lint:*)");
    const after = (await maya.call("DELETE", `${rules}/${encodeURIComponent(manual.id)}`)).body as unknown[];
    assert.equal(after.length, start.length);
    assert.equal((await theo.call("GET", rules)).status, 403);
  });

  it("reads skills from SKILL.md, versions them, refuses paths outside the folder, and saves an agent's tools", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const b64 = (text: string) => Buffer.from(text).toString("base64");
    const skill = (description: string) => ({ files: [{ path: "notes/SKILL.md", base64: b64(`---\nname: release-notes\ndescription: ${description}\n---\nBody`) }] });
    const first = await maya.call("POST", "/api/skills", skill("Drafts notes."));
    assert.deepEqual([first.status, first.body.name, first.body.version], [200, "release-notes", 1]);
    assert.equal((await maya.call("POST", "/api/skills", skill("Drafts notes."))).body.version, 1);
    assert.equal((await maya.call("POST", "/api/skills", skill("Drafts better notes."))).body.version, 2);
    assert.equal((await theo.call("POST", "/api/skills", skill("x"))).status, 403);
    const outside = await maya.call("POST", "/api/skills", { files: [{ path: "../SKILL.md", base64: b64("x") }] });
    assert.deepEqual([outside.status, outside.body.error], [400, "../SKILL.md points outside the skill's folder."]);
    assert.equal((await maya.call("POST", "/api/skills", { files: [{ path: "SKILL.md", base64: b64("no frontmatter") }] })).status, 400);

    const scout = ((await maya.call("GET", "/api/members")).body as { id: string; handle: string }[]).find((m) => m.handle === "scout")!;
    const saved = await maya.call("PUT", `/api/agents/${scout.id}/tools`, { tools: { view_page: { enabled: true }, nope: { enabled: true } }, skills: ["release-notes", "missing"] });
    assert.deepEqual([saved.body.tools, saved.body.skills], [{ view_page: { enabled: true } }, ["release-notes"]]);
    assert.equal((await theo.call("PUT", `/api/agents/${scout.id}/tools`, { tools: {}, skills: [] })).status, 403);
    assert.equal((await theo.call("GET", `/api/agents/${scout.id}/tools`)).body.customServers, undefined);
    await maya.call("DELETE", "/api/skills/release-notes?version=2");
    assert.equal(((await maya.call("GET", "/api/skills")).body as { version: number }[])[0]!.version, 1);
  });
});
