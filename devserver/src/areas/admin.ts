import type { Ctx, Handler } from "../routing.ts";
import { HttpError, noContent } from "../http.ts";
import { parseMultipart } from "../multipart.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { MemberRecord } from "../types.ts";
import { fileUrl } from "./fileLinks.ts";
import { notFound } from "./util.ts";
import { servicesOf } from "./workspaceServices.ts";

/*
 * Running a workspace: its logo, owners, removing people, e-mailed invites, the audit trail and
 * pausing new agent work. Only owners change things; members read what concerns them.
 */

interface AuditEvent {
  id: string;
  workspaceId: string;
  action: string;
  at: string;
  actorKind: "system" | "person";
  actorId: string | null;
  agentId: string | null;
  requesterId: string | null;
}

interface AdminState {
  audit: AuditEvent[];
  pausedAt: Map<string, string>;
}

const states = new WeakMap<Store, AdminState>();

function adminOf(store: Store): AdminState {
  let state = states.get(store);
  if (!state) states.set(store, (state = { audit: [], pausedAt: new Map() }));
  return state;
}

function recordAudit(store: Store, fields: Omit<AuditEvent, "id" | "at"> & { at?: string }): AuditEvent {
  const event: AuditEvent = { id: store.newId("aud"), at: fields.at ?? new Date().toISOString(), ...fields };
  adminOf(store).audit.push(event);
  return event;
}

/** Invites to addresses at this domain bounce, so the failure path can be seen. */
const BOUNCING_DOMAIN = "bounce.example";
const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const LOGO_TYPES = ["image/png", "image/jpeg", "image/webp"];
const LOGO_MAX_BYTES = 5 * 1024 * 1024;
const AUDIT_PAGE_MAX = 100;

function requireOwner(ctx: Ctx) {
  const membership = ctx.membership();
  if (membership.member.role !== "owner") throw new HttpError(403, "Only owners of the workspace can do that.");
  return membership;
}

function pauseView(store: Store, workspaceId: string) {
  return {
    workspacePausedAt: adminOf(store).pausedAt.get(workspaceId) ?? null,
    pausedAgentIds: store
      .membersOf(workspaceId)
      .filter((m) => m.kind === "agent" && !m.removedAt && m.agent?.pausedAt)
      .map((m) => m.id),
  };
}

/** Events a member may read: everything for owners; otherwise theirs, their requests and their agents'. */
function concerns(store: Store, event: AuditEvent, member: MemberRecord): boolean {
  if (member.role === "owner") return true;
  if (event.actorId === member.id || event.requesterId === member.id) return true;
  const agent = event.agentId ? store.members.get(event.agentId) : undefined;
  return Boolean(agent?.agent && (agent.agent.ownerMemberId === member.id || agent.agent.maintainers.includes(member.id)));
}

function publishMember(ctx: Ctx, member: MemberRecord) {
  ctx.app.hub.publish(member.workspaceId, { type: "member.updated", member: ctx.app.store.memberView(member) });
}

