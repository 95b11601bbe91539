import type { Ctx, DevServer, Handler } from "../routing.ts";
import { HttpError, noContent } from "../http.ts";
import { postMessage, publishConversation } from "../messaging.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { ConversationRecord, MemberRecord, RunRecord } from "../types.ts";
import { readableConversation } from "./conversationAccess.ts";
import { fileUrl } from "./fileLinks.ts";
import { notFound } from "./util.ts";

/*
 * Slash commands' server side: the catalogue, catch-up, one-off private runs,
 * skill, custom and review requests, relay commands, exports, agent-chat model
 * and compaction, the workspace's own commands, and room subscriptions.
 */

interface WorkspaceCommandRecord {
  id: string;
  workspaceId: string;
  name: string;
  description: string;
  template: string;
  agentId: string;
  folder: string;
  requiresApproval: boolean;
  audience: "everyone" | "people" | "rooms";
  audienceMembers: string[];
  audienceRooms: string[];
  enabled: boolean;
  uses: { id: string; memberId: string; roomId: string; createdAt: string; input: string; runId: string | null }[];
  lastUsedAt: string | null;
}

/** A room's follow of a repository, with what it hears and from whom. */
export interface GithubFollowRecord {
  id: string;
  repository: string;
  features: string[];
  branches: string[] | null;
  labels: string[];
  skipDrafts: boolean;
  onlyMembers: boolean;
  skipBots: boolean;
  workflowMode: "all" | "changes" | "failures";
  workflowNames: string[];
  workflowEvents: string[];
  workflowLogs: boolean;
}

function newGithubFollow(store: Store, repository: string, features: string[]): GithubFollowRecord {
  return {
    id: store.newId("ghf"),
    repository,
    features,
    branches: null,
    labels: [],
    skipDrafts: false,
    onlyMembers: false,
    skipBots: false,
    workflowMode: "changes",
    workflowNames: [],
    workflowEvents: [],
    workflowLogs: false,
  };
}

interface CommandsState {
  commands: WorkspaceCommandRecord[];
  catchupAgentId: Map<string, string | null>;
  /** Each member's remembered catch-up agent. */
  yourAgent: Map<string, string>;
  chatModels: Map<string, string | null>;
  github: Map<string, GithubFollowRecord[]>;
  feeds: Map<string, { service: string; scope: string; features: string[] }[]>;
  relayRoomIds: Map<string, string[]>;
  /** Test control: one-off runs wait in "running" until released. */
  holdRuns: boolean;
  held: (() => void)[];
}

const states = new WeakMap<Store, CommandsState>();
export function commandsState(store: Store): CommandsState {
  let state = states.get(store);
  if (!state) {
    state = { commands: [], catchupAgentId: new Map(), yourAgent: new Map(), chatModels: new Map(), github: new Map(), feeds: new Map(), relayRoomIds: new Map(), holdRuns: false, held: [] };
    states.set(store, state);
  }
  return state;
}

const NAME = /^[a-z][a-z0-9-]{0,31}$/;
const RESERVED = new Set(
  "todo task remind reminder status away mute unmute notify attach file clip search catchup catch-up tldr handoff hand-off status-of new resume stop approve decline compact clear model help commands poll schedule topic rename invite leave pin export plan draft translate review remember grant dnd every github linear sentry pagerduty vercel jira stripe bitbucket".split(" "),
);
const GITHUB_DEFAULTS = ["issues", "pulls", "commits", "releases", "deployments"];
const FEED_FEATURES: Record<string, string[]> = {
  linear: ["issues", "comments", "projects"],
  sentry: ["issues", "alerts", "metrics"],
  pagerduty: ["incidents", "notes"],
  vercel: ["production", "previews"],
  jira: ["issues", "comments"],
  stripe: ["payments", "disputes", "subscriptions", "payouts"],
  bitbucket: ["pulls", "pushes", "pipelines", "comments"],
};

function agentsOf(store: Store, workspaceId: string): MemberRecord[] {
  return store.membersOf(workspaceId).filter((m) => m.kind === "agent" && !m.removedAt && !m.hidden);
}

