import { newMessageRecord } from "./messaging.ts";
import { seedApps } from "./areas/apps.ts";
import { seedBlocks } from "./areas/blocks.ts";
import { seedCommands } from "./areas/commands.ts";
import { seedAgentComputers } from "./areas/agents.ts";
import { seedUsage } from "./areas/usage.ts";
import { seedAudit } from "./areas/admin.ts";
import { seedCustomEmoji } from "./areas/emoji.ts";
import { seedDemoFiles } from "./areas/fileBrowser.ts";
import { signedFilePath } from "./areas/fileLinks.ts";
import { seedGateways } from "./areas/gateways.ts";
import { PERMISSION_MS } from "./areas/runs.ts";
import { seedFeeds } from "./areas/feeds.ts";
import { seedGithub } from "./areas/github.ts";
import { seedRelays } from "./areas/relays.ts";
import { seedScheduled } from "./areas/scheduled.ts";
import { seedHuddles } from "./areas/huddles.ts";
import { seedMeetings } from "./areas/meetings.ts";
import { seedClips } from "./areas/transcription.ts";
import { seedVoice } from "./areas/voice.ts";
import { newInviteCode } from "./areas/workspaces.ts";
import { seedKnowledge } from "./areas/knowledge.ts";
import { seedTodos } from "./areas/todos.ts";
import { seedTodoWork } from "./areas/todoWork.ts";
import { seedTasks } from "./areas/tasks.ts";
import { seedTaskCard } from "./areas/taskCards.ts";
import { seedListedProject } from "./areas/projectEdits.ts";
import { seedProjectGithub } from "./areas/projectGithub.ts";
import { hashPassword } from "./auth.ts";
import type { SeedOptions } from "./routing.ts";
import { DEFAULT_CAPABILITIES, Store } from "./store.ts";
import type { AgentSettings, ConversationRecord, MemberRecord, MessageRecord, UserRecord, RunRecord } from "./types.ts";

const MINUTE = 60_000;
const DAY = 24 * 60 * MINUTE;

/**
 * The optional features the demo workspace offers: every one the interface has built, so the demo
 * shows the program as it is. Tests that need one off switch it off.
 */
const DEMO_FEATURES: readonly string[] = [
  "voice",
  "huddles",
  "blocks",
  "cross-post",
  "task-worktrees",
  "scheduled-huddles",
  "huddle-links",
  "huddle-agents",
  "huddle-notes",
  "notes-language",
  "message-edit",
  "link-previews",
  "room-mention",
  "channel-mention",
  "notes",
  "room-archive",
  "relay-dms",
  "bots",
  "relays",
  "feeds",
  "github-notifications",
  "github",
  "github-sign-in",
  "github-connect",
  "bitbucket",
  "inbox",
  "guidelines",
  "room-icons",
  "room-appearance",
  "memory-review",
  "agent-memory",
  "memory-scopes",
  "api-tokens",
  "message-actions",
  "message-delete",
  "dm-archive",
  "history-import",
  "apps",
  "app-move",
  "acp",
  "execution-profiles",
  "pause",
  "agent-ownership",
  "agent-configs",
  "agent-evals",
  "connections",
  "file-previews",
  "files-share",
  "github-pull-details",
  "server-computers",
  "knowledge",
  "project-context",
  "usage",
  "audit",
  "agent-ownership",
  "run-leases",
  "owner-access",
  "backup-approvers",
  "access-policies",
  "automations",
  "work-one",
  "task-refs",
  "git-links",
  "task-cards",
  "projects",
  "project-tasks",
  "github-repositories",
  "git-rules",
  "work-view",
];

/** Fills a fresh store with the demo workspace. Every demo person signs in with the demo password. */

