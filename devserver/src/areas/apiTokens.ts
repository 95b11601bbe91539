import { randomBytes, timingSafeEqual } from "node:crypto";
import type { ApiTokenGrant, Ctx, Handler } from "../routing.ts";
import { tokenDigest } from "../auth.ts";
import { HttpError } from "../http.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import { notFound } from "./util.ts";

/*
 * People's own API tokens. The secret is answered once when made and kept only as its SHA-256
 * digest, compared in constant time. A token acts as its person in its workspace while it is
 * active, unexpired and tokens are allowed there, and only within its access and areas; owners
 * see everyone's and can turn them off.
 */

const API_TOKEN_PREFIX = "qvp_";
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

/* What a token reaches: each address belongs to one area (the first pattern that matches). */
const AREA_OF: readonly [RegExp, string][] = [
  [/^\/api\/rooms\/[^/]+\/(messages|pins|read|notes|message-actions)(\/|$)/, "messages"],
  [/^\/api\/rooms\/[^/]+\/files(\/|$)/, "files"],
  [/^\/api\/rooms\/[^/]+\/polls(\/|$)/, "polls"],
  [/^\/api\/rooms\/[^/]+\/runs(\/|$)/, "agents"],
  [/^\/api\/(rooms|dms|conversations)(\/|$)/, "rooms"],
  [/^\/api\/messages(\/|$)/, "messages"],
  [/^\/api\/polls(\/|$)/, "polls"],
  [/^\/api\/files(\/|$)/, "files"],
  [/^\/api\/todos(\/|$)/, "todos"],
  [/^\/api\/search$/, "search"],
  [/^\/api\/members(\/|$)/, "members"],
  [/^\/api\/(agents|runs|agent-chats|agent-configs|agent-directory|agent-tools|approvals|activity\/runs)(\/|$)/, "agents"],
];

/** Read-only addresses any token reaches: who it acts as and what the server offers. */
const ALWAYS_READABLE = /^\/api\/(me|capabilities|server)$/;

/* Only an admin token may rename, archive or move rooms, add and remove people, and delete files and to-dos. */
const ADMIN_ACTIONS: readonly [string, RegExp][] = [
  ["PATCH", /^\/api\/rooms\/[^/]+$/],
  ["DELETE", /^\/api\/rooms\/[^/]+$/],
  ["POST", /^\/api\/rooms\/[^/]+\/(archive|restore|move)$/],
  ["POST", /^\/api\/rooms\/[^/]+\/members$/],
  ["DELETE", /^\/api\/rooms\/[^/]+\/members\/[^/]+$/],
  ["PATCH", /^\/api\/members\/[^/]+\/role$/],
  ["DELETE", /^\/api\/files\/[^/]+(\/versions\/[^/]+)?$/],
  ["POST", /^\/api\/files\/[^/]+\/versions\/[^/]+\/purge$/],
  ["DELETE", /^\/api\/todos\/[^/]+$/],
];

const AREA_LABEL: Record<string, string> = {
  rooms: "rooms",
  messages: "messages",
  files: "files",
  todos: "to-dos",
  polls: "polls",
  search: "search",
  members: "people",
  agents: "agents and runs",
};

/** Why a token may not make this request, or null when it may. */
function tokenRefusal(grant: Pick<ApiTokenGrant, "access" | "areas">, method: string, path: string): string | null {
  const reading = method === "GET" || method === "HEAD";
  if (ALWAYS_READABLE.test(path)) return reading ? null : "This API token can only read your account.";
  const area = AREA_OF.find(([pattern]) => pattern.test(path))?.[1];
  if (!area) return "An API token can't reach that. Sign in to Quorvane to do it.";
  if (grant.areas.length > 0 && !grant.areas.includes(area)) return `This API token doesn't reach ${AREA_LABEL[area]}.`;
  if (reading) return null;
  if (grant.access === "read") return "This API token can only read.";
  if (grant.access !== "admin" && ADMIN_ACTIONS.some(([m, pattern]) => m === method && pattern.test(path))) {
    return "That needs an API token with admin access.";
  }
  return null;
}

/**
 * What a bearer API token grants, or null when it isn't one, or is revoked, expired or switched
 * off. A token acts only in its own workspace and only as its access and areas allow (403 past
 * them). Marks it used when the request is let through.
 */
export function apiTokenGrant(store: Store, bearer: string, request: { method: string; path: string; workspaceId: string | null }): ApiTokenGrant | null {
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
  if (request.workspaceId !== null && request.workspaceId !== found.workspaceId) {
    throw new HttpError(403, "This API token works only in the workspace it was made in.");
  }
  const refusal = tokenRefusal(found, request.method, request.path);
  if (refusal) throw new HttpError(403, refusal);
  found.lastUsedAt = new Date().toISOString();
  return { userId: found.userId, workspaceId: found.workspaceId, access: found.access, areas: [...found.areas] };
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
