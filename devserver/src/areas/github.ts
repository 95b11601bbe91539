import { createHash, randomBytes } from "node:crypto";
import type { Ctx, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import { postMessage } from "../messaging.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { MemberRecord } from "../types.ts";
import { commandsState, type GithubFollowRecord } from "./commands.ts";
import { directMessageBetween, readableConversation } from "./conversationAccess.ts";

/*
 * The workspace's GitHub App: set up through GitHub's pages (finished here by a test control, as
 * nothing outside is contacted) or by hand, the accounts it is installed on and the repositories
 * they reach, who is who on GitHub, and each room follow's settings. Keys and secrets are kept
 * hashed and never answered. The failed-job log switch is for owners only.
 */

const FAMILIES = ["issues", "pulls", "commits", "releases", "deployments", "reviews", "comments", "branches", "workflows"];
const MODES = ["all", "changes", "failures"];
const RUN_EVENTS = ["push", "pull_request", "schedule", "workflow_dispatch", "release", "merge_group"];
/** GitHub's own rule for a login: letters, digits and single hyphens, at most 39. */
const GITHUB_LOGIN = /^[A-Za-z0-9](?:[A-Za-z0-9]|-(?=[A-Za-z0-9])){0,38}$/;

interface Installation {
  id: number;
  account: string;
  type: "Organization" | "User";
  repositories: string[];
}

interface GithubAppRecord {
  configured: boolean;
  appId: number | null;
  privateKeyHash: string | null;
  webhookSecretHash: string | null;
  verifiedAt: string | null;
  botLogin: string | null;
  installations: Installation[];
  clientSecretHash: string | null;
  /** A browser step an owner started and the test control may finish. */
  pending: "create" | "install" | null;
}

interface GithubLinkRecord {
  memberId: string;
  login: string;
  status: "claimed" | "confirmed";
  confirmedBy: string | null;
  signedInAt: string | null;
  actsAsSelf: boolean;
}

interface GithubState {
  apps: Map<string, GithubAppRecord>;
  links: Map<string, GithubLinkRecord[]>;
  /** Members who opened GitHub's sign-in page, and whether they asked buttons to act as them. */
  signIns: Map<string, { act: boolean }>;
}

const states = new WeakMap<Store, GithubState>();
function githubState(store: Store): GithubState {
  let state = states.get(store);
  if (!state) states.set(store, (state = { apps: new Map(), links: new Map(), signIns: new Map() }));
  return state;
}

const blankApp = (): GithubAppRecord => ({
  configured: false,
  appId: null,
  privateKeyHash: null,
  webhookSecretHash: null,
  verifiedAt: null,
  botLogin: null,
  installations: [],
  clientSecretHash: null,
  pending: null,
});

function appOf(store: Store, workspaceId: string): GithubAppRecord {
  const apps = githubState(store).apps;
  let app = apps.get(workspaceId);
  if (!app) apps.set(workspaceId, (app = blankApp()));
  return app;
}

function linksOf(store: Store, workspaceId: string): GithubLinkRecord[] {
  const all = githubState(store).links;
  let links = all.get(workspaceId);
  if (!links) all.set(workspaceId, (links = []));
  return links;
}

/** The GitHub login a member linked here, and whether a workspace owner confirmed it. */
export function githubLoginOf(store: Store, workspaceId: string, memberId: string): { login: string; confirmed: boolean } | null {
  const link = linksOf(store, workspaceId).find((l) => l.memberId === memberId);
  return link ? { login: link.login, confirmed: link.status === "confirmed" } : null;
}

const sha256 = (text: string) => createHash("sha256").update(text).digest("hex");
const appSlug = (app: GithubAppRecord) => `quorvane-${app.appId ?? "app"}`;

/** The demo's app is verified and installed on "acme", reaching three repositories. */
export function seedGithub(store: Store, workspaceId: string): void {
  Object.assign(appOf(store, workspaceId), {
    configured: true,
    appId: 310742,
    privateKeyHash: sha256(randomBytes(16).toString("hex")),
    webhookSecretHash: sha256(randomBytes(16).toString("hex")),
    // A day ago: the store's clock for live posts is left alone.
    verifiedAt: new Date(Date.now() - 86_400_000).toISOString(),
    botLogin: "quorvane-310742[bot]",
    clientSecretHash: sha256(randomBytes(16).toString("hex")),
    installations: [{ id: 4101, account: "acme", type: "Organization", repositories: ["acme/web", "acme/api", "acme/docs"] }],
  });
}

function settingsView(store: Store, workspaceId: string) {
  const app = appOf(store, workspaceId);
  return {
    configured: app.configured,
    verifiedAt: app.verifiedAt,
    appId: app.appId,
    botLogin: app.botLogin,
    installations: app.installations.map(({ id, account, type }) => ({ id, account, type })),
    installUrl: app.verifiedAt ? `https://github.com/apps/${appSlug(app)}/installations/new` : null,
    signIn: Boolean(app.clientSecretHash),
    appSettingsUrl: app.appId ? `https://github.com/settings/apps/${appSlug(app)}` : null,
    signInCallbackUrl: `${store.origin}/api/github/callback`,
    webhookUrl: `${store.origin}/api/github/webhook`,
  };
}

function githubMember(ctx: Ctx) {
  const membership = ctx.membership();
  if (!(membership.workspace.capabilities.features ?? []).includes("github")) throw new HttpError(404, "This server has no GitHub App.");
  return membership;
}

function githubOwner(ctx: Ctx) {
  const membership = githubMember(ctx);
  if (membership.member.role !== "owner") throw new HttpError(403, "Only workspace owners set up GitHub.");
  return membership;
}

/** Rooms stop following the given repositories (all of them when `repositories` is null); answers how many rooms did. */
function stopFollowing(store: Store, workspaceId: string, repositories: string[] | null): number {
  let rooms = 0;
  const follows = commandsState(store).github;
  for (const room of store.conversationsOf(workspaceId)) {
    const list = follows.get(room.id);
    if (!list?.length) continue;
    const kept = repositories ? list.filter((f) => !repositories.includes(f.repository)) : [];
    if (kept.length !== list.length) rooms++;
    follows.set(room.id, kept);
  }
  return rooms;
}

const isLoopback = (origin: string) => /^https?:\/\/(127\.|localhost|\[::1\])/i.test(origin);

const texts = (value: unknown, field: string): string[] => {
  if (!Array.isArray(value) || value.some((v) => typeof v !== "string")) throw new HttpError(400, `Send ${field} as a list of names.`);
  return value.map((v: string) => v.trim()).filter(Boolean);
};

export function registerGithub(router: Router<Handler>): void {
  router.get("/api/workspace/github/repositories", (ctx) => {
    const { workspace } = ctx.membership();
    const app = appOf(ctx.app.store, workspace.id);
    if (!app.verifiedAt || !app.installations.length) throw new HttpError(409, "GitHub isn't connected to this workspace.");
    return app.installations.flatMap((installation) => installation.repositories);
  });

  router.get("/api/workspace/github", (ctx) => {
    const { workspace } = githubMember(ctx);
    return settingsView(ctx.app.store, workspace.id);
  });

  router.put("/api/workspace/github", async (ctx) => {
    const { workspace } = githubOwner(ctx);
    const app = appOf(ctx.app.store, workspace.id);
    const body = await ctx.json();
    if ("clientSecret" in body || "clientId" in body) {
      if (body.clientId === null) app.clientSecretHash = null;
      else {
        const secret = typeof body.clientSecret === "string" ? body.clientSecret.trim() : "";
        if (!secret) throw new HttpError(400, "Paste the app's client secret.");
        if (!app.verifiedAt) throw new HttpError(409, "Verify the app with GitHub first.");
        app.clientSecretHash = sha256(secret);
      }
      return settingsView(ctx.app.store, workspace.id);
    }
    const appId = Number(body.appId);
    if (!Number.isInteger(appId) || appId <= 0) throw new HttpError(400, "Give the app's ID: the number GitHub shows on its page.");
    const privateKey = typeof body.privateKey === "string" ? body.privateKey.trim() : "";
    const webhookSecret = typeof body.webhookSecret === "string" ? body.webhookSecret : "";
    if (privateKey && !/^-----BEGIN (RSA )?PRIVATE KEY-----[\s\S]+-----END (RSA )?PRIVATE KEY-----$/.test(privateKey)) {
      throw new HttpError(400, "That isn't a private key: paste the whole .pem file GitHub gave you.");
    }
    if (!app.configured && (!privateKey || !webhookSecret)) throw new HttpError(400, "Paste the private key and the webhook secret too.");
    if (appId !== app.appId) app.verifiedAt = null;
    app.appId = appId;
    if (privateKey) app.privateKeyHash = sha256(privateKey);
    if (webhookSecret) app.webhookSecretHash = sha256(webhookSecret);
    app.configured = true;
    return settingsView(ctx.app.store, workspace.id);
  });

  router.post("/api/workspace/github/verify", (ctx) => {
    const { workspace } = githubOwner(ctx);
    const app = appOf(ctx.app.store, workspace.id);
    if (!app.configured) throw new HttpError(409, "Save the app's details first.");
    app.verifiedAt = ctx.app.store.now();
    app.botLogin = `${appSlug(app)}[bot]`;
    return settingsView(ctx.app.store, workspace.id);
  });

  router.post("/api/workspace/github/manifest", (ctx) => {
    const { workspace } = githubOwner(ctx);
    const app = appOf(ctx.app.store, workspace.id);
    app.pending = "create";
    const webhookUrl = `${ctx.app.store.origin}/api/github/webhook`;
    return { url: `https://github.com/settings/apps/new?state=${randomBytes(12).toString("hex")}`, reachable: !isLoopback(ctx.app.store.origin), webhookUrl };
  });

  router.post("/api/workspace/github/install", (ctx) => {
    const { workspace } = githubOwner(ctx);
    const app = appOf(ctx.app.store, workspace.id);
    if (!app.verifiedAt) throw new HttpError(409, "Connect GitHub first.");
    app.pending = "install";
    return { url: `https://github.com/apps/${appSlug(app)}/installations/new` };
  });

  router.delete("/api/workspace/github/installations/:id", (ctx) => {
    const { workspace } = githubOwner(ctx);
    const app = appOf(ctx.app.store, workspace.id);
    const installation = app.installations.find((i) => String(i.id) === ctx.params.id);
    if (!installation) throw new HttpError(404, "The app isn't installed there.");
    app.installations = app.installations.filter((i) => i !== installation);
    const removed = stopFollowing(ctx.app.store, workspace.id, installation.repositories);
    return { removed, keptOnGithub: false };
  });

  router.delete("/api/workspace/github", (ctx) => {
    const { workspace } = githubOwner(ctx);
    githubState(ctx.app.store).apps.set(workspace.id, blankApp());
    githubState(ctx.app.store).links.set(workspace.id, []);
    stopFollowing(ctx.app.store, workspace.id, null);
    return {};
  });

  router.get("/api/workspace/github/links", (ctx) => {
    const { workspace } = githubMember(ctx);
    return linksOf(ctx.app.store, workspace.id);
  });

  router.post("/api/workspace/github/links/:login/confirm", (ctx) => {
    const { workspace, member } = githubOwner(ctx);
    const link = linksOf(ctx.app.store, workspace.id).find((l) => l.login.toLowerCase() === ctx.params.login!.toLowerCase());
    if (!link) throw new HttpError(404, "Nobody linked that login.");
    link.status = "confirmed";
    link.confirmedBy = member.id;
    return link;
  });

  router.delete("/api/workspace/github/links/:login", (ctx) => {
    const { workspace } = githubOwner(ctx);
    const links = linksOf(ctx.app.store, workspace.id);
    const at = links.findIndex((l) => l.login.toLowerCase() === ctx.params.login!.toLowerCase());
    if (at < 0) throw new HttpError(404, "Nobody linked that login.");
    links.splice(at, 1);
    return {};
  });

  router.post("/api/workspace/github/remind", (ctx) => {
    const { workspace, member } = githubOwner(ctx);
    const store = ctx.app.store;
    const links = linksOf(store, workspace.id);
    const waiting = store
      .membersOf(workspace.id)
      .filter((m: MemberRecord) => m.kind === "human" && !m.removedAt && m.id !== member.id && !links.some((l) => l.memberId === m.id && l.signedInAt));
    for (const person of waiting) {
      const dm = directMessageBetween(ctx.app, member, person);
      postMessage(ctx.app, dm, member, "Could you connect your GitHub account? It's in Settings › Profile › GitHub: then updates name you and buttons act as you.", null);
    }
    return { sent: waiting.length };
  });

  router.post("/api/me/github/sign-in", async (ctx) => {
    const { workspace, member } = githubMember(ctx);
    const app = appOf(ctx.app.store, workspace.id);
    if (!(workspace.capabilities.features ?? []).includes("github-sign-in") || !app.clientSecretHash) {
      throw new HttpError(409, "Signing in with GitHub isn't on for this workspace.");
    }
    const body = await ctx.json();
    githubState(ctx.app.store).signIns.set(member.id, { act: body.act === true && body.identifyOnly !== true });
    return { url: `https://github.com/login/oauth/authorize?client_id=Iv1.${app.appId}&state=${randomBytes(12).toString("hex")}` };
  });

  router.delete("/api/me/github/act", (ctx) => {
    const { workspace, member } = githubMember(ctx);
    const link = linksOf(ctx.app.store, workspace.id).find((l) => l.memberId === member.id);
    if (link) link.actsAsSelf = false;
    return {};
  });

  router.delete("/api/me/github", (ctx) => {
    const { workspace, member } = githubMember(ctx);
    const links = linksOf(ctx.app.store, workspace.id);
    links.splice(0, links.length, ...links.filter((l) => l.memberId !== member.id));
    return {};
  });

  router.put("/api/me/github", async (ctx) => {
    const { workspace, member } = githubMember(ctx);
    const login = String((await ctx.json()).login ?? "").trim().replace(/^@/, "");
    if (!GITHUB_LOGIN.test(login)) throw new HttpError(400, "That isn't a GitHub login: letters, digits and single hyphens, at most 39.");
    const links = linksOf(ctx.app.store, workspace.id);
    const taken = links.find((l) => l.login.toLowerCase() === login.toLowerCase() && l.memberId !== member.id);
    if (taken) throw new HttpError(409, `Someone here already linked @${login}.`);
    const mine = links.filter((l) => l.memberId !== member.id);
    mine.push({ memberId: member.id, login, status: "claimed", confirmedBy: null, signedInAt: null, actsAsSelf: false });
    links.splice(0, links.length, ...mine);
    return {};
  });

  router.put("/api/rooms/:roomId/github/:followId", async (ctx) => {
    const { member, conversation } = readableConversation(ctx, ctx.params.roomId!);
    const follow = (commandsState(ctx.app.store).github.get(conversation.id) ?? []).find((f) => f.id === ctx.params.followId);
    if (!follow) throw new HttpError(404, "This room doesn't follow that repository.");
    const body = await ctx.json();
    const next: Partial<GithubFollowRecord> = {};
    if (body.features !== undefined) {
      const features = texts(body.features, "features").filter((f) => FAMILIES.includes(f));
      if (features.length === 0) throw new HttpError(400, "Follow at least one thing here, or unfollow the repository.");
      next.features = features;
    }
    if (body.branches !== undefined) next.branches = body.branches === null ? null : texts(body.branches, "branches");
    if (body.labels !== undefined) next.labels = texts(body.labels, "labels");
    for (const flag of ["skipDrafts", "onlyMembers", "skipBots"] as const) if (typeof body[flag] === "boolean") next[flag] = body[flag];
    if (body.workflowMode !== undefined) {
      if (!MODES.includes(String(body.workflowMode))) throw new HttpError(400, "Choose every run, failures and fixes, or failures only.");
      next.workflowMode = body.workflowMode as GithubFollowRecord["workflowMode"];
    }
    if (body.workflowNames !== undefined) next.workflowNames = texts(body.workflowNames, "workflow names");
    if (body.workflowEvents !== undefined) next.workflowEvents = texts(body.workflowEvents, "run triggers").filter((e) => RUN_EVENTS.includes(e));
    if (typeof body.workflowLogs === "boolean" && body.workflowLogs !== follow.workflowLogs) {
      if (member.role !== "owner") throw new HttpError(403, "Only a workspace owner chooses whether failed jobs' logs show.");
      next.workflowLogs = body.workflowLogs;
    }
    Object.assign(follow, next);
    return follow;
  });
}

/**
 * A test control standing in for GitHub's pages: finishes the browser step an owner started.
 * "create" makes and verifies the app (with signing in on, as GitHub's manifest gives a client
 * secret), and installs it on `account` when one is given; "install" installs it on `account`.
 */
export function registerGithubTestControls(router: Router<Handler>): void {
  router.post("/api/_test/github/app", async (ctx) => {
    const store = ctx.app.store;
    const body = await ctx.json();
    const workspaceId = typeof body.workspaceId === "string" ? body.workspaceId : [...store.workspaces.keys()][0]!;
    const app = appOf(store, workspaceId);
    const step = body.step === "install" ? "install" : "create";
    if (app.pending !== step) throw new HttpError(409, `Nobody started the ${step} step.`);
    app.pending = null;
    if (step === "create") {
      Object.assign(app, {
        configured: true,
        appId: 400000 + Math.floor(Math.random() * 99999),
        privateKeyHash: sha256(randomBytes(16).toString("hex")),
        webhookSecretHash: sha256(randomBytes(16).toString("hex")),
        clientSecretHash: sha256(randomBytes(16).toString("hex")),
        verifiedAt: store.now(),
      });
      app.botLogin = `${appSlug(app)}[bot]`;
    }
    const account = typeof body.account === "string" && body.account.trim() ? body.account.trim() : null;
    if (account && !app.installations.some((i) => i.account === account)) {
      const repositories = Array.isArray(body.repositories) ? body.repositories.map(String) : [`${account}/web`, `${account}/api`];
      app.installations.push({ id: 5000 + app.installations.length + Math.floor(Math.random() * 1000), account, type: body.type === "User" ? "User" : "Organization", repositories });
    }
    return settingsView(store, workspaceId);
  });

  // {email, login}: GitHub's sign-in page, finished by the member who opened it.
  router.post("/api/_test/github/sign-in", async (ctx) => {
    const store = ctx.app.store;
    const body = await ctx.json();
    const member = memberForTest(store, body.email);
    const pending = githubState(store).signIns.get(member.id);
    if (!pending) throw new HttpError(409, "That member didn't open GitHub's sign-in page.");
    githubState(store).signIns.delete(member.id);
    const login = String(body.login ?? "").trim();
    if (!GITHUB_LOGIN.test(login)) throw new HttpError(400, "Send the GitHub login that signed in.");
    const links = linksOf(store, member.workspaceId);
    const kept = links.filter((l) => l.memberId !== member.id && l.login.toLowerCase() !== login.toLowerCase());
    kept.push({ memberId: member.id, login, status: "confirmed", confirmedBy: null, signedInAt: store.now(), actsAsSelf: pending.act });
    links.splice(0, links.length, ...kept);
    return {};
  });
}

/** The member (in their first workspace) of the user with this e-mail, for test controls. */
export function memberForTest(store: Store, email: unknown): MemberRecord {
  const user = typeof email === "string" ? store.userByEmail(email) : undefined;
  const member = user ? store.membersOf([...store.workspaces.keys()][0]!).find((m) => m.userId === user.id && !m.removedAt) : undefined;
  if (!member) throw new HttpError(404, "No member has that email.");
  return member;
}
