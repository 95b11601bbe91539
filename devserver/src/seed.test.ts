import assert from "node:assert/strict";
import { describe, it, mock } from "node:test";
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