function canUse(agent: MemberRecord, member: MemberRecord): boolean {
  const settings = agent.agent;
  if (!settings) return false;
  return settings.ownerMemberId === member.id || settings.shareMode === "everyone" || settings.shares.some((s) => s.memberId === member.id);
}

function isOwner(ctx: Ctx): MemberRecord {
  const { member } = ctx.membership();
  if (member.role !== "owner") throw new HttpError(403, "Only workspace owners can change the workspace's commands.");
  return member;
}

function commandView(c: WorkspaceCommandRecord) {
  const { workspaceId: _w, uses, ...rest } = c;
  return { ...rest, uses: uses.length };
}

function visibleTo(store: Store, c: WorkspaceCommandRecord, member: MemberRecord): boolean {
  if (!c.enabled) return false;
  if (c.audience === "people") return c.audienceMembers.includes(member.id);
  if (c.audience === "rooms") return c.audienceRooms.some((id) => store.conversations.get(id)?.memberIds.includes(member.id));
  return true;
}

function agentChat(app: DevServer, member: MemberRecord, agent: MemberRecord): ConversationRecord {
  const store = app.store;
  const found = store.conversationsOf(member.workspaceId).find((c) => c.kind === "agent" && c.agentId === agent.id && c.memberIds.includes(member.id));
  if (found) return found;
  const chat = store.addConversation({
    workspaceId: member.workspaceId,
    kind: "agent",
    agentId: agent.id,
    memberIds: [member.id, agent.id],
    agents: [{ memberId: agent.id }],
    createdBy: member.id,
    createdAt: store.now(),
  });
  publishConversation(app, chat);
  return chat;
}

function where(c: ConversationRecord): string {
  return c.kind === "room" ? `#${c.name}` : "this conversation";
}

function publishRun(app: DevServer, run: RunRecord, to: string): void {
  app.hub.publishEach(run.workspaceId, (m) => (m.id === to ? { type: "run.updated", run: app.store.runView(run) } : null));
}

const EPHEMERAL_RESULTS: Record<string, (language: string) => string> = {
  draft: () => "Thanks for flagging it. I'll take a look this afternoon and report back here.",
  tldr: () => "**In short:** the upload limit is now enforced with a 413, retries back off to 30 seconds, and read marks are per member.",
  translate: (language) => `(${language}) Merci pour le message, je m'en occupe cet après-midi.`,
};

/** A one-off private run: queued, then running, then done with its text. */
function ephemeralRun(app: DevServer, member: MemberRecord, agent: MemberRecord, roomId: string, kind: string, language: string): RunRecord {
  const store = app.store;
  const run: RunRecord & { ephemeral?: { kind: string; result?: string } } = {
    id: store.newId("run"),
    workspaceId: member.workspaceId,
    agentMemberId: agent.id,
    roomId,
    requestedBy: member.id,
    triggerMessageId: null,
    threadRootId: null,
    replyMessageId: null,
    status: "queued",
    activity: [],
    error: null,
    createdAt: store.now(),
    startedAt: null,
    finishedAt: null,
    ephemeral: { kind },
  };
  store.runs.set(run.id, run);
  publishRun(app, run, member.id);
  const step = (status: string, after: number, last = false) => {
    const timer = setTimeout(function advance() {
      if (app.store !== store || ["cancelled", "failed"].includes(run.status)) return;
      const state = commandsState(store);
      if (last && state.holdRuns) {
        state.held.push(advance);
        return;
      }
      run.status = status;
      if (status === "running") run.startedAt = store.now();
      if (last) {
        run.finishedAt = store.now();
        run.ephemeral = { kind, result: (EPHEMERAL_RESULTS[kind] ?? EPHEMERAL_RESULTS.tldr!)(language) };
      }
      publishRun(app, run, member.id);
    }, after);
    timer.unref();
  };
  step("running", 250);
  step("succeeded", 900, true);
  return run;
}