export function registerAdmin(router: Router<Handler>): void {
  router.put("/api/workspace/logo", async (ctx) => {
    const { member, workspace } = requireOwner(ctx);
    if (!workspace.capabilities.files) throw new HttpError(400, "A logo needs the workspace's file storage, which isn't on.");
    const parts = parseMultipart(ctx.req.headers["content-type"], await ctx.raw(LOGO_MAX_BYTES + 64 * 1024));
    const file = parts.find((part) => part.name === "file");
    if (!file) throw new HttpError(400, "Choose a picture.");
    if (!LOGO_TYPES.includes(file.contentType)) throw new HttpError(400, "Use a PNG, JPEG or WebP picture.");
    if (file.data.length > LOGO_MAX_BYTES) throw new HttpError(413, "That picture is over 5 MB.");
    const record = ctx.app.store.addFile(workspace.id, member.id, "logo", file.contentType, file.data);
    workspace.logoUrl = fileUrl(ctx, record.id);
    ctx.app.hub.publish(workspace.id, { type: "workspace.updated", workspace: ctx.app.store.workspaceView(workspace) });
    return noContent();
  });

  router.delete("/api/workspace/logo", (ctx) => {
    const { workspace } = requireOwner(ctx);
    workspace.logoUrl = null;
    ctx.app.hub.publish(workspace.id, { type: "workspace.updated", workspace: ctx.app.store.workspaceView(workspace) });
    return noContent();
  });

  router.patch("/api/members/:id/role", async (ctx) => {
    const { workspace } = requireOwner(ctx);
    const store = ctx.app.store;
    const target = store.members.get(ctx.params.id!);
    if (!target || target.workspaceId !== workspace.id || target.removedAt || target.kind !== "human") throw notFound("person");
    const role = (await ctx.json()).role;
    if (role !== "owner" && role !== "member") throw new HttpError(400, "A role is owner or member.");
    const owners = store.membersOf(workspace.id).filter((m) => m.kind === "human" && !m.removedAt && m.role === "owner");
    if (role === "member" && target.role === "owner" && owners.length <= 1) throw new HttpError(409, "A workspace needs at least one owner. Make someone else an owner first.");
    target.role = role;
    publishMember(ctx, target);
    return store.memberView(target);
  });

  router.post("/api/workspace/invites", async (ctx) => {
    const { member, workspace } = ctx.membership();
    if (!workspace.capabilities.mail) throw new HttpError(409, "Email isn't set up for this workspace. Share the invite code instead.");
    const body = await ctx.json();
    if (!Array.isArray(body.emails) || body.emails.length === 0) throw new HttpError(400, "Give at least one address.");
    if (body.emails.length > 50) throw new HttpError(400, "Send at most 50 invites at once.");
    const sent: string[] = [];
    const failed: string[] = [];
    const outbox = servicesOf(ctx.app.store).outbox;
    const own = servicesOf(ctx.app.store).mail.get(workspace.id);
    for (const raw of body.emails) {
      const to = typeof raw === "string" ? raw.trim().toLowerCase() : "";
      if (!EMAIL.test(to) || to.endsWith(`@${BOUNCING_DOMAIN}`)) {
        failed.push(typeof raw === "string" ? raw.trim() : String(raw));
        continue;
      }
      outbox.push({ to, from: own?.from ?? "Quorvane <noreply@quorvane.local>", subject: `${member.displayName} invited you to ${workspace.name}`, workspaceId: workspace.id, at: new Date().toISOString() });
      sent.push(to);
    }
    return { sent, failed };
  });

  router.get("/api/audit", (ctx) => {
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    const before = ctx.query.get("before");
    const limit = Math.max(1, Math.min(AUDIT_PAGE_MAX, Number(ctx.query.get("limit")) || 50));
    const events = adminOf(store)
      .audit.filter((e) => e.workspaceId === workspace.id && (!before || e.at < before) && concerns(store, e, member))
      .sort((a, b) => (a.at < b.at ? 1 : a.at > b.at ? -1 : 0))
      .slice(0, limit)
      .map(({ workspaceId: _w, ...event }) => event);
    return { events };
  });

  router.get("/api/workspace/pause", (ctx) => {
    const { workspace } = requireOwner(ctx);
    return pauseView(ctx.app.store, workspace.id);
  });

  router.post("/api/workspace/pause", async (ctx) => {
    const { member, workspace } = requireOwner(ctx);
    const paused = (await ctx.json()).paused;
    if (typeof paused !== "boolean") throw new HttpError(400, "Say whether the workspace is paused.");
    const state = adminOf(ctx.app.store);
    const was = state.pausedAt.has(workspace.id);
    if (paused && !was) state.pausedAt.set(workspace.id, new Date().toISOString());
    if (!paused && was) state.pausedAt.delete(workspace.id);
    if (paused !== was) {
      recordAudit(ctx.app.store, { workspaceId: workspace.id, action: paused ? "workspace.paused" : "workspace.resumed", actorKind: "person", actorId: member.id, agentId: null, requesterId: null });
    }
    return pauseView(ctx.app.store, workspace.id);
  });
}

const DEMO_ACTIONS: [string, "owner" | "theo" | "priya" | "system", "scout" | "quill" | null, "theo" | "priya" | null][] = [
  ["run.approved", "owner", "scout", "theo"],
  ["run.declined", "theo", "quill", "priya"],
  ["agent.sharing_changed", "owner", "scout", null],
  ["run.cancelled", "priya", "scout", "priya"],
  ["access_grant.created", "theo", "quill", "priya"],
  ["run.refused_at_start", "system", "quill", "priya"],
  ["agent.paused", "theo", "quill", null],
  ["agent.resumed", "theo", "quill", null],
  ["todo.paused", "owner", "scout", "theo"],
  ["project.created", "owner", null, null],
  ["access_policy.created", "owner", "scout", "priya"],
  ["run.stopped_requester_removed", "system", "scout", "theo"],
];

/** A trail of a little over fifty events in the last weeks, so a second page exists. */
export function seedAudit(store: Store, demo: { workspaceId: string; owner: MemberRecord; theo: MemberRecord; priya: MemberRecord; scout: MemberRecord; quill: MemberRecord }): void {
  const now = Date.now();
  const who = { owner: demo.owner.id, theo: demo.theo.id, priya: demo.priya.id, system: null };
  for (let i = 0; i < 56; i++) {
    const [action, actor, agent, requester] = DEMO_ACTIONS[i % DEMO_ACTIONS.length]!;
    recordAudit(store, {
      workspaceId: demo.workspaceId,
      action,
      at: new Date(now - (i + 1) * 5 * 3600_000).toISOString(),
      actorKind: actor === "system" ? "system" : "person",
      actorId: who[actor],
      agentId: agent ? demo[agent].id : null,
      requesterId: requester ? demo[requester].id : null,
    });
  }
}
