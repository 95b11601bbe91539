import type { ApiClient } from "../api/client";
import { ApiError } from "../api/request";
import type { Approval, Conversation, Member, MemberStatus, Message, PermissionRequest, Run } from "../api/types";
import type { SettingsTarget } from "../workspace/navigation";
import type { SlashActions } from "../composer/services";
import { FEED_SERVICE_INFO, FEED_SERVICES, feedScopeLabel, type FeedService, type feedsApi, type githubApi } from "../integrations/feeds";
import type { agentToolsApi, standInsApi, statusReportersApi } from "../agents/thinClients";
import { markdownToPlainText } from "../markdown/text";
import type { ToastOptions } from "../ui/toast";
import type { TodosApi } from "../work/api";
import { projectVisibilityNote } from "../work/todoModel";
import type { CreateTodoBody, Todo, TodoPatch } from "../work/types";
import type { EveryArgs, TodoArgs } from "./builtins";
import type { CommandsClient } from "./commandsClient";
import { FEED_HELP, GITHUB_HELP, type FeedValue, type GithubValue } from "./integrationCommands";
import { readCommand, parseCommandLine, type CommandContext, type CommandEnv, type CommandOutcome, type CommandValue, type MemberRef, type SlashCommand } from "./language";
import { formatCommandTime, type WhenAnswer } from "./timeReader";
import { formatClock } from "../lib/format";

/*
 * Carries a read command out against the server and answers what the
 * composer shows. Every server failure becomes an "error" outcome.
 */

export interface CommandDeps {
  api: ApiClient;
  commands: CommandsClient;
  github: ReturnType<typeof githubApi>;
  feeds: ReturnType<typeof feedsApi>;
  agentTools: ReturnType<typeof agentToolsApi>;
  statusReporters: ReturnType<typeof statusReportersApi>;
  standIns: ReturnType<typeof standInsApi>;
  conversation: Conversation;
  threadRootId: string | null;
  context: CommandContext;
  me: Member;
  member(id: string | null | undefined): Member | undefined;
  /** How the store names the conversation ("#design", a person's name…). */
  where: string;
  /** Top-level messages of the conversation, oldest first. */
  messages(): readonly Message[];
  replies(rootId: string): readonly Message[];
  findMessage(id: string | null | undefined): Message | undefined;
  /** Runs here with status approval, queued or running. */
  activeRuns(): Run[];
  approvals(): Approval[];
  permissions(): PermissionRequest[];
  usableAgents(): Member[];
  canUse(member: Member): boolean;
  canManage(member: Member): boolean;
  hasFeature(name: string): boolean;
  lastRead(): string | null;
  upsertConversation(conversation: Conversation): void;
  upsertMember(member: Member): void;
  toast(message: string, options?: ToastOptions): void;
  actions: SlashActions;
  reloadCatalog(): void;
  openConversation(id: string): void;
  search(query: string, roomId: string | null): void;
  openSettings(target: SettingsTarget): void;
  /** Whether the address was opened; throws the opener's failure. */
  openUrl(url: string): Promise<boolean>;
  dispatch(name: string, detail?: unknown): void;
  /** The catalogue's record of a custom command. */
  customCommand(id: string): { agentId: string; requiresApproval: boolean } | undefined;
  /** The viewer's to-dos; absent where to-dos aren't available. */
  todos?: TodoCommandStore | null;
  /** Agent chats: opens the list of past conversations. */
  onResume?: () => void;
}

/** What the to-do commands use of the to-dos store. */
interface TodoCommandStore {
  list: readonly Todo[];
  create(body: CreateTodoBody): Promise<Todo>;
  update(id: string, patch: TodoPatch): Promise<Todo>;
  reload(): Promise<void>;
  open(id?: string): void;
  api: Pick<TodosApi, "handOff">;
}

const errorOf = (failure: unknown): CommandOutcome => ({
  kind: "error",
  message: failure instanceof Error && failure.message ? failure.message : "That didn't work.",
});
const done: CommandOutcome = { kind: "done" };
const fail = (message: string): CommandOutcome => ({ kind: "error", message });
const first = (text: string, n: number) => (text.length > n ? text.slice(0, n) : text);
const plain = (markdown: string) => markdownToPlainText(markdown).replace(/\s+/g, " ").trim();

/** Runs the action; a failure shows as a danger toast. */
function undoing(deps: CommandDeps, action: () => Promise<unknown>): () => void {
  return () => {
    action().catch((failure: unknown) => deps.toast(failure instanceof Error && failure.message ? failure.message : "That didn't work.", { tone: "danger" }));
  };
}

export async function runCommandLine(
  text: string,
  commands: readonly SlashCommand[],
  env: CommandEnv,
  deps: CommandDeps,
): Promise<CommandOutcome> {
  if (parseCommandLine(text).kind !== "command") return fail("That isn't a command.");
  const read = readCommand(commands, text, deps.context, env);
  if (!read) return fail("That isn't a command.");
  if (!read.ok) return read.error.startsWith("There's no /") ? { kind: "error", message: read.error, sendAsText: text } : fail(read.error);
  try {
    return await execute(read.value, text, env, deps);
  } catch (failure) {
    return errorOf(failure);
  }
}

async function guard(work: () => Promise<CommandOutcome>): Promise<CommandOutcome> {
  try {
    return await work();
  } catch (failure) {
    return errorOf(failure);
  }
}

function name(deps: CommandDeps, ref: MemberRef | Member | null | undefined, fallback = "someone"): string {
  if (!ref) return fallback;
  const member = deps.member(ref.id);
  return member?.displayName ?? ("name" in ref ? ref.name : fallback);
}

const firstName = (full: string) => full.split(/\s+/)[0] ?? full;

function isDm(deps: CommandDeps) {
  return deps.conversation.kind === "dm";
}