/** The demo's custom command, two custom emoji and one scheduled message. */
function seedCommandAreas(
  store: Store,
  demo: { workspaceId: string; owner: MemberRecord; scout: MemberRecord; general: ConversationRecord; at: string },
): void {
  seedCommands(store, demo.workspaceId, demo.scout.id, demo.at);
  seedCustomEmoji(store, demo.workspaceId, demo.owner.id, demo.at);
  const tomorrow = new Date();
  tomorrow.setDate(tomorrow.getDate() + 1);
  tomorrow.setHours(9, 30, 0, 0);
  seedScheduled(store, {
    workspaceId: demo.workspaceId,
    memberId: demo.owner.id,
    roomId: demo.general.id,
    parentId: null,
    body: "Reminder: the **release checklist** review is at 11.",
    sendAt: tomorrow.toISOString(),
  });
}

export function seedStore(options: SeedOptions): Store {
  const store = new Store(options.maxUploadBytes);
  const passwordHash = hashPassword(options.demoPassword);
  const start = Date.now() - 3 * DAY;

  const user = (name: string, email: string, title: string): UserRecord => {
    const record: UserRecord = {
      id: store.newId("usr"),
      name,
      email,
      passwordHash,
      title,
      pronouns: "",
      timeZone: "America/New_York",
      about: "",
      status: null,
      photoUrl: null,
    };
    store.users.set(record.id, record);
    return record;
  };

  const maya = user("Maya Chen", options.demoEmail, "Engineering lead");
  const theo = user("Theo Park", "theo@example.com", "Designer");
  const priya = user("Priya Nair", "priya@example.com", "Product manager");
  // Profiles as teammates see them: pronouns (one written freely), zones apart, a status that ends soon.
  Object.assign(maya, { pronouns: "she/her", about: "Sync, uploads and the desktop app. Ask me about release dates." });
  Object.assign(theo, {
    pronouns: "xe/xem",
    timeZone: "Europe/Lisbon",
    about: "Screens, flows and the design system. Mornings are best for reviews.",
    status: { emoji: "🗓️", text: "In a meeting", expiresAt: new Date(Date.now() + 40 * MINUTE).toISOString() },
  });
  Object.assign(priya, { pronouns: "she/they", timeZone: "Asia/Kolkata", about: "Plans, priorities and the release checklist." });

  const workspace = {
    id: store.newId("ws"),
    name: "Harbor Lab",
    logoUrl: null,
    inviteCode: newInviteCode(),
    createdAt: new Date(start - 30 * 24 * 60 * MINUTE).toISOString(),
    capabilities: { ...DEFAULT_CAPABILITIES, publicLinks: true, maxUploadBytes: options.maxUploadBytes, features: [...DEMO_FEATURES] },
  };
  store.workspaces.set(workspace.id, workspace);

  const person = (u: UserRecord, handle: string, role: "owner" | "member", workspaceId = workspace.id) => {
    const record: MemberRecord = {
      id: store.newId("mem"),
      workspaceId,
      userId: u.id,
      kind: "human",
      handle,
      displayName: u.name,
      photoUrl: null,
      portraitId: null,
      email: u.email,
      role,
      title: u.title,
      pronouns: u.pronouns,
      about: u.about,
      timeZone: u.timeZone,
      status: u.status,
      hidden: false,
      removedAt: null,
      joinedAt: workspace.createdAt,
    };
    store.members.set(record.id, record);
    return record;
  };

  const mayaM = person(maya, "maya", "owner");
  const theoM = person(theo, "theo", "member");
  const priyaM = person(priya, "priya", "member");

  const gateway = {
    id: store.newId("gw"),
    workspaceId: workspace.id,
    name: "maya-workstation",
    kind: "computer" as const,
    online: true,
    ownerMemberId: mayaM.id,
    alwaysOn: false,
    lastSeenAt: new Date().toISOString(),
    connectedAt: new Date(start).toISOString(),
    tokenCreatedAt: new Date(start).toISOString(),
    info: { version: "0.6.9", install: "bundled", hostname: "maya-workstation", inWsl: false, platform: "linux", historyImport: true, runtimes: [{ runtime: "claude-code" }, { runtime: "codex" }] },
  };
  store.gateways.set(gateway.id, gateway);

  const agent = (
    name: string,
    handle: string,
    portraitId: string,
    owner: MemberRecord,
    runtime: AgentSettings["runtime"],
  ) => {
    const record: MemberRecord = {
      id: store.newId("mem"),
      workspaceId: workspace.id,
      userId: null,
      kind: "agent",
      handle,
      displayName: name,
      photoUrl: null,
      portraitId,
      email: "",
      role: "member",
      title: "",
      pronouns: "",
      about: "",
      timeZone: "",
      status: null,
      hidden: false,
      removedAt: null,
      joinedAt: workspace.createdAt,
      agent: {
        ownerMemberId: owner.id,
        runtime,
        gatewayId: gateway.id,
        shareMode: "everyone",
        shares: [],
        maintainers: [],
        model: runtime === "codex" ? "gpt-5-codex" : "claude-sonnet-4-5",
        permissionMode: "ask",
        sessionMode: "visible",
        requireApproval: false,
        workdir: "~/code/harbor",
        accessLevel: "edit",
        pausedAt: null,
        needsOwnerSince: null,
      },
    };
    store.members.set(record.id, record);
    return record;
  };

  const scout = agent("Scout", "scout", "red-panda", mayaM, "claude-code");
  const quill = agent("Quill", "quill", "raven", theoM, "codex");
  seedAgentComputers(store);

  const everyone = [mayaM.id, theoM.id, priyaM.id];
  const conversation = (fields: Partial<ConversationRecord> & Pick<ConversationRecord, "kind" | "memberIds">) =>
    store.addConversation({ workspaceId: workspace.id, createdBy: mayaM.id, createdAt: workspace.createdAt, ...fields });

  const general = conversation({ kind: "room", name: "general", topic: "Everything about Harbor Lab", icon: "hash", autoJoin: true, memberIds: everyone, agents: [{ memberId: scout.id }, { memberId: quill.id }] });
  const design = conversation({ kind: "room", name: "design", topic: "Screens, flows and feedback", icon: "palette", color: "violet", memberIds: [mayaM.id, theoM.id] });
  const release = conversation({ kind: "room", name: "release-planning", topic: "What ships next", private: true, memberIds: [mayaM.id, priyaM.id], agents: [{ memberId: quill.id }] });
  const dm = conversation({ kind: "dm", memberIds: [mayaM.id, theoM.id] });
  const dmPriya = conversation({ kind: "dm", memberIds: [mayaM.id, priyaM.id] });
  conversation({ kind: "dm", purpose: "notes", memberIds: [mayaM.id] });
  const group = conversation({ kind: "dm", memberIds: [mayaM.id, theoM.id, priyaM.id, quill.id], agents: [{ memberId: quill.id }] });
  const oldGroup = conversation({ kind: "dm", memberIds: [mayaM.id, theoM.id, priyaM.id], archivedAt: new Date(start - 24 * 60 * MINUTE).toISOString() });
  const chat = conversation({ kind: "agent", agentId: scout.id, memberIds: [mayaM.id, scout.id], agents: [{ memberId: scout.id }] });
  // Scout and Quill work something out between themselves; Maya only watches.
  const agentTalk = conversation({
    kind: "dm",
    purpose: "agent_chat",
    memberIds: [scout.id, quill.id],
    observerIds: [mayaM.id],
    agents: [{ memberId: scout.id }, { memberId: quill.id }],
  });

  // Messages follow each other a few minutes apart; `day` moves on to the morning of a later day.
  let at = 0;
  const day = (daysAgo: number) => {
    const morning = new Date(Date.now() - daysAgo * DAY);
    morning.setHours(9, 0, 0, 0);
    at = Math.max(at, Math.min(morning.getTime(), Date.now() - 4 * 60 * MINUTE));
  };
  const post = (
    room: ConversationRecord,
    author: MemberRecord,
    body: string,
    parent?: MessageRecord,
    attachments: MessageRecord["attachments"] = [],
  ) => {
    at += 23 * MINUTE;
    const mentionIds = [...body.matchAll(/@([a-z0-9_-]+)/gi)]
      .map((match) => store.memberByHandle(workspace.id, match[1]!)?.id)
      .filter((id): id is string => Boolean(id));
    const message = newMessageRecord(store, {
      workspaceId: workspace.id,
      roomId: room.id,
      parentId: parent?.id ?? null,
      authorMemberId: author.id,
      body,
      createdAt: store.now(at),
      attachments,
      roomMention: /@(room|here|channel|everyone)\b/i.test(body),
      mentionIds,
    });
    store.messages.set(message.id, message);
    if (parent) {
      parent.replyCount++;
      parent.lastReplyAt = message.createdAt;
      parent.replyAuthorIds = [author.id, ...parent.replyAuthorIds.filter((id) => id !== author.id)].slice(0, 3);
    }
    return message;
  };

  const file = (name: string, contentType: string, text: string, by: MemberRecord) => {
    const data = Buffer.from(text, "utf8");
    const record = { id: store.newId("file"), workspaceId: workspace.id, name, contentType, size: data.length, data, createdAt: store.now(at), uploadedBy: by.id };
    store.files.set(record.id, record);
    return { id: record.id, name, contentType, size: data.length, url: signedFilePath(record.id), version: 1, comments: 0 };
  };

  day(3);
  post(general, mayaM, "Welcome to **Harbor Lab**! This room is for everything that doesn't fit elsewhere.");
  post(general, theoM, "Morning all. The new sign-in screens are up for review in #design.");
  const question = post(general, priyaM, "@scout can you summarise what changed in the sync service last week?");
  post(general, scout, "Sure. Three things changed:\n\n1. Retries now back off up to 30 seconds.\n2. Read marks are stored per member.\n3. Uploads over the limit answer *413*.", question);
  post(general, priyaM, "Thanks, that's exactly what I needed.", question);
  const mayaReply = post(general, mayaM, "Nice summary @scout. Let's pin the upload limit in the docs.", question);
  const pinned = post(general, mayaM, "Release checklist lives in `docs/release.md` — please keep it current.");
  pinned.pinned = true;
  pinned.pinnedBy = mayaM.id;
  pinned.pinnedAt = new Date(Date.parse(pinned.createdAt) + 20 * MINUTE).toISOString();
  post(design, theoM, "First pass of the connect screen: a single address field, https by default.");
  post(design, mayaM, "Looks clean. Can we say plainly when an address isn't a Quorvane server?");

  day(2);
  post(general, priyaM, "Upload limits per plan, for the docs page.", undefined, [
    file("upload-limits.csv", "text/csv", "plan,max upload\nfree,25 MB\nteam,250 MB\nbusiness,1 GB\n", priyaM),
  ]);
  const retry = post(general, mayaM, "@scout how do the retries back off now?");
  post(
    general,
    scout,
    "Each attempt waits twice as long as the one before, capped at 30 seconds:\n\n```ts\nexport function retryDelay(attempt: number): number {\n  const base = 500 * 2 ** attempt;\n  return Math.min(base, 30_000) + Math.random() * 250;\n}\n```\n\nThe jitter keeps clients from retrying in step after an outage.",
    retry,
  );
  post(general, mayaM, "Perfect, thanks.", retry);
  post(general, theoM, "Our launch post is live: https://blog.example.com/harbor-lab-launch");
  post(release, priyaM, "@quill please draft the notes for 0.6.9 from the merged changes.");
  post(release, quill, "Draft is ready: 14 fixes, 3 features. I left the wording of the sign-in change for you to check.");
  post(oldGroup, mayaM, "Offsite ideas, before we pick a place.");
  post(group, mayaM, "Quick sync on the launch date: does the 14th still work for everyone?");
  post(group, priyaM, "Works for me if the notes are done by the 12th.");
  post(dmPriya, priyaM, "Can you review the 0.6.9 notes before Thursday?");
  post(dmPriya, mayaM, "Sure, I'll read them tomorrow morning.");

  day(1);
  post(general, mayaM, "@theo the empty state of the search dialog could use your eye when you have a minute.");
  post(general, priyaM, "Standup is at 10:00 tomorrow, in the huddle as usual.");
  post(general, theoM, "Heads up: I'm out Friday afternoon.");
  post(dm, theoM, "Do you have ten minutes to look at the sidebar spacing?");
  post(agentTalk, quill, "The 0.6.9 notes mention the new sign-in screen. Did the retry change ship in the same build?");
  post(agentTalk, scout, "It did: sync retries back off up to 30 seconds since 0.6.9. Worth one line under Fixes.");
  post(agentTalk, quill, "Added. I'll leave the wording of the sign-in change to Priya.");
  post(dm, mayaM, "After lunch works.");
  // A thread Maya follows with a reply she hasn't read, a poll, and a mention of her.
  const density = post(release, priyaM, "Which sidebar density should we ship first?");
  post(release, mayaM, "Compact, I think: it fits more rooms on a laptop.", density);
  const agreed = post(release, priyaM, "Agreed. I'll mock both so we can compare.", density);
  post(release, priyaM, "Mocked both: they're in the design folder.", density);
  const poll = post(release, priyaM, "📊 What should we call the next release?");
  poll.poll = {
    question: "What should we call the next release?",
    options: [
      { id: store.newId("opt"), text: "Lighthouse", voterIds: [priyaM.id], addedBy: priyaM.id },
      { id: store.newId("opt"), text: "Tidewater", voterIds: [], addedBy: priyaM.id },
      { id: store.newId("opt"), text: "Breakwater", voterIds: [], addedBy: priyaM.id },
    ],
    multiple: false,
    anonymous: false,
    allowAdding: true,
    closesAt: null,
    closedAt: null,
    closedBy: null,
  };
  post(release, priyaM, "@maya can you check the empty states before Friday?");
  store.inboxOf(mayaM.id).threadReadAt.set(density.id, agreed.createdAt);
  store.inboxOf(mayaM.id).threadReadAt.set(question.id, mayaReply.createdAt);

  // Scout's chat: an earlier conversation, one imported from a Claude Code session, and the current one.
  const pastId = store.newId("cc");
  const importedId = store.newId("cc");
  const currentId = store.newId("cc");
  const inChat = (id: string, message: MessageRecord) => {
    message.chatConversationId = id;
    return message;
  };
  inChat(pastId, post(chat, mayaM, "Which rooms talked about the release this week?"));
  inChat(pastId, post(chat, scout, "Mostly #release-planning: Quill drafted the 0.6.9 notes and Priya is checking the sign-in wording."));
  inChat(importedId, post(chat, mayaM, "Make sync retries back off up to 30 seconds."));
  inChat(importedId, post(chat, scout, "Retries now double from 1 s to 30 s."));
  store.agentChats.set(chat.id, {
    current: currentId,
    list: [
      { id: pastId, title: "Which rooms talked about the release this week?", startedAt: new Date(start).toISOString() },
      {
        id: importedId,
        title: "Back off sync retries",
        startedAt: new Date(start + 60 * MINUTE).toISOString(),
        imported: { id: store.newId("imp"), runtime: "claude-code", computerName: gateway.name, cwd: "/home/maya/code/harbor", resumable: true, skipped: 0, sessionId: "9b7e40" },
      },
      { id: currentId, title: "What's left on the upload progress work?", startedAt: new Date(start + 120 * MINUTE).toISOString() },
    ],
  });
  post(chat, mayaM, "What's left on the upload progress work?");
  post(chat, scout, "Only cancellation: the request aborts, but the progress bar isn't reset yet.");

  // Scout's answer in the thread came from a run; a permission request waits for Maya.
  const answer = store.repliesTo(question.id)[0]!;
  const run = {
    id: store.newId("run"),
    workspaceId: workspace.id,
    agentMemberId: scout.id,
    roomId: general.id,
    requestedBy: priyaM.id,
    triggerMessageId: question.id,
    threadRootId: question.id,
    replyMessageId: answer.id,
    status: "succeeded",
    activity: [{ kind: "read", text: "Read the sync service changes", at: answer.createdAt }],
    error: null,
    createdAt: question.createdAt,
    startedAt: question.createdAt,
    finishedAt: answer.createdAt,
  };
  store.runs.set(run.id, run);
  const permission = {
    id: store.newId("perm"),
    workspaceId: workspace.id,
    status: "pending",
    agentMemberId: scout.id,
    roomId: chat.id,
    tool: "Bash",
    summary: "Run the test suite",
    input: { command: "npm test" },
    cwd: "~/code/harbor",
    where: "Your chat with Scout",
    suggestedRule: "Bash(npm test)",
    deciderIds: [mayaM.id],
    // Asked a minute ago; unanswered, it is denied as any request is, 10 minutes after it was asked.
    expiresAt: new Date(Date.now() - MINUTE + PERMISSION_MS).toISOString(),
    createdAt: new Date(Date.now() - MINUTE).toISOString(),
  };
  store.permissions.set(permission.id, permission);

  // Decisions waiting for Maya: knowledge Scout holds back, and an ask through Scout.
  const held = {
    id: store.newId("held"),
    workspaceId: workspace.id,
    forMemberId: mayaM.id,
    agentId: scout.id,
    kind: "fact",
    pageId: null,
    title: "Upload limits",
    from: "your chat with Scout",
    audience: "everyone in Harbor Lab",
    text: "Uploads over 25 MB are refused with 413.",
    body: "## Upload limits\n\nUploads over 25 MB are refused with *413*.",
  };
  store.held.set(held.id, held);
  seedKnowledge(store, { workspaceId: workspace.id, owner: mayaM, member: theoM, agent: scout, privateRoomId: release.id });
  const todos = seedTodos(store, { workspaceId: workspace.id, maya: mayaM, theo: theoM, scout, room: general, messageId: question.id });
  seedTodoWork(store, todos.handedOff, { maya: mayaM, theo: theoM, scout, overlapWith: todos.overlapping });
  const launch = seedTasks(store, { workspaceId: workspace.id, maya: mayaM, theo: theoM, scout, quill, design });
  seedProjectGithub(store, launch, { theo: theoM, scout });
  seedListedProject(store, workspace.id, { theo: theoM, priya: priyaM });
  const ask = {
    id: store.newId("ask"),
    workspaceId: workspace.id,
    kind: "owner",
    agentId: scout.id,
    requesterId: theoM.id,
    targetId: mayaM.id,
    status: "open",
    access: { folders: [{ path: "~/code/harbor/docs", edit: true }], commands: ["Bash(npm run docs)"], web: [] },
    question: "Can Scout update the docs folder for me?",
    why: "The release notes need the new screenshots.",
    triggerExcerpt: "@scout please add the new screenshots to the docs",
    createdAt: new Date(Date.now() - 10 * MINUTE).toISOString(),
    decidedBy: null,
    decidedAt: null,
    granted: null,
    reason: null,
  };
  store.ownerAsks.set(ask.id, ask);

  // Maya saved the checklist, with a reminder for tomorrow morning.
  const nine = new Date();
  nine.setDate(nine.getDate() + 1);
  nine.setHours(9, 0, 0, 0);
  store.inboxOf(mayaM.id).saved.set(pinned.id, { savedAt: pinned.createdAt, doneAt: null, remindAt: nine.toISOString() });
  // Today: one run done, one failed, one going, and one waiting for Maya's approval as Scout's owner.
  // Less than an hour after midnight the last hour is squeezed into the time since then: the runs
  // stay inside the local day, in the same order, and never later than now (a test control moves
  // an agent's latest run, which must be the one it just asked for).
  const seededAt = Date.now();
  const sinceMidnight = seededAt - new Date(seededAt).setHours(0, 0, 0, 0);
  const today = (minutesAgo: number) => new Date(seededAt - Math.min(minutesAgo * MINUTE, (sinceMidnight * minutesAgo) / 60)).toISOString();
  const todayRun = (status: string, createdMinutesAgo: number, fields: Partial<RunRecord> = {}) => {
    const record: RunRecord = {
      ...run,
      id: store.newId("run"),
      triggerMessageId: null,
      threadRootId: null,
      replyMessageId: null,
      status,
      activity: [],
      error: null,
      createdAt: today(createdMinutesAgo),
      startedAt: status === "approval" ? null : today(createdMinutesAgo),
      finishedAt: null as string | null,
      ...fields,
    };
    store.runs.set(record.id, record);
    return record;
  };
  todayRun("succeeded", 14, { finishedAt: today(12) });
  todayRun("failed", 10, { finishedAt: today(8), error: "The tests didn't pass." });
  todayRun("running", 4, { agentMemberId: quill.id, roomId: release.id, requestedBy: priyaM.id });
  const deploy = todayRun("approval", 2, { roomId: chat.id, requestedBy: theoM.id, approvalText: "Deploy the staging build" });
  seedTaskCard(store, { maya: mayaM, scout, chat, run: deploy, title: "Deploy the staging build" });

  // Maya has read everything but the last hours; the others have read nothing yet.
  for (const room of [general, design, release, dm, dmPriya, group, chat]) {
    const list = store.messagesIn(room.id).filter((m) => !m.parentId);
    const readUpTo = list[Math.max(0, list.length - 2)];
    room.lastReadAt[mayaM.id] = readUpTo ? readUpTo.createdAt : null;
  }

  seedApps({ store }, { workspaceId: workspace.id, general, design, maya: mayaM, theo: theoM, priya: priyaM, scout });
  seedCommandAreas(store, { workspaceId: workspace.id, owner: mayaM, scout, general, at: workspace.createdAt });
  const ops = seedBlocks(store, { workspaceId: workspace.id, people: [mayaM, theoM, priyaM], at: new Date(start).toISOString() });
  seedDemoFiles(store, { workspaceId: workspace.id, room: ops, dm: dmPriya, by: mayaM, at: new Date(start).toISOString(), agent: scout, commenter: theoM });
  quill.agent!.gatewayId = seedGateways(store, { workspaceId: workspace.id, maya: mayaM, theo: theoM, roomId: design.id, template: quill, run }).theoDesktop;
  seedClips(store, { workspaceId: workspace.id, chat, by: mayaM, at: new Date(start).toISOString() });
  seedVoice(store, { workspaceId: workspace.id, chat, caller: mayaM, agent: scout, at: new Date(start).toISOString() });
  seedHuddles(store, { general, dm, maya: mayaM, theo: theoM, priya: priyaM, at: start + DAY });
  seedMeetings(store, { general, maya: mayaM, theo: theoM, now: Date.now() });

  // A second, quieter workspace so switching has somewhere to go.
  const side = {
    id: store.newId("ws"),
    name: "Weekend Projects",
    logoUrl: null,
    inviteCode: newInviteCode(),
    createdAt: workspace.createdAt,
    capabilities: { ...DEFAULT_CAPABILITIES, maxUploadBytes: options.maxUploadBytes, features: [...DEMO_FEATURES] },
  };
  store.workspaces.set(side.id, side);
  const mayaSide = person(maya, "maya", "owner", side.id);
  store.addConversation({
    workspaceId: side.id,
    kind: "room",
    name: "ideas",
    topic: "Things to build some day",
    icon: "hash",
    autoJoin: true,
    memberIds: [mayaSide.id],
    createdBy: mayaSide.id,
    createdAt: workspace.createdAt,
  });
  const ideas = store.conversationsOf(side.id).find((c) => c.name === "ideas")!;
  seedFeeds(store, workspace.id, general.id, workspace.createdAt);
  seedGithub(store, workspace.id);
  seedRelays(store, { workspaceId: workspace.id, owner: mayaM, roomId: general.id, side: { workspaceId: side.id, owner: mayaSide, roomId: ideas.id } });

  seedAudit(store, { workspaceId: workspace.id, owner: mayaM, theo: theoM, priya: priyaM, scout, quill });
  seedUsage(store, { workspaceId: workspace.id, scout, quill, people: [mayaM, theoM, priyaM], rooms: [general.id, design.id, release.id, chat.id] });
  return store;
}
