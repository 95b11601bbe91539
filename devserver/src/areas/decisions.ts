import type { Ctx, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import type { Router } from "../router.ts";
import type { MemberRecord, OwnerAskRecord } from "../types.ts";
import { mayAnswerFor, publishAsksChanged, recordOwnerGrant } from "./agentAsks.ts";
import { settleHeldNotice } from "./knowledge.ts";
import { notFound } from "./util.ts";

/*
 * Decisions that wait for a person (runs waiting for approval are the activity
 * area's): knowledge an agent holds back until its requester shares it, and
 * asks through an agent to its owner.
 */

function signal(ctx: Ctx, type: string, memberId: string, extra: Record<string, unknown> = {}): void {
  ctx.app.hub.publishEach(ctx.membership().workspace.id, (m) => (m.id === memberId ? { type, ...extra } : null));
}

function answers(ctx: Ctx, ask: OwnerAskRecord, member: MemberRecord): boolean {
  return ask.targetId === member.id || (ask.kind === "owner" && mayAnswerFor(ctx.app.store, ask.agentId, member.id));
}

function askView(ctx: Ctx, ask: OwnerAskRecord, member: MemberRecord) {
  const { workspaceId: _ws, targetId: _t, ...view } = ask;
  return { ...view, canDecide: answers(ctx, ask, member) && ask.status === "open" };
}

function readableAsk(ctx: Ctx) {
  const { member } = ctx.membership();
  const ask = ctx.app.store.ownerAsks.get(ctx.params.askId!);
  if (!ask || ask.workspaceId !== member.workspaceId || (!answers(ctx, ask, member) && ask.requesterId !== member.id)) throw notFound("ask");
  return { member, ask };
}

export function registerDecisions(router: Router<Handler>): void {
  router.get("/api/knowledge/held", (ctx) => {
    const { member } = ctx.membership();
    return [...ctx.app.store.held.values()]
      .filter((h) => h.workspaceId === member.workspaceId && h.forMemberId === member.id)
      .map(({ workspaceId: _ws, forMemberId: _for, ...view }) => view);
  });

  for (const verb of ["share", "discard"] as const) {
    router.post(`/api/knowledge/held/:heldId/${verb}`, (ctx) => {
      const { member } = ctx.membership();
      const held = ctx.app.store.held.get(ctx.params.heldId!);
      if (!held || held.forMemberId !== member.id) throw notFound("held item");
      ctx.app.store.held.delete(held.id);
      settleHeldNotice(ctx.app, held, verb === "share" ? "shared" : "discarded");
      signal(ctx, "knowledge.held", member.id);
      return {};
    });
  }

  router.get("/api/owner-asks", (ctx) => {
    const { member } = ctx.membership();
    const asks = [...ctx.app.store.ownerAsks.values()]
      .filter((a) => a.workspaceId === member.workspaceId && (answers(ctx, a, member) || a.requesterId === member.id))
      .map((a) => askView(ctx, a, member));
    return { asks };
  });

  router.post("/api/owner-asks/:askId/decide", async (ctx) => {
    const { member, ask } = readableAsk(ctx);
    if (!answers(ctx, ask, member)) throw new HttpError(403, "This ask isn't yours to decide.");
    if (ask.status !== "open") throw new HttpError(409, "This ask is settled already.");
    const body = await ctx.json();
    const action = body.action;
    if (action !== "allow" && action !== "reply" && action !== "decline") throw new HttpError(400, "Allow, reply or decline.");
    if (action === "reply" && (typeof body.text !== "string" || !body.text.trim())) throw new HttpError(400, "Write your answer first.");
    ask.status = action === "allow" ? "allowed" : action === "reply" ? "answered" : "declined";
    ask.decidedBy = member.id;
    ask.decidedAt = ctx.app.store.now();
    ask.granted = action === "allow" ? (body.access ?? null) : null;
    ask.reason = action === "decline" && typeof body.text === "string" ? body.text.trim() || null : null;
    if (action === "allow") recordOwnerGrant(ctx.app.store, ask, (body.access as OwnerAskRecord["access"]) ?? ask.access, typeof body.scope === "string" ? body.scope : "request");
    publishAsksChanged(ctx.app, ask.workspaceId);
    return askView(ctx, ask, member);
  });

  router.post("/api/owner-asks/:askId/confirm", async (ctx) => {
    const { member, ask } = readableAsk(ctx);
    if (ask.requesterId !== member.id || ask.status !== "pending_confirm") throw new HttpError(409, "This ask isn't waiting for you.");
    ask.status = (await ctx.json()).send === true ? "open" : "cancelled";
    publishAsksChanged(ctx.app, ask.workspaceId);
    return askView(ctx, ask, member);
  });

  router.post("/api/owner-asks/:askId/cancel", (ctx) => {
    const { member, ask } = readableAsk(ctx);
    if (ask.requesterId !== member.id || (ask.status !== "open" && ask.status !== "pending_confirm")) throw new HttpError(409, "This ask can't be cancelled now.");
    ask.status = "cancelled";
    publishAsksChanged(ctx.app, ask.workspaceId);
    return askView(ctx, ask, member);
  });
}