function chatAgent(deps: CommandDeps): Member | undefined {
  return deps.conversation.kind === "agent" ? deps.member(deps.conversation.agentId) : undefined;
}

/** The message a command acts on. */
function targetMessage(deps: CommandDeps, kind: "tldr" | "translate" | "pin" | "draft"): Message | undefined {
  const root = deps.threadRootId ? deps.findMessage(deps.threadRootId) : undefined;
  if (deps.threadRootId) {
    if (kind !== "draft") return root;
    const replies = deps.replies(deps.threadRootId);
    for (let i = replies.length - 1; i >= 0; i--) if (replies[i]!.authorMemberId !== deps.me.id && !replies[i]!.deleted) return replies[i];
    return root && root.authorMemberId !== deps.me.id ? root : undefined;
  }
  const list = deps.messages();
  for (let i = list.length - 1; i >= 0; i--) {
    const message = list[i]!;
    if (message.kind !== "message" || message.deleted) continue;
    if ((kind === "draft" || kind === "translate") && message.authorMemberId === deps.me.id) continue;
    return message;
  }
  return undefined;
}

function sharedCheck(deps: CommandDeps, ref: MemberRef, needsPresence: boolean): string | null {
  const member = deps.member(ref.id);
  if (!member || !deps.canUse(member)) return `${name(deps, ref)} isn't shared with you.`;
  if (needsPresence && isDm(deps)) {
    const present = deps.conversation.memberIds.includes(member.id) || (deps.conversation.agents ?? []).some((a) => a.memberId === member.id);
    if (!present) return `${member.displayName} isn't in this conversation. Bring it in first, so it can read it.`;
  }
  return null;
}

function manageCheck(deps: CommandDeps, ref: MemberRef): string | null {
  const member = deps.member(ref.id);
  if (!member) return `${ref.name} isn't in this workspace.`;
  if (!deps.canManage(member)) return `Only people who manage ${member.displayName} can do that.`;
  return null;
}

function agentOptions(deps: CommandDeps) {
  return deps.usableAgents().map((agent) => ({ id: agent.id, label: agent.displayName, detail: `@${agent.handle}`, agent: true }));
}

async function setNotify(deps: CommandDeps, level: "all" | "mentions" | "off", verb: string): Promise<CommandOutcome> {
  const before = deps.conversation.notify;
  const answer = (await deps.api.setNotify(deps.conversation.id, level)) as Conversation | undefined;
  if (answer && typeof answer === "object" && answer.id) deps.upsertConversation(answer);
  deps.toast(
    `${verb} ${deps.where}.`,
    before && before !== level
      ? {
          action: "Undo",
          onAction: undoing(deps, async () => {
            const back = (await deps.api.setNotify(deps.conversation.id, before)) as Conversation | undefined;
            if (back && typeof back === "object" && back.id) deps.upsertConversation(back);
          }),
        }
      : undefined,
  );
  return done;
}

async function setStatus(deps: CommandDeps, status: MemberStatus | null, text: string): Promise<CommandOutcome> {
  const before = deps.me.status ?? null;
  const answer = await deps.api.updateMe({ status });
  if (answer?.member) deps.upsertMember(answer.member);
  deps.toast(text, {
    action: "Undo",
    onAction: undoing(deps, async () => {
      const back = await deps.api.updateMe({ status: before });
      if (back?.member) deps.upsertMember(back.member);
    }),
  });
  return done;
}

async function catchup(deps: CommandDeps, agent: MemberRef | null, since: Date | null, remember: boolean): Promise<CommandOutcome> {
  const sinceText = since ? since.toISOString() : deps.threadRootId ? null : deps.lastRead();
  try {
    const answer = await deps.commands.catchup({
      roomId: deps.conversation.id,
      threadRootId: deps.threadRootId,
      since: sinceText,
      agentId: agent?.id ?? null,
      remember,
    });
    if (answer.caughtUp) {
      deps.toast(`Nothing new in ${answer.covers ?? deps.where}. You're caught up.`);
      return done;
    }
    if (remember) deps.reloadCatalog();
    const who = deps.member(answer.agentId)?.displayName ?? (agent ? name(deps, agent) : "An agent");
    deps.toast(`${who} is catching you up on ${answer.covers ?? deps.where}, in your private chat.`, {
      action: "Open chat",
      onAction: () => answer.chatId && deps.openConversation(answer.chatId),
    });
    return done;
  } catch (failure) {
    if (!(failure instanceof ApiError && failure.status === 409 && !agent)) throw failure;
    const options = agentOptions(deps);
    if (options.length === 0) {
      return fail(
        isDm(deps)
          ? "No agent is in this conversation to catch you up. Bring one in first."
          : "You have no agent to catch you up. Set one up, or ask someone to share theirs.",
      );
    }
    return {
      kind: "pick",
      title: "Which agent catches you up?",
      note: "It answers in your private chat with it. Quorvane remembers your pick.",
      options,
      choose: (id) => guard(() => catchup(deps, toRef(deps, id), since, true)),
    };
  }
}

function toRef(deps: CommandDeps, id: string): MemberRef {
  const member = deps.member(id);
  return { id, handle: member?.handle ?? id, name: member?.displayName ?? id, kind: member?.kind ?? "agent" };
}

type HelpKind = "draft" | "tldr" | "translate";

