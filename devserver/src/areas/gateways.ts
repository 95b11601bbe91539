import { createHash, randomBytes } from "node:crypto";
import type { Ctx, Handler } from "../routing.ts";
import { HttpError, noContent } from "../http.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { GatewayRecord, MemberRecord, RunRecord } from "../types.ts";
import { notFound } from "./util.ts";

/*
 * Agent computers: creating one issues a one-time token ("qc_…") that the server keeps only as a
 * hash; a new token replaces the old one and drops its connection. A test control plays a gateway
 * connecting with a token.
 */

const hashes = new WeakMap<Store, Map<string, string>>();

function tokenHashes(store: Store): Map<string, string> {
  let map = hashes.get(store);
  if (!map) hashes.set(store, (map = new Map<string, string>()));
  return map;
}

const hash = (token: string) => createHash("sha256").update(token).digest("hex");

function issueToken(store: Store, gatewayId: string): string {
  const token = `qc_${randomBytes(24).toString("base64url")}`;
  tokenHashes(store).set(gatewayId, hash(token));
  return token;
}

function gatewayByToken(store: Store, token: unknown): GatewayRecord | null {
  if (typeof token !== "string" || !token.startsWith("qc_")) return null;
  const wanted = hash(token);
  for (const [id, stored] of tokenHashes(store)) if (stored === wanted) return store.gateways.get(id) ?? null;
  return null;
}

function effectiveAlwaysOn(gateway: GatewayRecord): boolean {
  return gateway.alwaysOnSetting ?? gateway.info.alwaysOn === true;
}

function announce(ctx: Ctx, gateway: GatewayRecord): void {
  ctx.app.hub.publish(gateway.workspaceId, { type: "gateway.updated", gateway: ctx.app.store.gatewayView(gateway) });
}

function setupOf(ctx: Ctx, gateway: GatewayRecord, token: string) {
  const server = ctx.app.store.origin;
  const commands = ["npm install -g quorvane-gateway@latest", `quorvane-gateway connect --server ${server} --token ${token}`, "quorvane-gateway service install"];
  if (gateway.kind !== "server") return { commands };
  return {
    commands,
    server: {
      composeEnv: [`QUORVANE_SERVER=${server}`, `QUORVANE_GATEWAY_TOKEN=${token}`, "CLAUDE_CODE_OAUTH_TOKEN=<from claude setup-token>"],
      compose: ["docker compose --profile gateway up -d gateway"],
      dockerRun: [
        "docker run -d --name quorvane-gateway --restart unless-stopped \\",
        `  -e QUORVANE_SERVER=${server} -e QUORVANE_GATEWAY_TOKEN=${token} \\`,
        "  -e CLAUDE_CODE_OAUTH_TOKEN='<from claude setup-token>' \\",
        "  ghcr.example/quorvane/gateway:latest",
      ],
    },
  };
}

function ownGateway(ctx: Ctx, member: MemberRecord, workspaceId: string): GatewayRecord {
  const gateway = ctx.app.store.gateways.get(ctx.params.id!);
  if (!gateway || gateway.workspaceId !== workspaceId) throw notFound("computer");
  if (gateway.ownerMemberId !== member.id) throw new HttpError(403, "Only the computer's owner can do that.");
  return gateway;
}

function cleanName(value: unknown): string {
  const name = typeof value === "string" ? value.trim() : "";
  if (!name) throw new HttpError(400, "Give the computer a name.");
  if (name.length > 60) throw new HttpError(400, "Keep the computer's name to 60 characters.");
  return name;
}

