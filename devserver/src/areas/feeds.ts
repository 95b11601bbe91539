import { createHash, randomBytes, timingSafeEqual } from "node:crypto";
import type { Ctx, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import { postMessage } from "../messaging.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import { commandsState } from "./commands.ts";
import { memberForTest } from "./github.ts";
import { notFound } from "./util.ts";

/*
 * Feeds from outside services: each service's set-up for a workspace (its webhook URL, the secret
 * the service signs with, a token for buttons, whether it posts) and, through a test control, the
 * events such a service would send. The URL and the secret are answered once and kept hashed,
 * apart from the secret, which must stay readable to check deliveries.
 */

const FEED_SERVICES = ["linear", "sentry", "pagerduty", "vercel", "jira", "stripe", "bitbucket"] as const;
/** Services whose secret the server makes itself; the others show theirs and it is pasted back. */
const SERVER_MADE_SECRET = new Set(["vercel", "jira", "bitbucket"]);
const NO_BUTTONS = new Set(["stripe"]);
const LABELS: Record<string, string> = { linear: "Linear", sentry: "Sentry", pagerduty: "PagerDuty", vercel: "Vercel", jira: "Jira", stripe: "Stripe", bitbucket: "Bitbucket" };

interface FeedSourceRecord {
  service: string;
  urlHash: string | null;
  urlHint: string | null;
  secret: string | null;
  enabled: boolean;
  tokenHash: string | null;
  tokenHint: string | null;
  lastDeliveryAt: string | null;
  lastError: string | null;
  /** Bitbucket: the OAuth consumer people sign in through (its secret kept hashed). */
  oauthKey?: string | null;
  oauthSecretHash?: string | null;
  /** Bitbucket: the member whose linked account the relay uses in place of a token. */
  relayAccountMemberId?: string | null;
}

/** A member's own Bitbucket account, linked through the workspace's OAuth consumer. */
interface BitbucketAccount {
  nickname: string;
  actsAsSelf: boolean;
}
const accounts = new WeakMap<Store, Map<string, BitbucketAccount>>();
const signIns = new WeakMap<Store, Map<string, { act: boolean }>>();
function bitbucketAccounts(store: Store) {
  let map = accounts.get(store);
  if (!map) accounts.set(store, (map = new Map<string, BitbucketAccount>()));
  return map;
}
function bitbucketSignIns(store: Store) {
  let map = signIns.get(store);
  if (!map) signIns.set(store, (map = new Map<string, { act: boolean }>()));
  return map;
}

const states = new WeakMap<Store, Map<string, FeedSourceRecord>>();
function sources(store: Store): Map<string, FeedSourceRecord> {
  let map = states.get(store);
  if (!map) states.set(store, (map = new Map<string, FeedSourceRecord>()));
  return map;
}
const key = (workspaceId: string, service: string) => `${workspaceId}|${service}`;
const sha256 = (text: string) => createHash("sha256").update(text).digest("hex");

function sourceView(store: Store, workspaceId: string, service: string, shown: { webhookUrl?: string; signingSecret?: string } = {}) {
  const record = sources(store).get(key(workspaceId, service));
  const rooms = store
    .conversationsOf(workspaceId)
    .flatMap((room) => (commandsState(store).feeds.get(room.id) ?? []).filter((f) => f.service === service).map((f) => ({ roomId: room.id, roomName: room.name, scope: f.scope })));
  return {
    service,
    ready: Boolean(record?.urlHash),
    enabled: record?.enabled ?? true,
    secretSet: Boolean(record?.secret),
    ...(SERVER_MADE_SECRET.has(service) ? { secretFrom: "quorvane" } : {}),
    urlHint: record?.urlHint ?? null,
    reachable: true,
    lastDeliveryAt: record?.lastDeliveryAt ?? null,
    lastError: record?.lastError ?? null,
    rooms,
    buttons: Boolean(record?.tokenHash),
    tokenHint: record?.tokenHint ?? null,
    ...(service === "bitbucket"
      ? {
          signIn: Boolean(record?.oauthKey),
          oauthKey: record?.oauthKey ?? null,
          signInCallbackUrl: `${store.origin}/api/me/bitbucket/callback`,
          relayAccount: record?.relayAccountMemberId ? (store.members.get(record.relayAccountMemberId)?.displayName ?? null) : null,
        }
      : {}),
    ...shown,
  };
}

function ownerOf(ctx: Ctx) {
  const membership = ctx.membership();
  if (!(membership.workspace.capabilities.features ?? []).includes("feeds")) throw new HttpError(404, "This server has no feeds.");
  if (membership.member.role !== "owner") throw new HttpError(403, "Only workspace owners connect services.");
  const service = ctx.params.service!;
  if (!(FEED_SERVICES as readonly string[]).includes(service)) throw notFound("service");
  return { ...membership, service };
}

/** Makes a service's webhook URL (and, for some, its secret); answered once. */
function makeUrl(store: Store, workspaceId: string, service: string) {
  const token = randomBytes(18).toString("base64url");
  const webhookUrl = `${store.origin}/api/feeds/${service}/${token}`;
  const made = SERVER_MADE_SECRET.has(service) ? `whsec_${randomBytes(18).toString("base64url")}` : null;
  const before = sources(store).get(key(workspaceId, service));
  sources(store).set(key(workspaceId, service), {
    ...before,
    service,
    urlHash: sha256(token),
    urlHint: token.slice(-4),
    secret: made,
    enabled: before?.enabled ?? true,
    tokenHash: before?.tokenHash ?? null,
    tokenHint: before?.tokenHint ?? null,
    lastDeliveryAt: null,
    lastError: null,
  });
  return { webhookUrl, ...(made ? { signingSecret: made } : {}) };
}

export function registerFeeds(router: Router<Handler>): void {
  router.get("/api/workspace/feeds", (ctx) => {
    const { workspace } = ctx.membership();
    return FEED_SERVICES.map((service) => sourceView(ctx.app.store, workspace.id, service));
  });

  router.post("/api/workspace/feeds/:service/url", (ctx) => {
    const { workspace, service } = ownerOf(ctx);
    return sourceView(ctx.app.store, workspace.id, service, makeUrl(ctx.app.store, workspace.id, service));
  });

  router.put("/api/workspace/feeds/:service", async (ctx) => {
    const { workspace, service } = ownerOf(ctx);
    const record = sources(ctx.app.store).get(key(workspace.id, service));
    if (!record?.urlHash) throw new HttpError(400, `Connect ${LABELS[service]} first.`);
    const body = await ctx.json();
    if (typeof body.secret === "string") {
      if (!body.secret.trim()) throw new HttpError(400, "Paste the secret.");
      record.secret = body.secret.trim();
    }
    if (typeof body.token === "string") {
      if (NO_BUTTONS.has(service)) throw new HttpError(400, `${LABELS[service]} has no buttons.`);
      const token = body.token.trim();
      record.tokenHash = token ? sha256(token) : null;
      record.tokenHint = token ? token.slice(-4) : null;
    }
    if (typeof body.enabled === "boolean") record.enabled = body.enabled;
    if (service === "bitbucket" && "oauthKey" in body) {
      if (body.oauthKey === null) {
        record.oauthKey = null;
        record.oauthSecretHash = null;
      } else {
        const oauthKey = String(body.oauthKey ?? "").trim();
        const oauthSecret = String(body.oauthSecret ?? "").trim();
        if (!oauthKey || !oauthSecret) throw new HttpError(400, "Paste the consumer's key and its secret.");
        record.oauthKey = oauthKey;
        record.oauthSecretHash = sha256(oauthSecret);
      }
    }
    if (service === "bitbucket" && "relayAccount" in body) {
      if (body.relayAccount !== null && body.relayAccount !== "me") throw new HttpError(400, "The relay can use your own account, or none.");
      record.relayAccountMemberId = body.relayAccount === "me" ? ctx.membership().member.id : null;
    }
    return sourceView(ctx.app.store, workspace.id, service);
  });

  const bitbucketMember = (ctx: Ctx) => {
    const membership = ctx.membership();
    if (!(membership.workspace.capabilities.features ?? []).includes("bitbucket")) throw new HttpError(404, "This server has no Bitbucket.");
    return membership;
  };
  const bitbucketView = (ctx: Ctx) => {
    const { workspace, member } = bitbucketMember(ctx);
    const account = bitbucketAccounts(ctx.app.store).get(member.id) ?? null;
    const consumer = sources(ctx.app.store).get(key(workspace.id, "bitbucket"))?.oauthKey;
    return { account: account ? { nickname: account.nickname } : null, signIn: Boolean(consumer), actsAsSelf: account?.actsAsSelf ?? false };
  };

  router.get("/api/me/bitbucket", (ctx) => bitbucketView(ctx));

  router.post("/api/me/bitbucket/sign-in", async (ctx) => {
    const { workspace, member } = bitbucketMember(ctx);
    const consumer = sources(ctx.app.store).get(key(workspace.id, "bitbucket"))?.oauthKey;
    if (!consumer) throw new HttpError(409, "Signing in with Bitbucket isn't on for this workspace.");
    const body = await ctx.json();
    bitbucketSignIns(ctx.app.store).set(member.id, { act: body.act === true });
    return { url: `https://bitbucket.org/site/oauth2/authorize?client_id=${encodeURIComponent(consumer)}&response_type=code` };
  });

  router.delete("/api/me/bitbucket/act", (ctx) => {
    const { member } = bitbucketMember(ctx);
    const account = bitbucketAccounts(ctx.app.store).get(member.id);
    if (account) account.actsAsSelf = false;
    return bitbucketView(ctx);
  });

  router.delete("/api/me/bitbucket", (ctx) => {
    const { member } = bitbucketMember(ctx);
    bitbucketAccounts(ctx.app.store).delete(member.id);
    return bitbucketView(ctx);
  });

  router.delete("/api/workspace/feeds/:service", (ctx) => {
    const { workspace, service } = ownerOf(ctx);
    sources(ctx.app.store).delete(key(workspace.id, service));
    return sourceView(ctx.app.store, workspace.id, service);
  });
}

/** Test controls: a service sends one event (rooms that follow its scope get a card); Bitbucket's sign-in page is finished. */
export function registerFeedTestControls(router: Router<Handler>): void {
  // {email, nickname}: the member who opened Bitbucket's sign-in page finishes it.
  router.post("/api/_test/bitbucket/sign-in", async (ctx) => {
    const store = ctx.app.store;
    const body = await ctx.json();
    const member = memberForTest(store, body.email);
    const pending = bitbucketSignIns(store).get(member.id);
    if (!pending) throw new HttpError(409, "That member didn't open Bitbucket's sign-in page.");
    bitbucketSignIns(store).delete(member.id);
    const nickname = String(body.nickname ?? "").trim();
    if (!nickname) throw new HttpError(400, "Send the Bitbucket nickname that signed in.");
    bitbucketAccounts(store).set(member.id, { nickname, actsAsSelf: pending.act });
    return {};
  });

  router.post("/api/_test/feeds/:service/deliver", async (ctx) => {
    const store = ctx.app.store;
    const service = ctx.params.service!;
    const body = await ctx.json();
    const workspaceId = typeof body.workspaceId === "string" ? body.workspaceId : [...store.workspaces.keys()][0]!;
    const record = sources(store).get(key(workspaceId, service));
    if (!record?.urlHash) throw new HttpError(404, "That service isn't connected.");
    const at = store.now();
    const given = Buffer.from(String(body.secret ?? ""));
    const kept = Buffer.from(record.secret ?? "");
    if (!record.secret || given.length !== kept.length || !timingSafeEqual(given, kept)) {
      record.lastError = "its signature didn't match the secret";
      return { delivered: false };
    }
    record.lastDeliveryAt = at;
    record.lastError = null;
    const scope = String(body.scope ?? "*");
    const title = String(body.title ?? "Something happened");
    if (!record.enabled) return { delivered: true, posted: 0 };
    let posted = 0;
    for (const room of store.conversationsOf(workspaceId)) {
      const follows = commandsState(store).feeds.get(room.id) ?? [];
      if (!follows.some((f) => f.service === service && (f.scope === "*" || f.scope.toLowerCase() === scope.toLowerCase()))) continue;
      postMessage(ctx.app, room, null, title, null, [], {}, (message) => {
        message.bot = { id: `feed_${service}`, name: LABELS[service] ?? service, kind: service };
        message.card = { title, tone: "info" };
      });
      posted++;
    }
    return { delivered: true, posted };
  });
}

/** The demo: Linear is connected and has sent an event; #general follows ENG. */
export function seedFeeds(store: Store, workspaceId: string, generalId: string, at: string): void {
  sources(store).set(key(workspaceId, "linear"), {
    service: "linear",
    urlHash: sha256(randomBytes(18).toString("base64url")),
    urlHint: "Q7x2",
    secret: `lin_wh_${randomBytes(12).toString("hex")}`,
    enabled: true,
    tokenHash: null,
    tokenHint: null,
    lastDeliveryAt: at,
    lastError: null,
  });
  commandsState(store).feeds.set(generalId, [{ service: "linear", scope: "ENG", features: ["issues", "comments", "projects"] }]);
}
