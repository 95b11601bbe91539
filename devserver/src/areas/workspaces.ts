import { randomInt } from "node:crypto";
import type { Ctx, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import type { Router } from "../router.ts";
import { DEFAULT_CAPABILITIES, type Store } from "../store.ts";
import type { MemberRecord, UserRecord, WorkspaceRecord } from "../types.ts";
import { requireText } from "./util.ts";

const CODE_ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

/** An invite code in its "XXXX-XXXX" form. */
export function newInviteCode(): string {
  let code = "";
  for (let i = 0; i < 8; i++) code += CODE_ALPHABET[randomInt(CODE_ALPHABET.length)];
  return `${code.slice(0, 4)}-${code.slice(4)}`;
}

const codeKey = (code: string) => code.toUpperCase().replace(/[^A-Z0-9]/g, "");

/** Adds a person to a workspace, into every room that everyone joins. */
function addPerson(store: Store, workspace: WorkspaceRecord, user: UserRecord, role: "owner" | "member"): MemberRecord {
  const member: MemberRecord = {
    id: store.newId("mem"),
    workspaceId: workspace.id,
    userId: user.id,
    kind: "human",
    handle: store.freeHandle(workspace.id, user.name.split(/\s+/)[0] ?? user.email.split("@")[0] ?? "member"),
    displayName: user.name,
    photoUrl: user.photoUrl,
    portraitId: null,
    email: user.email,
    role,
    title: user.title,
    pronouns: user.pronouns,
    about: user.about,
    timeZone: user.timeZone,
    status: user.status,
    hidden: false,
    removedAt: null,
    joinedAt: new Date().toISOString(),
  };
  store.members.set(member.id, member);
  for (const room of store.conversationsOf(workspace.id)) {
    if (room.kind === "room" && room.autoJoin && !room.archivedAt) room.memberIds.push(member.id);
  }
  return member;
}

function requireOwner(ctx: Ctx) {
  const membership = ctx.membership();
  if (membership.member.role !== "owner") throw new HttpError(403, "Only owners of the workspace can do that.");
  return membership;
}

/** Workspaces: the directory, creating and joining, the current workspace and its invite code. */
export function registerWorkspaces(router: Router<Handler>): void {
  router.get("/api/workspaces", (ctx) => {
    const user = ctx.user();
    return ctx.app.store.membershipsOf(user.id).map((m) => ctx.app.store.workspaceSummary(m));
  });

  router.post("/api/workspaces", async (ctx) => {
    const user = ctx.user();
    const name = requireText(await ctx.json(), "name", "Give the workspace a name.");
    const store = ctx.app.store;
    const workspace: WorkspaceRecord = {
      id: store.newId("ws"),
      name,
      logoUrl: null,
      inviteCode: newInviteCode(),
      createdAt: new Date().toISOString(),
      capabilities: { ...DEFAULT_CAPABILITIES, maxUploadBytes: store.maxUploadBytes, features: [] },
    };
    store.workspaces.set(workspace.id, workspace);
    const owner = addPerson(store, workspace, user, "owner");
    store.addConversation({
      workspaceId: workspace.id,
      kind: "room",
      name: "general",
      icon: "hash",
      autoJoin: true,
      memberIds: [owner.id],
      createdBy: owner.id,
      createdAt: store.now(),
    });
    return store.workspaceView(workspace);
  });

  router.post("/api/workspaces/join", async (ctx) => {
    const user = ctx.user();
    const code = codeKey(requireText(await ctx.json(), "inviteCode", "Enter the invite code."));
    const store = ctx.app.store;
    const workspace = [...store.workspaces.values()].find((w) => codeKey(w.inviteCode) === code);
    if (!workspace) throw new HttpError(404, "That invite code doesn't match a workspace. Check it with whoever sent it.");
    if (!store.memberIn(workspace.id, user.id)) {
      const member = addPerson(store, workspace, user, "member");
      workspace.inviteUses = (workspace.inviteUses ?? 0) + 1;
      ctx.app.hub.publish(workspace.id, { type: "member.updated", member: store.memberView(member) });
      for (const room of store.conversationsOf(workspace.id)) {
        if (room.memberIds.includes(member.id)) {
          for (const other of store.membersOf(workspace.id)) {
            ctx.app.hub.publish(workspace.id, { type: "conversation.updated", conversation: store.conversationView(room, other) }, (m) => m.id === other.id);
          }
        }
      }
    }
    return store.workspaceView(workspace);
  });

  router.get("/api/workspace", (ctx) => ctx.app.store.workspaceView(ctx.membership().workspace));

  router.patch("/api/workspace", async (ctx) => {
    const { workspace } = requireOwner(ctx);
    const body = await ctx.json();
    if (typeof body.name === "string") {
      if (!body.name.trim()) throw new HttpError(400, "Give the workspace a name.");
      if (body.name.trim().length > 80) throw new HttpError(400, "Keep the workspace's name to 80 characters.");
      workspace.name = body.name.trim();
    }
    if (typeof body.description === "string") {
      if (body.description.trim().length > 280) throw new HttpError(400, "Keep the description to 280 characters.");
      workspace.description = body.description.trim();
    }
    const view = ctx.app.store.workspaceView(workspace);
    ctx.app.hub.publish(workspace.id, { type: "workspace.updated", workspace: view });
    return view;
  });

  router.post("/api/workspace/invite-code", (ctx) => {
    const { workspace, member } = requireOwner(ctx);
    workspace.inviteCode = newInviteCode();
    workspace.inviteCreatedAt = new Date().toISOString();
    workspace.inviteCreatedBy = member.id;
    workspace.inviteUses = 0;
    const view = ctx.app.store.workspaceView(workspace);
    ctx.app.hub.publish(workspace.id, { type: "workspace.updated", workspace: view });
    return { inviteCode: workspace.inviteCode };
  });
}