async function privateHelp(deps: CommandDeps, kind: HelpKind, agent: MemberRef | null, language: string | null, remember: boolean): Promise<CommandOutcome> {
  const target = targetMessage(deps, kind);
  if (!target) {
    return fail(
      kind === "draft" ? "There's nothing here to reply to yet." : kind === "tldr" ? "There's nothing here to sum up yet." : "There's nothing here to translate yet.",
    );
  }
  try {
    const answer = await deps.commands.ephemeral({
      kind,
      roomId: deps.conversation.id,
      messageId: target.id,
      thread: deps.threadRootId && kind !== "tldr" ? deps.threadRootId : undefined,
      language: kind === "translate" ? language : undefined,
      agentId: agent?.id ?? null,
      remember,
    });
    if (remember) deps.reloadCatalog();
    const agentName = deps.member(answer.agentId)?.displayName ?? (agent ? name(deps, agent) : "The agent");
    const activity =
      kind === "draft"
        ? "is drafting your reply…"
        : kind === "tldr"
          ? "is summing it up…"
          : `is translating ${deps.threadRootId ? "the thread" : "it"} into ${language}…`;
    const word = kind === "draft" ? "draft" : kind === "tldr" ? "summary" : `translation (${language})`;
    return {
      kind: "await",
      runId: answer.runId,
      title: `${agentName} ${activity}`,
      mode: kind === "draft" ? "insert" : "show",
      done: `${agentName}'s ${word}`,
      insertable: kind === "translate",
    };
  } catch (failure) {
    if (!(failure instanceof ApiError && failure.status === 409 && !agent)) throw failure;
    const options = agentOptions(deps);
    if (options.length === 0) {
      return fail(isDm(deps) ? "No agent is in this conversation. Bring one in first." : "You have no agent to ask. Set one up, or ask someone to share theirs.");
    }
    return {
      kind: "pick",
      title: "Which agent helps you with this?",
      note: "Only you see what it says. Quorvane remembers your pick (it's also your /catchup agent).",
      options,
      choose: (id) => guard(() => privateHelp(deps, kind, toRef(deps, id), language, true)),
    };
  }
}

async function decide(deps: CommandDeps, id: string, approve: boolean, reason: string): Promise<CommandOutcome> {
  const [kind, key] = [id.slice(0, id.indexOf(":")), id.slice(id.indexOf(":") + 1)];
  let agentName: string;
  if (kind === "run") {
    const approval = deps.approvals().find((a) => a.run.id === key);
    const run = approval?.run;
    agentName = name(deps, deps.member(run?.agentMemberId), "the agent");
    if (approve) await deps.api.approveRun(key);
    else {
      await deps.api.declineRun(key);
      if (reason && run) {
        const inChat = deps.member(run.agentMemberId) && deps.conversation.kind === "agent";
        await deps.api.postMessage(run.roomId, `Declined: ${reason}`, inChat ? null : (run.threadRootId ?? null));
      }
    }
  } else {
    const request = deps.permissions().find((p) => p.id === key);
    agentName = name(deps, deps.member(request?.agentMemberId), "the agent");
    await deps.api.decidePermission(key, approve ? "allow" : "deny");
  }
  deps.toast(`${approve ? "Approved" : "Declined"} ${agentName}'s request.`);
  return done;
}

function recurrenceWords(recurrence: { freq: string; weekdays?: number[] }): string {
  if (recurrence.freq === "daily") return "every day";
  if (recurrence.freq === "monthly") return "every month";
  const days = recurrence.weekdays ?? [];
  if (days.length === 5 && [1, 2, 3, 4, 5].every((d) => days.includes(d))) return "every weekday";
  const names = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];
  return `every ${days.map((d) => names[d]).join(", ")}`;
}

async function github(deps: CommandDeps, value: GithubValue): Promise<CommandOutcome> {
  if (value.action === "help") return { kind: "result", title: "GitHub in this room", text: GITHUB_HELP, insertable: false, icon: "github" };
  if (!deps.hasFeature("github-notifications")) return fail("This server can't follow GitHub repositories yet. It needs updating.");
  const roomId = deps.conversation.id;
  if (value.action === "list") {
    const list = await deps.github.subscriptions(roomId);
    if (!list.length) return fail("This room doesn't follow any repository. /github subscribe owner/repo");
    deps.toast(list.map((s) => `${s.repository}: ${s.features.join(", ")}`).join(" · "), {
      action: "Manage",
      onAction: () => deps.dispatch("quorvane:room-github", roomId),
    });
    return done;
  }
  if (value.action === "subscribe") {
    const { action: _action, ...body } = value;
    await deps.github.subscribe(roomId, body);
    return done;
  }
  if (value.repository === "*") {
    const list = await deps.github.subscriptions(roomId);
    if (!list.length) return fail("This room doesn't follow any repository.");
    for (const subscription of list) await deps.github.unsubscribe(roomId, subscription.repository, []);
    deps.toast(`This room no longer follows ${list.map((s) => s.repository).join(", ")}.`);
    return done;
  }
  const answer = await deps.github.unsubscribe(roomId, value.repository, value.features);
  deps.toast(
    answer?.subscription
      ? `This room still follows ${answer.subscription.features.join(", ")} on ${value.repository}.`
      : `This room no longer follows ${value.repository}.`,
  );
  return done;
}

async function feed(deps: CommandDeps, service: FeedService, value: FeedValue): Promise<CommandOutcome> {
  const info = FEED_SERVICE_INFO[service];
  if (value.action === "help") return { kind: "result", title: `${info.label} in this room`, text: FEED_HELP[service], insertable: false, icon: info.glyph };
  if (!deps.hasFeature("feeds")) return fail(`This server can't follow ${info.label} yet. It needs updating.`);
  const roomId = deps.conversation.id;
  if (value.action === "list") {
    const list = (await deps.feeds.subscriptions(roomId)).filter((s) => s.service === service);
    if (!list.length) return fail(`This room doesn't follow any ${info.label} ${info.scopeWord}. /${service} subscribe ${info.example}`);
    deps.toast(list.map((s) => `${feedScopeLabel(service, s.scope)}: ${s.features.join(", ")}`).join(" · "), {
      action: "Manage",
      onAction: () => deps.dispatch(`quorvane:room-${service}`, roomId),
    });
    return done;
  }
  if (value.action === "subscribe") {
    await deps.feeds.subscribe(roomId, service, value.scope, value.features);
    return done;
  }
  const answer = await deps.feeds.unsubscribe(roomId, service, value.scope, value.features);
  deps.toast(
    answer?.subscription
      ? `This room still follows ${answer.subscription.features.join(", ")} on ${feedScopeLabel(service, answer.subscription.scope)}.`
      : `This room no longer follows ${feedScopeLabel(service, value.scope)}.`,
  );
  return done;
}

