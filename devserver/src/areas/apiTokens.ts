import { randomBytes, timingSafeEqual } from "node:crypto";
import type { Ctx, Handler } from "../app.ts";
import { tokenDigest } from "../auth.ts";
import { HttpError } from "../http.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import { notFound } from "./util.ts";

/*
 * People's own API tokens. The secret is answered once when made and kept only as its SHA-256
 * digest, compared in constant time. A token acts as its person in its workspace while it is
 * active, unexpired and tokens are allowed there; owners see everyone's and can turn them off.
 */

export const API_TOKEN_PREFIX = "qvp_";
const ACCESS = ["read", "write", "admin"];
const AREAS = ["rooms", "messages", "files", "todos", "polls", "search", "members", "agents"];
const MAX_NAME = 60;

interface ApiTokenRecord {
  id: string;
  workspaceId: string;
  memberId: string;
  userId: string;
  name: string;
  access: string;
  areas: string[];
  digest: string;
  hint: string;
  createdAt: string;
  lastUsedAt: string | null;
  expiresAt: string | null;
  revokedAt: string | null;
  revokedBy: string | null;
}

interface TokenState {
  tokens: ApiTokenRecord[];
  /** Workspaces where tokens are turned off. */
  off: Set<string>;
}

const states = new WeakMap<Store, TokenState>();

function stateOf(store: Store): TokenState {
  let state = states.get(store);
  if (!state) {
    state = { tokens: [], off: new Set() };
    states.set(store, state);
  }
  return state;
}

function tokenState(token: ApiTokenRecord, now: number): "active" | "revoked" | "expired" {
  if (token.revokedAt) return "revoked";
  if (token.expiresAt && Date.parse(token.expiresAt) <= now) return "expired";
  return "active";
}

function view(token: ApiTokenRecord) {
  const { digest: _d, userId: _u, workspaceId: _w, ...fields } = token;
  return { ...fields, state: tokenState(token, Date.now()) };
}

/**
 * The user a bearer API token stands for, or null when it isn't one, or is revoked, expired or
 * switched off. Marks it used.
 */
export function apiTokenUser(store: Store, bearer: string): string | null {
  if (!bearer.startsWith(API_TOKEN_PREFIX)) return null;
  const state = stateOf(store);
  const digest = Buffer.from(tokenDigest(bearer), "hex");
  let found: ApiTokenRecord | null = null;
  for (const token of state.tokens) {
    if (timingSafeEqual(Buffer.from(token.digest, "hex"), digest)) found = token;
  }
  if (!found || tokenState(found, Date.now()) !== "active" || state.off.has(found.workspaceId)) return null;
  const member = store.members.get(found.memberId);
  if (!member || member.removedAt) return null;
  found.lastUsedAt = new Date().toISOString();
  return found.userId;
}

function list(state: TokenState, workspaceId: string, memberId?: string) {
  return {
    enabled: !state.off.has(workspaceId),
    tokens: state.tokens
      .filter((t) => t.workspaceId === workspaceId && (!memberId || t.memberId === memberId))
      .sort((a, b) => b.createdAt.localeCompare(a.createdAt))
      .map(view),
  };
}

function requireOwner(ctx: Ctx) {
  const membership = ctx.membership();
  if (membership.member.role !== "owner") throw new HttpError(403, "Only owners of the workspace can do that.");
  return membership;
}

export function registerApiTokens(router: Router<Handler>): void {
  router.get("/api/me/api-tokens", (ctx) => {
    const { member, workspace } = ctx.membership();
    return list(stateOf(ctx.app.store), workspace.id, member.id);
  });

  router.post("/api/me/api-tokens", async (ctx) => {
    const { member, workspace, user } = ctx.membership();
    const store = ctx.app.store;
    const state = stateOf(store);
    if (state.off.has(workspace.id)) throw new HttpError(403, "A workspace owner turned API tokens off here.");
    const body = await ctx.json();
    const name = typeof body.name === "string" ? body.name.trim() : "";
    if (!name) throw new HttpError(400, "name: Say what the token is for.");
    if (name.length > MAX_NAME) throw new HttpError(400, `name: Keep the name under ${MAX_NAME} characters.`);
    const access = typeof body.access === "string" && ACCESS.includes(body.access) ? body.access : null;
    if (!access) throw new HttpError(400, "access: Choose what the token can do.");
    const areas = Array.isArray(body.areas) ? body.areas : [];
    if (!areas.every((a: unknown) => typeof a === "string" && AREAS.includes(a))) throw new HttpError(400, "areas: That isn't a part of Quorvane a token can reach.");
    let expiresAt: string | null = null;
    if (body.expiresAt !== null && body.expiresAt !== undefined) {
      const at = typeof body.expiresAt === "string" ? Date.parse(body.expiresAt) : NaN;
      if (Number.isNaN(at) || at <= Date.now()) throw new HttpError(400, "expiresAt: Choose a time in the future.");
      expiresAt = new Date(at).toISOString();
    }
    const secret = `${API_TOKEN_PREFIX}${randomBytes(32).toString("base64url")}`;
    const record: ApiTokenRecord = {
      id: store.newId("tok"),
      workspaceId: workspace.id,
      memberId: member.id,
      userId: user.id,
      name,
      access,
      areas: [...new Set(areas as string[])],
      digest: tokenDigest(secret),
      hint: secret.slice(-4),
      createdAt: new Date().toISOString(),
      lastUsedAt: null,
      expiresAt,
      revokedAt: null,
      revokedBy: null,
    };
    state.tokens.push(record);
    return { token: view(record), secret };
  });

  router.delete("/api/me/api-tokens/:tokenId", (ctx) => {
    const { member, workspace } = ctx.membership();
    const token = stateOf(ctx.app.store).tokens.find((t) => t.id === ctx.params.tokenId && t.workspaceId === workspace.id && t.memberId === member.id);
    if (!token) throw notFound("token");
    if (!token.revokedAt) {
      token.revokedAt = new Date().toISOString();
      token.revokedBy = member.id;
    }
    return view(token);
  });

  router.get("/api/workspace/api-tokens", (ctx) => {
    const { workspace } = requireOwner(ctx);
    return list(stateOf(ctx.app.store), workspace.id);
  });

  router.put("/api/workspace/api-tokens/settings", async (ctx) => {
    const { workspace } = requireOwner(ctx);
    const body = await ctx.json();
    if (typeof body.enabled !== "boolean") throw new HttpError(400, "enabled: Say whether tokens are allowed.");
    const state = stateOf(ctx.app.store);
    if (body.enabled) state.off.delete(workspace.id);
    else state.off.add(workspace.id);
    return { enabled: body.enabled };
  });

  router.delete("/api/workspace/api-tokens/:tokenId", (ctx) => {
    const { workspace, member } = requireOwner(ctx);
    const token = stateOf(ctx.app.store).tokens.find((t) => t.id === ctx.params.tokenId && t.workspaceId === workspace.id);
    if (!token) throw notFound("token");
    if (!token.revokedAt) {
      token.revokedAt = new Date().toISOString();
      token.revokedBy = member.id;
    }
    return view(token);
  });
}
