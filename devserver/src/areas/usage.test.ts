import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import { signedIn, type Started, startServer } from "../testing.ts";
import { dayIn } from "./usage.ts";

const today = (tz: string) => dayIn(Date.now(), tz);
const daysAgo = (n: number, tz: string) => dayIn(Date.now() - n * 86_400_000, tz);
const q = (scope: string, from: string, to: string, tz: string) => `/api/usage/report?scope=${scope}&from=${from}&to=${to}&tz=${encodeURIComponent(tz)}`;

describe("usage", () => {
  let s: Started;
  before(async () => (s = await startServer({ testControls: true })));
  after(() => s.close());
  beforeEach(async () => {
    await s.call("POST", "/api/_test/reset");
  });

  it("reports the demo's forty days, with Codex runs unpriced until a price covers their model", async () => {
    const maya = await signedIn(s);
    const tz = "Asia/Kolkata";
    const first = await maya.call("GET", q("workspace", daysAgo(29, tz), today(tz), tz));
    assert.equal(first.status, 200);
    assert.equal(first.body.days.length, 30);
    assert.equal(first.body.timeZone, tz);
    assert.ok(first.body.totals.runs > 20);
    assert.ok(first.body.totals.unpriced > 0);
    assert.ok(first.body.previous.runs > 0);
    assert.equal(first.body.totals.runs, first.body.days.reduce((n: number, d: { runs: number }) => n + d.runs, 0));

    const saved = await maya.call("PUT", "/api/usage/prices", { prices: [{ model: "gpt-5", input: 1.25, output: 10, cacheRead: null, cacheWrite: null }] });
    assert.equal(saved.status, 200);
    const priced = await maya.call("GET", q("workspace", daysAgo(29, tz), today(tz), tz));
    assert.equal(priced.body.totals.unpriced, 0);
    assert.ok(priced.body.totals.costUsd > first.body.totals.costUsd);
  });

  it("refuses what doesn't add up", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const tz = "UTC";
    const cases: [typeof maya, string, string, unknown, number][] = [
      [theo, "GET", q("workspace", daysAgo(6, tz), today(tz), tz), undefined, 403],
      [maya, "GET", q("workspace", today(tz), daysAgo(6, tz), tz), undefined, 400],
      [maya, "GET", q("workspace", daysAgo(6, tz), today(tz), "Mars/Base"), undefined, 400],
      [maya, "PUT", "/api/usage/prices", { prices: [{ model: "GPT-5", input: 1, output: 2 }, { model: "gpt-5 ", input: 1, output: 2 }] }, 400],
      [maya, "PUT", "/api/usage/prices", { prices: [{ model: "gpt-*", input: 1, output: 2 }] }, 400],
      [theo, "PUT", "/api/usage/prices", { prices: [] }, 403],
      [maya, "POST", "/api/usage/budgets", { timeZone: tz, agentId: null, appliesTo: "all", metric: "runs", period: "day", limit: 2.5, onExceed: "warn" }, 400],
      [theo, "POST", "/api/usage/budgets", { timeZone: tz, agentId: null, appliesTo: "all", metric: "usd", period: "day", limit: 5, onExceed: "warn" }, 403],
    ];
    for (const [who, method, path, body, status] of cases) assert.equal((await who.call(method, path, body)).status, status, `${method} ${path}`);
  });

  it("warns and then reaches a budget as runs finish, telling the workspace", async () => {
    const maya = await signedIn(s);
    const tz = "UTC";
    const added = await maya.call("POST", "/api/usage/budgets", { timeZone: tz, agentId: null, appliesTo: "all", metric: "usd", period: "day", limit: 1000, onExceed: "pause" });
    assert.equal(added.status, 200);
    const used = added.body.used as number;
    await maya.call("PATCH", `/api/usage/budgets/${added.body.id}`, { limit: used + 10 });
    // The runs start as they are reported, so they count in today's cap even just after midnight.
    await s.call("POST", "/api/_test/usage/run", { body: { costUsd: 8.5, seconds: 0 } });
    let notices = (await maya.call("GET", "/api/usage/notices")).body as { level: string }[];
    assert.deepEqual(notices.map((n) => n.level), ["warning"]);
    await s.call("POST", "/api/_test/usage/run", { body: { costUsd: 2, seconds: 0 } });
    notices = (await maya.call("GET", "/api/usage/notices")).body;
    assert.deepEqual(notices.map((n) => n.level), ["reached"]);
    const report = await maya.call("GET", q("workspace", today(tz), today(tz), tz));
    const cap = report.body.budgets.find((b: { id: string }) => b.id === added.body.id);
    assert.equal(cap.state, "reached");
    const dismissed = await maya.call("POST", `/api/usage/notices/${(notices[0] as unknown as { id: string }).id}/dismiss`, {});
    assert.equal(dismissed.status, 200);
    assert.deepEqual((await maya.call("GET", "/api/usage/notices")).body, []);
  });

  it("exports through a short-lived address, and directly with the token", async () => {
    const maya = await signedIn(s);
    const tz = "UTC";
    const link = await maya.call("POST", "/api/usage/export", { scope: "workspace", from: daysAgo(6, tz), to: today(tz), tz });
    assert.equal(link.status, 200);
    assert.equal(link.body.filename, `quorvane-usage-${daysAgo(6, tz)}-to-${today(tz)}.csv`);
    const viaLink = await fetch(link.body.url);
    assert.equal(viaLink.status, 200);
    const text = await viaLink.text();
    assert.equal(text.trim().split("\n").length, link.body.runs + 1);
    assert.equal((await fetch(`${s.base}/api/usage/exports/not-a-token`)).status, 404);
    const me = await s.call("GET", "/api/me", { token: await s.login() });
    const direct = await fetch(`${s.base}/api/usage/export.csv?scope=mine&from=${daysAgo(6, tz)}&to=${today(tz)}&tz=UTC`, {
      headers: { Authorization: `Bearer ${await s.login()}`, "X-Workspace-Id": me.body.workspace.id },
    });
    assert.equal(direct.status, 200);
    assert.match(await direct.text(), /^run,day,agent/);
  });
});