const TODO_MISSING: Record<string, string> = {
  todo: "To-dos aren't available here.",
  remind: "Reminders need to-dos, which aren't available here.",
  handoff: "Handing off needs to-dos, which aren't available here.",
  plan: "Plans need to-dos, which aren't available here.",
  every: "Recurring jobs need to-dos, which aren't available here.",
};

async function execute(value: CommandValue, line: string, env: CommandEnv, deps: CommandDeps): Promise<CommandOutcome> {
  const now = env.now;
  const roomId = deps.conversation.id;
  const inChat = deps.conversation.kind === "agent";
  if (value.kind === "custom") {
    const custom = value;
    const record = deps.customCommand(custom.commandId);
    const agent = deps.member(record?.agentId);
    const owner = deps.member(agent?.agent?.ownerMemberId);
    const approval = record?.requiresApproval && owner && owner.id !== deps.me.id ? ` ${owner.displayName} approves it first.` : "";
    return {
      kind: "preview",
      where: deps.threadRootId ? "this thread" : deps.where,
      body: `${agent && !inChat ? `@${agent.handle} ` : ""}/${custom.name}${custom.args.text ? ` ${custom.args.text}` : ""}`,
      note: `Runs ${agent?.displayName ?? "its agent"} with the workspace's /${custom.name} instructions.${approval}`,
      action: "Run",
      confirm: () =>
        guard(async () => {
          await deps.commands.custom(custom.commandId, { roomId, parentId: deps.threadRootId, text: custom.args.text });
          return done;
        }),
    };
  }
  if (value.kind === "relay") {
    const answer = await deps.commands.relayCommand(value.commandId, { roomId, threadId: deps.threadRootId, text: value.args.text });
    if (answer?.private && answer.text) deps.toast(first(plain(answer.text), 300));
    return done;
  }
  if (value.kind === "skill") {
    const { agent, text } = value.args;
    return {
      kind: "preview",
      where: deps.threadRootId ? "this thread" : deps.where,
      body: `${inChat ? "" : `@${agent.handle} `}/${value.skill}${text ? ` ${text}` : ""}`,
      note: `${name(deps, agent)} uses the ${value.skill} skill on ${text ? "this" : deps.threadRootId ? "this thread" : "this conversation"}.`,
      action: "Post",
      confirm: () =>
        guard(async () => {
          await deps.commands.skill({ roomId, parentId: deps.threadRootId, skill: value.skill, agentId: agent.id, text });
          return done;
        }),
    };
  }

  const args = value.args;
  switch (value.name) {
    case "todo":
    case "remind":
    case "handoff":
    case "plan":
    case "every": {
      const todos = deps.todos;
      if (!todos) return fail(TODO_MISSING[value.name]!);
      if (value.name === "todo") return todoCommand(deps, todos, args as TodoArgs, now);
      if (value.name === "remind") return remindCommand(deps, todos, args, now);
      if (value.name === "handoff") return handoffCommand(deps, todos, args.agent, args.note as string);
      if (value.name === "plan") return planCommand(deps, todos, args.agent, args.task as string);
      return everyCommand(deps, todos, args as EveryArgs, now);
    }
    case "status":
      if (args.clear) return setStatus(deps, null, "Status cleared.");
      return setStatus(
        deps,
        { emoji: args.emoji, text: args.text, expiresAt: args.until ? args.until.toISOString() : null },
        `Status set${args.until ? ` until ${formatCommandTime(args.until, now)}` : ""}.`,
      );
    case "dnd":
      if (args.off) {
        if (deps.me.status?.emoji !== "🔕") return fail("Do not disturb isn't on.");
        return setStatus(deps, null, "Do not disturb is off. Notifications are back.");
      }
      return setStatus(
        deps,
        { emoji: "🔕", text: "Do not disturb", expiresAt: args.until.toISOString() },
        `Do not disturb until ${formatCommandTime(args.until, now)}: no notifications on any device, phone included.`,
      );
    case "away":
      return away(deps, args.until, args.note, now);
    case "mute":
      return setNotify(deps, "off", "Muted");
    case "unmute":
      return setNotify(deps, "mentions", "You'll hear about mentions in");
    case "notify":
      return setNotify(
        deps,
        args.level,
        args.level === "off" ? "Muted" : args.level === "mentions" ? "You'll hear about mentions in" : "You'll hear about every message in",
      );
    case "attach": {
      const refusal = deps.actions.attach();
      return refusal ? fail(refusal) : done;
    }
    case "clip": {
      const refusal = deps.actions.clip(args.video);
      return refusal ? fail(refusal) : done;
    }
    case "poll": {
      const refusal = deps.actions.poll({ question: args.question, options: args.options });
      return refusal ? fail(refusal) : done;
    }
    case "search":
      deps.search(args.text, args.text ? null : roomId);
      return done;
    case "catchup":
      return catchup(deps, args.agent, args.since, false);
    case "draft":
    case "tldr":
      return privateHelp(deps, value.name, args.agent, null, false);
    case "translate":
      return privateHelp(deps, "translate", args.agent, args.language, false);
    case "stop": {
      const runs = deps.activeRuns().filter((run) => !args.agent || run.agentMemberId === args.agent.id);
      if (runs.length === 0) return fail(`${args.agent ? name(deps, args.agent) : "No agent"} isn't working here.`);
      const results = await Promise.allSettled(runs.map((run) => deps.api.cancelRun(run.id)));
      const stopped = runs.filter((_, i) => results[i]!.status === "fulfilled");
      const failed = results.find((r): r is PromiseRejectedResult => r.status === "rejected");
      if (stopped.length > 0) {
        const names = [...new Set(stopped.map((run) => name(deps, deps.member(run.agentMemberId), "an agent")))];
        deps.toast(`Stopped ${names.join(" and ")}.`, {
          action: "Retry",
          onAction: undoing(deps, () => Promise.all(stopped.map((run) => deps.api.retryRun(run.id)))),
        });
      }
      return failed ? errorOf(failed.reason) : done;
    }
    case "approve":
    case "decline": {
      const approve = value.name === "approve";
      const reason = approve ? "" : (args.text as string);
      const items = [
        ...deps.approvals().map((a) => ({
          id: `run:${a.run.id}`,
          label: `${name(deps, deps.member(a.run.agentMemberId), "An agent")}: ${first(plain(a.text), 80)}`,
          detail: `Asked by ${name(deps, deps.member(a.run.requestedBy), "someone")}`,
        })),
        ...deps.permissions().map((p) => ({
          id: `step:${p.id}`,
          label: `${name(deps, deps.member(p.agentMemberId), "An agent")}: ${first(p.summary, 80)}`,
          detail: "A step it wants to take",
        })),
      ];
      if (items.length === 0) return fail(`/${value.name} doesn't work here.`);
      if (items.length === 1) return decide(deps, items[0]!.id, approve, reason);
      return {
        kind: "pick",
        title: approve ? "Approve which?" : "Decline which?",
        options: items,
        choose: (id) => guard(() => decide(deps, id, approve, reason)),
      };
    }
    case "new":
    case "clear": {
      await deps.api.resetAgentChat(roomId);
      deps.toast(`Started a new conversation with ${chatAgent(deps)?.displayName ?? "the agent"}. Earlier ones are under Past conversations.`);
      return done;
    }
    case "resume":
      return resume(deps, args.text as string);
    case "compact":
      await deps.commands.compact(roomId);
      deps.toast(`${chatAgent(deps)?.displayName ?? "The agent"} is compacting this conversation. It says when it's done.`);
      return done;
    case "model": {
      const agentName = chatAgent(deps)?.displayName ?? "the agent";
      const current = await deps.commands.chatModel(roomId);
      if (args.model === null) {
        deps.toast(
          current.model
            ? `This chat uses ${current.model} (${agentName}'s own: ${current.agentModel}).`
            : `This chat uses ${agentName}'s own model: ${current.agentModel}.`,
        );
        return done;
      }
      const wanted = args.model === "default" ? null : (args.model as string);
      const answer = await deps.commands.setChatModel(roomId, wanted);
      deps.toast(answer.model ? `This chat now uses ${answer.model}.` : `This chat is back on ${agentName}'s own model.`, {
        action: "Undo",
        onAction: undoing(deps, () => deps.commands.setChatModel(roomId, current.model)),
      });
      return done;
    }
    case "schedule": {
      const scheduled = (await deps.api.scheduleMessage({
        roomId,
        parentId: deps.threadRootId,
        body: args.text,
        sendAt: (args.at as Date).toISOString(),
      })) as { id?: string };
      // Undo needs the scheduled message's id: without one it isn't offered.
      const scheduledId = typeof scheduled?.id === "string" && scheduled.id ? scheduled.id : null;
      deps.toast(
        `Scheduled for ${formatCommandTime(args.at, now)}.`,
        scheduledId ? { action: "Undo", onAction: undoing(deps, () => deps.api.cancelScheduled(scheduledId)) } : undefined,
      );
      return done;
    }
    case "topic":
    case "rename": {
      const field = value.name === "topic" ? "topic" : "name";
      const before = (deps.conversation[field] as string | undefined) ?? "";
      const answer = (await deps.api.updateRoom(roomId, { [field]: args.text })) as Conversation | undefined;
      if (answer?.id) deps.upsertConversation(answer);
      deps.toast(field === "topic" ? "Topic set." : `Renamed to #${args.text}.`, {
        action: "Undo",
        onAction: undoing(deps, async () => {
          const back = (await deps.api.updateRoom(roomId, { [field]: before })) as Conversation | undefined;
          if (back?.id) deps.upsertConversation(back);
        }),
      });
      return done;
    }
    case "invite":
      return invite(deps, args.people, args.agents);
    case "leave": {
      const text = deps.conversation.private
        ? `Leave ${deps.where}? It's private: someone in it has to add you back.`
        : `Leave ${deps.where}? You can join it again from Browse rooms.`;
      return {
        kind: "confirm",
        text,
        action: "Leave",
        confirm: () =>
          guard(async () => {
            await deps.api.leaveRoom(roomId);
            deps.toast(`You left ${deps.where}.`);
            return done;
          }),
      };
    }
    case "pin": {
      const target = targetMessage(deps, "pin");
      if (!target) return fail("There's no message here to pin yet.");
      if (target.pinned) return fail("That one's already pinned.");
      await deps.api.pin(target.id);
      deps.toast("Pinned.", { action: "Undo", onAction: undoing(deps, () => deps.api.unpin(target.id)) });
      return done;
    }
    case "export": {
      const scope = args.scope ?? (deps.threadRootId ? "thread" : "room");
      if (scope === "thread" && !deps.threadRootId) return fail("Open a thread to export it, or use /export room.");
      const answer = await deps.commands.exportLink(roomId, {
        threadRootId: scope === "thread" ? deps.threadRootId : null,
        since: args.since ? (args.since as Date).toISOString() : null,
      });
      const count = `${answer.messages} ${answer.messages === 1 ? "message" : "messages"}`;
      let opened: boolean;
      try {
        opened = await deps.openUrl(answer.url);
      } catch (failure) {
        return fail(`The export of ${count} is ready, but it couldn't be opened: ${failure instanceof Error && failure.message ? failure.message : "the app didn't say why."}`);
      }
      if (!opened) return fail(`The export of ${count} is ready, but its address isn't one the app opens.`);
      deps.toast(`Exporting ${count}: your browser downloads ${answer.filename}.`);
      return done;
    }
    case "review": {
      const problem = sharedCheck(deps, args.agent, false);
      if (problem) return fail(problem);
      const target = (args.task as string) || "";
      const words = /^#?\d+$/.test(target) ? `PR ${target.replace(/^#/, "")}` : target || "the current changes";
      return {
        kind: "preview",
        where: deps.threadRootId ? "this thread" : deps.where,
        body: `${inChat ? "" : `@${args.agent.handle} `}/review${target ? ` ${target}` : ""}`,
        note: `${name(deps, args.agent)} reviews ${words} on its computer, read-only, and posts its findings in the thread.`,
        action: "Ask for review",
        confirm: () =>
          guard(async () => {
            await deps.commands.review({ roomId, parentId: deps.threadRootId, agentId: args.agent.id, target });
            return done;
          }),
      };
    }
    case "remember": {
      const problem = manageCheck(deps, args.agent);
      if (problem) return fail(problem);
      const memory = (await deps.api.remember(args.agent.id, args.task, { roomId })) as { id?: string };
      const memoryId = typeof memory?.id === "string" && memory.id ? memory.id : null;
      deps.toast(
        `${name(deps, args.agent)} will remember that.`,
        memoryId ? { action: "Undo", onAction: undoing(deps, () => deps.api.forget(args.agent.id, memoryId)) } : undefined,
      );
      return done;
    }
    case "grant": {
      const problem = manageCheck(deps, args.agent);
      if (problem) return fail(problem);
      const grant = await deps.agentTools.addGrant(args.agent.id, args.text, args.until ? (args.until as Date).toISOString() : null);
      deps.toast(`Granted${args.until ? ` until ${formatCommandTime(args.until, now, false)}` : ""}. It's in ${name(deps, args.agent)}'s Memory › Permissions.`, {
        action: "Undo",
        onAction: undoing(deps, () => deps.agentTools.removeGrant(args.agent.id, grant.id)),
      });
      return done;
    }
    case "status-of":
      return statusOf(deps, args.person, args.project);
    case "github":
      return github(deps, args as GithubValue);
    case "help":
      return { kind: "help", query: args.text as string };
    default:
      if ((FEED_SERVICES as readonly string[]).includes(value.name)) return feed(deps, value.name as FeedService, args as FeedValue);
      return fail(`There's no /${value.name} command. Type / to see them all, or start with // to send it as text.`);
  }
  void line;
}

