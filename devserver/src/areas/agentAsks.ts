import type { Ctx, DevServer, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import { newMessageRecord, postMessage, publishMessage } from "../messaging.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { ConversationRecord, MemberRecord, MessageRecord, OwnerAskRecord, WorkspaceRecord } from "../types.ts";
import { sharingOf } from "./fileSharing.ts";
import { addWordGrant } from "./agentGrants.ts";
import { notFound } from "./util.ts";

/*
 * What agents ask people for while they work: the owner's access settings and the access given to
 * teammates' requests, capability requests, check-backs (scheduled wake-ups in a thread), and the
 * test control that makes an agent ask for any of them.
 */

const HOUR = 3_600_000;
const DAY = 24 * HOUR;

interface OwnerSettings {
  othersReach: "folder" | "computer";
  managersAnswer: boolean;
  messageTeammates: "confirm" | "on" | "off";
  postElsewhere: "confirm" | "on" | "off";
}

interface AccessGrant {
  id: string;
  agentId: string;
  requesterId: string;
  access: OwnerAskRecord["access"];
  scope: string;
  expiresAt: string | null;
  createdAt: string;
}

interface CapabilityRecord {
  id: string;
  workspaceId: string;
  agentId: string;
  kind: "install" | "permission" | "access" | "denials" | "connection";
  status: string;
  roomId: string;
  messageId: string | null;
  what: string;
  why: string;
  installCommand: string | null;
  rule: string | null;
  group: string | null;
  tool: string | null;
  denials: { tool: string; summary: string; rule: string | null }[];
  connection: { name: string; description: string } | null;
  decision: string | null;
  decidedBy: string | null;
  decidedAt: string | null;
  createdAt: string;
}

interface FollowupRecord {
  id: string;
  workspaceId: string;
  agentId: string;
  askedBy: string | null;
  roomId: string;
  threadRootId: string | null;
  messageId: string | null;
  dueAt: string;
  status: "pending" | "running" | "done" | "cancelled" | "failed";
  cancelledBy: string | null;
  note: string;
  reason: string | null;
  timer: ReturnType<typeof setTimeout> | null;
}

interface AskState {
  settings: Map<string, OwnerSettings>;
  grants: AccessGrant[];
  capabilities: Map<string, CapabilityRecord>;
  followups: Map<string, FollowupRecord>;
}

const states = new WeakMap<Store, AskState>();
function stateOf(store: Store): AskState {
  let state = states.get(store);
  if (!state) states.set(store, (state = { settings: new Map(), grants: [], capabilities: new Map(), followups: new Map() }));
  return state;
}

const DEFAULT_SETTINGS: OwnerSettings = { othersReach: "folder", managersAnswer: false, messageTeammates: "confirm", postElsewhere: "confirm" };

function settingsOf(store: Store, agentId: string): OwnerSettings {
  return stateOf(store).settings.get(agentId) ?? { ...DEFAULT_SETTINGS };
}

const maintainersOf = (agent: MemberRecord): string[] =>
  Array.isArray(agent.agent?.maintainers) ? (agent.agent!.maintainers as unknown[]).filter((v): v is string => typeof v === "string") : [];

function manages(agent: MemberRecord, member: MemberRecord): boolean {
  return agent.agent?.ownerMemberId === member.id || maintainersOf(agent).includes(member.id);
}

/** Who may answer a teammate's ask for more access: the owner, and its managers when the owner lets them. */
export function mayAnswerFor(store: Store, agentId: string, memberId: string): boolean {
  const agent = store.members.get(agentId);
  if (!agent?.agent) return false;
  if (agent.agent.ownerMemberId === memberId) return true;
  return settingsOf(store, agentId).managersAnswer && maintainersOf(agent).includes(memberId);
}

/** An allowed ask becomes access given, for its scope. */
export function recordOwnerGrant(store: Store, ask: OwnerAskRecord, access: OwnerAskRecord["access"], scope: string): void {
  const now = Date.now();
  stateOf(store).grants.push({
    id: store.newId("ogr"),
    agentId: ask.agentId,
    requesterId: ask.requesterId,
    access,
    scope: ["always", "conversation"].includes(scope) ? scope : "request",
    expiresAt: scope === "conversation" ? new Date(now + DAY).toISOString() : null,
    createdAt: new Date(now).toISOString(),
  });
}

export function publishAsksChanged(app: DevServer, workspaceId: string): void {
  app.hub.publish(workspaceId, { type: "permissions.changed" });
}

function agentIn(ctx: Ctx): { agent: MemberRecord; member: MemberRecord; workspace: WorkspaceRecord } {
  const { member, workspace } = ctx.membership();
  const agent = ctx.app.store.members.get(ctx.params.agentId!);
  if (!agent?.agent || agent.workspaceId !== workspace.id || agent.removedAt) throw notFound("agent");
  return { agent, member, workspace };
}

function accessView(store: Store, agent: MemberRecord, member: MemberRecord) {
  const live = stateOf(store).grants.filter((g) => g.agentId === agent.id && (g.expiresAt === null || Date.parse(g.expiresAt) > Date.now()));
  return {
    settings: settingsOf(store, agent.id),
    grants: live.map(({ agentId: _a, ...grant }) => grant),
    canEdit: agent.agent?.ownerMemberId === member.id,
  };
}

const oneOf = <T extends string>(value: unknown, allowed: readonly T[], what: string): T => {
  if (typeof value !== "string" || !(allowed as readonly string[]).includes(value)) throw new HttpError(400, `Choose one of ${allowed.join(", ")} for ${what}.`);
  return value as T;
};

export function registerOwnerAccess(router: Router<Handler>): void {
  router.get("/api/agents/:agentId/access", (ctx) => {
    const { agent, member } = agentIn(ctx);
    if (!manages(agent, member)) throw new HttpError(403, "Only the people who manage this agent see its access.");
    return accessView(ctx.app.store, agent, member);
  });

  router.put("/api/agents/:agentId/access", async (ctx) => {
    const { agent, member } = agentIn(ctx);
    if (agent.agent?.ownerMemberId !== member.id) throw new HttpError(403, "Only the agent's owner can change this.");
    const body = await ctx.json();
    const next = settingsOf(ctx.app.store, agent.id);
    if ("othersReach" in body) {
      next.othersReach = oneOf(body.othersReach, ["folder", "computer"] as const, "what people can reach");
      if (agent.agent?.accessLevel === "full" && next.othersReach === "folder") throw new HttpError(400, "It has full access, so its reach can't be kept to its folder.");
    }
    if ("managersAnswer" in body) {
      if (typeof body.managersAnswer !== "boolean") throw new HttpError(400, "Say whether managers can answer.");
      next.managersAnswer = body.managersAnswer;
    }
    if ("messageTeammates" in body) next.messageTeammates = oneOf(body.messageTeammates, ["confirm", "on", "off"] as const, "asking teammates");
    if ("postElsewhere" in body) next.postElsewhere = oneOf(body.postElsewhere, ["confirm", "on", "off"] as const, "posting elsewhere");
    stateOf(ctx.app.store).settings.set(agent.id, next);
    if ("managersAnswer" in body) publishAsksChanged(ctx.app, agent.workspaceId);
    return accessView(ctx.app.store, agent, member);
  });

  router.delete("/api/agents/:agentId/access-grants/:grantId", (ctx) => {
    const { agent, member } = agentIn(ctx);
    if (!mayAnswerFor(ctx.app.store, agent.id, member.id)) throw new HttpError(403, "Only the agent's owner can take access back.");
    const state = stateOf(ctx.app.store);
    const index = state.grants.findIndex((g) => g.agentId === agent.id && g.id === ctx.params.grantId);
    if (index < 0) throw notFound("access");
    state.grants.splice(index, 1);
    return accessView(ctx.app.store, agent, member);
  });
}

// ---------------------------------------------------------------------------------------
// Capability requests

const SHELL_KEYWORDS = new Set(["for", "while", "until", "if", "case", "select", "function", "do", "then", "{", "(", "((", "[[", "!"]);
const WRAPPERS = new Set(["bash", "sh", "zsh", "fish", "dash", "eval", "exec", "source", ".", "sudo", "doas", "xargs", "env", "nohup", "nice", "timeout", "time", "watch"]);

/** A rule that would let a shell keyword or a wrapper through can't be allowed: it would allow anything. */
export function allowable(rule: string | null | undefined): string | null {
  if (!rule) return null;
  const found = /^Bash\((.*?)(?::\*)?\)$/.exec(rule.trim());
  if (!found) return rule.trim();
  const first = (found[1] ?? "").trim().split(/\s+/)[0] ?? "";
  const word = first.slice(first.lastIndexOf("/") + 1);
  return SHELL_KEYWORDS.has(word) || WRAPPERS.has(word) ? null : rule.trim();
}

function capabilityView(store: Store, request: CapabilityRecord, member: MemberRecord) {
  const { workspaceId: _w, messageId: _m, ...view } = request;
  return { ...view, canDecide: mayDecideCapability(store, request, member) };
}

function mayDecideCapability(store: Store, request: CapabilityRecord, member: MemberRecord): boolean {
  if (request.kind === "connection") return member.role === "owner";
  return store.members.get(request.agentId)?.agent?.ownerMemberId === member.id;
}

function settleMessage(app: DevServer, messageId: string | null, status: string): void {
  const message = messageId ? app.store.messages.get(messageId) : undefined;
  if (!message?.system) return;
  message.system = { ...message.system, status };
  publishMessage(app, "message.updated", message);
}

function systemMessage(app: DevServer, conversation: ConversationRecord, parentId: string | null, system: { event: string; [field: string]: unknown }, body: string): MessageRecord {
  const store = app.store;
  const message = newMessageRecord(store, { workspaceId: conversation.workspaceId, roomId: conversation.id, authorMemberId: null, kind: "system", parentId, body, system });
  const current = store.agentChats.get(conversation.id)?.current;
  if (current) message.chatConversationId = current;
  store.messages.set(message.id, message);
  publishMessage(app, "message.created", message);
  return message;
}

function readableCapability(ctx: Ctx): { request: CapabilityRecord; member: MemberRecord } {
  const { member, workspace } = ctx.membership();
  const store = ctx.app.store;
  const request = stateOf(store).capabilities.get(ctx.params.requestId!);
  const room = request ? store.conversations.get(request.roomId) : undefined;
  if (!request || request.workspaceId !== workspace.id || !room || !store.canRead(room, member)) throw notFound("request");
  return { request, member };
}

export function registerCapabilityRequests(router: Router<Handler>): void {
  router.get("/api/capability-requests/:requestId", (ctx) => {
    const { request, member } = readableCapability(ctx);
    return capabilityView(ctx.app.store, request, member);
  });

  router.post("/api/capability-requests/:requestId/decide", async (ctx) => {
    const { request, member } = readableCapability(ctx);
    const store = ctx.app.store;
    if (!mayDecideCapability(store, request, member)) throw new HttpError(403, request.kind === "connection" ? "Only a workspace owner can decide on a connection." : "Only the agent's owner can decide on this.");
    const body = await ctx.json();
    const action = typeof body.action === "string" ? body.action : "";
    const agent = store.members.get(request.agentId);
    const open = request.status === "open";
    const settle = (status: string, decision: string) => {
      request.status = status;
      request.decision = decision;
      request.decidedBy = member.id;
      request.decidedAt = store.now();
    };
    switch (action) {
      case "dismiss":
        if (!open) throw new HttpError(409, "This request is settled already.");
        settle("dismissed", "Dismissed");
        break;
      case "installed":
        if (!open || request.kind !== "install") throw new HttpError(409, "This request isn't waiting for an install.");
        settle("allowed", "Installed");
        break;
      case "allow": {
        if (!open || (request.kind !== "permission" && request.kind !== "denials")) throw new HttpError(409, "There is nothing to allow on this request.");
        const rules = (request.kind === "denials" ? request.denials.map((d) => allowable(d.rule)) : [allowable(request.rule)]).filter((r): r is string => Boolean(r));
        if (request.kind === "permission" && !request.rule && request.group) rules.push(`group:${request.group}`);
        if (rules.length === 0) throw new HttpError(400, "None of these steps can be allowed by a rule.");
        if (agent?.agent) {
          const kept = Array.isArray(agent.agent.allowRules) ? (agent.agent.allowRules as string[]) : [];
          agent.agent.allowRules = [...kept, ...rules.filter((r) => !kept.includes(r))];
        }
        settle("allowed", `Allowed ${rules.join(", ")}`);
        break;
      }
      case "ask_mode":
        if (!open || request.kind !== "denials") throw new HttpError(409, "This request can't switch the agent to asking.");
        if (agent?.agent) agent.agent.permissionMode = "ask";
        settle("allowed", "Switched to “Ask me”");
        break;
      case "grant": {
        if (!open || (request.kind !== "access" && request.kind !== "connection")) throw new HttpError(409, "There is nothing to grant on this request.");
        if (request.kind === "access") {
          const text = typeof body.text === "string" ? body.text.trim() : "";
          if (!text) throw new HttpError(400, "Write what it may do.");
          if (text.length > 500) throw new HttpError(400, "Keep a permission to 500 characters.");
          const expiresAt = typeof body.expiresAt === "string" && !Number.isNaN(Date.parse(body.expiresAt)) ? new Date(body.expiresAt).toISOString() : null;
          addWordGrant(store, request.agentId, text, expiresAt, member.id);
          settle("granted", `Granted: ${text}`);
        } else {
          const rooms = Array.isArray(body.rooms) ? body.rooms.filter((r: unknown): r is string => typeof r === "string") : [];
          const names = rooms.map((id: string) => store.conversations.get(id)).filter((c: ConversationRecord | undefined): c is ConversationRecord => Boolean(c && c.workspaceId === request.workspaceId));
          settle("granted", names.length ? `Granted ${request.connection?.name ?? "the connection"} in ${names.map((c: ConversationRecord) => `#${c.name}`).join(", ")}` : `Granted ${request.connection?.name ?? "the connection"}`);
        }
        break;
      }
      case "retry":
        if (request.status !== "allowed" && request.status !== "granted") throw new HttpError(409, "Decide the request first.");
        request.status = "retried";
        break;
      default:
        throw new HttpError(400, "Choose a decision for this request.");
    }
    settleMessage(ctx.app, request.messageId, request.status);
    return capabilityView(store, request, member);
  });
}

// ---------------------------------------------------------------------------------------
// Check-backs

function followupView(store: Store, f: FollowupRecord, member: MemberRecord) {
  const agent = store.members.get(f.agentId);
  const room = store.conversations.get(f.roomId);
  const readable = room ? store.canRead(room, member) : false;
  const where = !room || !readable ? "a conversation you're not in" : room.kind === "agent" ? "a private chat" : room.kind === "room" ? `#${room.name}` : "a direct message";
  return {
    id: f.id,
    agentId: f.agentId,
    status: f.status,
    note: readable ? f.note : "",
    dueAt: f.dueAt,
    where,
    askedBy: f.askedBy,
    cancelledBy: f.cancelledBy,
    reason: f.reason,
    roomId: readable ? f.roomId : null,
    threadRootId: readable ? f.threadRootId : null,
    canCancel: f.status === "pending" && Boolean(agent && (f.askedBy === member.id || manages(agent, member))),
  };
}

/** What the check-back's message carries, so its card reads without a call. */
function followupSystem(f: FollowupRecord) {
  return { id: f.id, agentId: f.agentId, askedBy: f.askedBy, dueAt: f.dueAt, status: f.status, cancelledBy: f.cancelledBy, note: f.note, reason: f.reason };
}

function followupChanged(app: DevServer, f: FollowupRecord): void {
  const message = f.messageId ? app.store.messages.get(f.messageId) : undefined;
  if (message?.system) {
    message.system = { ...message.system, followup: followupSystem(f) };
    publishMessage(app, "message.updated", message);
  }
  app.hub.publish(f.workspaceId, { type: "followups.changed", agentId: f.agentId });
}

/** Wakes the agent in the thread it promised: it looks again and answers there. */
function fireFollowup(app: DevServer, f: FollowupRecord): void {
  const store = app.store;
  if (f.status !== "pending" || stateOf(store).followups.get(f.id) !== f) return;
  if (f.timer) clearTimeout(f.timer);
  f.timer = null;
  const agent = store.members.get(f.agentId);
  const room = store.conversations.get(f.roomId);
  if (!agent || agent.removedAt || !room || room.archivedAt) {
    f.status = "failed";
    f.reason = !agent || agent.removedAt ? "the agent was removed" : "the conversation is gone";
    followupChanged(app, f);
    return;
  }
  // Woken early (a test, or the server catching up), it reads as checked back now.
  if (Date.parse(f.dueAt) > Date.now()) f.dueAt = new Date().toISOString();
  f.status = "running";
  followupChanged(app, f);
  setTimeout(() => {
    if (app.store !== store || f.status !== "running") return;
    const root = f.threadRootId && room.kind !== "agent" ? store.messages.get(f.threadRootId) ?? null : null;
    postMessage(app, room, agent, `Checking back as promised: ${f.note || "here's where things stand."}`, root);
    f.status = "done";
    followupChanged(app, f);
  }, 800).unref?.();
}

/** Schedules a check-back and posts its card in the thread. */
export function scheduleFollowup(
  app: DevServer,
  fields: { agent: MemberRecord; room: ConversationRecord; threadRootId: string | null; askedBy: string | null; note: string; dueAt: string },
): FollowupRecord {
  const store = app.store;
  const f: FollowupRecord = {
    id: store.newId("fup"),
    workspaceId: fields.room.workspaceId,
    agentId: fields.agent.id,
    askedBy: fields.askedBy,
    roomId: fields.room.id,
    threadRootId: fields.threadRootId,
    messageId: null,
    dueAt: fields.dueAt,
    status: "pending",
    cancelledBy: null,
    note: fields.note,
    reason: null,
    timer: null,
  };
  stateOf(store).followups.set(f.id, f);
  const parentId = fields.room.kind === "agent" ? null : fields.threadRootId;
  const message = systemMessage(app, fields.room, parentId, { event: "followup", followup: followupSystem(f) }, `${fields.agent.displayName} will check back: ${f.note}`);
  f.messageId = message.id;
  const wait = Math.max(0, Date.parse(f.dueAt) - Date.now());
  // Timers past a day are left to a manual fire: a long wait only matters while the server runs.
  if (wait < DAY) {
    f.timer = setTimeout(() => fireFollowup(app, f), wait);
    f.timer.unref?.();
  }
  app.hub.publish(f.workspaceId, { type: "followups.changed", agentId: f.agentId });
  return f;
}

/** "check back in 10 minutes" (or seconds, or an hour) in a request; none without such words. */
export function checkBackDelay(text: string): number | null {
  const found = /check back(?:\s+in\s+(\d+|an?|one)\s*(seconds?|secs?|s|minutes?|mins?|m|hours?|h)\b)?/i.exec(text);
  if (!found) return null;
  if (!found[1]) return 10 * 60_000;
  const n = /^\d+$/.test(found[1]) ? Number(found[1]) : 1;
  const unit = (found[2] ?? "m").toLowerCase();
  const ms = unit.startsWith("s") ? 1000 : unit.startsWith("h") ? HOUR : 60_000;
  return n * ms;
}

export function registerFollowups(router: Router<Handler>): void {
  router.get("/api/agents/:agentId/followups", (ctx) => {
    const { agent, member } = agentIn(ctx);
    const store = ctx.app.store;
    const weekAgo = Date.now() - 7 * DAY;
    return [...stateOf(store).followups.values()]
      .filter((f) => f.agentId === agent.id && (f.status === "pending" || f.status === "running" || Date.parse(f.dueAt) >= weekAgo))
      .filter((f) => f.askedBy === member.id || manages(agent, member) || Boolean(store.conversations.get(f.roomId) && store.canRead(store.conversations.get(f.roomId)!, member)))
      .sort((a, b) => a.dueAt.localeCompare(b.dueAt))
      .map((f) => followupView(store, f, member));
  });

  router.post("/api/followups/:followupId/cancel", (ctx) => {
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    const f = stateOf(store).followups.get(ctx.params.followupId!);
    if (!f || f.workspaceId !== workspace.id) throw notFound("check-back");
    if (!followupView(store, f, member).canCancel) {
      if (f.status !== "pending") throw new HttpError(409, "This check-back isn't waiting any more.");
      throw new HttpError(403, "Only whoever it works for, or someone who manages it, can cancel this.");
    }
    if (f.timer) clearTimeout(f.timer);
    f.timer = null;
    f.status = "cancelled";
    f.cancelledBy = member.id;
    followupChanged(ctx.app, f);
    return followupView(store, f, member);
  });
}

// ---------------------------------------------------------------------------------------
// Test controls

function memberByHandle(store: Store, workspaceId: string, handle: unknown, fallback: string): MemberRecord {
  const member = store.memberByHandle(workspaceId, typeof handle === "string" && handle ? handle.replace(/^@/, "") : fallback);
  if (!member) throw new HttpError(400, `No member is called @${String(handle ?? fallback)}.`);
  return member;
}

function conversationFor(store: Store, workspaceId: string, agent: MemberRecord, person: MemberRecord, room: unknown): ConversationRecord {
  const conversations = store.conversationsOf(workspaceId);
  const found =
    typeof room === "string" && room
      ? conversations.find((c) => c.id === room || (c.kind === "room" && c.name === room.replace(/^#/, "")))
      : conversations.find((c) => c.kind === "agent" && c.agentId === agent.id && c.memberIds.includes(person.id));
  if (!found) throw new HttpError(400, "No such conversation: give {room} as a room's name or id.");
  return found;
}

const text = (value: unknown, fallback: string) => (typeof value === "string" ? value : fallback);

/**
 * Makes an agent ask: {kind: "capability" | "followup" | "public_link" | "cross_post" | "owner_ask",
 * agent, for (the person it works for), room, …fields}. Answers the ids it made.
 */
export function registerAgentAskTestControls(router: Router<Handler>): void {
  router.post("/api/_test/agents/ask", async (ctx) => {
    const app = ctx.app;
    const store = app.store;
    const body = await ctx.json();
    const workspace = [...store.workspaces.values()].find((w) => w.id === body.workspaceId) ?? [...store.workspaces.values()].find((w) => w.name === "Harbor Lab") ?? [...store.workspaces.values()][0];
    if (!workspace) throw new HttpError(400, "There is no workspace.");
    const agent = memberByHandle(store, workspace.id, body.agent, "scout");
    const person = memberByHandle(store, workspace.id, body.for, "maya");
    const root = typeof body.threadRootId === "string" ? store.messages.get(body.threadRootId) ?? null : null;
    const room = body.kind === "owner_ask" ? (undefined as unknown as ConversationRecord) : root ? store.conversations.get(root.roomId)! : conversationFor(store, workspace.id, agent, person, body.room);
    switch (body.kind) {
      case "capability": {
        const kind = oneOf(body.capability ?? "install", ["install", "permission", "access", "denials", "connection"] as const, "the capability");
        const request: CapabilityRecord = {
          id: store.newId("cap"),
          workspaceId: workspace.id,
          agentId: agent.id,
          kind,
          status: "open",
          roomId: room.id,
          messageId: null,
          what: text(body.what, kind === "install" ? "ripgrep, to search the code quickly" : kind === "access" ? "You may push to the staging branch of harbor-web." : "Running the test suite"),
          why: text(body.why, "So it can finish what you asked."),
          installCommand: kind === "install" ? text(body.installCommand, "sudo apt install ripgrep") : null,
          rule: kind === "permission" ? (typeof body.rule === "string" ? body.rule : "Bash(npm test:*)") : null,
          group: typeof body.group === "string" ? body.group : null,
          tool: typeof body.tool === "string" ? body.tool : null,
          denials: Array.isArray(body.denials) ? (body.denials as { tool?: unknown; summary?: unknown; rule?: unknown }[]).map((d) => ({ tool: text(d.tool, "Bash"), summary: text(d.summary, ""), rule: typeof d.rule === "string" ? d.rule : null })) : [],
          connection: kind === "connection" ? { name: text(body.connectionName, "Linear"), description: text(body.connectionDescription, "Issues and projects") } : null,
          decision: null,
          decidedBy: null,
          decidedAt: null,
          createdAt: store.now(),
        };
        stateOf(store).capabilities.set(request.id, request);
        const message = systemMessage(app, room, root?.id ?? null, { event: "capability_request", requestId: request.id, status: "open", agentId: agent.id }, `${agent.displayName} asks for something: ${request.what}`);
        request.messageId = message.id;
        return { requestId: request.id, messageId: message.id };
      }
      case "followup": {
        const seconds = typeof body.inSeconds === "number" ? body.inSeconds : 600;
        const f = scheduleFollowup(app, { agent, room, threadRootId: root?.id ?? null, askedBy: person.id, note: text(body.note, "See whether the deploy finished."), dueAt: new Date(Date.now() + seconds * 1000).toISOString() });
        return { followupId: f.id, messageId: f.messageId };
      }
      case "public_link": {
        const file = [...store.files.values()].find((f) => f.workspaceId === workspace.id && (typeof body.fileId !== "string" || f.id === body.fileId));
        if (!file) throw new HttpError(400, "There is no file to share.");
        const link = {
          id: store.newId("lnk"),
          workspaceId: workspace.id,
          kind: "file" as const,
          status: "pending" as const,
          token: store.newId("tok"),
          fileId: file.id,
          rootId: null,
          roomId: room.id,
          version: 1,
          name: file.name,
          fileIds: [file.id],
          lastMessageId: null,
          messageCount: 0,
          expiresAt: null,
          allowDownload: body.allowDownload === true,
          views: 0,
          createdAt: store.now(),
          createdBy: null,
          requestedByAgent: agent.id,
          requestedDays: typeof body.days === "number" ? body.days : null,
          requestReason: text(body.reason, "The client asked for the roadmap without an account."),
          revokedAt: null,
        };
        sharingOf(store).links.push(link);
        const message = systemMessage(app, room, root?.id ?? null, { event: "public_link_request", linkId: link.id, linkStatus: "pending", agentId: agent.id }, `${agent.displayName} asks to share ${file.name} publicly.`);
        return { linkId: link.id, messageId: message.id };
      }
      case "cross_post": {
        const target = conversationFor(store, workspace.id, agent, person, text(body.target, "general"));
        const crossPost = {
          id: store.newId("xp"),
          agentId: agent.id,
          requesterId: person.id,
          status: "pending_confirm",
          kind: oneOf(body.postKind ?? "message", ["message", "forward", "file"] as const, "what it posts"),
          what: text(body.what, "the release summary"),
          targetLabel: target.kind === "room" ? `#${target.name}` : "a direct message",
          preview: text(body.preview, "The release is out: uploads are faster and the docs have new screenshots."),
          audience: text(body.audience, `Everyone in ${target.kind === "room" ? `#${target.name}` : "that conversation"} will see it.`),
          bringIn: body.bringIn === true,
          targetRoomId: target.id,
          postedMessageId: null,
          postedParentId: null,
        };
        const message = systemMessage(app, room, root?.id ?? null, { event: "cross_post", crossPost, agentId: agent.id }, `${agent.displayName} wants to post ${crossPost.what} in ${crossPost.targetLabel}.`);
        return { crossPostId: crossPost.id, messageId: message.id };
      }
      case "owner_ask": {
        const owner = store.members.get(String(agent.agent?.ownerMemberId ?? ""));
        if (!owner) throw new HttpError(400, "That agent has no owner.");
        const access = body.access && typeof body.access === "object" ? (body.access as OwnerAskRecord["access"]) : { folders: [{ path: "~/code/harbor/api", edit: false }], commands: [], web: [] };
        const ask: OwnerAskRecord = {
          id: store.newId("ask"),
          workspaceId: workspace.id,
          kind: text(body.askKind, "owner"),
          agentId: agent.id,
          requesterId: person.id,
          targetId: owner.id,
          status: "open",
          access: { folders: access.folders ?? [], commands: access.commands ?? [], web: access.web ?? [] },
          question: text(body.question, `Can ${agent.displayName} read the API folder for me?`),
          why: text(body.why, ""),
          triggerExcerpt: "",
          createdAt: store.now(),
          decidedBy: null,
          decidedAt: null,
          granted: null,
          reason: null,
        };
        store.ownerAsks.set(ask.id, ask);
        publishAsksChanged(app, workspace.id);
        return { askId: ask.id };
      }
      default:
        throw new HttpError(400, "Say which kind of ask: capability, followup, public_link, cross_post or owner_ask.");
    }
  });

  /** {followupId}: the check-back is due now. */
  router.post("/api/_test/followups/fire", async (ctx) => {
    const body = await ctx.json();
    const f = stateOf(ctx.app.store).followups.get(String(body.followupId ?? ""));
    if (!f) throw new HttpError(404, "No check-back has that id.");
    fireFollowup(ctx.app, f);
    return { status: f.status };
  });
}
