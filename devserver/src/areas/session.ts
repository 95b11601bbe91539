import type { Handler } from "../app.ts";
import { hashPassword, verifyPassword } from "../auth.ts";
import { HttpError } from "../http.ts";
import type { Router } from "../router.ts";
import type { UserRecord } from "../types.ts";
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
    return ctx.app.store.meView(user, typeof header === "string" && header ? header : null);
  });

  router.patch("/api/me", async (ctx) => {
    const user = ctx.user();
    const body = await ctx.json();
    const store = ctx.app.store;
    for (const field of ["name", "title", "pronouns", "timeZone", "about"] as const) {
      const value = body[field];
      if (typeof value === "string") user[field] = field === "name" ? value.trim() || user.name : value;
    }
    if ("status" in body) user.status = readStatus(body.status);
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
}

const DUMMY_HASH = hashPassword("not a real password");

function readStatus(value: unknown): UserRecord["status"] {
  if (!value || typeof value !== "object") return null;
  const status = value as Record<string, unknown>;
  const emoji = typeof status.emoji === "string" ? status.emoji : "";
  const text = typeof status.text === "string" ? status.text : "";
  if (!emoji && !text) return null;
  return { emoji, text, expiresAt: typeof status.expiresAt === "string" ? status.expiresAt : null };
}