async function away(deps: CommandDeps, until: Date, note: string, now: Date): Promise<CommandOutcome> {
  const words = formatCommandTime(until, now, until.getHours() !== 0 || until.getMinutes() !== 0);
  const before = deps.me.status ?? null;
  let period: { id: string; agentId?: string } | null = null;
  try {
    period = await deps.standIns.away(until.toISOString(), note);
  } catch (failure) {
    if (!(failure instanceof ApiError && failure.status === 404)) throw failure;
    const answer = await deps.api.updateMe({ status: { emoji: "🌴", text: note || `Away until ${words}`, expiresAt: until.toISOString() } });
    if (answer?.member) deps.upsertMember(answer.member);
  }
  let standIn: { agentId?: string | null; enabled?: boolean } | null;
  try {
    standIn = await deps.standIns.mine();
  } catch {
    standIn = null;
  }
  if (period) {
    deps.toast(`Away until ${words}. Your stand-in covers for you.`, {
      action: "Undo",
      onAction: undoing(deps, async () => {
        const back = await deps.api.updateMe({ status: before });
        if (back?.member) deps.upsertMember(back.member);
        if (period!.agentId) await deps.standIns.endPeriod(period!.agentId, period!.id);
      }),
    });
  } else if (standIn?.agentId) {
    const agentId = standIn.agentId;
    deps.toast(`Away until ${words}. Your stand-in is switched off, so nobody covers for you.`, {
      action: "Turn it on",
      onAction: () => deps.openSettings({ tab: "agents", agentId }),
    });
  } else {
    deps.toast(`Away until ${words}. A stand-in can reply for you while you're away.`, {
      action: "Set one up",
      onAction: () => deps.openSettings({ tab: "agents", agentId: "new" }),
    });
  }
  return done;
}