export function registerGateways(router: Router<Handler>): void {
  router.post("/api/gateways", async (ctx) => {
    const { member, workspace } = ctx.membership();
    const body = await ctx.json();
    const name = cleanName(body.name);
    const kind = body.kind === "server" ? "server" : "computer";
    const store = ctx.app.store;
    const gateway: GatewayRecord = {
      id: store.newId("gw"),
      workspaceId: workspace.id,
      name,
      kind,
      online: false,
      ownerMemberId: member.id,
      alwaysOn: false,
      alwaysOnSetting: null,
      lastSeenAt: null,
      connectedAt: null,
      tokenCreatedAt: store.now(),
      info: {},
    };
    store.gateways.set(gateway.id, gateway);
    const token = issueToken(store, gateway.id);
    announce(ctx, gateway);
    return { gateway: store.gatewayView(gateway), token, ...setupOf(ctx, gateway, token) };
  });

  router.post("/api/gateways/:id/token", (ctx) => {
    const { member, workspace } = ctx.membership();
    const gateway = ownGateway(ctx, member, workspace.id);
    const store = ctx.app.store;
    const token = issueToken(store, gateway.id);
    gateway.tokenCreatedAt = store.now();
    // The old token's connection is dropped with it.
    if (gateway.online) {
      gateway.online = false;
      gateway.lastSeenAt = store.now();
    }
    announce(ctx, gateway);
    return { gateway: store.gatewayView(gateway), token, ...setupOf(ctx, gateway, token) };
  });

  router.patch("/api/gateways/:id", async (ctx) => {
    const { member, workspace } = ctx.membership();
    const gateway = ownGateway(ctx, member, workspace.id);
    const body = await ctx.json();
    if ("alwaysOn" in body && body.alwaysOn !== true && body.alwaysOn !== false && body.alwaysOn !== null) {
      throw new HttpError(400, "Always on is true, false or null.");
    }
    if ("name" in body) gateway.name = cleanName(body.name);
    if ("alwaysOn" in body) {
      gateway.alwaysOnSetting = body.alwaysOn as boolean | null;
      gateway.alwaysOn = effectiveAlwaysOn(gateway);
    }
    announce(ctx, gateway);
    return ctx.app.store.gatewayView(gateway);
  });

  router.delete("/api/gateways/:id", (ctx) => {
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    const gateway = store.gateways.get(ctx.params.id!);
    if (!gateway || gateway.workspaceId !== workspace.id) throw notFound("computer");
    if (gateway.ownerMemberId !== member.id && member.role !== "owner") throw new HttpError(403, "Only the computer's owner or a workspace owner can remove it.");
    store.gateways.delete(gateway.id);
    tokenHashes(store).delete(gateway.id);
    for (const other of store.members.values()) {
      if (other.agent?.gatewayId === gateway.id) other.agent.gatewayId = null;
    }
    ctx.app.hub.publish(workspace.id, { type: "gateway.removed", gatewayId: gateway.id });
    return noContent();
  });
}

/** Plays a gateway: {token, info?} connects the computer the token belongs to; {gatewayId} disconnects it. */
export function registerGatewayTestControls(router: Router<Handler>): void {
  router.post("/api/_test/gateway/connect", async (ctx) => {
    const body = await ctx.json();
    const gateway = gatewayByToken(ctx.app.store, body.token);
    if (!gateway) throw new HttpError(401, "That computer token isn't valid.");
    const info = body.info && typeof body.info === "object" ? (body.info as Record<string, unknown>) : { version: "0.9.4", install: "npm", hostname: "test-box", platform: "linux", claudeCodeVersion: "2.1.0" };
    gateway.info = info;
    gateway.online = true;
    gateway.connectedAt = ctx.app.store.now();
    gateway.lastSeenAt = gateway.connectedAt;
    gateway.alwaysOn = effectiveAlwaysOn(gateway);
    announce(ctx, gateway);
    return { gatewayId: gateway.id };
  });

  router.post("/api/_test/gateway/disconnect", async (ctx) => {
    const body = await ctx.json();
    const gateway = typeof body.gatewayId === "string" ? ctx.app.store.gateways.get(body.gatewayId) : gatewayByToken(ctx.app.store, body.token);
    if (!gateway) throw notFound("computer");
    gateway.online = false;
    gateway.lastSeenAt = ctx.app.store.now();
    announce(ctx, gateway);
    return { gatewayId: gateway.id };
  });
}

/**
 * The demo's other computers: Theo's laptop, offline with two requests waiting for it, Maya's
 * always-on server, and an old computer of Maya's whose gateway is behind the server.
 */
