import { randomBytes } from "node:crypto";
import type { Ctx, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import { newMessageRecord, postMessage, publishMessage } from "../messaging.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { ConversationRecord, MemberRecord, MessageRecord, RunRecord, WorkspaceRecord } from "../types.ts";
import { onRunChanged, runForCall } from "./runs.ts";
import { servicesOf } from "./workspaceServices.ts";

/**
 * Calls with agents. The window talks to the realtime voice provider itself; the server keeps the
 * call record on a card message, hands spoken requests to the agent, and holds the limits. This
 * stand-in reaches no provider: a start answers the address of its own provider stand-in with a
 * random secret, which takes the window's offer and answers with a fixed description.
 */

type EndReason = "hung_up" | "time_limit" | "daily_limit" | "lost" | "never_connected" | "failed" | "voice_off";

interface Action {
  id: string;
  request: string;
  status: "queued" | "approval" | "working" | "done" | "failed";
  result: string | null;
  error: string | null;
  messageId: string;
  finishedAt: string | null;
}

interface Turn {
  id: string;
  role: "caller" | "agent";
  text: string;
  at: string;
  /** In a huddle, who spoke a caller turn: their identity there and their name. */
  speaker?: string;
  speakerName?: string;
}

interface Call {
  id: string;
  workspaceId: string;
  callerId: string;
  agentId: string | null;
  roomId: string | null;
  purpose: "chat" | "setup";
  status: "connecting" | "live" | "ended";
  connectedAt: string | null;
  startedAt: number;
  durationSeconds: number | null;
  endReason: EndReason | null;
  transcript: Turn[];
  actions: Action[];
  cardMessageId: string | null;
  clientSecret: string;
  maxSeconds: number;
  /** An agent's call in a huddle: its work goes in the huddle's thread. */
  huddleId?: string;
  threadRootId?: string | null;
}

interface Settings {
  enabled: boolean;
  apiKey: string;
  model: string;
  voice: string;
  baseUrl: string;
  maxCallMinutes: number;
  maxDailyMinutes: number;
  setupCalls: boolean;
  notesLanguage: string;
}

interface AgentVoice {
  calls: boolean;
  voice: string;
  style: string;
}

interface VoiceState {
  settings: Map<string, Settings>;
  agents: Map<string, AgentVoice>;
  calls: Map<string, Call>;
  /** Seconds used per member, with when: the last 24 hours count. */
  usage: { memberId: string; seconds: number; at: number }[];
  /** What windows sent to the provider stand-in, and events waiting for them (test controls). */
  offers: { callId: string; at: string }[];
}

/** The card keeps this many turns; earlier ones are counted in moreTurns. */
const CARD_TURNS = 40;
const VOICES = ["marin", "cedar", "alloy", "ash", "ballad", "coral", "echo", "sage", "shimmer", "verse"];
const states = new WeakMap<Store, VoiceState>();

function stateOf(store: Store): VoiceState {
  let state = states.get(store);
  if (!state) {
    state = { settings: new Map(), agents: new Map(), calls: new Map(), usage: [], offers: [] };
    states.set(store, state);
  }
  return state;
}

const on = (s: Settings | undefined) => Boolean(s && s.enabled && s.apiKey);

function usedSeconds(state: VoiceState, memberId: string, now = Date.now()): number {
  return state.usage.filter((u) => u.memberId === memberId && now - u.at < 86_400_000).reduce((n, u) => n + u.seconds, 0);
}

function publishCapabilities(ctx: Ctx, workspace: WorkspaceRecord) {
  workspace.capabilities.voice = on(stateOf(ctx.app.store).settings.get(workspace.id));
  ctx.app.hub.publish(workspace.id, { type: "workspace.updated", workspace: ctx.app.store.workspaceView(workspace) });
}

function settingsView(s: Settings | undefined) {
  if (!s) return null;
  const { apiKey, ...rest } = s;
  return { ...rest, keySet: Boolean(apiKey) };
}

function callView(call: Call) {
  const shown = call.transcript.slice(-CARD_TURNS);
  return {
    id: call.id,
    status: call.status,
    agentId: call.agentId,
    connectedAt: call.connectedAt,
    durationSeconds: call.durationSeconds,
    endReason: call.endReason,
    transcript: shown,
    moreTurns: call.transcript.length - shown.length,
    actions: call.actions,
  };
}

function canUseAgent(agent: MemberRecord, member: MemberRecord): boolean {
  const a = agent.agent;
  if (!a) return false;
  return a.ownerMemberId === member.id || a.shareMode === "everyone" || a.shares.some((s) => s.memberId === member.id);
}

function agentVoice(state: VoiceState, agentId: string): AgentVoice {
  return state.agents.get(agentId) ?? { calls: false, voice: "", style: "" };
}

/** Keeps the card message current and tells its readers. */
function refreshCard(ctx: { app: Ctx["app"] }, call: Call) {
  if (!call.cardMessageId) return;
  const card = ctx.app.store.messages.get(call.cardMessageId);
  if (!card) return;
  (card as MessageRecord & { voiceCall?: unknown }).voiceCall = callView(call);
  publishMessage(ctx.app, "message.updated", card);
}

function ownCall(ctx: Ctx): { call: Call; member: MemberRecord } {
  const { member, workspace } = ctx.membership();
  const call = stateOf(ctx.app.store).calls.get(ctx.params.callId!);
  if (!call || call.workspaceId !== workspace.id || call.callerId !== member.id) throw new HttpError(404, "That call isn't here.");
  return { call, member };
}

function liveCall(ctx: Ctx) {
  const found = ownCall(ctx);
  if (found.call.status === "ended") throw new HttpError(409, "voice.ended: the call has ended.");
  return found;
}

function endCall(ctx: { app: Ctx["app"] }, call: Call, reason: EndReason) {
  if (call.status === "ended") return;
  const seconds = call.connectedAt ? Math.round((Date.now() - Date.parse(call.connectedAt)) / 1000) : 0;
  call.status = "ended";
  call.endReason = call.connectedAt || reason !== "hung_up" ? reason : "never_connected";
  call.durationSeconds = seconds;
  stateOf(ctx.app.store).usage.push({ memberId: call.callerId, seconds, at: Date.now() });
  refreshCard(ctx, call);
  if (call.huddleId && call.agentId) huddleHooks?.ended(ctx.app, call.huddleId, call.agentId, call.id);
}

function readTurns(app: Ctx["app"], call: Call, value: unknown): Turn[] {
  return (Array.isArray(value) ? value : [])
    .filter((t): t is Record<string, unknown> => Boolean(t) && typeof t === "object")
    .map((t) => {
      const turn: Turn = {
        id: String(t.id ?? "").slice(0, 80),
        role: t.role === "agent" ? "agent" : "caller",
        text: String(t.text ?? "").slice(0, 4000),
        at: typeof t.at === "string" ? t.at : new Date().toISOString(),
      };
      // Only someone who took part in the call's huddle can be named as a caller turn's speaker.
      const name = turn.role === "caller" && typeof t.speaker === "string" && call.huddleId ? huddleHooks?.speakerName(app, call.huddleId, t.speaker) : null;
      if (name) Object.assign(turn, { speaker: t.speaker as string, speakerName: name });
      return turn;
    })
    .filter((t) => t.id && t.text.trim());
}

function mergeTurns(call: Call, turns: Turn[]) {
  for (const turn of turns) {
    const at = call.transcript.findIndex((t) => t.id === turn.id);
    const before = at >= 0 ? call.transcript[at]! : null;
    // A later copy of a turn without its speaker keeps the one already known.
    const merged = before?.speaker && !turn.speaker ? { ...turn, speaker: before.speaker, speakerName: before.speakerName } : turn;
    if (at >= 0) call.transcript[at] = merged;
    else call.transcript.push(merged);
  }
}

const threadOf = (app: Ctx["app"], call: Call): MessageRecord | null => (call.threadRootId ? (app.store.messages.get(call.threadRootId) ?? null) : null);

/** What the huddles area hears about its agents' calls, and how it answers their notes calls. */
export interface HuddleCallHooks {
  connected(app: Ctx["app"], huddleId: string, agentId: string): void;
  ended(app: Ctx["app"], huddleId: string, agentId: string, callId: string): void;
  readNotes(app: Ctx["app"], huddleId: string, after: number): unknown;
  suggest(app: Ctx["app"], huddleId: string, agentId: string, body: Record<string, unknown>): string;
  /** The name of someone who took part in the huddle, by their identity there; null for anyone else. */
  speakerName(app: Ctx["app"], huddleId: string, identity: string): string | null;
}
let huddleHooks: HuddleCallHooks | null = null;
export function setHuddleCallHooks(hooks: HuddleCallHooks | null): void {
  huddleHooks = hooks;
}

/** A new call record, connecting, with a fresh secret for the voice service. */
function newCall(
  store: Store,
  fields: Pick<Call, "workspaceId" | "callerId" | "agentId" | "roomId" | "purpose" | "maxSeconds" | "huddleId" | "threadRootId">,
): Call {
  return {
    id: store.newId("call"),
    status: "connecting",
    connectedAt: null,
    startedAt: Date.now(),
    durationSeconds: null,
    endReason: null,
    transcript: [],
    actions: [],
    cardMessageId: null,
    clientSecret: `ek_${randomBytes(18).toString("base64url")}`,
    ...fields,
  };
}

/**
 * A call for an agent added to a huddle: on the adder's minutes, its work handed over in the
 * huddle's thread. Throws the sentences a start would.
 */
export function startHuddleAgentCall(
  ctx: Ctx,
  opts: { workspace: WorkspaceRecord; member: MemberRecord; agent: MemberRecord; roomId: string; huddleId: string; threadRootId: string | null },
) {
  const state = stateOf(ctx.app.store);
  const s = state.settings.get(opts.workspace.id);
  if (!on(s) || !s) throw new HttpError(409, "voice.off: voice calls are off in this workspace, and agents talk in huddles through them.");
  const left = s.maxDailyMinutes * 60 - usedSeconds(state, opts.member.id);
  if (left <= 0) throw new HttpError(409, "voice.daily_limit: you've used today's call minutes.");
  const call = newCall(ctx.app.store, {
    workspaceId: opts.workspace.id,
    callerId: opts.member.id,
    agentId: opts.agent.id,
    roomId: opts.roomId,
    purpose: "chat",
    maxSeconds: Math.min(s.maxCallMinutes * 60, left),
    huddleId: opts.huddleId,
    threadRootId: opts.threadRootId,
  });
  state.calls.set(call.id, call);
  const host = ctx.req.headers.host ?? "127.0.0.1";
  return {
    call: { id: call.id, maxSeconds: call.maxSeconds, actions: [] as Action[] },
    voice: { url: `http://${host}/api/voice/stand-in/calls`, clientSecret: call.clientSecret },
  };
}

/** Ends an agent's huddle call (the agent was taken out, or the huddle ended). */
export function endHuddleAgentCall(app: Ctx["app"], callId: string): void {
  const call = stateOf(app.store).calls.get(callId);
  if (call) endCall({ app }, call, "hung_up");
}

/** What the demo agent answers to work handed over on a call. */
const answerTo = (request: string) =>
  `Done: ${request.replace(/[.?!]+$/, "")}. The flaky upload test waited on a fixed timer; it now waits for the upload's own event, and it passed 50 runs in a row.`;

/** An action follows the run its message asked for: the card and the voice read it from there. */
function followRun(app: Ctx["app"], run: RunRecord): void {
  if (!run.triggerMessageId) return;
  for (const call of stateOf(app.store).calls.values()) {
    const action = call.workspaceId === run.workspaceId ? call.actions.find((a) => a.messageId === run.triggerMessageId) : undefined;
    if (!action) continue;
    const before = `${action.status}|${action.result}|${action.error}`;
    if (run.status === "approval") action.status = "approval";
    else if (run.status === "queued" || (run.status === "running" && run.activity.length === 0)) action.status = "queued";
    else if (run.status === "running") action.status = "working";
    else if (run.status === "succeeded") {
      action.status = "done";
      action.result = (run.replyMessageId && app.store.messages.get(run.replyMessageId)?.body) || null;
    } else {
      action.status = "failed";
      action.error = run.error ?? (run.status === "declined" ? "Its owner declined it." : "It stopped before it finished.");
    }
    action.finishedAt = action.status === "done" || action.status === "failed" ? (run.finishedAt ?? new Date().toISOString()) : null;
    if (`${action.status}|${action.result}|${action.error}` !== before) refreshCard({ app }, call);
  }
}
onRunChanged(followRun);

export function registerVoice(router: Router<Handler>): void {
  router.get("/api/voice", (ctx) => {
    const { workspace, member } = ctx.membership();
    const state = stateOf(ctx.app.store);
    const s = state.settings.get(workspace.id);
    return {
      enabled: on(s),
      setupCalls: on(s) && Boolean(s?.setupCalls),
      maxCallMinutes: s?.maxCallMinutes ?? 15,
      maxDailyMinutes: s?.maxDailyMinutes ?? 60,
      usedSeconds: usedSeconds(state, member.id),
    };
  });

  router.post("/api/voice/calls", async (ctx) => {
    const { workspace, member } = ctx.membership();
    const store = ctx.app.store;
    const state = stateOf(store);
    const s = state.settings.get(workspace.id);
    if (!on(s) || !s) throw new HttpError(409, "voice.off: calls are off in this workspace.");
    const body = await ctx.json();
    const purpose = body.purpose === "setup" ? "setup" : "chat";
    let chat: ConversationRecord | null = null;
    let agent: MemberRecord | null = null;
    if (purpose === "chat") {
      chat = store.conversations.get(String(body.roomId ?? "")) ?? null;
      if (!chat || chat.workspaceId !== workspace.id || chat.kind !== "agent" || !chat.memberIds.includes(member.id)) {
        throw new HttpError(404, "That chat isn't here.");
      }
      agent = chat.agentId ? (store.members.get(chat.agentId) ?? null) : null;
      if (!agent || agent.removedAt || !canUseAgent(agent, member)) throw new HttpError(403, "You can't call this agent.");
      if (!agentVoice(state, agent.id).calls) throw new HttpError(409, `voice.agent_off: ${agent.displayName} doesn't take calls.`);
    } else if (!s.setupCalls) throw new HttpError(409, "voice.setup_off: setup calls are off in this workspace.");
    const left = s.maxDailyMinutes * 60 - usedSeconds(state, member.id);
    if (left <= 0) throw new HttpError(409, "voice.daily_limit: you've used today's call minutes.");
    const call = newCall(store, {
      workspaceId: workspace.id,
      callerId: member.id,
      agentId: agent?.id ?? null,
      roomId: chat?.id ?? null,
      purpose,
      maxSeconds: Math.min(s.maxCallMinutes * 60, left),
    });
    state.calls.set(call.id, call);
    if (chat) {
      // The card records the call; it is nothing said to the agent, so it asks the agent for no run.
      const card = newMessageRecord(store, { workspaceId: workspace.id, roomId: chat.id, authorMemberId: member.id });
      (card as MessageRecord & { voiceCall?: unknown }).voiceCall = callView(call);
      store.messages.set(card.id, card);
      publishMessage(ctx.app, "message.created", card);
      call.cardMessageId = card.id;
    }
    const host = ctx.req.headers.host ?? "127.0.0.1";
    return {
      call: { id: call.id, cardMessageId: call.cardMessageId, maxSeconds: call.maxSeconds, actions: [] },
      connect: { url: `http://${host}/api/voice/stand-in/calls`, clientSecret: call.clientSecret },
    };
  });

  // The provider stand-in: takes an offer with the call's secret, answers a fixed description.
  router.post("/api/voice/stand-in/calls", async (ctx) => {
    const auth = String(ctx.req.headers.authorization ?? "");
    const state = stateOf(ctx.app.store);
    const call = [...state.calls.values()].find((c) => auth === `Bearer ${c.clientSecret}` && c.status !== "ended");
    await ctx.raw(64 * 1024);
    if (!call) {
      ctx.res.writeHead(401, { "Content-Type": "text/plain" });
      ctx.res.end("Unknown or expired client secret.");
      return undefined;
    }
    state.offers.push({ callId: call.id, at: new Date().toISOString() });
    ctx.res.writeHead(201, { "Content-Type": "application/sdp", Location: `/v1/realtime/calls/rtc_${call.id}` });
    ctx.res.end("v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=stand-in\r\nt=0 0\r\n");
    return undefined;
  });

  router.get("/api/voice/calls/:callId", (ctx) => callView(ownCall(ctx).call));

  router.post("/api/voice/calls/:callId/connected", (ctx) => {
    const { call } = liveCall(ctx);
    if (call.status === "connecting") {
      call.status = "live";
      call.connectedAt = new Date().toISOString();
      refreshCard(ctx, call);
      if (call.huddleId && call.agentId) huddleHooks?.connected(ctx.app, call.huddleId, call.agentId);
    }
    return {};
  });

  router.post("/api/voice/calls/:callId/transcript", async (ctx) => {
    const { call } = liveCall(ctx);
    const body = await ctx.json();
    const turns = readTurns(ctx.app, call, body.turns);
    if (turns.length) {
      mergeTurns(call, turns);
      refreshCard(ctx, call);
    }
    return callView(call);
  });

  router.post("/api/voice/calls/:callId/work", async (ctx) => {
    const { call, member } = liveCall(ctx);
    const body = await ctx.json();
    const request = typeof body.request === "string" ? body.request.trim().slice(0, 4000) : "";
    if (!request) throw new HttpError(400, "Say what to ask it.");
    const store = ctx.app.store;
    const chat = call.roomId ? store.conversations.get(call.roomId) : undefined;
    const agent = call.agentId ? store.members.get(call.agentId) : undefined;
    if (!chat || !agent) throw new HttpError(409, "There's no agent to hand work to on this call.");
    const message = postMessage(ctx.app, chat, member, request, threadOf(ctx.app, call), [], {}, (m) => {
      (m as MessageRecord & { voice?: unknown }).voice = { callId: call.id };
    });
    const needsApproval = agent.agent?.ownerMemberId !== member.id && /\bdeploy\b/i.test(request);
    const action: Action = { id: store.newId("act"), request, status: needsApproval ? "approval" : "queued", result: null, error: null, messageId: message.id, finishedAt: null };
    call.actions.push(action);
    runForCall(ctx.app, { agent, conversation: chat, trigger: message, requester: member, answer: answerTo(request), ownerMustApprove: needsApproval });
    refreshCard(ctx, call);
    return action;
  });

  // An agent in a huddle reads the huddle's notes and suggests corrections.
  router.get("/api/voice/calls/:callId/notes", (ctx) => {
    const { call } = liveCall(ctx);
    if (!call.huddleId || !huddleHooks) throw new HttpError(409, "This call isn't in a huddle.");
    const after = Number(ctx.query.get("after") ?? 0);
    return huddleHooks.readNotes(ctx.app, call.huddleId, Number.isInteger(after) && after > 0 ? after : 0);
  });
  router.post("/api/voice/calls/:callId/notes/suggestions", async (ctx) => {
    const { call } = liveCall(ctx);
    if (!call.huddleId || !call.agentId || !huddleHooks) throw new HttpError(409, "This call isn't in a huddle.");
    return { result: huddleHooks.suggest(ctx.app, call.huddleId, call.agentId, await ctx.json()) };
  });

  router.post("/api/voice/calls/:callId/end", async (ctx) => {
    const { call } = liveCall(ctx);
    const body = await ctx.json();
    mergeTurns(call, readTurns(ctx.app, call, body.turns));
    const reasons: EndReason[] = ["hung_up", "time_limit", "daily_limit", "never_connected", "failed"];
    endCall(ctx, call, reasons.includes(body.reason as EndReason) ? (body.reason as EndReason) : "hung_up");
    return { endReason: call.endReason, actions: call.actions, durationSeconds: call.durationSeconds };
  });

  router.get("/api/workspace/settings/voice", (ctx) => {
    const { workspace, member } = ctx.membership();
    if (member.role !== "owner") throw new HttpError(403, "Only owners of the workspace can do that.");
    return { voice: settingsView(stateOf(ctx.app.store).settings.get(workspace.id)), canStoreSecrets: servicesOf(ctx.app.store).hasSecretKey };
  });

  router.put("/api/workspace/settings/voice", async (ctx) => {
    const { workspace, member } = ctx.membership();
    if (member.role !== "owner") throw new HttpError(403, "Only owners of the workspace can do that.");
    if (!servicesOf(ctx.app.store).hasSecretKey) throw new HttpError(409, "settings.no_secret_key: the server has no secret key, so it can't store credentials.");
    const state = stateOf(ctx.app.store);
    const saved = state.settings.get(workspace.id);
    const body = await ctx.json();
    const text = (field: string) => (typeof body[field] === "string" ? (body[field] as string).trim() : "");
    const apiKey = text("apiKey") || saved?.apiKey || "";
    if (apiKey.length < 8) throw new HttpError(400, "Enter the provider's API key.");
    if (apiKey.startsWith("bad")) throw new HttpError(400, "voice.key_refused: OpenAI refused that key.");
    const baseUrl = text("baseUrl");
    if (baseUrl && !/^https:\/\/|^http:\/\/(localhost|127\.0\.0\.1)(:\d+)?(\/|$)/.test(baseUrl)) throw new HttpError(400, "The API address must start with https:// (http only on localhost).");
    const minutes = (field: string, allowed: number[], fallback: number) => (allowed.includes(Number(body[field])) ? Number(body[field]) : fallback);
    const voice = text("voice");
    const next: Settings = {
      enabled: body.enabled !== false,
      apiKey,
      model: text("model"),
      voice: VOICES.includes(voice) ? voice : "",
      baseUrl,
      maxCallMinutes: minutes("maxCallMinutes", [5, 10, 15, 20, 30, 45, 60], saved?.maxCallMinutes ?? 15),
      maxDailyMinutes: minutes("maxDailyMinutes", [15, 30, 60, 90, 120, 180, 240, 480], saved?.maxDailyMinutes ?? 60),
      setupCalls: body.setupCalls !== false,
      notesLanguage: ["en", "fr", "auto"].includes(text("notesLanguage")) ? text("notesLanguage") : (saved?.notesLanguage ?? "en"),
    };
    state.settings.set(workspace.id, next);
    if (!next.enabled) for (const call of state.calls.values()) if (call.workspaceId === workspace.id) endCall(ctx, call, "voice_off");
    publishCapabilities(ctx, workspace);
    return { voice: settingsView(next) };
  });

  router.delete("/api/workspace/settings/voice", (ctx) => {
    const { workspace, member } = ctx.membership();
    if (member.role !== "owner") throw new HttpError(403, "Only owners of the workspace can do that.");
    const state = stateOf(ctx.app.store);
    state.settings.delete(workspace.id);
    for (const call of state.calls.values()) if (call.workspaceId === workspace.id) endCall(ctx, call, "voice_off");
    publishCapabilities(ctx, workspace);
    return { voice: null };
  });

  router.post("/api/workspace/settings/voice/test", (ctx) => {
    const { workspace, member } = ctx.membership();
    if (member.role !== "owner") throw new HttpError(403, "Only owners of the workspace can do that.");
    if (!stateOf(ctx.app.store).settings.get(workspace.id)?.apiKey) throw new HttpError(409, "No voice provider is set up.");
    return {};
  });

  router.get("/api/agents/:agentId/voice", (ctx) => {
    const { workspace } = ctx.membership();
    const agent = ctx.app.store.members.get(ctx.params.agentId!);
    if (!agent || agent.workspaceId !== workspace.id || agent.kind !== "agent") throw new HttpError(404, "That agent isn't here.");
    return agentVoice(stateOf(ctx.app.store), agent.id);
  });

  router.put("/api/agents/:agentId/voice", async (ctx) => {
    const { workspace, member } = ctx.membership();
    const agent = ctx.app.store.members.get(ctx.params.agentId!);
    if (!agent || agent.workspaceId !== workspace.id || agent.kind !== "agent") throw new HttpError(404, "That agent isn't here.");
    const a = agent.agent;
    const manages = member.role === "owner" || a?.ownerMemberId === member.id || (a?.maintainers ?? []).includes(member.id);
    if (!manages) throw new HttpError(403, `Only whoever manages ${agent.displayName} can change these.`);
    const body = await ctx.json();
    const style = typeof body.style === "string" ? body.style.trim() : "";
    if (style.length > 600) throw new HttpError(400, "Keep it to 600 characters.");
    const voice = typeof body.voice === "string" && VOICES.includes(body.voice) ? body.voice : "";
    const next = { calls: body.calls === true, voice, style };
    stateOf(ctx.app.store).agents.set(agent.id, next);
    return next;
  });
}

/** Test controls: turn calls on (a provider with a key) or off, and read the stand-in's offers. */
export function registerVoiceTestControls(router: Router<Handler>): void {
  router.put("/api/_test/voice", async (ctx) => {
    const body = await ctx.json();
    const state = stateOf(ctx.app.store);
    for (const workspace of ctx.app.store.workspaces.values()) {
      if (body.on) {
        state.settings.set(workspace.id, { enabled: true, apiKey: "sk-stand-in-key", model: "", voice: "", baseUrl: "", maxCallMinutes: 15, maxDailyMinutes: 60, setupCalls: true, notesLanguage: "en" });
      } else state.settings.delete(workspace.id);
      workspace.capabilities.voice = Boolean(body.on);
      ctx.app.hub.publish(workspace.id, { type: "workspace.updated", workspace: ctx.app.store.workspaceView(workspace) });
    }
    return { on: Boolean(body.on) };
  });
  router.get("/api/_test/voice/offers", ({ app }) => stateOf(app.store).offers);
}

/** Scout takes calls, and its chat holds a past call. */
export function seedVoice(store: Store, demo: { workspaceId: string; chat: ConversationRecord; caller: MemberRecord; agent: MemberRecord; at: string }): void {
  const state = stateOf(store);
  state.agents.set(demo.agent.id, { calls: true, voice: "", style: "Warm and brief." });
  const start = Date.parse(demo.at) + 20 * 60_000;
  const iso = (s: number) => new Date(start + s * 1000).toISOString();
  const call: Call = {
    id: "call_demo_1",
    workspaceId: demo.workspaceId,
    callerId: demo.caller.id,
    agentId: demo.agent.id,
    roomId: demo.chat.id,
    purpose: "chat",
    status: "ended",
    connectedAt: iso(0),
    startedAt: start,
    durationSeconds: 252,
    endReason: "hung_up",
    transcript: [
      { id: "t1", role: "caller", text: "Hi Scout, where are we with the sync retries?", at: iso(3) },
      { id: "t2", role: "agent", text: "They back off up to thirty seconds now, and the fix is merged.", at: iso(8) },
      { id: "t3", role: "caller", text: "Great, thanks. That's all.", at: iso(240) },
    ],
    actions: [],
    cardMessageId: null,
    clientSecret: "",
    maxSeconds: 900,
  };
  const card = newMessageRecord(store, { workspaceId: demo.workspaceId, roomId: demo.chat.id, authorMemberId: demo.caller.id, body: "", createdAt: iso(0) });
  (card as MessageRecord & { voiceCall?: unknown }).voiceCall = callView(call);
  store.messages.set(card.id, card);
  for (const id of demo.chat.memberIds) if ((demo.chat.lastReadAt[id] ?? "") < card.createdAt) demo.chat.lastReadAt[id] = card.createdAt;
  call.cardMessageId = card.id;
  state.calls.set(call.id, call);
}
