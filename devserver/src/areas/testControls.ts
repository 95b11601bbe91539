import type { Handler } from "../routing.ts";
import { HttpError, noContent } from "../http.ts";
import type { Router } from "../router.ts";
import type { ServerEvent } from "../types.ts";

/**
 * Test controls under /api/_test. The app only routes here when the server was
 * started with --test-controls, and only for loopback callers.
 */
export function registerTestControls(router: Router<Handler>): void {
  // Facts a test needs: the demo workspace and its people, never passwords or tokens.
  router.get("/api/_test/state", ({ app }) => ({
    workspaces: [...app.store.workspaces.values()].map((w) => ({ id: w.id, name: w.name, inviteCode: w.inviteCode })),
    users: [...app.store.users.values()].map((u) => ({ id: u.id, name: u.name, email: u.email })),
    sockets: app.hub.size,
    refuseAuth: app.test.refuseAuth,
  }));

  router.post("/api/_test/reset", ({ app }) => {
    app.reset();
    return {};
  });

  // {event, workspaceId?}: without a workspace the event goes to every workspace.
  router.post("/api/_test/event", async (ctx) => {
    const body = await ctx.json();
    const event = body.event as ServerEvent | undefined;
    if (!event || typeof event !== "object" || typeof event.type !== "string") {
      throw new HttpError(400, "Send {event: {type, …}}.");
    }
    const targets = typeof body.workspaceId === "string" ? [body.workspaceId] : [...ctx.app.store.workspaces.keys()];
    let sent = 0;
    for (const workspaceId of targets) sent += ctx.app.hub.publish(workspaceId, event);
    return { sent };
  });

  // {userId?}: closes every socket, or one user's.
  router.post("/api/_test/drop-sockets", async (ctx) => {
    const body = await ctx.json();
    return { dropped: ctx.app.hub.drop(typeof body.userId === "string" ? body.userId : undefined) };
  });

  // {refuse: boolean}: while on, the event stream and sign-in refuse everyone.
  router.post("/api/_test/refuse-auth", async (ctx) => {
    const body = await ctx.json();
    ctx.app.test.refuseAuth = body.refuse !== false;
    return { refuseAuth: ctx.app.test.refuseAuth };
  });

  // {email?}: ends that user's sessions (or everyone's) and closes their sockets.
  router.post("/api/_test/revoke-token", async (ctx) => {
    const body = await ctx.json();
    const store = ctx.app.store;
    if (typeof body.email === "string") {
      const user = store.userByEmail(body.email);
      if (!user) throw new HttpError(404, "No user has that email.");
      const revoked = store.tokens.revokeUser(user.id);
      ctx.app.hub.drop(user.id);
      return { revoked };
    }
    const revoked = store.tokens.revokeAll();
    ctx.app.hub.drop();
    return { revoked };
  });

  // {path, status, body?, method?, times?}: the next matching requests answer this instead.
  router.post("/api/_test/fail-route", async (ctx) => {
    const body = await ctx.json();
    const status = Number(body.status);
    if (typeof body.path !== "string" || !body.path.startsWith("/api/") || !Number.isInteger(status) || status < 100 || status > 599) {
      throw new HttpError(400, "Send {path: \"/api/…\", status: 100-599, body?, method?, times?}.");
    }
    const times = Number(body.times);
    ctx.app.test.failures.push({
      method: typeof body.method === "string" ? body.method.toUpperCase() : null,
      path: body.path,
      status,
      body: "body" in body ? body.body : { error: `The server answered ${status}.` },
      remaining: Number.isInteger(times) && times > 0 ? times : null,
    });
    return { failures: ctx.app.test.failures.length };
  });

  router.delete("/api/_test/fail-route", ({ app }) => {
    app.test.failures = [];
    return noContent();
  });

  // {features: string[], workspaceId?}: sets the optional features and tells the sockets.
  router.put("/api/_test/features", async (ctx) => {
    const body = await ctx.json();
    if (!Array.isArray(body.features) || !body.features.every((f) => typeof f === "string")) {
      throw new HttpError(400, "Send {features: [\"…\"]}.");
    }
    const store = ctx.app.store;
    const targets = typeof body.workspaceId === "string" ? [store.workspaces.get(body.workspaceId)] : [...store.workspaces.values()];
    for (const workspace of targets) {
      if (!workspace) throw new HttpError(404, "No workspace has that id.");
      workspace.capabilities.features = [...(body.features as string[])];
      ctx.app.hub.publish(workspace.id, { type: "workspace.updated", workspace: store.workspaceView(workspace) });
    }
    return { features: body.features };
  });

  // {capabilities: {…}, workspaceId?}: merges into the workspace's capabilities (features included).
  router.put("/api/_test/capabilities", async (ctx) => {
    const body = await ctx.json();
    const change = body.capabilities;
    if (!change || typeof change !== "object" || Array.isArray(change)) throw new HttpError(400, "Send {capabilities: {…}}.");
    const store = ctx.app.store;
    const targets = typeof body.workspaceId === "string" ? [store.workspaces.get(body.workspaceId)] : [...store.workspaces.values()];
    for (const workspace of targets) {
      if (!workspace) throw new HttpError(404, "No workspace has that id.");
      workspace.capabilities = { ...workspace.capabilities, ...(change as object) };
      ctx.app.hub.publish(workspace.id, { type: "workspace.updated", workspace: store.workspaceView(workspace) });
    }
    return {};
  });

  // {path, method?, times?}: the next matching requests wait, unanswered, until released: a slow
  // upload while a test types on, or a server that stops answering.
  router.post("/api/_test/hold-route", async (ctx) => {
    const body = await ctx.json();
    if (typeof body.path !== "string" || !body.path.startsWith("/api/") || body.path.startsWith("/api/_test/")) {
      throw new HttpError(400, "Send {path: \"/api/…\", method?, times?}.");
    }
    const times = Number(body.times);
    ctx.app.test.holds.push({
      method: typeof body.method === "string" ? body.method.toUpperCase() : null,
      path: body.path,
      remaining: Number.isInteger(times) && times > 0 ? times : null,
    });
    return { holds: ctx.app.test.holds.length, held: ctx.app.test.waiting.size };
  });

  // How many requests wait now; then releasing them all (they are answered as usual).
  router.get("/api/_test/hold-route", ({ app }) => ({ held: app.test.waiting.size }));
  router.delete("/api/_test/hold-route", ({ app }) => ({ released: app.releaseHeld() }));

  router.get("/api/_test/requests", ({ app }) => app.test.log);
  router.delete("/api/_test/requests", ({ app }) => {
    app.test.log = [];
    return noContent();
  });
}
