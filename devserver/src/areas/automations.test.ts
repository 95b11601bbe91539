import assert from "node:assert/strict";
import { createHmac } from "node:crypto";
import { after, before, describe, it } from "node:test";
import { signedIn, type Started, startServer } from "../testing.ts";
import { nextRunAfter, signatureHeader, signatureMatches } from "./automations.ts";

const until = async (test: () => Promise<boolean> | boolean) => {
  for (let i = 0; i < 200; i++) {
    if (await test()) return;
    await new Promise((r) => setTimeout(r, 25));
  }
  assert.fail("it never happened");
};

describe("webhook signatures", () => {
  const secret = "It's a Secret to Everybody";
  const body = Buffer.from("Hello, World!");
  const good = "sha256=757107ea0eb2509fc211221cce984b8a37570b6d7586c22c46f4379c8b043e17";

  it("accepts the known signature and refuses near misses", () => {
    const cases: [string, Buffer, string | null, boolean][] = [
      ["the known vector", body, good, true],
      ["one changed byte of the body", Buffer.from("Hello, World?"), good, false],
      ["one changed digit of the signature", body, good.slice(0, -1) + "8", false],
      ["no prefix", body, good.slice("sha256=".length), false],
      ["no header", body, null, false],
      ["a shorter signature", body, good.slice(0, 20), false],
    ];
    for (const [name, payload, header, expected] of cases) assert.equal(signatureMatches(secret, payload, header), expected, name);
  });

  it("reads our header first, else the code host's", () => {
    assert.equal(signatureHeader({ "x-hub-signature-256": good }), good);
    assert.equal(signatureHeader({ "x-quorvane-signature": "sha256=a", "x-hub-signature-256": good }), "sha256=a");
    assert.equal(signatureHeader({}), null);
  });
});

describe("schedules in a zone with daylight saving", () => {
  it("keeps 09:00 local across the change", () => {
    // New York moves its clocks on 8 March 2026: 09:00 is 14:00 UTC before and 13:00 UTC after.
    const friday = Date.parse("2026-03-06T15:00:00Z");
    const weekdays = { kind: "weekly" as const, days: [1, 2, 3, 4, 5], time: "09:00" };
    assert.equal(new Date(nextRunAfter(weekdays, "America/New_York", friday, friday)!).toISOString(), "2026-03-09T13:00:00.000Z");
    const before = Date.parse("2026-03-05T12:00:00Z");
    assert.equal(new Date(nextRunAfter(weekdays, "America/New_York", before, before)!).toISOString(), "2026-03-05T14:00:00.000Z");
    const monthly = { kind: "monthly" as const, day: 31, time: "09:00" };
    assert.equal(new Date(nextRunAfter(monthly, "UTC", Date.parse("2026-04-02T00:00:00Z"), 0)!).toISOString(), "2026-04-30T09:00:00.000Z");
  });
});

