import type { Ctx, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import type { Router } from "../router.ts";
import type { WorkspaceRecord } from "../types.ts";
import { servicesOf, workspaceSettingsView, type OwnMail, type OwnStorage, type Services } from "./workspaceServices.ts";

/**
 * A workspace's own file storage and e-mail. Nothing outside is contacted: a save "checks the
 * bucket" by a fixed rule, and test mails land in an outbox that a test control reads. Credentials
 * are held in memory only while the server has a secret key, and are never answered back.
 */

function requireOwner(ctx: Ctx) {
  const membership = ctx.membership();
  if (membership.member.role !== "owner") throw new HttpError(403, "Only owners of the workspace can do that.");
  return membership;
}

/** Capabilities follow the workspace's own services and the server's; every socket hears it. */
function publishCapabilities(ctx: Ctx, workspace: WorkspaceRecord) {
  const state = servicesOf(ctx.app.store);
  workspace.capabilities.files = state.storage.has(workspace.id) || state.server.files;
  workspace.capabilities.mail = state.mail.has(workspace.id) || state.server.mail;
  ctx.app.hub.publish(workspace.id, { type: "workspace.updated", workspace: ctx.app.store.workspaceView(workspace) });
}

const text = (body: Record<string, unknown>, field: string) => (typeof body[field] === "string" ? (body[field] as string).trim() : "");

function requireSecrets(state: Services) {
  if (!state.hasSecretKey) {
    throw new HttpError(409, "settings.no_secret_key: the server has no secret key, so it can't store credentials.");
  }
}

const KINDS: [string, RegExp][] = [
  ["image", /^image\//],
  ["video", /^video\//],
  ["audio", /^audio\//],
  ["document", /^application\/(pdf|msword|vnd\.)/],
  ["code", /^(text\/|application\/(json|xml|javascript))/],
];

const kindOf = (contentType: string) => KINDS.find(([, pattern]) => pattern.test(contentType))?.[0] ?? "other";

export function registerWorkspaceSettings(router: Router<Handler>): void {
  router.get("/api/workspace/settings", (ctx) => {
    const { workspace } = requireOwner(ctx);
    return workspaceSettingsView(ctx.app.store, workspace.id);
  });

  router.put("/api/workspace/settings/storage", async (ctx) => {
    const { workspace } = requireOwner(ctx);
    const state = servicesOf(ctx.app.store);
    requireSecrets(state);
    const body = await ctx.json();
    state.saves.push({ kind: "storage", fields: Object.keys(body).sort() });
    const saved = state.storage.get(workspace.id);
    const next: OwnStorage = {
      endpoint: text(body, "endpoint"),
      region: text(body, "region"),
      bucket: text(body, "bucket"),
      accessKeyId: text(body, "accessKeyId"),
      forcePathStyle: body.forcePathStyle === true,
      prefix: text(body, "prefix"),
      secretAccessKey: typeof body.secretAccessKey === "string" && body.secretAccessKey ? body.secretAccessKey : (saved?.secretAccessKey ?? ""),
    };
    if (!next.endpoint || !next.bucket || !next.accessKeyId) throw new HttpError(400, "Enter the endpoint, the bucket and the access key ID.");
    if (!next.secretAccessKey) throw new HttpError(400, "Enter the secret access key.");
    if (next.bucket === "unreachable") {
      throw new HttpError(400, `storage.unreachable: couldn't reach the bucket "${next.bucket}" at ${next.endpoint}. Check the endpoint and that the bucket exists.`);
    }
    state.storage.set(workspace.id, next);
    publishCapabilities(ctx, workspace);
    return workspaceSettingsView(ctx.app.store, workspace.id);
  });

  router.delete("/api/workspace/settings/storage", (ctx) => {
    const { workspace } = requireOwner(ctx);
    const state = servicesOf(ctx.app.store);
    state.storage.delete(workspace.id);
    publishCapabilities(ctx, workspace);
    return workspaceSettingsView(ctx.app.store, workspace.id);
  });

  router.put("/api/workspace/settings/mail", async (ctx) => {
    const { workspace } = requireOwner(ctx);
    const state = servicesOf(ctx.app.store);
    requireSecrets(state);
    const body = await ctx.json();
    state.saves.push({ kind: "mail", fields: Object.keys(body).sort() });
    const saved = state.mail.get(workspace.id);
    const port = Number(body.port);
    const next: OwnMail = {
      host: text(body, "host"),
      port,
      secure: body.secure === true,
      user: text(body, "user"),
      from: text(body, "from"),
      password: typeof body.password === "string" && body.password ? body.password : (saved?.password ?? ""),
    };
    if (!next.host || !next.from) throw new HttpError(400, "Enter the SMTP server and the From address.");
    if (!Number.isInteger(port) || port < 1 || port > 65535) throw new HttpError(400, "The port is a whole number from 1 to 65535.");
    if (next.user && !next.password) throw new HttpError(400, "Enter the password for that username.");
    state.mail.set(workspace.id, next);
    publishCapabilities(ctx, workspace);
    return workspaceSettingsView(ctx.app.store, workspace.id);
  });

  router.delete("/api/workspace/settings/mail", (ctx) => {
    const { workspace } = requireOwner(ctx);
    const state = servicesOf(ctx.app.store);
    state.mail.delete(workspace.id);
    publishCapabilities(ctx, workspace);
    return workspaceSettingsView(ctx.app.store, workspace.id);
  });

  router.post("/api/workspace/settings/mail/test", async (ctx) => {
    const { workspace, member } = requireOwner(ctx);
    const state = servicesOf(ctx.app.store);
    if (!workspace.capabilities.mail) throw new HttpError(409, "Email isn't set up for this workspace.");
    const body = await ctx.json();
    const to = typeof body.to === "string" && body.to.trim() ? body.to.trim() : member.email;
    if (!/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(to)) throw new HttpError(400, "That doesn't look like an email address.");
    const own = state.mail.get(workspace.id);
    state.outbox.push({ to, from: own?.from ?? "Quorvane <noreply@quorvane.local>", subject: `Test email from ${workspace.name}`, workspaceId: workspace.id, at: new Date().toISOString() });
    return {};
  });

  router.get("/api/workspace/settings/storage/usage", (ctx) => {
    const { workspace } = requireOwner(ctx);
    const byKind = new Map<string, { kind: string; count: number; bytes: number }>();
    let bytes = 0;
    let count = 0;
    for (const file of ctx.app.store.files.values()) {
      if (file.workspaceId !== workspace.id) continue;
      const kind = kindOf(file.contentType);
      const entry = byKind.get(kind) ?? { kind, count: 0, bytes: 0 };
      entry.count += 1;
      entry.bytes += file.size;
      byKind.set(kind, entry);
      bytes += file.size;
      count += 1;
    }
    return { bytes, count, byKind: [...byKind.values()] };
  });
}

/** Test controls: take the secret key away (or give it back), and read the outbox and the saves. */
export function registerWorkspaceSettingsTestControls(router: Router<Handler>): void {
  router.put("/api/_test/secret-key", async (ctx) => {
    const body = await ctx.json();
    servicesOf(ctx.app.store).hasSecretKey = body.present !== false;
    return { present: servicesOf(ctx.app.store).hasSecretKey };
  });
  router.get("/api/_test/outbox", ({ app }) => servicesOf(app.store).outbox);
  router.get("/api/_test/settings-saves", ({ app }) => servicesOf(app.store).saves);
}
