import type { Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import type { Router } from "../router.ts";
import { applyPermissionDecision, denyUnanswered } from "./runs.ts";

/** Runs since a time and decisions on permission requests. */
export function registerActivity(router: Router<Handler>): void {
  router.get("/api/activity/runs", (ctx) => {
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    const sinceText = ctx.query.get("since");
    const since = sinceText ? Date.parse(sinceText) : 0;
    if (Number.isNaN(since)) throw new HttpError(400, "\"since\" must be a time.");
    return [...store.runs.values()]
      .filter((run) => run.workspaceId === workspace.id && Date.parse(run.createdAt) >= since)
      .filter((run) => {
        const conversation = store.conversations.get(run.roomId);
        return !conversation || conversation.memberIds.includes(member.id);
      })
      .map((run) => store.runView(run));
  });


  router.post("/api/permissions/:permissionId/decide", async (ctx) => {
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    const body = await ctx.json();
    const request = store.permissions.get(ctx.params.permissionId!);
    if (!request || request.workspaceId !== workspace.id) throw new HttpError(404, "That request doesn't exist.");
    if (!request.deciderIds.includes(member.id)) throw new HttpError(403, "You can't decide on this request.");
    const unanswered = request.status === "pending" && Date.parse(request.expiresAt) <= Date.now();
    denyUnanswered(ctx.app);
    const decision = body.decision;
    if (!["deny", "allow", "allow_run", "allow_always"].includes(decision as string)) {
      throw new HttpError(400, "Choose allow, allow_run, allow_always or deny.");
    }
    if (unanswered) throw new HttpError(409, "Nobody answered in time, so it was denied.");
    if (request.status !== "pending") throw new HttpError(409, "This request was already decided.");
    request.status = decision === "deny" ? "denied" : "approved";
    applyPermissionDecision(ctx.app, request, decision as string);
    ctx.app.hub.publish(workspace.id, { type: "permissions.changed" });
    return store.permissionView(request);
  });
}

/** {version}: what the server says it runs, in GET /api/server and in each workspace. */
export function registerActivityTestControls(router: Router<Handler>): void {
  router.put("/api/_test/server-version", async (ctx) => {
    const body = await ctx.json();
    if (typeof body.version !== "string" || !body.version.trim()) throw new HttpError(400, "Send {version: \"…\"}.");
    const store = ctx.app.store;
    store.serverVersion = body.version.trim();
    for (const workspace of store.workspaces.values()) {
      ctx.app.hub.publish(workspace.id, { type: "workspace.updated", workspace: store.workspaceView(workspace) });
    }
    return { version: store.serverVersion };
  });
}