describe("automations", () => {
  let s: Started;
  before(async () => {
    s = await startServer();
  });
  after(() => s.close());

  const definition = (agentId: string, extra: Record<string, unknown> = {}) => ({
    name: "Deploy digest",
    agentId,
    instructions: "Say what was deployed.",
    destination: "main",
    schedule: { kind: "weekly", days: [5], time: "16:00" },
    timeZone: "Europe/Berlin",
    webhook: true,
    keepSession: false,
    failureLimit: 3,
    budget: null,
    ...extra,
  });

  it("lists the demo, previews with problems, and refuses what the room's outsiders try", async () => {
    const maya = await signedIn(s);
    const list = (await maya.call("GET", "/api/automations")).body as { name: string; paused: boolean; pausedReason: string | null; hook: { held: number } | null }[];
    assert.deepEqual(list.map((a) => a.name).sort(), ["Deploy notes", "Nightly build check", "Weekday digest"]);
    assert.equal(list.find((a) => a.name === "Nightly build check")!.pausedReason, "failures");
    assert.equal(list.find((a) => a.name === "Deploy notes")!.hook!.held, 2);

    const scout = (await maya.member("scout")).id;
    const preview = await maya.call("POST", "/api/automations/preview", { ...definition(scout, { name: "" }), roomId: (await maya.room("general")).id });
    assert.deepEqual(preview.body.problems, ["Give it a name."]);
    assert.equal(preview.body.nextRuns.length, 3);
    assert.match(preview.body.prompt, /Say what was deployed\./);

    const made = await maya.call("POST", "/api/automations", { ...definition(scout), roomId: (await maya.room("general")).id, signed: true, tryOnce: false, authoringThreadId: null });
    assert.equal(made.status, 201);
    assert.match(made.body.secrets.url, /\/api\/hooks\//);
    assert.match(made.body.secrets.signingSecret, /^whsec_/);
    assert.equal(made.body.automation.hook.url, undefined, "the address is answered only once");

    const theo = await signedIn(s, "theo@example.com");
    const refused = await theo.call("POST", `/api/automations/${made.body.automation.id}/pause`);
    assert.equal(refused.status, 403);
    const again = await maya.call("GET", `/api/automations/${made.body.automation.id}`);
    assert.equal(again.body.hook.url, undefined);
  });

  it("runs a signed call, refuses a badly signed one, holds calls while paused and replays them", async () => {
    const maya = await signedIn(s);
    const scout = (await maya.member("scout")).id;
    const made = await maya.call("POST", "/api/automations", { ...definition(scout, { name: "Signed hook" }), roomId: (await maya.room("general")).id, signed: true, tryOnce: false, authoringThreadId: null });
    const id = made.body.automation.id as string;
    const { url, signingSecret } = made.body.secrets as { url: string; signingSecret: string };
    const post = (payload: string, header: Record<string, string>) => fetch(url, { method: "POST", headers: { "Content-Type": "application/json", ...header }, body: payload });
    const sign = (payload: string) => "sha256=" + createHmac("sha256", signingSecret).update(payload).digest("hex");
    const runs = async () => (await maya.call("GET", `/api/automations/runs?automationId=${id}`)).body.runs as { status: string; trigger: string; replyMessageId: string | null }[];

    const payload = JSON.stringify({ version: "1.2.3" });
    assert.equal((await post(payload, { "X-Quorvane-Signature": sign(payload).replace(/.$/, (c) => (c === "0" ? "1" : "0")) })).status, 401);
    assert.equal((await post(payload, {})).status, 401);
    assert.equal((await runs()).length, 0, "a refused call runs nothing");

    assert.equal((await post(payload, { "X-Hub-Signature-256": sign(payload) })).status, 202);
    await until(async () => (await runs())[0]?.status === "completed");
    const [done] = await runs();
    assert.equal(done!.trigger, "webhook");
    const messages = (await maya.call("GET", `/api/rooms/${(await maya.room("general")).id}/messages`)).body;
    const list = (Array.isArray(messages) ? messages : messages.messages) as { id: string; automation?: { id: string } }[];
    assert.equal(list.find((m) => m.id === done!.replyMessageId)?.automation?.id, id);

    await maya.call("POST", `/api/automations/${id}/pause`);
    assert.equal((await post(payload, { "X-Quorvane-Signature": sign(payload) })).status, 202);
    assert.equal((await maya.call("GET", `/api/automations/${id}`)).body.hook.held, 1);
    assert.equal((await maya.call("POST", `/api/automations/${id}/deliveries`, { action: "replay" })).status, 409);
    await maya.call("POST", `/api/automations/${id}/resume`);
    assert.deepEqual((await maya.call("POST", `/api/automations/${id}/deliveries`, { action: "replay" })).body, { count: 1 });
    await until(async () => (await runs()).some((r) => r.trigger === "replay" && r.status === "completed"));

    const log = (await s.call("GET", "/api/_test/requests")).body;
    const paths = JSON.stringify(log);
    assert.ok(!paths.includes(new URL(url).pathname), "the address is never logged");
  });

  it("pauses after the failure limit and keeps revisions", async () => {
    const maya = await signedIn(s);
    const scout = (await maya.member("scout")).id;
    const made = await maya.call("POST", "/api/automations", {
      ...definition(scout, { name: "Flaky", webhook: false, failureLimit: 1 }),
      roomId: (await maya.room("general")).id,
      signed: false,
      tryOnce: false,
      authoringThreadId: null,
    });
    const id = made.body.automation.id as string;
    await s.call("POST", "/api/_test/automations/fail", { body: { automationId: id, error: "No log." } });
    await maya.call("POST", `/api/automations/${id}/run`, { tryOnce: false });
    const now = (await maya.call("GET", `/api/automations/${id}`)).body;
    assert.equal(now.paused, true);
    assert.equal(now.pausedReason, "failures");

    const same = await maya.call("PATCH", `/api/automations/${id}`, definition(scout, { name: "Flaky", webhook: false, failureLimit: 1 }));
    assert.equal(same.body.automation.revision, 1, "nothing changed, no revision");
    const changed = await maya.call("PATCH", `/api/automations/${id}`, definition(scout, { name: "Steady", webhook: false, failureLimit: 1 }));
    assert.equal(changed.body.automation.revision, 2);
    const restored = await maya.call("POST", `/api/automations/${id}/revisions/1/restore`);
    assert.equal(restored.body.name, "Flaky");
    assert.equal(restored.body.revision, 3);
  });
});
