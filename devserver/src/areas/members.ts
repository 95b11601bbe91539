import type { Handler } from "../routing.ts";
import type { Router } from "../router.ts";
import { huddleMembers } from "./huddles.ts";
import { seesAgent } from "./agentRecords.ts";

/** Members of the workspace, their presence, and free handles. */
export function registerMembers(router: Router<Handler>): void {
  router.get("/api/members", (ctx) => {
    const { member: me, workspace } = ctx.membership();
    const store = ctx.app.store;
    // E-mail addresses go to owners only (and to each person about themselves).
    return store.membersOf(workspace.id).filter((m) => seesAgent(m, me)).map((m) => {
      const view = store.memberView(m);
      return me.role === "owner" || m.id === me.id ? view : { ...view, email: "" };
    });
  });

  router.get("/api/members/presence", (ctx) => {
    const { member: me, workspace } = ctx.membership();
    const store = ctx.app.store;
    const connected = ctx.app.hub.connectedMembers(workspace.id);
    const online: string[] = [];
    const away: string[] = [];
    for (const member of store.membersOf(workspace.id)) {
      if (member.removedAt) continue;
      if (member.kind === "agent") {
        if (!seesAgent(member, me)) continue;
        const gateway = member.agent?.gatewayId ? store.gateways.get(member.agent.gatewayId) : undefined;
        if (gateway?.online) online.push(member.id);
        continue;
      }
      if (!connected.has(member.id)) continue;
      const reported = store.presence.get(member.id);
      if (!reported || reported.active) online.push(member.id);
      else away.push(member.id);
    }
    return { onlineMemberIds: online, awayMemberIds: away, huddleMemberIds: huddleMembers(store, workspace.id) };
  });

  router.get("/api/handles/free", (ctx) => {
    const { workspace } = ctx.membership();
    return { handle: ctx.app.store.freeHandle(workspace.id, ctx.query.get("base") ?? "") };
  });
}
