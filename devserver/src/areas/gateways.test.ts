import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { listenAs, type Started, startServer } from "../testing.ts";

describe("agent computers", () => {
  let s: Started;
  let maya: string;
  let theo: string;
  let workspaceId: string;
  before(async () => {
    s = await startServer();
    maya = await s.login();
    theo = await s.login("theo@example.com");
    workspaceId = (await s.call("GET", "/api/me", { token: maya })).body.workspace.id as string;
  });
  after(() => s.close());
  const as = (token: string) => ({ token, workspaceId });

  it("counts the requests waiting for an offline computer, and announces the count as it moves", async () => {
    const laptop = () => ((s.call("GET", "/api/gateways", as(theo))) as Promise<{ body: { name: string; waiting: number }[] }>).then((a) => a.body.find((g) => g.name === "theo-laptop")!);
    assert.equal((await laptop()).waiting, 2);
    const socket = await listenAs(s, as(theo));
    const store = s.server.store;
    const run = [...store.runs.values()].find((r) => r.status === "queued" && r.waitReason === "computer_offline")!;
    assert.equal((await s.call("POST", `/api/runs/${run.id}/cancel`, as(theo))).status, 200);
    const announced = (await socket.next("gateway.updated")) as { gateway: { name: string; waiting: number } };
    assert.deepEqual([announced.gateway.name, announced.gateway.waiting], ["theo-laptop", 1]);
    assert.equal((await laptop()).waiting, 1);
    socket.close();
  });

  it("issues a token once, keeps it hashed, and a new token ends the old one", async () => {
    const created = await s.call("POST", "/api/gateways", { ...as(maya), body: { name: " Studio ", kind: "computer" } });
    assert.equal(created.status, 200);
    const { gateway, token, commands } = created.body as { gateway: { id: string; name: string; online: boolean }; token: string; commands: string[] };
    assert.match(token, /^qc_[A-Za-z0-9_-]{20,200}$/);
    assert.equal(gateway.name, "Studio");
    assert.ok(commands.some((line) => line.includes(token)));
    const listed = JSON.stringify((await s.call("GET", "/api/gateways", as(maya))).body);
    assert.ok(!listed.includes(token.slice(3)), "the token isn't listed");

    assert.equal((await s.call("POST", "/api/_test/gateway/connect", { body: { token } })).status, 200);
    assert.equal((await s.call("POST", `/api/gateways/${gateway.id}/token`, as(theo))).status, 403);
    const renewed = (await s.call("POST", `/api/gateways/${gateway.id}/token`, as(maya))).body as { token: string; gateway: { online: boolean } };
    assert.equal(renewed.gateway.online, false);
    assert.equal((await s.call("POST", "/api/_test/gateway/connect", { body: { token } })).status, 401);
    assert.equal((await s.call("POST", "/api/_test/gateway/connect", { body: { token: renewed.token } })).status, 200);
  });

  it("gives a server computer its set-up lines with the token in them", async () => {
    const { token, server } = (await s.call("POST", "/api/gateways", { ...as(maya), body: { name: "Box", kind: "server" } })).body as { token: string; server: Record<string, string[]> };
    for (const key of ["composeEnv", "dockerRun"]) assert.ok(server[key]!.some((line) => line.includes(token)), key);
    assert.ok(Array.isArray(server.compose));
  });

  it("lets only the owner rename and set always on (true, false or null), and announces it", async () => {
    const socket = await listenAs(s, as(maya));
    const { gateway } = (await s.call("POST", "/api/gateways", { ...as(maya), body: { name: "Rack" } })).body as { gateway: { id: string } };
    assert.equal((await s.call("PATCH", `/api/gateways/${gateway.id}`, { ...as(theo), body: { name: "Mine" } })).status, 403);
    assert.equal((await s.call("PATCH", `/api/gateways/${gateway.id}`, { ...as(maya), body: { alwaysOn: "yes" } })).status, 400);
    assert.equal((await s.call("PATCH", `/api/gateways/${gateway.id}`, { ...as(maya), body: { alwaysOn: true } })).body.alwaysOn, true);
    const followed = (await s.call("PATCH", `/api/gateways/${gateway.id}`, { ...as(maya), body: { alwaysOn: null, name: "Rack 2" } })).body;
    assert.deepEqual([followed.alwaysOn, followed.alwaysOnSetting, followed.name], [false, null, "Rack 2"]);
    const names: string[] = [];
    while (!names.includes("Rack 2")) names.push(((await socket.next("gateway.updated")).gateway as { name: string }).name);
    socket.ws.close();
  });

  it("lets the owner or a workspace owner remove a computer, its agents left without one", async () => {
    const theos = (await s.call("GET", "/api/gateways", as(theo))).body as { id: string; name: string; ownerMemberId: string }[];
    const laptop = theos.find((g) => g.name === "theo-laptop")!;
    const { gateway } = (await s.call("POST", "/api/gateways", { ...as(maya), body: { name: "Spare" } })).body as { gateway: { id: string } };
    assert.equal((await s.call("DELETE", `/api/gateways/${gateway.id}`, as(theo))).status, 403);
    assert.equal((await s.call("DELETE", `/api/gateways/${laptop.id}`, as(maya))).status, 204);
    const members = (await s.call("GET", "/api/members", as(theo))).body as { handle: string; agent?: { gatewayId: string | null } }[];
    assert.equal(members.find((m) => m.handle === "wren")?.agent?.gatewayId ?? null, null);
  });
});