async function resume(deps: CommandDeps, words: string): Promise<CommandOutcome> {
  const chatId = deps.conversation.id;
  const answer = (await deps.api.chatConversations(chatId)) as { id: string; title?: string | null; current?: boolean; lastMessageAt?: string; startedAt?: string }[] | { conversations?: unknown };
  const list = (Array.isArray(answer) ? answer : ((answer as { conversations?: unknown }).conversations as typeof answer) ?? []) as {
    id: string;
    title?: string | null;
    current?: boolean;
    lastMessageAt?: string;
    startedAt?: string;
  }[];
  const past = list.filter((c) => !c.current);
  if (past.length === 0) return fail("There's no earlier conversation to go back to.");
  const needle = words.trim().toLowerCase();
  const matches = needle ? past.filter((c) => (c.title ?? "").toLowerCase().includes(needle)) : past;
  const go = async (id: string) => {
    await deps.api.continueChatConversation(chatId, id);
    const title = past.find((c) => c.id === id)?.title || "Untitled";
    deps.toast(`Back in “${first(title, 60)}”.`);
    return done;
  };
  if (matches.length === 1) return go(matches[0]!.id);
  if ((!needle || matches.length === 0) && deps.onResume) {
    deps.onResume();
    return done;
  }
  const shown = (matches.length ? matches : past).slice(0, 8);
  return {
    kind: "pick",
    title: "Go back to which conversation?",
    options: shown.map((c) => ({
      id: c.id,
      label: c.title || "Untitled",
      detail: new Date(c.lastMessageAt ?? c.startedAt ?? Date.now()).toLocaleDateString(),
    })),
    choose: (id) => guard(() => go(id)),
  };
}

