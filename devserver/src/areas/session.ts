import type { Handler } from "../routing.ts";
import { hashPassword, verifyPassword } from "../auth.ts";
import { HttpError, noContent } from "../http.ts";
import { parseMultipart } from "../multipart.ts";
import type { Router } from "../router.ts";
import type { UserRecord } from "../types.ts";
import { fileUrl } from "./fileLinks.ts";
import { requireText } from "./util.ts";

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const MIN_PASSWORD = 8;

/** Server facts, sign-up, sign-in, sign-out and the signed-in person. */
export function registerSession(router: Router<Handler>): void {
  router.get("/api/server", ({ app }) => ({
    name: "Quorvane",
    version: app.store.serverVersion,
    mail: true,
    signup: true,
    demo: true,
    workspaces: app.store.workspaces.size,
  }));

  router.post("/api/auth/signup", async (ctx) => {
    const body = await ctx.json();
    const name = requireText(body, "name", "Enter your name.");
    const email = requireText(body, "email", "Enter your email address.");
    const password = typeof body.password === "string" ? body.password : "";
    if (!EMAIL.test(email)) throw new HttpError(400, "That doesn't look like an email address.");
    if (password.length < MIN_PASSWORD) {
      throw new HttpError(400, `Choose a password of at least ${MIN_PASSWORD} characters.`);
    }
    if (ctx.app.test.refuseAuth) throw new HttpError(503, "Sign-ups are paused on this server. Try again later.");
    const store = ctx.app.store;
    if (store.userByEmail(email)) throw new HttpError(409, "There's already an account with that email. Sign in instead.");
    const user: UserRecord = {
      id: store.newId("usr"),
      name,
      email,
      passwordHash: hashPassword(password),
      title: "",
      pronouns: "",
      timeZone: "UTC",
      about: "",
      status: null,
      photoUrl: null,
    };
    store.users.set(user.id, user);
    return { token: store.tokens.issue(user.id), me: store.meView(user, null) };
  });

  router.post("/api/auth/login", async (ctx) => {
    const body = await ctx.json();
    const email = typeof body.email === "string" ? body.email : "";
    const password = typeof body.password === "string" ? body.password : "";
    const store = ctx.app.store;
    const user = store.userByEmail(email);
    // Check the password even for an unknown address so both cost the same.
    const ok = verifyPassword(password, user?.passwordHash ?? DUMMY_HASH) && Boolean(user);
    if (!ok || !user || ctx.app.test.refuseAuth) {
      throw new HttpError(401, "That email and password don't match an account here.");
    }
    return { token: store.tokens.issue(user.id), me: store.meView(user, null) };
  });

  router.post("/api/auth/logout", (ctx) => {
    const token = ctx.token();
    if (token) ctx.app.store.tokens.revoke(token);
    return {};
  });

  router.get("/api/me", (ctx) => {
    const user = ctx.user();
    const header = ctx.req.headers["x-workspace-id"];
    // An API token answers for the workspace it was made in.
    return ctx.app.store.meView(user, ctx.apiToken()?.workspaceId ?? (typeof header === "string" && header ? header : null));
  });

  router.patch("/api/me", async (ctx) => {
    const user = ctx.user();
    const body = await ctx.json();
    const store = ctx.app.store;
    const fields: Partial<Record<(typeof PROFILE_LIMITS)[number][0], string>> = {};
    for (const [field, limit, label] of PROFILE_LIMITS) {
      const value = body[field];
      if (value === undefined) continue;
      if (typeof value !== "string") throw new HttpError(400, `${label} must be text.`);
      const trimmed = value.trim();
      if (trimmed.length > limit) throw new HttpError(400, `${label} can be at most ${limit} characters.`);
      if (field === "timeZone" && trimmed && !knownZone(trimmed)) throw new HttpError(400, "Choose a time zone from the list.");
      fields[field] = trimmed;
    }
    if (fields.name === "") throw new HttpError(400, "Enter your name.");
    const status = "status" in body ? readStatus(body.status) : undefined;
    Object.assign(user, fields);
    if (status !== undefined) user.status = status;
    for (const member of store.membershipsOf(user.id)) {
      member.displayName = user.name;
      member.title = user.title;
      member.pronouns = user.pronouns;
      member.timeZone = user.timeZone;
      member.about = user.about;
      member.status = user.status;
      ctx.app.hub.publish(member.workspaceId, { type: "member.updated", member: store.memberView(member) });
    }
    const header = ctx.req.headers["x-workspace-id"];
    return store.meView(user, typeof header === "string" && header ? header : null);
  });

  // The photo is this workspace's own: each workspace keeps its own picture of the person.
  router.put("/api/me/photo", async (ctx) => {
    const { member, workspace } = ctx.membership();
    if (!workspace.capabilities.files) throw new HttpError(400, "Photos need the workspace's file storage, which isn't on.");
    const parts = parseMultipart(ctx.req.headers["content-type"], await ctx.raw(PHOTO_MAX_BYTES + 64 * 1024));
    const file = parts.find((part) => part.name === "file");
    if (!file) throw new HttpError(400, "Choose a picture.");
    if (!PHOTO_TYPES.includes(file.contentType)) throw new HttpError(400, "Use a PNG, JPEG or WebP picture.");
    if (file.data.length > PHOTO_MAX_BYTES) throw new HttpError(413, "That picture is over 5 MB.");
    const store = ctx.app.store;
    const record = store.addFile(workspace.id, member.id, "photo", file.contentType, file.data);
    member.photoUrl = fileUrl(ctx, record.id);
    ctx.app.hub.publish(workspace.id, { type: "member.updated", member: store.memberView(member) });
    return noContent();
  });

  router.delete("/api/me/photo", (ctx) => {
    const { member, workspace } = ctx.membership();
    member.photoUrl = null;
    ctx.app.hub.publish(workspace.id, { type: "member.updated", member: ctx.app.store.memberView(member) });
    return noContent();
  });
}

const PROFILE_LIMITS = [
  ["name", 80, "Your name"],
  ["title", 80, "What you do"],
  ["pronouns", 40, "Pronouns"],
  ["timeZone", 64, "The time zone"],
  ["about", 500, "About"],
] as const;

const PHOTO_TYPES = ["image/png", "image/jpeg", "image/webp"];
const PHOTO_MAX_BYTES = 5 * 1024 * 1024;
const STATUS_TEXT_MAX = 100;

function knownZone(zone: string): boolean {
  try {
    new Intl.DateTimeFormat("en-US", { timeZone: zone });
    return true;
  } catch {
    return false;
  }
}

const DUMMY_HASH = hashPassword("not a real password");

function readStatus(value: unknown): UserRecord["status"] {
  if (!value || typeof value !== "object") return null;
  const status = value as Record<string, unknown>;
  const emoji = typeof status.emoji === "string" ? status.emoji.slice(0, 32) : "";
  const text = typeof status.text === "string" ? status.text.trim() : "";
  if (text.length > STATUS_TEXT_MAX) throw new HttpError(400, `A status can be at most ${STATUS_TEXT_MAX} characters.`);
  if (!emoji && !text) return null;
  const expiresAt = typeof status.expiresAt === "string" && !Number.isNaN(Date.parse(status.expiresAt)) ? status.expiresAt : null;
  return { emoji, text, expiresAt };
}