function chosenAgent(ctx: Ctx, body: Record<string, unknown>): MemberRecord | null {
  const { member, workspace } = ctx.membership();
  const store = ctx.app.store;
  const state = commandsState(store);
  const id =
    (typeof body.agentId === "string" && body.agentId) || state.yourAgent.get(member.id) || state.catchupAgentId.get(workspace.id) || null;
  if (!id) return null;
  const agent = store.members.get(id);
  if (!agent || agent.kind !== "agent" || agent.workspaceId !== workspace.id || !canUse(agent, member)) throw new HttpError(403, "That agent isn't shared with you.");
  if (body.remember === true) state.yourAgent.set(member.id, agent.id);
  return agent;
}

function postAsMember(ctx: Ctx, roomId: string, parentId: unknown, body: string) {
  const { member, conversation } = readableConversation(ctx, roomId);
  if (!ctx.app.store.canPost(conversation, member)) throw new HttpError(403, "You can't post in this conversation.");
  const parent = typeof parentId === "string" && parentId ? (ctx.app.store.messages.get(parentId) ?? null) : null;
  return postMessage(ctx.app, conversation, member, body, parent);
}

function readCommandBody(body: Record<string, unknown>, store: Store, workspaceId: string) {
  const name = String(body.name ?? "").trim().replace(/^\//, "").toLowerCase();
  if (!NAME.test(name)) throw new HttpError(400, "Lowercase letters, digits and dashes, starting with a letter.");
  if (RESERVED.has(name)) throw new HttpError(400, `/${name} is a built-in command.`);
  const template = String(body.template ?? "").trim();
  if (!template) throw new HttpError(400, "Write the instructions.");
  const agent = store.members.get(String(body.agentId ?? ""));
  if (!agent || agent.kind !== "agent" || agent.workspaceId !== workspaceId) throw new HttpError(400, "Pick an agent.");
  const audience = body.audience === "people" || body.audience === "rooms" ? body.audience : "everyone";
  const ids = (v: unknown) => (Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : []);
  return {
    name,
    description: String(body.description ?? "").trim().slice(0, 200),
    template: template.slice(0, 8000),
    agentId: agent.id,
    folder: String(body.folder ?? "").trim(),
    requiresApproval: body.requiresApproval === true,
    audience: audience as WorkspaceCommandRecord["audience"],
    audienceMembers: audience === "people" ? ids(body.audienceMembers) : [],
    audienceRooms: audience === "rooms" ? ids(body.audienceRooms) : [],
    enabled: body.enabled !== false,
  };
}

export function registerCommands(router: Router<Handler>): void {
  router.get("/api/commands", (ctx) => {
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    const state = commandsState(store);
    const usable = agentsOf(store, workspace.id).filter((a) => canUse(a, member));
    const scout = usable.find((a) => a.handle === "scout");
    const general = store.conversationsOf(workspace.id).find((c) => c.kind === "room" && c.name === "general");
    return {
      catchup: { defaultAgentId: state.catchupAgentId.get(workspace.id) ?? null, yourAgentId: state.yourAgent.get(member.id) ?? null },
      skills: scout ? [{ name: "triage", description: "Sorts new issues by area and asks who owns them", agentIds: [scout.id] }] : [],
      custom: state.commands
        .filter((c) => c.workspaceId === workspace.id && visibleTo(store, c, member))
        .map((c) => ({ id: c.id, name: c.name, description: c.description, agentId: c.agentId, requiresApproval: c.requiresApproval })),
      relays: [
        {
          id: "relay-cmd-ticket",
          name: "ticket",
          description: "Open a support ticket",
          relayName: "Helpdesk",
          usage: "[summary]",
          roomIds: state.relayRoomIds.get(workspace.id) ?? (general ? [general.id] : []),
        },
      ],
    };
  });

  router.post("/api/relay-commands/:id/run", async (ctx) => {
    const body = await ctx.json();
    readableConversation(ctx, String(body.roomId ?? ""));
    if (ctx.params.id !== "relay-cmd-ticket") throw notFound("relay command");
    const text = typeof body.text === "string" ? body.text.trim() : "";
    return { private: true, text: text ? `Ticket **HD-1042** opened: ${text}` : "Tell Helpdesk what the ticket is about: /ticket printer on floor 3 is jammed" };
  });

  router.post("/api/commands/catchup", async (ctx) => {
    const body = await ctx.json();
    const { member, conversation } = readableConversation(ctx, String(body.roomId ?? ""));
    const agent = chosenAgent(ctx, body);
    if (!agent) throw new HttpError(409, "Choose an agent to catch you up.");
    const store = ctx.app.store;
    const since = typeof body.since === "string" ? body.since : null;
    const missed = store.messagesIn(conversation.id).filter((m) => !m.deleted && m.authorMemberId !== member.id && (!since || m.createdAt > since));
    const covers = body.threadRootId ? "this thread" : where(conversation);
    if (missed.length === 0) return { caughtUp: true, covers };
    const chat = agentChat(ctx.app, member, agent);
    postMessage(ctx.app, chat, agent, `Here's what you missed in ${covers}: ${missed.length} message${missed.length === 1 ? "" : "s"}, mostly about uploads and sign-in.`, null);
    return { agentId: agent.id, chatId: chat.id, covers };
  });

  router.post("/api/commands/ephemeral", async (ctx) => {
    const body = await ctx.json();
    const { member, conversation } = readableConversation(ctx, String(body.roomId ?? ""));
    const agent = chosenAgent(ctx, body);
    if (!agent) throw new HttpError(409, "Choose an agent to help you.");
    const kind = ["draft", "tldr", "translate"].includes(String(body.kind)) ? String(body.kind) : "tldr";
    const run = ephemeralRun(ctx.app, member, agent, conversation.id, kind, String(body.language ?? ""));
    return { runId: run.id, agentId: agent.id };
  });

  router.post("/api/commands/skill", async (ctx) => {
    const body = await ctx.json();
    const agent = ctx.app.store.members.get(String(body.agentId ?? ""));
    const text = typeof body.text === "string" ? body.text.trim() : "";
    const conversation = ctx.app.store.conversations.get(String(body.roomId ?? ""));
    const handle = agent && conversation?.kind !== "agent" ? `@${agent.handle} ` : "";
    postAsMember(ctx, String(body.roomId ?? ""), body.parentId, `${handle}/${String(body.skill ?? "")}${text ? ` ${text}` : ""}`);
    return {};
  });

  router.post("/api/commands/review", async (ctx) => {
    const body = await ctx.json();
    const agent = ctx.app.store.members.get(String(body.agentId ?? ""));
    const target = typeof body.target === "string" ? body.target.trim() : "";
    postAsMember(ctx, String(body.roomId ?? ""), body.parentId, `${agent ? `@${agent.handle} ` : ""}/review${target ? ` ${target}` : ""}`);
    return {};
  });

  router.post("/api/commands/custom/:id", async (ctx) => {
    const body = await ctx.json();
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    const command = commandsState(store).commands.find((c) => c.id === ctx.params.id && c.workspaceId === workspace.id);
    if (!command || !visibleTo(store, command, member)) throw notFound("command");
    const agent = store.members.get(command.agentId);
    const text = typeof body.text === "string" ? body.text.trim() : "";
    const message = postAsMember(ctx, String(body.roomId ?? ""), body.parentId, `${agent ? `@${agent.handle} ` : ""}/${command.name}${text ? ` ${text}` : ""}`);
    command.uses.push({ id: store.newId("use"), memberId: member.id, roomId: message.roomId, createdAt: message.createdAt, input: text, runId: null });
    command.lastUsedAt = message.createdAt;
    return {};
  });

  router.post("/api/rooms/:roomId/export", async (ctx) => {
    const body = await ctx.json();
    const { member, workspace, conversation } = readableConversation(ctx, ctx.params.roomId!);
    const store = ctx.app.store;
    const root = typeof body.threadRootId === "string" ? body.threadRootId : null;
    const since = typeof body.since === "string" ? body.since : null;
    const list = store
      .messagesIn(conversation.id)
      .filter((m) => !m.deleted && (root ? m.id === root || m.parentId === root : !m.parentId) && (!since || m.createdAt >= since));
    const lines = list.map((m) => `**${store.members.get(m.authorMemberId ?? "")?.displayName ?? "Someone"}** (${m.createdAt}):\n\n${m.body}\n`);
    const data = Buffer.from(`# ${where(conversation)}\n\n${lines.join("\n")}`, "utf8");
    const filename = `${conversation.name || "conversation"}${root ? "-thread" : ""}.md`;
    const file = store.addFile(workspace.id, member.id, filename, "text/markdown", data, store.now());
    return { url: `${fileUrl(ctx, file.id)}&download=1`, messages: list.length, filename };
  });

  router.post("/api/agent-chats/:chatId/compact", (ctx) => {
    const { conversation } = readableConversation(ctx, ctx.params.chatId!);
    if (conversation.kind !== "agent") throw new HttpError(400, "Only agent chats can be compacted.");
    return {};
  });

  router.get("/api/agent-chats/:chatId/model", (ctx) => {
    const { conversation } = readableConversation(ctx, ctx.params.chatId!);
    const agent = ctx.app.store.members.get(conversation.agentId ?? "");
    return { model: commandsState(ctx.app.store).chatModels.get(conversation.id) ?? null, agentModel: agent?.agent?.model ?? "" };
  });

  router.put("/api/agent-chats/:chatId/model", async (ctx) => {
    const { conversation } = readableConversation(ctx, ctx.params.chatId!);
    const model = (await ctx.json()).model;
    commandsState(ctx.app.store).chatModels.set(conversation.id, typeof model === "string" && model ? model : null);
    return { model: typeof model === "string" && model ? model : null };
  });

  // The workspace's own commands (owners write).
  router.get("/api/workspace/commands", (ctx) => {
    const { workspace } = ctx.membership();
    const state = commandsState(ctx.app.store);
    return {
      commands: state.commands.filter((c) => c.workspaceId === workspace.id).map(commandView),
      catchupAgentId: state.catchupAgentId.get(workspace.id) ?? null,
    };
  });
  router.put("/api/workspace/commands/settings", async (ctx) => {
    isOwner(ctx);
    const { workspace } = ctx.membership();
    const id = (await ctx.json()).catchupAgentId;
    commandsState(ctx.app.store).catchupAgentId.set(workspace.id, typeof id === "string" && id ? id : null);
    return {};
  });
  router.post("/api/workspace/commands", async (ctx) => {
    isOwner(ctx);
    const { workspace } = ctx.membership();
    const store = ctx.app.store;
    const fields = readCommandBody(await ctx.json(), store, workspace.id);
    const state = commandsState(store);
    if (state.commands.some((c) => c.workspaceId === workspace.id && c.name === fields.name)) throw new HttpError(409, `There's already a /${fields.name}.`);
    const record: WorkspaceCommandRecord = { id: store.newId("cmd"), workspaceId: workspace.id, ...fields, uses: [], lastUsedAt: null };
    state.commands.push(record);
    return commandView(record);
  });
  router.put("/api/workspace/commands/:id", async (ctx) => {
    isOwner(ctx);
    const { workspace } = ctx.membership();
    const store = ctx.app.store;
    const state = commandsState(store);
    const record = state.commands.find((c) => c.id === ctx.params.id && c.workspaceId === workspace.id);
    if (!record) throw notFound("command");
    const fields = readCommandBody(await ctx.json(), store, workspace.id);
    if (state.commands.some((c) => c !== record && c.workspaceId === workspace.id && c.name === fields.name)) throw new HttpError(409, `There's already a /${fields.name}.`);
    Object.assign(record, fields);
    return commandView(record);
  });
  router.delete("/api/workspace/commands/:id", (ctx) => {
    isOwner(ctx);
    const { workspace } = ctx.membership();
    const state = commandsState(ctx.app.store);
    const index = state.commands.findIndex((c) => c.id === ctx.params.id && c.workspaceId === workspace.id);
    if (index < 0) throw notFound("command");
    state.commands.splice(index, 1);
    return noContent();
  });
  router.get("/api/workspace/commands/:id/uses", (ctx) => {
    const { workspace } = ctx.membership();
    const store = ctx.app.store;
    const record = commandsState(store).commands.find((c) => c.id === ctx.params.id && c.workspaceId === workspace.id);
    if (!record) throw notFound("command");
    return record.uses.map((u) => ({ id: u.id, memberId: u.memberId, roomId: u.roomId, createdAt: u.createdAt, input: u.input, run: u.runId ? { status: store.runs.get(u.runId)?.status } : undefined }));
  });

  // Room subscriptions to GitHub and feeds.
  const needsFeature = (ctx: Ctx, feature: string, text: string) => {
    if (!ctx.membership().workspace.capabilities.features.includes(feature)) throw new HttpError(400, text);
  };
  router.get("/api/rooms/:roomId/github", (ctx) => {
    const { conversation } = readableConversation(ctx, ctx.params.roomId!);
    return commandsState(ctx.app.store).github.get(conversation.id) ?? [];
  });
  router.post("/api/rooms/:roomId/github", async (ctx) => {
    needsFeature(ctx, "github-notifications", "This server can't follow GitHub repositories yet.");
    const { conversation } = readableConversation(ctx, ctx.params.roomId!);
    const body = await ctx.json();
    const repository = String(body.repository ?? "");
    if (!/^[A-Za-z0-9-]{1,39}\/[A-Za-z0-9._-]{1,100}$/.test(repository)) throw new HttpError(400, "Which repository? /github subscribe owner/repo");
    const state = commandsState(ctx.app.store);
    const list = state.github.get(conversation.id) ?? [];
    const features = Array.isArray(body.features) ? body.features.map(String) : [];
    const found = list.find((s) => s.repository.toLowerCase() === repository.toLowerCase());
    if (found) found.features = [...new Set([...found.features, ...features])];
    else list.push(newGithubFollow(ctx.app.store, repository, [...new Set([...GITHUB_DEFAULTS, ...features])]));
    state.github.set(conversation.id, list);
    return {};
  });
  router.post("/api/rooms/:roomId/github/unsubscribe", async (ctx) => {
    const { conversation } = readableConversation(ctx, ctx.params.roomId!);
    const body = await ctx.json();
    const state = commandsState(ctx.app.store);
    const list = state.github.get(conversation.id) ?? [];
    const found = list.find((s) => s.repository === body.repository);
    if (!found) throw new HttpError(404, "This room doesn't follow that repository.");
    const features = Array.isArray(body.features) ? body.features.map(String) : [];
    found.features = features.length ? found.features.filter((f) => !features.includes(f)) : [];
    if (found.features.length === 0) {
      state.github.set(conversation.id, list.filter((s) => s !== found));
      return {};
    }
    return { subscription: found };
  });
  router.get("/api/rooms/:roomId/feeds", (ctx) => {
    const { conversation } = readableConversation(ctx, ctx.params.roomId!);
    return commandsState(ctx.app.store).feeds.get(conversation.id) ?? [];
  });
  router.post("/api/rooms/:roomId/feeds", async (ctx) => {
    needsFeature(ctx, "feeds", "This server can't follow feeds yet.");
    const { conversation } = readableConversation(ctx, ctx.params.roomId!);
    const body = await ctx.json();
    const service = String(body.service ?? "");
    const allowed = FEED_FEATURES[service];
    const scope = String(body.scope ?? "").trim();
    if (!allowed || !scope) throw new HttpError(400, "Name the service and what to follow.");
    const features = Array.isArray(body.features) ? body.features.map(String).filter((f) => allowed.includes(f)) : [];
    const state = commandsState(ctx.app.store);
    const list = state.feeds.get(conversation.id) ?? [];
    let found = list.find((s) => s.service === service && s.scope.toLowerCase() === scope.toLowerCase());
    if (found) found.features = [...new Set([...found.features, ...(features.length ? features : allowed)])];
    else list.push((found = { service, scope, features: features.length ? features : [...allowed] }));
    state.feeds.set(conversation.id, list);
    return found;
  });
  router.post("/api/rooms/:roomId/feeds/unsubscribe", async (ctx) => {
    const { conversation } = readableConversation(ctx, ctx.params.roomId!);
    const body = await ctx.json();
    const state = commandsState(ctx.app.store);
    const list = state.feeds.get(conversation.id) ?? [];
    const found = list.find((s) => s.service === body.service && s.scope.toLowerCase() === String(body.scope ?? "").toLowerCase());
    if (!found) throw new HttpError(404, "This room doesn't follow that.");
    const features = Array.isArray(body.features) ? body.features.map(String) : [];
    found.features = features.length ? found.features.filter((f) => !features.includes(f)) : [];
    if (found.features.length === 0) {
      state.feeds.set(conversation.id, list.filter((s) => s !== found));
      return {};
    }
    return { subscription: found };
  });
}

/** Room and run calls the commands make. */
export function registerCommandTargets(router: Router<Handler>): void {
  router.patch("/api/rooms/:roomId", async (ctx) => {
    const { member, conversation } = readableConversation(ctx, ctx.params.roomId!);
    if (conversation.kind !== "room" || !ctx.app.store.canPost(conversation, member)) throw new HttpError(403, "You can't change this room.");
    const body = await ctx.json();
    if (typeof body.topic === "string") {
      if (body.topic.length > 250) throw new HttpError(400, "A topic is up to 250 characters.");
      conversation.topic = body.topic.trim();
    }
    if (typeof body.name === "string") {
      const name = body.name.trim().toLowerCase();
      if (!/^[a-z0-9][a-z0-9-]{0,79}$/.test(name)) throw new HttpError(400, "Room names are lowercase letters, numbers and dashes.");
      if (ctx.app.store.conversationsOf(conversation.workspaceId).some((c) => c !== conversation && c.kind === "room" && c.name === name)) {
        throw new HttpError(409, `There's already a #${name}.`);
      }
      conversation.name = name;
    }
    publishConversation(ctx.app, conversation);
    return ctx.app.store.conversationView(conversation, member);
  });

  router.post("/api/rooms/:roomId/members", async (ctx) => {
    const { member, workspace, conversation } = readableConversation(ctx, ctx.params.roomId!);
    if (conversation.kind !== "room" || !conversation.memberIds.includes(member.id)) throw new HttpError(403, "You can't add people to this room.");
    const ids = (await ctx.json()).memberIds;
    for (const id of Array.isArray(ids) ? ids : []) {
      const person = ctx.app.store.members.get(String(id));
      if (person && person.workspaceId === workspace.id && person.kind === "human" && !conversation.memberIds.includes(person.id)) conversation.memberIds.push(person.id);
    }
    publishConversation(ctx.app, conversation);
    return ctx.app.store.conversationView(conversation, member);
  });

}

/** Test control: {hold: true} keeps one-off runs running; {hold: false} finishes them. */
export function registerCommandTestControls(router: Router<Handler>): void {
  router.post("/api/_test/commands/hold-runs", async (ctx) => {
    const state = commandsState(ctx.app.store);
    state.holdRuns = (await ctx.json()).hold !== false;
    if (!state.holdRuns) for (const finish of state.held.splice(0)) finish();
    return { hold: state.holdRuns };
  });
}

/** A custom command for the demo workspace. */
export function seedCommands(store: Store, workspaceId: string, agentId: string, at: string): void {
  commandsState(store).commands.push({
    id: store.newId("cmd"),
    workspaceId,
    name: "standup",
    description: "Scout sums up yesterday in this room",
    template: "Sum up what happened in {room} yesterday for {me}: decisions, open questions, who is waiting on whom.",
    agentId,
    folder: "",
    requiresApproval: false,
    audience: "everyone",
    audienceMembers: [],
    audienceRooms: [],
    enabled: true,
    uses: [],
    lastUsedAt: at,
  });
}
