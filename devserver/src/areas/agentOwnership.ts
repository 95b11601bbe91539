import type { Ctx, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { MemberRecord } from "../types.ts";
import { dropCustomServers } from "./agentTools.ts";
import { notFound } from "./util.ts";

/*
 * Who is behind an agent: its maintainers, hand-overs that the receiver accepts, the workspace's
 * own computers, and what happens to someone's agents when they are removed from the workspace.
 */

interface TransferRecord {
  id: string;
  workspaceId: string;
  agentId: string;
  fromMemberId: string | null;
  toKind: "workspace" | "member";
  toMemberId: string | null;
  createdAt: string;
}

const transfersOf = new WeakMap<Store, Map<string, TransferRecord>>();

function transfers(store: Store): Map<string, TransferRecord> {
  let map = transfersOf.get(store);
  if (!map) transfersOf.set(store, (map = new Map<string, TransferRecord>()));
  return map;
}

type Agent = MemberRecord & { agent: NonNullable<MemberRecord["agent"]> };

const workspaceOwned = (agent: Agent) => agent.agent.ownership === "workspace" || Boolean(agent.agent.needsOwnerSince);

/** The owner, or for a workspace agent or one whose owner left, a workspace owner or a maintainer. */
function mayActOn(agent: Agent, me: MemberRecord): boolean {
  if (agent.agent.ownerMemberId === me.id && !agent.agent.needsOwnerSince) return true;
  return workspaceOwned(agent) && (me.role === "owner" || agent.agent.maintainers.includes(me.id));
}

function findAgent(ctx: Ctx): { agent: Agent; me: MemberRecord } {
  const { member: me, workspace } = ctx.membership();
  const agent = ctx.app.store.members.get(ctx.params.agentId!);
  if (!agent || agent.workspaceId !== workspace.id || agent.kind !== "agent" || agent.removedAt || !agent.agent) throw notFound("agent");
  return { agent: agent as Agent, me };
}

function publish(ctx: Ctx, member: MemberRecord) {
  const view = ctx.app.store.memberView(member);
  ctx.app.hub.publish(member.workspaceId, { type: "member.updated", member: view });
  return view;
}

function person(store: Store, workspaceId: string, id: unknown): MemberRecord {
  const member = typeof id === "string" ? store.members.get(id) : undefined;
  if (!member || member.workspaceId !== workspaceId || member.kind !== "human" || member.removedAt) throw new HttpError(400, "That person isn't in the workspace.");
  return member;
}

function canAccept(transfer: TransferRecord, me: MemberRecord): boolean {
  return transfer.toKind === "workspace" ? me.role === "owner" : transfer.toMemberId === me.id;
}

function transferView(transfer: TransferRecord, me: MemberRecord) {
  const { workspaceId: _w, ...view } = transfer;
  return { ...view, canAccept: canAccept(transfer, me) };
}

export function registerAgentOwnership(router: Router<Handler>): void {
  router.post("/api/agents/:agentId/maintainers", async (ctx) => {
    const { agent, me } = findAgent(ctx);
    if (!mayActOn(agent, me)) throw new HttpError(403, "Only its owner can choose who maintains this agent.");
    const who = person(ctx.app.store, agent.workspaceId, (await ctx.json()).memberId);
    if (who.id === agent.agent.ownerMemberId && !workspaceOwned(agent)) throw new HttpError(400, "Its owner already manages it.");
    if (!agent.agent.maintainers.includes(who.id)) agent.agent.maintainers = [...agent.agent.maintainers, who.id];
    return publish(ctx, agent);
  });

  router.delete("/api/agents/:agentId/maintainers/:memberId", (ctx) => {
    const { agent, me } = findAgent(ctx);
    const target = ctx.params.memberId!;
    if (target !== me.id && !mayActOn(agent, me)) throw new HttpError(403, "Only its owner can remove someone else as a maintainer.");
    agent.agent.maintainers = agent.agent.maintainers.filter((id) => id !== target);
    return publish(ctx, agent);
  });

  router.post("/api/agents/:agentId/transfers", async (ctx) => {
    const { agent, me } = findAgent(ctx);
    if (!mayActOn(agent, me)) throw new HttpError(403, "Only its owner can hand this agent over.");
    const store = ctx.app.store;
    const to = (await ctx.json()).to;
    let record: TransferRecord;
    const base = { id: store.newId("xfer"), workspaceId: agent.workspaceId, agentId: agent.id, createdAt: new Date().toISOString() };
    const from = agent.agent.ownership === "workspace" ? null : agent.agent.needsOwnerSince ? null : agent.agent.ownerMemberId;
    if (to === "workspace") {
      if (agent.agent.ownership === "workspace") throw new HttpError(400, "It's the workspace's already.");
      record = { ...base, fromMemberId: from, toKind: "workspace", toMemberId: null };
    } else {
      const who = person(store, agent.workspaceId, to);
      if (who.id === agent.agent.ownerMemberId && !agent.agent.needsOwnerSince) throw new HttpError(400, "It's theirs already.");
      record = { ...base, fromMemberId: from, toKind: "member", toMemberId: who.id };
    }
    const all = transfers(store);
    for (const [id, t] of all) if (t.agentId === agent.id) all.delete(id);
    all.set(record.id, record);
    return transferView(record, me);
  });

  router.get("/api/agent-transfers", (ctx) => {
    const { member: me, workspace } = ctx.membership();
    const store = ctx.app.store;
    const out = [];
    for (const t of transfers(store).values()) {
      if (t.workspaceId !== workspace.id) continue;
      const agent = store.members.get(t.agentId) as Agent | undefined;
      if (!agent || agent.removedAt) continue;
      if (canAccept(t, me) || mayActOn(agent, me) || t.fromMemberId === me.id) out.push(transferView(t, me));
    }
    return out.sort((a, b) => b.createdAt.localeCompare(a.createdAt));
  });

  const pending = (ctx: Ctx) => {
    const { member: me, workspace } = ctx.membership();
    const transfer = transfers(ctx.app.store).get(ctx.params.transferId!);
    if (!transfer || transfer.workspaceId !== workspace.id) throw notFound("hand-over");
    const agent = ctx.app.store.members.get(transfer.agentId) as Agent | undefined;
    if (!agent || agent.removedAt || !agent.agent) throw notFound("agent");
    return { me, transfer, agent };
  };

  router.post("/api/agent-transfers/:transferId/accept", async (ctx) => {
    const { me, transfer, agent } = pending(ctx);
    if (!canAccept(transfer, me)) throw new HttpError(403, "This hand-over isn't yours to accept.");
    const store = ctx.app.store;
    const body = await ctx.json();
    const gatewayId = typeof body.gatewayId === "string" && body.gatewayId ? body.gatewayId : null;
    const gateway = gatewayId ? store.gateways.get(gatewayId) : undefined;
    if (gatewayId && (!gateway || gateway.workspaceId !== agent.workspaceId)) throw new HttpError(400, "That computer isn't in the workspace.");
    const a = agent.agent;
    if (transfer.toKind === "workspace") {
      if (!gateway || !gateway.workspaceOwned) throw new HttpError(400, "Choose one of the workspace's computers.");
      const funding = typeof body.funding === "string" ? body.funding.trim().slice(0, 200) : "";
      if (!funding) throw new HttpError(400, "Say what pays for its runs.");
      a.ownership = "workspace";
      a.funding = funding;
      a.ownerMemberId = me.id;
    } else {
      if (gateway && (gateway.ownerMemberId !== me.id || gateway.workspaceOwned)) throw new HttpError(400, "Choose one of your own computers.");
      delete a.ownership;
      delete a.funding;
      a.ownerMemberId = me.id;
    }
    a.gatewayId = gateway?.id ?? null;
    a.maintainers = a.maintainers.filter((id) => id !== me.id);
    if (a.needsOwnerSince) {
      a.needsOwnerSince = null;
      a.pausedAt = null;
    }
    // Sharing with the new owner themselves means nothing any more.
    a.shares = a.shares.filter((s) => s.memberId !== me.id);
    const droppedServers = dropCustomServers(store, agent.id);
    transfers(store).delete(transfer.id);
    return { agent: publish(ctx, agent), droppedServers, retiredMemories: 0 };
  });

  router.post("/api/agent-transfers/:transferId/decline", (ctx) => {
    const { me, transfer } = pending(ctx);
    if (!canAccept(transfer, me)) throw new HttpError(403, "This hand-over isn't yours to decline.");
    transfers(ctx.app.store).delete(transfer.id);
    return {};
  });

  router.post("/api/agent-transfers/:transferId/cancel", (ctx) => {
    const { me, transfer, agent } = pending(ctx);
    if (!mayActOn(agent, me) && transfer.fromMemberId !== me.id) throw new HttpError(403, "Only whoever handed it over can take the offer back.");
    transfers(ctx.app.store).delete(transfer.id);
    return {};
  });

  router.put("/api/gateways/:gatewayId/workspace", async (ctx) => {
    const { member: me, workspace } = ctx.membership();
    const gateway = ctx.app.store.gateways.get(ctx.params.gatewayId!);
    if (!gateway || gateway.workspaceId !== workspace.id) throw notFound("computer");
    if (gateway.ownerMemberId !== me.id || me.role !== "owner") throw new HttpError(403, "Only a workspace owner can make their own computer the workspace's.");
    const on = (await ctx.json()).on === true;
    if (!on) {
      const using = [...ctx.app.store.members.values()].filter((m) => m.agent?.gatewayId === gateway.id && m.agent.ownership === "workspace" && !m.removedAt);
      if (using.length > 0) throw new HttpError(409, `Workspace agents run here (${using.map((m) => m.displayName).join(", ")}): move them first.`);
    }
    gateway.workspaceOwned = on;
    ctx.app.hub.publish(gateway.workspaceId, { type: "gateway.updated", gateway: ctx.app.store.gatewayView(gateway) });
    return {};
  });

  router.delete("/api/workspace/members/:memberId", (ctx) => {
    const { member: me, workspace } = ctx.membership();
    if (me.role !== "owner") throw new HttpError(403, "Only workspace owners remove people.");
    const store = ctx.app.store;
    const target = store.members.get(ctx.params.memberId!);
    if (!target || target.workspaceId !== workspace.id || target.kind !== "human" || target.removedAt) throw notFound("person");
    if (target.id === me.id) throw new HttpError(400, "You can't remove yourself: leave the workspace instead.");
    const now = new Date().toISOString();
    target.removedAt = now;
    target.hidden = true;
    target.role = "member";
    publish(ctx, target);
    // Out of every conversation, and their computers offline: nothing runs for them any more.
    for (const conversation of store.conversationsOf(workspace.id)) {
      conversation.memberIds = conversation.memberIds.filter((id) => id !== target.id);
    }
    for (const gateway of store.gateways.values()) {
      if (gateway.workspaceId === workspace.id && gateway.ownerMemberId === target.id && gateway.online) {
        gateway.online = false;
        gateway.lastSeenAt = now;
        ctx.app.hub.publish(workspace.id, { type: "gateway.updated", gateway: store.gatewayView(gateway) });
      }
    }
    let agentsWaiting = 0;
    for (const member of store.members.values()) {
      if (member.workspaceId !== workspace.id || member.removedAt || !member.agent) continue;
      const a = member.agent;
      let changed = false;
      if (a.maintainers.includes(target.id)) {
        a.maintainers = a.maintainers.filter((id) => id !== target.id);
        changed = true;
      }
      if (a.ownerMemberId === target.id && a.ownership !== "workspace") {
        // Paused and off their computer, without their servers, until someone takes it over.
        a.needsOwnerSince = now;
        a.pausedAt = a.pausedAt ?? now;
        a.gatewayId = null;
        dropCustomServers(store, member.id);
        agentsWaiting += 1;
        changed = true;
      }
      if (changed) publish(ctx, member);
    }
    for (const [id, t] of transfers(store)) if (t.toMemberId === target.id) transfers(store).delete(id);
    return { agentsWaiting };
  });
}