async function invite(deps: CommandDeps, people: MemberRef[], agents: MemberRef[]): Promise<CommandOutcome> {
  const roomId = deps.conversation.id;
  const newPeople = people.filter((p) => !deps.conversation.memberIds.includes(p.id));
  const newAgents = agents.filter((a) => !(deps.conversation.agents ?? []).some((x) => x.memberId === a.id) && !deps.conversation.memberIds.includes(a.id));
  if (newPeople.length === 0 && newAgents.length === 0) {
    const named = [...people, ...agents];
    return fail(named.length === 1 ? `${name(deps, named[0]!)} is already here.` : "They're all here already.");
  }
  if (newPeople.length > 0) {
    const answer = (await deps.api.addRoomMembers(roomId, newPeople.map((p) => p.id))) as Conversation | undefined;
    if (answer?.id) deps.upsertConversation(answer);
    deps.toast(`Added ${newPeople.map((p) => firstName(name(deps, p))).join(", ")} to ${deps.where}.`);
  }
  if (newAgents.length === 0) return done;
  const names = newAgents.map((a) => name(deps, a)).join(", ");
  return {
    kind: "pick",
    title: `What can ${names} read in ${deps.where}?`,
    note: "Whatever you pick, it sees everything said after it joins.",
    options: [
      { id: "recent", label: "The last 20 messages" },
      { id: "all", label: "Everything said here" },
      { id: "none", label: "Only new messages" },
    ],
    choose: (scope) =>
      guard(async () => {
        for (const agent of newAgents) {
          const answer = (await deps.api.bringAgentToRoom(roomId, { agentId: agent.id, scope })) as Conversation | undefined;
          if (answer?.id) deps.upsertConversation(answer);
        }
        deps.toast(`Brought ${names} into ${deps.where}.`);
        return done;
      }),
  };
}

async function statusOf(deps: CommandDeps, person: MemberRef, project: string): Promise<CommandOutcome> {
  const reporters = await deps.statusReporters.list();
  const theirs = (Array.isArray(reporters) ? reporters : [])
    .map((r) => ({ reporter: r, agent: deps.member(r.agentId) }))
    .filter(({ reporter, agent }) => agent && agent.agent?.job === "status_reporter" && agent.agent.ownerMemberId === person.id && reporter.enabled && reporter.canAsk !== false);
  const who = name(deps, person);
  if (theirs.length === 0) return fail(`${who} has no status reporter you can ask. Ask them directly, or ask them to set one up.`);
  const wanted = project.toLowerCase();
  const chosen = (wanted && theirs.find(({ agent }) => agent!.displayName.toLowerCase().includes(wanted))) || theirs[0]!;
  const chat = await deps.api.agentChat(chosen.agent!.id);
  deps.upsertConversation(chat);
  await deps.api.postMessage(chat.id, project ? `How is ${project} going?` : `What's the latest on ${firstName(who)}'s work?`);
  deps.toast(`Asked ${chosen.agent!.displayName}. It answers in your private chat with it.`, {
    action: "Open chat",
    onAction: () => deps.openConversation(chat.id),
  });
  return done;
}

// ---------- to-dos ----------

const PLAN_FIRST_INSTRUCTIONS =
  "Plan first: look into it, then propose the steps as sub-tasks with todo_propose_subtasks and stop. Don't change anything until the plan is approved.";

/** A day alone is due that evening, all day; a time is due then. */
function dueFields(due: WhenAnswer | null): Pick<CreateTodoBody, "dueAt" | "allDay"> {
  if (!due) return {};
  if (due.hasTime) return { dueAt: due.at.toISOString(), allDay: false };
  const evening = new Date(due.at);
  evening.setHours(23, 0, 0, 0);
  return { dueAt: evening.toISOString(), allDay: true };
}

function opening(todos: TodoCommandStore, todo: Todo): ToastOptions {
  return { action: "Open", onAction: () => todos.open(todo.id) };
}

/** Made, then handed over; the list is loaded again so the agent's state shows. */
async function handTo(todos: TodoCommandStore, todo: Todo, body: Parameters<TodosApi["handOff"]>[1]): Promise<void> {
  await todos.api.handOff(todo.id, body);
  await todos.reload();
}

async function todoCommand(deps: CommandDeps, todos: TodoCommandStore, args: TodoArgs, now: Date): Promise<CommandOutcome> {
  const root = deps.threadRootId ? deps.findMessage(deps.threadRootId) : undefined;
  const title = args.title || (root ? first(plain(root.body), 200) : "");
  if (!title) return fail("Write the to-do: /todo Send the invoice Fri");
  const assignee = args.assignee;
  // Checked first, so a refused agent doesn't leave a to-do behind that nobody was given.
  if (assignee?.kind === "agent") {
    const problem = sharedCheck(deps, assignee, false);
    if (problem) return fail(problem);
  }
  const created = await todos.create({
    title,
    sourceMessageId: root?.id ?? null,
    roomId: deps.conversation.id,
    ...dueFields(args.due),
    ...(assignee && assignee.kind !== "agent" ? { assigneeId: assignee.id } : {}),
  });
  if (assignee?.kind === "agent") await handTo(todos, created, { agentId: assignee.id, report: deps.threadRootId ? "thread" : "chat", finish: "review" });
  const who = assignee ? (assignee.kind === "agent" ? ` and handed to ${name(deps, assignee)}` : ` for ${name(deps, assignee)}`) : "";
  const due = args.due ? `, due ${formatCommandTime(args.due.at, now, args.due.hasTime)}` : "";
  deps.toast(`Added “${first(title, 60)}”${who}${due}.${projectVisibilityNote(created)}`, opening(todos, created));
  return done;
}

