import assert from "node:assert/strict";
import { describe, it, mock } from "node:test";
import { visibleFiles } from "./areas/fileListing.ts";
import { seedStore } from "./seed.ts";

// The demo is seeded at whatever time a run or a test starts: what it dates "today" must stay
// in the past, so whatever a person or a test does next is the newest thing there is.
describe("the demo's times", () => {
  for (const [when, clock] of [
    ["a minute after midnight", "2026-12-15T00:01:00"],
    ["twenty seconds after midnight", "2026-12-15T00:00:20"],
    ["mid-afternoon", "2026-12-15T15:30:00"],
  ] as const) {
    it(`keeps today's runs inside today, in order and before now, seeded ${when}`, () => {
      const now = new Date(clock).getTime();
      mock.timers.enable({ apis: ["Date"], now });
      try {
        const store = seedStore({ demoEmail: "maya@example.com", demoPassword: "a-password-for-tests", maxUploadBytes: 1024 });
        const midnight = new Date(now).setHours(0, 0, 0, 0);
        const runs = [...store.runs.values()].sort((a, b) => a.createdAt.localeCompare(b.createdAt));
        for (const run of runs) assert.ok(Date.parse(run.createdAt) <= now, `${run.status} run dated ${run.createdAt}, after ${new Date(now).toISOString()}`);
        // The newest four are the day's: one done, one failed, one going, one waiting for approval.
        const newest = runs.slice(-4);
        assert.deepEqual(
          newest.map((r) => r.status),
          ["succeeded", "failed", "running", "approval"],
        );
        for (const run of newest) assert.ok(Date.parse(run.createdAt) >= midnight, `${run.status} run dated ${run.createdAt}, before today`);
      } finally {
        mock.timers.reset();
      }
    });
  }
});

// The demo shows what is built, and what it seeds keeps the promises the interface makes.
describe("the demo workspace", () => {
  const store = seedStore({ demoEmail: "maya@example.com", demoPassword: "a-password-for-tests", maxUploadBytes: 1024 });

  it("offers voice calls, huddles, and the blocks, cross-posts and working copies it serves, among its features", () => {
    for (const workspace of store.workspaces.values()) {
      for (const feature of ["voice", "huddles", "blocks", "cross-post", "task-worktrees"]) assert.ok(workspace.capabilities.features.includes(feature), `${workspace.name} lacks ${feature}`);
    }
  });

  it("gives a waiting permission request the same ten minutes every request gets", () => {
    const pending = [...store.permissions.values()].filter((p) => p.status === "pending");
    assert.ok(pending.length > 0);
    for (const p of pending) assert.equal(Date.parse(p.expiresAt) - Date.parse(p.createdAt), 10 * 60_000);
  });

  it("says who pinned a seeded pin and when, after the message was written", () => {
    const pinned = [...store.messages.values()].filter((m) => m.pinned);
    assert.ok(pinned.length > 0);
    for (const m of pinned) {
      assert.ok(m.pinnedBy && store.members.has(m.pinnedBy));
      assert.ok(m.pinnedAt && m.pinnedAt >= m.createdAt);
    }
  });

  it("reports the Claude Code each computer says it has among its runtimes", () => {
    const gateways = [...store.gateways.values()].filter((g) => Array.isArray(g.info?.runtimes) && g.info?.claudeCodeVersion);
    assert.ok(gateways.some((g) => g.kind === "server"));
    for (const g of gateways) {
      const info = g.info as { claudeCodeVersion?: string; runtimes: { runtime: string; version?: string }[] };
      const claude = info.runtimes.find((r) => r.runtime === "claude-code");
      assert.equal(claude?.version, info.claudeCodeVersion, `${g.name}: Claude Code ${info.claudeCodeVersion}, runtime ${claude?.version}`);
    }
  });

  it("reports Claude Code's version on every computer whose runtimes list it", () => {
    for (const g of store.gateways.values()) {
      const runtimes = (g.info.runtimes ?? []) as { runtime: string; version?: string }[];
      const claude = runtimes.find((r) => r.runtime === "claude-code" && r.version);
      if (claude) assert.equal(g.info.claudeCodeVersion, claude.version, g.name);
    }
  });

  it("runs every agent on a computer its owner owns", () => {
    for (const agent of store.members.values()) {
      if (!agent.agent?.gatewayId) continue;
      const computer = store.gateways.get(agent.agent.gatewayId);
      assert.equal(computer?.ownerMemberId, agent.agent.ownerMemberId, `${agent.displayName} runs on ${computer?.name}`);
    }
  });

  it("lists no custom emoji picture among anyone's files", () => {
    for (const member of store.members.values()) {
      if (member.kind !== "human") continue;
      const names = visibleFiles(store, member).map((l) => l.file.name);
      assert.ok(!names.includes("shipit.png") && !names.includes("lgtm.png"), `${member.displayName} sees ${names.join(", ")}`);
    }
  });
});
