import type { Ctx, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { ConversationRecord, MemberRecord } from "../types.ts";
import { notFound } from "./util.ts";

/*
 * What agents remember, the conversations they were in (episodes), and a recall preview. Who may
 * read a memory follows its scope on every read; who may change one is whoever manages the agent.
 * Recall here is a plain rule (pinned first, then shared word stems, then the newest), not ranking.
 */

const DAY = 86_400_000;
const PINNED_MAX = 15;
const RECALL_COUNT = 12;
const MAX_CONTENT = 2000;
const KINDS = ["fact", "preference", "decision", "commitment", "procedure", "person"];
const SCOPES = ["owner", "conversation", "project", "workspace", "episode"];

interface LearnedFrom {
  id: string;
  name: string;
  roomId: string | null;
  where: string;
  kind: string;
}

interface MemoryRecord {
  id: string;
  agentId: string;
  content: string;
  kind: string;
  source: string;
  scope: string;
  roomId: string | null;
  requesterId: string | null;
  learnedFrom: LearnedFrom | null;
  addedBy: string | null;
  createdAt: string;
  updatedAt: string;
  updatedBy: string | null;
  expiresAt: string | null;
  recallCount: number;
  lastRecalledAt: string | null;
  pinned: boolean;
  supersededBy: string | null;
  supersededAt: string | null;
  needsReview: boolean;
  flaggedBy: string | null;
}

interface EpisodeRecord {
  id: string;
  agentId: string;
  kind: string;
  name: string;
  roomId: string;
  where: string;
  threadRootId: string | null;
  startedAt: string;
  lastActivityAt: string;
  messages: number;
  summary: string;
  decisionList: string[];
  actionList: { task: string; owner: string | null }[];
  openQuestions: string[];
  roles: string[];
  people: { memberId: string; role: string }[];
}

interface DenialRecord {
  runId: string;
  agentId: string;
  at: string;
  roomId: string;
  askedBy: string;
  said: string;
  episodeId: string | null;
}

interface MemoryState {
  memories: MemoryRecord[];
  episodes: EpisodeRecord[];
  denials: DenialRecord[];
}

const states = new WeakMap<Store, MemoryState>();

/** The memory state of a store, with the demo's memories on first use. */
function memoryStateOf(store: Store): MemoryState {
  let state = states.get(store);
  if (!state) {
    state = { memories: [], episodes: [], denials: [] };
    states.set(store, state);
    seedMemories(store, state);
  }
  return state;
}

type Agent = MemberRecord & { agent: NonNullable<MemberRecord["agent"]> };

function isOwner(agent: Agent, me: MemberRecord): boolean {
  return agent.agent.ownerMemberId === me.id;
}

function canManage(agent: Agent, me: MemberRecord): boolean {
  const a = agent.agent;
  if (a.ownerMemberId === me.id || a.maintainers.includes(me.id)) return true;
  if ((a.ownership === "workspace" || a.needsOwnerSince) && me.role === "owner") return true;
  return a.shareMode === "people" && a.shares.some((s) => s.memberId === me.id && s.permission === "manage");
}

function canUse(agent: Agent, me: MemberRecord): boolean {
  const a = agent.agent;
  return a.ownerMemberId === me.id || a.shareMode === "everyone" || a.shares.some((s) => s.memberId === me.id);
}

function findAgent(ctx: Ctx): { agent: Agent; me: MemberRecord } {
  const { member: me, workspace } = ctx.membership();
  const agent = ctx.app.store.members.get(ctx.params.agentId!);
  if (!agent || agent.workspaceId !== workspace.id || agent.kind !== "agent" || agent.removedAt || !agent.agent) throw notFound("agent");
  return { agent: agent as Agent, me };
}

function readsRoom(store: Store, roomId: string | null | undefined, me: MemberRecord): boolean {
  const room = roomId ? store.conversations.get(roomId) : undefined;
  return Boolean(room && store.canRead(room, me));
}

/** Whether the viewer may read a memory, by its scope. */
function mayRead(store: Store, agent: Agent, memory: MemoryRecord, me: MemberRecord): boolean {
  switch (memory.scope) {
    case "workspace":
      return true;
    case "conversation":
      return memory.requesterId === me.id;
    case "project":
      return readsRoom(store, memory.roomId, me);
    case "episode":
      return readsRoom(store, memory.learnedFrom?.roomId ?? memory.roomId, me);
    default:
      return isOwner(agent, me) && !memory.requesterId;
  }
}

function view(memory: MemoryRecord, canChange: boolean) {
  const { agentId: _agent, ...fields } = memory;
  return { ...fields, canChange };
}

function findMemory(ctx: Ctx) {
  const found = findAgent(ctx);
  const state = memoryStateOf(ctx.app.store);
  const memory = state.memories.find((m) => m.id === ctx.params.memoryId && m.agentId === found.agent.id);
  if (!memory || !mayRead(ctx.app.store, found.agent, memory, found.me)) throw notFound("memory");
  return { ...found, memory, state };
}

function changeable(ctx: Ctx) {
  const found = findMemory(ctx);
  if (!canManage(found.agent, found.me)) throw new HttpError(403, "Only people who manage this agent can change its memory.");
  return found;
}

function placeWhere(store: Store, roomId: string | null, viewerId?: string): string {
  const room = roomId ? store.conversations.get(roomId) : undefined;
  if (!room) return "a conversation";
  if (room.kind === "room") return `#${room.name ?? "room"}`;
  const others = room.memberIds.filter((id) => id !== viewerId).map((id) => store.members.get(id)?.displayName ?? "someone");
  return room.kind === "agent" ? "a private chat" : `DM with ${others.join(", ")}`;
}

// Recall

const STOP = new Set(
  "the and for what did does about with that this from have our are was were you your who how when should will can into its there they them then than any all out why where which has had not but just been being also tell know".split(" "),
);
const TOKEN = /[\p{L}\p{N}]+(?:[./-][\p{L}\p{N}]+)*/gu;
const tokens = (text: string) => (text.toLowerCase().match(TOKEN) ?? []).filter((w) => [...w].length >= 3 && !STOP.has(w));
function stem(word: string): string {
  for (const ending of ["ing", "ed", "es", "s", "e"]) if (word.endsWith(ending) && word.length > ending.length + 3) return word.slice(0, -ending.length);
  return word;
}

/** Whether a memory may go to a run asked by `asker` in `room`. */
function forRun(store: Store, agent: Agent, memory: MemoryRecord, asker: MemberRecord, room: ConversationRecord): string | null {
  if (memory.scope === "conversation" && (memory.requesterId !== asker.id || memory.roomId !== room.id)) return "Kept for someone else, in another conversation";
  if ((memory.scope === "owner" || !memory.scope) && !isOwner(agent, asker)) return "Only for its owner's requests";
  if ((memory.scope === "episode" || memory.scope === "project") && !readsRoom(store, memory.learnedFrom?.roomId ?? memory.roomId, asker)) return "From a conversation they can't read";
  return null;
}

interface Item {
  memoryId: string;
  kind: string;
  content: string;
  privateFrom?: string;
  reason?: string;
}

function recallTest(store: Store, agent: Agent, viewer: MemberRecord, asker: MemberRecord, room: ConversationRecord, message: string) {
  const state = memoryStateOf(store);
  const now = Date.now();
  const usable = state.memories.filter((m) => m.agentId === agent.id && !m.supersededBy && !(m.expiresAt && Date.parse(m.expiresAt) <= now));
  const wanted = new Set(tokens(message).map(stem));
  const matches = (m: MemoryRecord) => wanted.size > 0 && tokens(m.content).some((t) => wanted.has(stem(t)));
  const mayHave = usable.filter((m) => forRun(store, agent, m, asker, room) === null);
  const item = (m: MemoryRecord, reason?: string): Item => {
    const from = m.learnedFrom?.roomId ?? m.roomId;
    const fromRoom = from ? store.conversations.get(from) : undefined;
    const privateFrom = fromRoom && fromRoom.id !== room.id && (fromRoom.private || fromRoom.kind !== "room") && !room.private && room.kind === "room" ? placeWhere(store, from, viewer.id) : undefined;
    return { memoryId: m.id, kind: m.kind, content: m.content, ...(privateFrom ? { privateFrom } : {}), ...(reason ? { reason } : {}) };
  };
  const group = (list: MemoryRecord[], reason?: (m: MemoryRecord) => string | undefined) => {
    const seen = list.filter((m) => mayRead(store, agent, m, viewer));
    return { items: seen.map((m) => item(m, reason?.(m))), unseen: list.length - seen.length };
  };
  const core = mayHave.filter((m) => m.pinned);
  const others = mayHave.filter((m) => !m.pinned);
  const all = others.length <= RECALL_COUNT;
  const matchedAll = others.filter(matches);
  const matched = matchedAll.slice(0, RECALL_COUNT);
  const newest = [...others].filter((m) => !matched.includes(m)).sort((a, b) => b.createdAt.localeCompare(a.createdAt));
  const alsoGiven = all ? newest : newest.slice(0, Math.max(0, RECALL_COUNT - matched.length));
  const leftOut = usable.filter((m) => matches(m) && !mayHave.includes(m));
  const given = [...core, ...matched, ...alsoGiven];
  const prompt = given.length === 0 ? [] : ["## What you remember", ...given.map((m) => `- (${m.kind}${m.pinned ? ", core" : ""}) ${m.content}`)];
  return {
    notInRoom: false,
    core: group(core),
    matched: group(matched),
    alsoGiven: group(alsoGiven),
    leftOut: group(leftOut, (m) => forRun(store, agent, m, asker, room) ?? undefined),
    all,
    total: mayHave.length,
    matchedTotal: matchedAll.length,
    unmatched: others.length - matchedAll.length,
    prompt,
  };
}

/** The `memory` numbers of an agent's stats, as `viewer` may see them. */
export function memoryNumbers(store: Store, agent: Agent, viewer: MemberRecord) {
  const state = memoryStateOf(store);
  const now = Date.now();
  const hidden = { owner: 0, conversation: 0, project: 0, episode: 0, workspace: 0 };
  const live = state.memories.filter((m) => m.agentId === agent.id && !m.supersededBy);
  for (const m of live) {
    if (mayRead(store, agent, m, viewer)) continue;
    const scope = (SCOPES.includes(m.scope) ? m.scope : "owner") as keyof typeof hidden;
    hidden[scope]++;
  }
  const denials = state.denials.filter((d) => d.agentId === agent.id && Date.parse(d.at) > now - 30 * DAY);
  const denialList = denials
    .filter((d) => readsRoom(store, d.roomId, viewer))
    .map((d) => {
      const episode = state.episodes.find((e) => e.id === d.episodeId && readsRoom(store, e.roomId, viewer));
      return {
        runId: d.runId,
        at: d.at,
        roomId: d.roomId,
        where: placeWhere(store, d.roomId, viewer.id),
        askedBy: d.askedBy,
        said: d.said,
        ...(episode ? { episode: { id: episode.id, kind: episode.kind, name: episode.name, roomId: episode.roomId, where: episode.where } } : {}),
      };
    });
  const runs = [...store.runs.values()].filter((r) => r.agentMemberId === agent.id && Date.parse(r.createdAt) > now - 7 * DAY);
  const recalled = live.reduce((sum, m) => sum + (m.lastRecalledAt && Date.parse(m.lastRecalledAt) > now - 7 * DAY ? 1 : 0), 0);
  return {
    hidden,
    pinned: live.filter((m) => m.pinned).length,
    pinnedMax: PINNED_MAX,
    recalledPerRun: runs.length > 0 ? Math.round((recalled / runs.length) * 10) / 10 : null,
    denials: denials.length,
    denialList,
  };
}

function episodeView(e: EpisodeRecord, detail: boolean) {
  const { agentId: _a, decisionList, actionList, openQuestions, ...fields } = e;
  return {
    ...fields,
    decisions: decisionList.length,
    actions: actionList.length,
    ...(detail ? { decisionList, actionList, openQuestions } : {}),
  };
}

function readExpiry(value: unknown): string | null {
  if (value === null) return null;
  if (typeof value !== "string" || Number.isNaN(Date.parse(value))) throw new HttpError(400, "expiresAt: That isn't a time.");
  return new Date(value).toISOString();
}

export function registerMemory(router: Router<Handler>): void {
  router.get("/api/agents/:agentId/memories", (ctx) => {
    const { agent, me } = findAgent(ctx);
    const store = ctx.app.store;
    const history = ctx.query.get("history") === "1";
    const change = canManage(agent, me);
    return memoryStateOf(store)
      .memories.filter((m) => m.agentId === agent.id && (history || !m.supersededBy) && mayRead(store, agent, m, me))
      .map((m) => view(m, change));
  });

  router.post("/api/agents/:agentId/memories", async (ctx) => {
    const { agent, me } = findAgent(ctx);
    if (!canUse(agent, me) && !canManage(agent, me)) throw new HttpError(403, "That agent isn't shared with you.");
    const body = await ctx.json();
    const content = typeof body.content === "string" ? body.content.trim() : "";
    if (!content) throw new HttpError(400, "content: Write what it should remember.");
    if (content.length > MAX_CONTENT) throw new HttpError(400, `content: Keep it under ${MAX_CONTENT} characters.`);
    const store = ctx.app.store;
    const roomId = typeof body.roomId === "string" ? body.roomId : null;
    if (roomId && !readsRoom(store, roomId, me)) throw notFound("conversation");
    const manages = canManage(agent, me);
    let scope = typeof body.scope === "string" && SCOPES.includes(body.scope) ? body.scope : "owner";
    // Someone who doesn't manage the agent can only have it kept for themselves, in that chat.
    if (!manages) scope = "conversation";
    if (scope === "conversation" && !roomId) throw new HttpError(400, "roomId: Say which conversation it's kept for.");
    const now = store.now();
    const record: MemoryRecord = {
      id: store.newId("memo"),
      agentId: agent.id,
      content,
      kind: "fact",
      source: "person",
      scope,
      roomId,
      requesterId: scope === "conversation" ? me.id : null,
      learnedFrom: null,
      addedBy: me.id,
      createdAt: now,
      updatedAt: now,
      updatedBy: me.id,
      expiresAt: null,
      recallCount: 0,
      lastRecalledAt: null,
      pinned: false,
      supersededBy: null,
      supersededAt: null,
      needsReview: false,
      flaggedBy: null,
    };
    memoryStateOf(store).memories.push(record);
    return view(record, manages);
  });

  router.put("/api/agents/:agentId/memories/:memoryId", async (ctx) => {
    const { memory, me, state, agent } = changeable(ctx);
    const body = await ctx.json();
    if (typeof body.pinned === "boolean") {
      if (body.pinned && !memory.pinned) {
        const pinned = state.memories.filter((m) => m.agentId === agent.id && m.pinned && !m.supersededBy).length;
        if (pinned >= PINNED_MAX) throw new HttpError(409, `Core holds ${PINNED_MAX} memories at most. Unpin one first.`);
      }
      memory.pinned = body.pinned;
      return view(memory, true);
    }
    if (body.reviewed === true) {
      memory.needsReview = false;
      memory.flaggedBy = null;
      return view(memory, true);
    }
    let changed = false;
    if (body.content !== undefined) {
      const content = typeof body.content === "string" ? body.content.trim() : "";
      if (!content) throw new HttpError(400, "content: A memory can't be empty.");
      if (content.length > MAX_CONTENT) throw new HttpError(400, `content: Keep it under ${MAX_CONTENT} characters.`);
      memory.content = content;
      changed = true;
    }
    if (body.kind !== undefined) {
      if (typeof body.kind !== "string" || !KINDS.includes(body.kind)) throw new HttpError(400, "kind: That isn't a kind of memory.");
      memory.kind = body.kind;
      changed = true;
    }
    if (body.expiresAt !== undefined) {
      memory.expiresAt = readExpiry(body.expiresAt);
      changed = true;
    }
    if (!changed) throw new HttpError(400, "Say what to change.");
    memory.updatedAt = ctx.app.store.now();
    memory.updatedBy = me.id;
    // Fixing a memory counts as checking it.
    memory.needsReview = false;
    memory.flaggedBy = null;
    return view(memory, true);
  });

  router.patch("/api/agents/:agentId/memories/:memoryId", async (ctx) => {
    const { memory, me, agent } = findMemory(ctx);
    if (!isOwner(agent, me)) throw new HttpError(403, "Only the agent's owner can share its memories.");
    const body = await ctx.json();
    if (body.scope !== "owner" && body.scope !== "workspace") throw new HttpError(400, "scope: Share it with the workspace or keep it for your requests.");
    memory.scope = body.scope;
    return view(memory, canManage(agent, me));
  });

  router.post("/api/agents/:agentId/memories/:memoryId/flag", (ctx) => {
    const { memory, me, agent } = findMemory(ctx);
    memory.flaggedBy = me.id;
    return view(memory, canManage(agent, me));
  });

  router.delete("/api/agents/:agentId/memories/:memoryId", (ctx) => {
    const { memory, state } = changeable(ctx);
    state.memories = state.memories.filter((m) => m.id !== memory.id && m.supersededBy !== memory.id);
    return {};
  });

  router.get("/api/agents/:agentId/episodes", (ctx) => {
    const { agent, me } = findAgent(ctx);
    const store = ctx.app.store;
    const state = memoryStateOf(store);
    const since = Date.now() - 30 * DAY;
    return state.episodes
      .filter((e) => e.agentId === agent.id && Date.parse(e.lastActivityAt) > since && readsRoom(store, e.roomId, me))
      .sort((a, b) => b.lastActivityAt.localeCompare(a.lastActivityAt))
      .map((e) => ({
        ...episodeView(e, false),
        learned: state.memories.filter((m) => m.learnedFrom?.id === e.id && !m.supersededBy && mayRead(store, agent, m, me)).length,
      }));
  });

  router.get("/api/agents/:agentId/episodes/:episodeId", (ctx) => {
    const { agent, me } = findAgent(ctx);
    const store = ctx.app.store;
    const episode = memoryStateOf(store).episodes.find((e) => e.id === ctx.params.episodeId && e.agentId === agent.id);
    if (!episode || !readsRoom(store, episode.roomId, me)) throw notFound("conversation");
    return episodeView(episode, true);
  });

  router.post("/api/agents/:agentId/memory/test", async (ctx) => {
    const { agent, me } = findAgent(ctx);
    const store = ctx.app.store;
    const body = await ctx.json();
    const asker = typeof body.askerId === "string" ? store.members.get(body.askerId) : undefined;
    if (!asker || asker.workspaceId !== agent.workspaceId || asker.kind !== "human") throw new HttpError(400, "askerId: Choose who asks.");
    if (asker.id !== me.id && !canManage(agent, me)) throw new HttpError(403, "Only people who manage this agent can test it as someone else.");
    const room = typeof body.roomId === "string" ? store.conversations.get(body.roomId) : undefined;
    if (!room || !store.canRead(room, me)) throw notFound("conversation");
    if (!room.memberIds.includes(asker.id)) return { notInRoom: true };
    const message = typeof body.message === "string" ? body.message.trim() : "";
    return recallTest(store, agent, me, asker, room, message);
  });
}

export function registerMemoryTestControls(router: Router<Handler>): void {
  // An agent learns a memory, as it would after a conversation was summarised.
  router.post("/api/_test/agents/:agentId/learn", async (ctx) => {
    const store = ctx.app.store;
    const agent = store.members.get(ctx.params.agentId!);
    if (!agent?.agent) throw notFound("agent");
    const body = await ctx.json();
    const content = typeof body.content === "string" ? body.content.trim() : "";
    if (!content) throw new HttpError(400, "content: Say what it learns.");
    const roomId = typeof body.roomId === "string" ? body.roomId : null;
    const scope = typeof body.scope === "string" && SCOPES.includes(body.scope) ? body.scope : "owner";
    const record = newMemory(store, agent.id, content, {
      kind: typeof body.kind === "string" && KINDS.includes(body.kind) ? body.kind : "fact",
      scope,
      roomId,
      requesterId: scope === "conversation" && typeof body.requesterId === "string" ? body.requesterId : null,
      learnedFrom: roomId ? { id: store.newId("ep"), name: `Conversation in ${placeWhere(store, roomId)}`, roomId, where: placeWhere(store, roomId), kind: "chat" } : null,
    });
    memoryStateOf(store).memories.push(record);
    return view(record, true);
  });
}

function newMemory(store: Store, agentId: string, content: string, fields: Partial<MemoryRecord> = {}): MemoryRecord {
  const at = fields.createdAt ?? store.now();
  return {
    id: store.newId("memo"),
    agentId,
    content,
    kind: "fact",
    source: "learned",
    scope: "owner",
    roomId: null,
    requesterId: null,
    learnedFrom: null,
    addedBy: null,
    createdAt: at,
    updatedAt: at,
    updatedBy: null,
    expiresAt: null,
    recallCount: 0,
    lastRecalledAt: null,
    pinned: false,
    supersededBy: null,
    supersededAt: null,
    needsReview: false,
    flaggedBy: null,
    ...fields,
  };
}

/** Scout's and Quill's memories, episodes and one denial in the demo workspace. */
function seedMemories(store: Store, state: MemoryState): void {
  const workspace = [...store.workspaces.values()].find((w) => w.name === "Harbor Lab");
  if (!workspace) return;
  const scout = store.memberByHandle(workspace.id, "scout");
  const quill = store.memberByHandle(workspace.id, "quill");
  const rooms = store.conversationsOf(workspace.id);
  const room = (name: string) => rooms.find((c) => c.kind === "room" && c.name === name);
  const general = room("general");
  const release = room("release-planning");
  const design = room("design");
  if (!scout?.agent || !general || !release || !design) return;
  const owner = store.members.get(scout.agent.ownerMemberId);
  const theo = store.membersOf(workspace.id).find((m) => m.displayName.startsWith("Theo"));
  const priya = store.membersOf(workspace.id).find((m) => m.displayName.startsWith("Priya"));
  const chat = rooms.find((c) => c.kind === "agent" && c.agentId === scout.id);
  if (!owner || !theo || !priya) return;
  const now = Date.now();
  const ago = (days: number, hours = 0) => new Date(now - days * DAY - hours * 3_600_000).toISOString();

  const episode = (fields: Partial<EpisodeRecord> & Pick<EpisodeRecord, "kind" | "name" | "roomId">): EpisodeRecord => {
    const record: EpisodeRecord = {
      id: store.newId("ep"),
      agentId: scout.id,
      where: placeWhere(store, fields.roomId),
      threadRootId: null,
      startedAt: ago(1, 3),
      lastActivityAt: ago(1, 2),
      messages: 6,
      summary: "",
      decisionList: [],
      actionList: [],
      openQuestions: [],
      roles: ["answered"],
      people: [{ memberId: owner.id, role: "asked" }],
      ...fields,
    };
    state.episodes.push(record);
    return record;
  };
  const deployThread = episode({
    kind: "thread",
    name: "Thread “Friday deploys”",
    roomId: general.id,
    startedAt: ago(0, 5),
    lastActivityAt: ago(0, 4),
    messages: 9,
    summary: "The team agreed to deploy on Fridays before noon, with Maya on call.",
    decisionList: ["Deploy on Fridays before noon"],
    actionList: [{ task: "Write the deploy checklist", owner: owner.id }],
    openQuestions: ["Who covers when Maya is away?"],
    people: [
      { memberId: owner.id, role: "asked" },
      { memberId: theo.id, role: "mentioned" },
    ],
  });
  const releaseHuddle = episode({
    kind: "huddle",
    name: "Huddle “Release sync”",
    roomId: release.id,
    startedAt: ago(1, 6),
    lastActivityAt: ago(1, 5),
    messages: 0,
    summary: "Quill drafts the 0.6.9 notes; Priya checks the sign-in wording.",
    decisionList: ["Ship 0.6.9 next week"],
    roles: ["listened"],
    people: [
      { memberId: owner.id, role: "answered" },
      { memberId: priya.id, role: "asked" },
    ],
  });
  episode({ kind: "thread", name: "Thread “Empty states”", roomId: design.id, startedAt: ago(3), lastActivityAt: ago(3), messages: 3, roles: ["mentioned"] });
  if (chat) episode({ kind: "chat", name: "Your chat with Scout", roomId: chat.id, startedAt: ago(5), lastActivityAt: ago(5), messages: 4, summary: "Maya asked which rooms talked about the release." });
  episode({ kind: "room_day", name: "Day in #general", roomId: general.id, startedAt: ago(12), lastActivityAt: ago(12), messages: 14, roles: ["present"] });

  const from = (e: EpisodeRecord): LearnedFrom => ({ id: e.id, name: e.name, roomId: e.roomId, where: e.where, kind: e.kind });
  const add = (content: string, fields: Partial<MemoryRecord> = {}) => {
    const record = newMemory(store, scout.id, content, fields);
    state.memories.push(record);
    return record;
  };
  add("Deploys happen on Fridays before noon, with Maya on call.", { kind: "decision", scope: "workspace", pinned: true, learnedFrom: from(deployThread), createdAt: ago(0, 4), recallCount: 14, lastRecalledAt: ago(0, 1) });
  add("Maya prefers short answers with the command first.", { kind: "preference", source: "person", addedBy: owner.id, createdAt: ago(2), recallCount: 6, lastRecalledAt: ago(1) });
  add("Theo reviews design changes in the mornings.", { kind: "person", scope: "workspace", learnedFrom: from(deployThread), createdAt: ago(0, 3), recallCount: 2 });
  add("Write the deploy checklist before the next release.", { kind: "commitment", scope: "workspace", learnedFrom: from(deployThread), createdAt: ago(0, 3), expiresAt: new Date(now + 30 * DAY).toISOString() });
  add("To cut a release: tag it, run the notes script, then post in #release-planning.", { kind: "procedure", source: "agent", scope: "owner", roomId: general.id, createdAt: ago(4), recallCount: 3 });
  add("Quill drafts the release notes; Priya checks the sign-in wording.", { kind: "fact", scope: "episode", learnedFrom: from(releaseHuddle), createdAt: ago(1, 5), recallCount: 1 });
  add("The old staging server is called harbor-stage-1.", { kind: "fact", scope: "workspace", createdAt: ago(40), expiresAt: ago(2), recallCount: 9, learnedFrom: null, source: "agent", roomId: general.id });
  add("Sync retries back off up to 30 seconds.", { kind: "fact", source: "migration", needsReview: true, createdAt: ago(60) });
  add("The design room prefers Figma links over screenshots.", { kind: "preference", scope: "workspace", source: "agent", roomId: design.id, flaggedBy: theo.id, createdAt: ago(6) });
  // A chain of three: the newest replaced the middle one, which replaced the first.
  const v1 = add("Standup is at 9:00.", { kind: "fact", scope: "workspace", learnedFrom: null, roomId: general.id, source: "agent", createdAt: ago(20) });
  const v2 = add("Standup is at 9:30.", { kind: "fact", scope: "workspace", roomId: general.id, source: "agent", createdAt: ago(10) });
  const v3 = add("Standup is at 10:00, except on Fridays.", { kind: "fact", scope: "workspace", roomId: general.id, source: "agent", createdAt: ago(2), recallCount: 4 });
  v1.supersededBy = v2.id;
  v1.supersededAt = v2.createdAt;
  v2.supersededBy = v3.id;
  v2.supersededAt = v3.createdAt;
  if (chat) add("Maya is off on Fridays after 3pm.", { kind: "preference", scope: "conversation", requesterId: owner.id, roomId: chat.id, source: "person", addedBy: owner.id, createdAt: ago(7) });
  // Kept for Theo in a conversation Maya can't see into: it counts as hidden for her.
  add("Theo wants the icons reviewed before Tuesday.", { kind: "commitment", scope: "conversation", requesterId: theo.id, roomId: design.id, source: "person", addedBy: theo.id, createdAt: ago(3) });

  state.denials.push({
    runId: store.newId("run"),
    agentId: scout.id,
    at: ago(0, 2),
    roomId: general.id,
    askedBy: priya.id,
    said: "I wasn't in any conversation about deploys.",
    episodeId: deployThread.id,
  });

  if (quill?.agent) {
    state.memories.push(
      newMemory(store, quill.id, "Release notes start with what people will notice.", { kind: "procedure", scope: "workspace", createdAt: ago(2), recallCount: 5 }),
      newMemory(store, quill.id, "Theo likes notes grouped by screen.", { kind: "preference", scope: "owner", createdAt: ago(4) }),
    );
  }
}