async function remindCommand(deps: CommandDeps, todos: TodoCommandStore, args: { who: "me" | MemberRef; at: Date; what: string }, now: Date): Promise<CommandOutcome> {
  const who = args.who;
  if (who !== "me" && who.kind === "agent") return fail(`Agents don't get reminders. To give ${name(deps, who)} work, use /todo … @${who.handle}.`);
  const created = await todos.create({ title: args.what, remindAt: args.at.toISOString(), ...(who === "me" ? {} : { assigneeId: who.id }) });
  const subject = who === "me" ? "I'll remind you" : `${name(deps, who)} gets a reminder`;
  deps.toast(`${subject} ${formatCommandTime(args.at, now)}: “${first(args.what, 60)}”.`, opening(todos, created));
  return done;
}

/** The message a hand-off starts from: the thread's root, else the latest message here. */
function handoffSource(deps: CommandDeps): Message | undefined {
  if (deps.threadRootId) return deps.findMessage(deps.threadRootId);
  const list = deps.messages();
  for (let i = list.length - 1; i >= 0; i--) if (list[i]!.kind === "message" && !list[i]!.deleted) return list[i];
  return undefined;
}

async function handoffCommand(deps: CommandDeps, todos: TodoCommandStore, agent: MemberRef, note: string): Promise<CommandOutcome> {
  const problem = sharedCheck(deps, agent, true);
  if (problem) return fail(problem);
  const source = handoffSource(deps);
  const title = first(note, 200) || (source ? first(plain(source.body), 120) : "") || `Pick up ${deps.threadRootId ? "this thread" : deps.where}`;
  const created = await todos.create({ title, sourceMessageId: source?.id ?? null });
  await handTo(todos, created, { agentId: agent.id, ...(note ? { instructions: note } : {}), report: source ? "thread" : "chat", finish: "review" });
  deps.toast(
    `Handed to ${name(deps, agent)} as a to-do. It reports back ${source ? "in the thread" : "in your private chat"}.${projectVisibilityNote(created)}`,
    opening(todos, created),
  );
  return done;
}

async function planCommand(deps: CommandDeps, todos: TodoCommandStore, agent: MemberRef, task: string): Promise<CommandOutcome> {
  const problem = sharedCheck(deps, agent, true);
  if (problem) return fail(problem);
  const created = await todos.create({
    title: first(task, 200),
    ...(task.length > 200 ? { notes: task } : {}),
    sourceMessageId: deps.threadRootId ?? null,
  });
  await handTo(todos, created, { agentId: agent.id, instructions: PLAN_FIRST_INSTRUCTIONS, report: deps.threadRootId ? "thread" : "chat", finish: "review" });
  deps.toast(`${name(deps, agent)} is drafting a plan. You approve it in To-dos before anything starts.${projectVisibilityNote(created)}`, opening(todos, created));
  return done;
}

/** To-dos an agent starts by itself each time they come round. */
function recurringJobs(list: readonly Todo[]): Todo[] {
  return list.filter((t) => t.recurrence && t.autoStart && t.agent && t.status === "open");
}


async function everyCommand(deps: CommandDeps, todos: TodoCommandStore, args: EveryArgs, now: Date): Promise<CommandOutcome> {
  const jobs = recurringJobs(todos.list);
  const option = (job: Todo) => ({ id: job.id, label: `${name(deps, deps.member(job.agent!.memberId), "An agent")}: ${job.title}`, detail: recurrenceWords(job.recurrence!) });
  if (args.kind === "list") {
    if (jobs.length === 0) return fail("No recurring jobs yet. /every monday 9am @scout sum up last week's PRs");
    return {
      kind: "pick",
      title: "Your recurring jobs",
      note: "Open one in To-dos, or stop it with /every stop and its name.",
      options: jobs.map(option),
      choose: async (id) => {
        todos.open(id);
        return done;
      },
    };
  }
  if (args.kind === "stop") {
    const words = args.which.toLowerCase();
    const matches = jobs.filter((job) => job.title.toLowerCase().includes(words) || job.id.startsWith(args.which));
    if (matches.length === 0) return fail(`No recurring job matches “${args.which}”. /every list shows them.`);
    const stop = async (id: string): Promise<CommandOutcome> => {
      const job = matches.find((j) => j.id === id)!;
      const before = { recurrence: job.recurrence ?? null, autoStart: Boolean(job.autoStart) };
      await todos.update(job.id, { recurrence: null, autoStart: false });
      deps.toast(`Stopped “${first(job.title, 60)}”.`, { action: "Undo", onAction: undoing(deps, () => todos.update(job.id, before)) });
      return done;
    };
    if (matches.length === 1) return stop(matches[0]!.id);
    return { kind: "pick", title: "Stop which?", options: matches.map(option), choose: (id) => guard(() => stop(id)) };
  }
  const problem = sharedCheck(deps, args.agent, false);
  if (problem) return fail(problem);
  const created = await todos.create({
    title: first(args.task, 200),
    ...(args.task.length > 200 ? { notes: args.task } : {}),
    dueAt: args.first.toISOString(),
    allDay: false,
    recurrence: args.recurrence,
    autoStart: true,
  });
  await handTo(todos, created, { agentId: args.agent.id, report: "chat", finish: "close", start: "due" });
  deps.toast(
    `${name(deps, args.agent)} will do it ${recurrenceWords(args.recurrence)} at ${formatClock(args.first)}, starting ${formatCommandTime(args.first, now, false)}. It reports in your private chat.`,
    opening(todos, created),
  );
  return done;
}