export function seedGateways(store: Store, demo: { workspaceId: string; maya: MemberRecord; theo: MemberRecord; roomId: string; template: MemberRecord; run: RunRecord }): { theoDesktop: string } {
  const hour = 60 * 60_000;
  const at = (hoursAgo: number) => new Date(Date.now() - hoursAgo * hour).toISOString();
  const add = (fields: Partial<GatewayRecord> & Pick<GatewayRecord, "name" | "ownerMemberId">): GatewayRecord => {
    const record: GatewayRecord = {
      id: store.newId("gw"),
      workspaceId: demo.workspaceId,
      kind: "computer",
      online: false,
      alwaysOn: false,
      alwaysOnSetting: null,
      lastSeenAt: null,
      connectedAt: null,
      tokenCreatedAt: at(24 * 20),
      info: {},
      ...fields,
    };
    store.gateways.set(record.id, record);
    tokenHashes(store).set(record.id, hash(randomBytes(16).toString("hex")));
    return record;
  };
  const laptop = add({ name: "theo-laptop", ownerMemberId: demo.theo.id, lastSeenAt: at(5), info: { version: "0.9.4", install: "npm", hostname: "theo-laptop", platform: "darwin", claudeCodeVersion: "2.1.0" } });
  add({
    name: "harbor-server",
    kind: "server",
    ownerMemberId: demo.maya.id,
    online: true,
    alwaysOn: true,
    connectedAt: at(24 * 3),
    lastSeenAt: new Date().toISOString(),
    info: { version: "0.9.4", install: "container", hostname: "harbor-gw", platform: "linux", alwaysOn: true, claudeCodeVersion: "2.1.0", runtimes: [{ runtime: "claude-code", version: "2.1.0", signedIn: true }, { runtime: "codex", version: "0.41.0", signedIn: false }] },
  });
  add({ name: "old-mini", ownerMemberId: demo.maya.id, online: true, connectedAt: at(30), lastSeenAt: new Date().toISOString(), info: { version: "0.8.2", install: "binary", hostname: "old-mini", platform: "darwin", claudeCodeVersion: "1.9.0" } });
  // Theo's desk computer, where the agent he shares works (an agent runs on its owner's computer).
  const desktop = add({
    name: "theo-desktop",
    ownerMemberId: demo.theo.id,
    online: true,
    connectedAt: at(6),
    lastSeenAt: new Date().toISOString(),
    info: {
      version: "0.9.4",
      install: "npm",
      hostname: "theo-desktop",
      platform: "linux",
      claudeCodeVersion: "2.1.4",
      runtimes: [
        { runtime: "claude-code", version: "2.1.4", signedIn: true, models: [], visible: true },
        { runtime: "codex", version: "0.58.0", signedIn: true, models: ["gpt-5-codex", "gpt-5"], visible: true },
      ],
    },
  });

  // Theo's own agent on the laptop, kept to himself, with two requests waiting for it.
  const wren: MemberRecord = {
    ...demo.template,
    id: store.newId("mem"),
    handle: "wren",
    displayName: "Wren",
    portraitId: "hedgehog",
    agent: { ...demo.template.agent!, ownerMemberId: demo.theo.id, gatewayId: laptop.id, shareMode: "private", shares: [], maintainers: [] },
  };
  store.members.set(wren.id, wren);
  for (const minutesAgo of [40, 25]) {
    const created = new Date(Date.now() - minutesAgo * 60_000).toISOString();
    const run: RunRecord = {
      ...demo.run,
      id: store.newId("run"),
      agentMemberId: wren.id,
      roomId: demo.roomId,
      requestedBy: demo.theo.id,
      triggerMessageId: null,
      threadRootId: null,
      replyMessageId: null,
      status: "queued",
      activity: [],
      error: null,
      createdAt: created,
      startedAt: null,
      finishedAt: null,
      waitReason: "computer_offline",
    };
    store.runs.set(run.id, run);
  }
  return { theoDesktop: desktop.id };
}
