import { FEED_COMMANDS, GITHUB_COMMAND } from "./integrationCommands";
import {
  builtinCommand,
  joinTokens,
  mentionOfWord,
  takeMention,
  tokenizeArgs,
  type BuiltinDefinition,
  type CommandEnv,
  type MemberRef,
  type ReadAnswer,
  type SlashCommand,
  type Token,
} from "./language";
import {
  parseRecurrence,
  parseWhen,
  whenFromEnd,
  whenFromStart,
  withDefaultTime,
  type Recurrence,
  type TimeOfDay,
  type WhenAnswer,
} from "./timeReader";

/* The built-in slash commands and their argument readers, with every limit and error text. */

type Read<T> = ReadAnswer<T>;
const ok = <T,>(value: T): Read<T> => ({ ok: true, value });
const fail = (error: string): { ok: false; error: string } => ({ ok: false, error });
const Q = '"';
const opts = (env: CommandEnv, past = false) => ({ now: env.now, dayFirst: env.dayFirst, direction: past ? ("past" as const) : undefined });
const isWord = (token: Token | undefined, ...words: string[]) => Boolean(token && !token.quoted && words.includes(token.text.toLowerCase()));
const me = (env: CommandEnv, person: MemberRef | null) => (person && person.id === env.meId ? null : person);
const thousands = (n: number) => n.toLocaleString("en-US");

function takesNothing(name: string) {
  return (rest: string): Read<Record<string, never>> => (rest.trim() ? fail(`/${name} doesn't take anything after it.`) : ok({}));
}

const freeText = (rest: string) => ok({ text: rest.trim() });

export interface TodoArgs {
  title: string;
  assignee: MemberRef | null;
  due: WhenAnswer | null;
}

export function readTodoArgs(rest: string, env: CommandEnv): Read<TodoArgs> {
  const taken = takeMention(tokenizeArgs(rest), env);
  if (!taken.ok) return taken;
  if (taken.rest.some((t) => mentionOfWord(t, env) !== undefined)) return fail("A to-do goes to one person or agent: mention just one.");
  const due = whenFromEnd(taken.rest, opts(env), ["by", "due", "on", "at", "before", "for"]);
  const title = joinTokens(due ? due.rest : taken.rest);
  if (title.length > 500) return fail("That's long for a to-do: keep it under 500 characters.");
  return ok({ title, assignee: me(env, taken.person), due: due?.when ?? null });
}

const REMIND_USAGE = "/remind me tomorrow 9am to send the invoice";

function whatText(tokens: Token[]): string {
  let start = 0;
  while (start < tokens.length && isWord(tokens[start], "to", "that", "about", "-", "–")) start++;
  return joinTokens(tokens.slice(start));
}

export function readRemindArgs(rest: string, env: CommandEnv): Read<{ who: "me" | MemberRef; at: Date; what: string }> {
  const tokens = tokenizeArgs(rest);
  if (tokens.length === 0) return fail(`Who and when? ${REMIND_USAGE}`);
  let who: "me" | MemberRef = "me";
  if (!isWord(tokens[0], "me")) {
    const person = mentionOfWord(tokens[0]!, env);
    if (person === undefined) return fail("Start with me or @someone: /remind me Fri to send the invoice");
    if (person === null) return fail(`No one here is called ${tokens[0]!.text.replace(/[.,;:!?]+$/, "")}.`);
    who = person.id === env.meId ? "me" : person;
  }
  const others = tokens.slice(1);
  let when: WhenAnswer | null = null;
  let what = "";
  const start = whenFromStart(others, opts(env));
  if (start && start.rest.length > 0 && whatText(start.rest)) {
    when = start.when;
    what = whatText(start.rest);
  } else {
    const end = whenFromEnd(others, opts(env), ["at", "on", "by", "in"]);
    if (end) {
      what = whatText(end.rest);
      if (!what) return fail(`Remind about what? ${REMIND_USAGE}`);
      when = end.when;
    }
  }
  if (!when) return fail("When? Try tomorrow 9am, Fri, in 2h or Oct 25: /remind me Fri to send the invoice");
  const at = withDefaultTime(when);
  if (at.getTime() <= env.now.getTime()) return fail("That time has passed. Pick a time ahead.");
  return ok({ who, at, what });
}

const EMOJI_START = /^(\p{Extended_Pictographic}|\p{Regional_Indicator})/u;
const SHORTCODE = /^:[A-Za-z0-9_+-]+:$/;

export type StatusArgs = { clear: true } | { clear: false; emoji: string; text: string; until: Date | null };

export function readStatusArgs(rest: string, env: CommandEnv): Read<StatusArgs> {
  let tokens = tokenizeArgs(rest);
  if (tokens.length === 0) return fail("Say what: /status 🌴 On leave until Fri, or /status clear");
  if (tokens.length === 1 && isWord(tokens[0], "clear", "off", "none", "reset")) return ok({ clear: true });
  let emoji = "";
  const first = tokens[0]!;
  if (!first.quoted && (EMOJI_START.test(first.text) || SHORTCODE.test(first.text))) {
    emoji = first.text;
    tokens = tokens.slice(1);
  }
  let until: Date | null = null;
  const untilAt = tokens.findIndex((t) => isWord(t, "until", "till", "til"));
  if (untilAt >= 0) {
    const words = joinTokens(tokens.slice(untilAt + 1));
    const when = parseWhen(words, opts(env));
    if (!when) return fail(`I couldn't read “${words}” as a time. Try until 5pm, until Fri or for 2h.`);
    until = when.at;
    tokens = tokens.slice(0, untilAt);
  } else {
    const forAt = tokens.findIndex((t) => isWord(t, "for"));
    if (forAt >= 0) {
      let words = joinTokens(tokens.slice(forAt + 1));
      if (/^\d+\s*[a-z]+$/i.test(words)) words = `in ${words}`;
      const when = parseWhen(words, { now: env.now });
      if (when && /^(in )?\d/.test(words)) {
        until = when.at;
        tokens = tokens.slice(0, forAt);
      }
    }
  }
  const text = joinTokens(tokens);
  if (!text && !emoji) return fail("Add an emoji or some words: /status 🗓️ In a meeting until 3pm");
  if (text.length > 100) return fail("A status is up to 100 characters.");
  if (until && until.getTime() <= env.now.getTime()) return fail("That time has passed.");
  return ok({ clear: false, emoji, text, until });
}

export function readAwayArgs(rest: string, env: CommandEnv): Read<{ until: Date; note: string }> {
  const tokens = tokenizeArgs(rest);
  const notes = tokens.filter((t) => t.quoted).map((t) => t.text);
  const words = tokens.filter((t) => !t.quoted);
  let found: { when: WhenAnswer; rest: Token[] } | null;
  let remaining: Token[] = [];
  const untilAt = words.findIndex((t) => isWord(t, "until", "till", "til"));
  if (untilAt >= 0) {
    const after = words.slice(untilAt + 1);
    if (after.length === 0) return fail("Until when? Try /away until Mon, /away until Fri 5pm or /away 2d.");
    found = whenFromStart(after, opts(env));
    if (found) remaining = [...words.slice(0, untilAt), ...found.rest];
  } else {
    found = whenFromStart(words, opts(env));
    if (found) remaining = found.rest;
    else {
      found = whenFromEnd(words, opts(env), ["for"]);
      if (found) remaining = found.rest;
    }
  }
  if (!found) return fail(`Until when? /away until Mon ${Q}Back Tuesday${Q}`);
  const until = found.when.at;
  if (until.getTime() <= env.now.getTime()) return fail("That's already passed. Pick a time ahead.");
  const note = [...notes, joinTokens(remaining)].filter(Boolean).join(" ");
  if (note.length > 100) return fail("Keep the note under 100 characters.");
  return ok({ until, note });
}

function readNotifyArgs(rest: string): Read<{ level: "all" | "mentions" | "off" }> {
  const word = rest.trim().toLowerCase();
  if (word === "all" || word === "everything") return ok({ level: "all" });
  if (word === "mentions" || word === "mention" || word === "@") return ok({ level: "mentions" });
  if (["off", "nothing", "none", "mute"].includes(word)) return ok({ level: "off" });
  return fail("Pick one: /notify all, /notify mentions or /notify off");
}

function readClipArgs(rest: string): Read<{ video: boolean }> {
  const word = rest.trim().toLowerCase();
  if (word === "" || word === "voice" || word === "audio") return ok({ video: false });
  if (word === "video" || word === "camera") return ok({ video: true });
  return fail("/clip records a voice clip, /clip video a video one.");
}

function readCatchupArgs(rest: string, env: CommandEnv): Read<{ agent: MemberRef | null; since: Date | null }> {
  const taken = takeMention(tokenizeArgs(rest), env);
  if (!taken.ok) return taken;
  if (taken.person && taken.person.kind !== "agent") return fail(`@${taken.person.handle} isn't an agent. Name the agent to catch you up, or leave it out.`);
  const tokens = isWord(taken.rest[0], "since") ? taken.rest.slice(1) : taken.rest;
  if (tokens.length === 0) return ok({ agent: taken.person, since: null });
  const words = joinTokens(tokens);
  const when = parseWhen(words, opts(env, true));
  if (!when) return fail(`I couldn't read “${words}” as a time. Try /catchup since 9am, /catchup 2h or /catchup since Mon.`);
  if (when.at.getTime() > env.now.getTime()) return fail("That's in the future.");
  return ok({ agent: taken.person, since: when.at });
}

function readHandoffArgs(rest: string, env: CommandEnv): Read<{ agent: MemberRef; note: string }> {
  const taken = takeMention(tokenizeArgs(rest), env);
  if (!taken.ok) return taken;
  if (!taken.person) return fail("To which agent? /handoff @scout and a note for it");
  if (taken.person.kind !== "agent") return fail(`@${taken.person.handle} isn't an agent. To give it to a person, use /todo text @${taken.person.handle}.`);
  const note = joinTokens(taken.rest);
  if (note.length > 4000) return fail("Keep the note under 4,000 characters.");
  return ok({ agent: taken.person, note });
}

function readStatusOfArgs(rest: string, env: CommandEnv): Read<{ person: MemberRef; project: string }> {
  const taken = takeMention(tokenizeArgs(rest), env);
  if (!taken.ok) return taken;
  if (!taken.person) return fail("Whose? /status-of @roven vela-svc");
  if (taken.person.kind === "agent") return fail(`@${taken.person.handle} is an agent. /status-of asks about a person's work.`);
  if (taken.person.id === env.meId) return fail("That's you. Ask about someone else's work.");
  return ok({ person: taken.person, project: joinTokens(taken.rest) });
}

function readStopArgs(rest: string, env: CommandEnv): Read<{ agent: MemberRef | null }> {
  const tokens = tokenizeArgs(rest);
  if (tokens.length === 0) return ok({ agent: null });
  const person = tokens.length === 1 ? mentionOfWord(tokens[0]!, env) : undefined;
  if (person === null) return fail(`No one here is called ${tokens[0]!.text.replace(/[.,;:!?]+$/, "")}.`);
  if (!person) return fail("Stop which agent? /stop, or /stop @scout");
  if (person.kind !== "agent") return fail(`@${person.handle} isn't an agent.`);
  return ok({ agent: person });
}

function readModelArgs(rest: string): Read<{ model: string | null }> {
  const name = rest.trim();
  if (!name) return ok({ model: null });
  if (!/^[A-Za-z0-9][A-Za-z0-9._:\-[\]]{0,63}$/.test(name)) return fail("That isn't a model name. Try /model sonnet, /model opus or /model default.");
  return ok({ model: name.toLowerCase() === "default" ? "default" : name });
}

export function readPollArgs(rest: string): Read<{ question: string; options: string[] }> {
  const tokens = tokenizeArgs(rest);
  const quoted = tokens.filter((t) => t.quoted && t.text.trim()).map((t) => t.text.trim());
  const splitAnswers = (text: string, blanks: boolean) =>
    (/[|,]/.test(text) ? text.split(/\s*[|,]\s*/) : blanks ? text.split(/\s+/) : [text]).map((a) => a.trim()).filter(Boolean);
  let question: string;
  let answers: string[] = [];
  if (quoted.length === 1) {
    question = quoted[0]!;
    answers = splitAnswers(joinTokens(tokens.filter((t) => !t.quoted)), true);
  } else if (quoted.length >= 2) {
    question = quoted[0]!;
    answers = quoted.slice(1);
  } else {
    const text = rest.trim();
    const mark = text.indexOf("?");
    if (mark >= 0) {
      question = text.slice(0, mark + 1).trim();
      answers = splitAnswers(text.slice(mark + 1).trim(), false);
    } else question = text;
  }
  if (question.length > 300) return fail("Keep the question under 300 characters.");
  const seen = new Set<string>();
  const options = answers.filter((a) => {
    const key = a.toLowerCase();
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
  if (options.length > 10) return fail("A poll starts with up to 10 answers.");
  if (options.some((o) => o.length > 100)) return fail("Keep each answer under 100 characters.");
  return ok({ question, options });
}

const SCHEDULE_WHEN = "When? /schedule tomorrow 9am Standup in 5 minutes, or /schedule Fri 5pm Weekly notes are up";

export function readScheduleArgs(rest: string, env: CommandEnv): Read<{ at: Date; text: string }> {
  const text = rest.trim();
  const words = text.split(/\s+/).filter(Boolean);
  let when: WhenAnswer | null = null;
  let message = "";
  for (let n = Math.min(6, words.length - 1); n >= 1 && !when; n--) {
    const found = parseWhen(words.slice(0, n).join(" "), opts(env));
    if (found) {
      when = found;
      // The message keeps its own spacing and formatting: cut after the n-th word.
      const cutAt = new RegExp(`^\\s*(?:\\S+\\s+){${n}}`).exec(text);
      message = (cutAt ? text.slice(cutAt[0].length) : "").trim();
    }
  }
  if (!when) {
    const end = whenFromEnd(tokenizeArgs(text), opts(env), ["at", "on", "in", "for"]);
    if (end && end.rest.length > 0) {
      when = end.when;
      message = words.slice(0, end.rest.length).join(" ");
    }
  }
  if (!when) return fail(SCHEDULE_WHEN);
  if (!message) return fail("What should it say? /schedule tomorrow 9am Standup in 5 minutes");
  const at = withDefaultTime(when);
  if (at.getTime() <= env.now.getTime()) return fail("That time has passed. Pick a time ahead.");
  return ok({ at, text: message });
}

export function readTopicArgs(rest: string): Read<{ text: string }> {
  const text = rest.trim();
  if (!text) return fail("What's it about? /topic Launch planning");
  if (text.length > 80) return fail("A topic is up to 80 characters.");
  return ok({ text });
}

export function readRenameArgs(rest: string): Read<{ text: string }> {
  const text = rest.trim().toLowerCase().replace(/^#/, "").replace(/\s+/g, "-");
  if (!text) return fail("To what? /rename launch-planning");
  if (!/^[a-z0-9][a-z0-9-]{0,39}$/.test(text)) return fail("Room names are lowercase letters, numbers and dashes, up to 40.");
  return ok({ text });
}

export function readInviteArgs(rest: string, env: CommandEnv): Read<{ people: MemberRef[]; agents: MemberRef[] }> {
  const people: MemberRef[] = [];
  const agents: MemberRef[] = [];
  for (const token of tokenizeArgs(rest)) {
    const member = mentionOfWord(token, env);
    if (member === undefined) return fail("Name people with @: /invite @roven @kelda");
    if (member === null) return fail(`No one here is called ${token.text.replace(/[.,;:!?]+$/, "")}.`);
    if (member.kind === "agent" && !env.privateRoom) return fail(`@${member.handle} is an agent: agents don't join rooms, they're mentioned.`);
    const list = member.kind === "agent" ? agents : people;
    if (!list.some((m) => m.id === member.id)) list.push(member);
  }
  if (people.length === 0 && agents.length === 0) return fail("Who? /invite @roven @kelda");
  return ok({ people, agents });
}

export function readExportArgs(rest: string, env: CommandEnv): Read<{ scope: "thread" | "room" | null; since: Date | null }> {
  let tokens = tokenizeArgs(rest);
  let scope: "thread" | "room" | null = null;
  if (isWord(tokens[0], "thread")) scope = "thread";
  else if (isWord(tokens[0], "room", "conversation", "chat", "all")) scope = "room";
  if (scope) tokens = tokens.slice(1);
  if (isWord(tokens[0], "since")) tokens = tokens.slice(1);
  if (tokens.length === 0) return ok({ scope, since: null });
  const words = joinTokens(tokens);
  const when = parseWhen(words, opts(env, true));
  if (!when) return fail(`I couldn't read “${words}” as a time. Try /export thread, /export room since Mon or /export since 9am.`);
  return ok({ scope, since: when.at });
}

function readOptionalAgent(tokens: Token[], env: CommandEnv, usage: string): { ok: true; agent: MemberRef | null; rest: Token[] } | { ok: false; error: string } {
  const taken = takeMention(tokens, env);
  if (!taken.ok) return taken;
  if (taken.person && taken.person.kind !== "agent") return fail(`@${taken.person.handle} isn't an agent. ${usage}`);
  return { ok: true, agent: taken.person, rest: taken.rest };
}

const AGENT_TASKS = {
  plan: { usage: "/plan @builder add rate limits to the API", question: "What should it plan?", limit: 4000 },
  review: { usage: "/review @builder feature/login", question: null, limit: 300 },
  remember: { usage: "/remember @scout Staging deploys happen on Tuesdays", question: "What should it remember?", limit: 2000 },
} as const;

export function readAgentTask(kind: keyof typeof AGENT_TASKS) {
  const { usage, question, limit } = AGENT_TASKS[kind];
  return (rest: string, env: CommandEnv): Read<{ agent: MemberRef; task: string }> => {
    const found = readOptionalAgent(tokenizeArgs(rest), env, usage);
    if (!found.ok) return found;
    if (!found.agent) return fail(`Which agent? ${usage}`);
    const task = joinTokens(found.rest);
    if (!task && question) return fail(`${question} ${usage}`);
    if (task.length > limit) return fail(`Keep it under ${thousands(limit)} characters.`);
    return ok({ agent: found.agent, task });
  };
}

function readAgentOnly(name: "draft" | "tldr") {
  const usage = `/${name}, or /${name} @scout`;
  return (rest: string, env: CommandEnv): Read<{ agent: MemberRef | null }> => {
    const found = readOptionalAgent(tokenizeArgs(rest), env, usage);
    if (!found.ok) return found;
    if (found.rest.length > 0) return fail(`/${name} takes only an agent: /${name} or /${name} @scout`);
    return ok({ agent: found.agent });
  };
}

function readTranslateArgs(rest: string, env: CommandEnv): Read<{ language: string; agent: MemberRef | null }> {
  const found = readOptionalAgent(tokenizeArgs(rest), env, "/translate french, or /translate french @scout");
  if (!found.ok) return found;
  let tokens = found.rest;
  while (isWord(tokens[0], "into", "to", "in")) tokens = tokens.slice(1);
  const language = joinTokens(tokens);
  if (!language) return fail("Into which language? /translate french");
  if (!/^[A-Za-z][A-Za-z ()'-]{0,39}$/.test(language)) return fail("Name a language, like french, pt-br or Japanese.");
  return ok({ language, agent: found.agent });
}

export function readGrantArgs(rest: string, env: CommandEnv): Read<{ agent: MemberRef; text: string; until: Date | null }> {
  const usage = "/grant @ops You may restart staging until Fri";
  const found = readOptionalAgent(tokenizeArgs(rest), env, usage);
  if (!found.ok) return found;
  if (!found.agent) return fail(`Which agent? ${usage}`);
  let tokens = found.rest;
  let until: Date | null = null;
  const untilAt = tokens.findIndex((t) => isWord(t, "until"));
  if (untilAt >= 0) {
    const words = joinTokens(tokens.slice(untilAt + 1));
    const when = parseWhen(words, opts(env));
    if (!when) return fail(`I couldn't read “${words}” as a time. Try until Fri or until Oct 31.`);
    until = when.hasTime ? when.at : new Date(when.at.getFullYear(), when.at.getMonth(), when.at.getDate(), 23, 59);
    tokens = tokens.slice(0, untilAt);
  }
  const text = joinTokens(tokens);
  if (!text) return fail(`What may it do? ${usage}`);
  if (text.length > 500) return fail("Keep it under 500 characters.");
  if (until && until.getTime() <= env.now.getTime()) return fail("That's already passed.");
  return ok({ agent: found.agent, text, until });
}

export type EveryArgs =
  | { kind: "list" }
  | { kind: "stop"; which: string }
  | { kind: "create"; recurrence: Recurrence; time: TimeOfDay | null; agent: MemberRef; task: string; first: Date };

const EVERY_USAGE = "/every monday 9am @scout sum up last week's PRs";

function readEveryArgs(rest: string, env: CommandEnv): Read<EveryArgs> {
  const text = rest.trim();
  if (!text || text.toLowerCase() === "list") return ok({ kind: "list" });
  const stop = /^(stop|cancel|end)\s+(.+)$/is.exec(text);
  if (stop) return ok({ kind: "stop", which: stop[2]!.trim() });
  const tokens = tokenizeArgs(text);
  const at = tokens.findIndex((t) => mentionOfWord(t, env) !== undefined);
  if (at < 0) return fail(`Which agent? ${EVERY_USAGE}`);
  const agent = mentionOfWord(tokens[at]!, env);
  if (!agent) return fail(`No one here is called ${tokens[at]!.text.replace(/[.,;:!?]+$/, "")}.`);
  if (agent.kind !== "agent") return fail(`@${agent.handle} isn't an agent. /every runs an agent on a schedule.`);
  const scheduleWords = joinTokens(tokens.slice(0, at));
  const task = joinTokens(tokens.slice(at + 1));
  const schedule = parseRecurrence(scheduleWords, env.now);
  if (!schedule) return fail(`I couldn't read “${scheduleWords || "…"}” as a schedule. Try day, weekdays, monday 9am, mon, wed, fri at 8:30, or month.`);
  if (!task) return fail(`What should it do each time? ${EVERY_USAGE}`);
  if (task.length > 500) return fail("Keep the task under 500 characters.");
  return ok({ kind: "create", recurrence: schedule.recurrence, time: schedule.time, agent, task, first: schedule.first });
}

export function readDndArgs(rest: string, env: CommandEnv): Read<{ off: true } | { off: false; until: Date }> {
  const lower = rest.trim().toLowerCase();
  if (["off", "stop", "end", "clear"].includes(lower)) return ok({ off: true });
  let phrase = (lower || "1h").replace(/^(for|until|till|til)\s+/, "");
  if (/^\d+\s*[a-z]+$/.test(phrase) && !/^\d+\s*(am|pm)$/.test(phrase)) phrase = `in ${phrase}`;
  const when = parseWhen(phrase, opts(env));
  if (!when) return fail("For how long? /dnd 1h, /dnd until 5pm, /dnd until tomorrow 9am, or /dnd off");
  const until = withDefaultTime(when);
  if (until.getTime() <= env.now.getTime()) return fail("That time has passed. Pick a time ahead.");
  return ok({ off: false, until });
}

// ---------------------------------------------------------------------------------------

const canAttach = (context: { canAttach: true | string }) => context.canAttach;
const SHARED = ["room", "dm", "group"] as const;

const DEFINITIONS: BuiltinDefinition[] = [
  {
    name: "todo", aliases: ["task"], group: "you", description: "Make a to-do, for you, a teammate or an agent",
    args: [{ name: "text", optional: true }, { name: "@who", optional: true }, { name: "due", optional: true }],
    examples: ["/todo Send the invoice Fri", "/todo Review the PR @roven by tomorrow 5pm", "/todo (in a thread: from its first message)"],
    read: readTodoArgs,
  },
  {
    name: "remind", aliases: ["reminder"], group: "you", description: "Remind you or someone at a time",
    args: [{ name: "me|@who" }, { name: "when" }, { name: "what" }],
    examples: ["/remind me tomorrow 9am to call the bank", "/remind @kelda Fri to send the slides", "/remind me to stretch in 2h"],
    read: readRemindArgs,
  },
  {
    name: "status", group: "you", description: "Set or clear your status",
    args: [{ name: "emoji", optional: true }, { name: "text" }, { name: "until", optional: true }],
    examples: ["/status 🗓️ In a meeting until 3pm", "/status 🤒 Out sick for 2d", "/status clear"],
    read: readStatusArgs,
  },
  {
    name: "away", group: "you", description: "Set an away status until a time",
    args: [{ name: "until when" }, { name: `${Q}note${Q}`, optional: true }],
    examples: [`/away until Mon ${Q}Back Tuesday${Q}`, "/away 2h", "/away until Fri 5pm"],
    read: readAwayArgs,
  },
  { name: "mute", group: "messages", description: "Stop notifications from this conversation", read: takesNothing("mute") },
  { name: "unmute", group: "messages", description: "Notify you about mentions here again", read: takesNothing("unmute") },
  {
    name: "notify", group: "messages", description: "What this conversation notifies you about",
    args: [{ name: "all|mentions|off" }], examples: ["/notify all", "/notify mentions", "/notify off"], read: readNotifyArgs,
  },
  { name: "attach", aliases: ["file"], group: "messages", description: "Attach a file, from Quorvane or your computer", available: canAttach, read: takesNothing("attach") },
  {
    name: "clip", group: "messages", description: "Record a voice clip, or a video one", available: canAttach,
    args: [{ name: "video", optional: true }], examples: ["/clip", "/clip video"], read: readClipArgs,
  },
  {
    name: "search", group: "messages", description: "Search messages, people and agents",
    args: [{ name: "words", optional: true }], examples: ["/search backups", "/search from:@roven invoice"], read: freeText,
  },
  {
    name: "catchup", aliases: ["catch-up"], group: "agents", places: SHARED, description: "An agent sums up what you missed here, privately",
    args: [{ name: "@agent", optional: true }, { name: "since", optional: true }],
    examples: ["/catchup", "/catchup @scout", "/catchup since Mon", "/catchup 2h"], read: readCatchupArgs,
  },
  {
    name: "handoff", aliases: ["hand-off"], group: "agents", places: SHARED, description: "Hand this thread to an agent as a to-do",
    args: [{ name: "@agent" }, { name: "note", optional: true }],
    examples: ["/handoff @builder fix the failing health check", "/handoff @scout"], read: readHandoffArgs,
  },
  {
    name: "status-of", group: "agents", description: "Ask a teammate's status reporter how their work is going",
    args: [{ name: "@person" }, { name: "project", optional: true }], examples: ["/status-of @roven", "/status-of @roven vela-svc"], read: readStatusOfArgs,
  },
  {
    name: "stop", group: "agents", description: "Stop an agent working here", available: (c) => c.running > 0,
    args: [{ name: "@agent", optional: true }], read: readStopArgs,
  },
  { name: "approve", group: "agents", description: "Approve what's waiting for you here", available: (c) => c.decisions > 0, read: takesNothing("approve") },
  {
    name: "decline", group: "agents", description: "Decline what's waiting for you here", available: (c) => c.decisions > 0,
    args: [{ name: "reason", optional: true }], read: freeText,
  },
  { name: "new", group: "agents", places: ["agent"], description: "Start a new conversation with this agent", read: takesNothing("new") },
  {
    name: "resume", group: "agents", places: ["agent"], description: "Go back to an earlier conversation with this agent",
    args: [{ name: "words", optional: true }], read: freeText,
  },
  {
    name: "compact", group: "agents", places: ["agent"], description: "Shorten this conversation's history so it can keep going",
    available: (c) =>
      c.chatRuntime === "codex" || c.chatRuntime === "acp"
        ? `${c.chatRuntime === "codex" ? "Codex" : "ACP"} agents can't compact from Quorvane yet. Start a new conversation with /new instead.`
        : true,
    read: takesNothing("compact"),
  },
  { name: "clear", group: "agents", places: ["agent"], description: "Start this conversation over (same as /new)", read: takesNothing("clear") },
  {
    name: "model", group: "agents", places: ["agent"], description: "Which model this private chat uses",
    available: (c) => (c.managesChatAgent ? true : `Only people who manage ${c.chatAgentName || "this agent"} can change its model.`),
    args: [{ name: "name|default", optional: true }], examples: ["/model", "/model opus", "/model default"], read: readModelArgs,
  },
  {
    name: "poll", group: "messages", places: SHARED, posts: true, description: "Ask a question with answers people vote on",
    args: [{ name: `${Q}question${Q}`, optional: true }, { name: `${Q}answer${Q} ${Q}answer${Q}…`, optional: true }],
    examples: ["/poll", `/poll ${Q}Where for lunch?${Q} ${Q}Pizza${Q} ${Q}Sushi${Q} ${Q}Tacos${Q}`, "/poll Ship Friday? Yes, No"], read: readPollArgs,
  },
  {
    name: "schedule", group: "messages", description: "Send a message later", args: [{ name: "when" }, { name: "message" }],
    examples: ["/schedule tomorrow 9am Standup in 5 minutes", "/schedule Fri 5pm The weekly notes are up"], read: readScheduleArgs,
  },
  { name: "topic", group: "messages", places: ["room"], description: "Set this room's topic", args: [{ name: "text" }], read: readTopicArgs },
  { name: "rename", group: "messages", places: ["room"], description: "Rename this room", args: [{ name: "name" }], read: readRenameArgs },
  {
    name: "invite", group: "messages", places: ["room"], description: "Add people to this room, and agents to a private one",
    args: [{ name: "@person" }, { name: "@person…", optional: true }], examples: ["/invite @roven @kelda"], read: readInviteArgs,
  },
  { name: "leave", group: "messages", places: ["room"], description: "Leave this room", read: takesNothing("leave") },
  { name: "pin", group: "messages", description: "Pin the message you're replying to, or the latest one", read: takesNothing("pin") },
  {
    name: "export", group: "messages", description: "Download this thread or conversation as Markdown",
    args: [{ name: "thread|room", optional: true }, { name: "since", optional: true }], examples: ["/export", "/export room since Mon", "/export thread"], read: readExportArgs,
  },
  {
    name: "plan", group: "agents", description: "An agent proposes a plan for you to approve before it starts",
    args: [{ name: "@agent" }, { name: "task" }], examples: ["/plan @builder add rate limits to the public API"], read: readAgentTask("plan"),
  },
  { name: "draft", group: "agents", places: SHARED, description: "An agent drafts your reply, into this box", args: [{ name: "@agent", optional: true }], read: readAgentOnly("draft") },
  { name: "tldr", group: "agents", description: "Sum up a long message or file, just for you", args: [{ name: "@agent", optional: true }], read: readAgentOnly("tldr") },
  {
    name: "translate", group: "agents", description: "Translate a message or this thread, just for you",
    args: [{ name: "language" }, { name: "@agent", optional: true }], examples: ["/translate french", "/translate japanese @scout"], read: readTranslateArgs,
  },
  {
    name: "review", group: "agents", posts: true, description: "An agent reviews a branch or PR and posts its findings",
    args: [{ name: "@agent" }, { name: "branch|PR", optional: true }], examples: ["/review @builder feature/login", "/review @builder #42", "/review @builder"], read: readAgentTask("review"),
  },
  {
    name: "remember", group: "agents", description: "Add a fact to an agent's memory",
    args: [{ name: "@agent" }, { name: "fact" }], examples: ["/remember @scout Staging deploys happen on Tuesdays"], read: readAgentTask("remember"),
  },
  {
    name: "grant", group: "agents", description: "Give an agent a standing permission, until a date",
    args: [{ name: "@agent" }, { name: "permission" }, { name: "until", optional: true }], examples: ["/grant @ops You may restart staging until Fri"], read: readGrantArgs,
  },
  {
    name: "every", group: "agents", description: "Have an agent do something on a schedule",
    args: [{ name: "schedule" }, { name: "@agent" }, { name: "task" }],
    examples: ["/every monday 9am @scout sum up last week's PRs", "/every weekdays at 8:30 @ops check staging", "/every list", "/every stop sum up"], read: readEveryArgs,
  },
  {
    name: "dnd", group: "you", description: "Pause notifications everywhere, for a while",
    args: [{ name: "how long|off", optional: true }], examples: ["/dnd 1h", "/dnd until 5pm", "/dnd off"], read: readDndArgs,
  },
];

const HELP = builtinCommand({
  name: "help", aliases: ["commands"], group: "workspace", description: "Every command you can use here",
  args: [{ name: "command", optional: true }], read: freeText,
});

/** The built-ins in menu order. */
export const BUILTIN_COMMANDS: readonly SlashCommand[] = [...DEFINITIONS.map(builtinCommand), GITHUB_COMMAND, ...FEED_COMMANDS, HELP];

export const RESERVED_COMMAND_NAMES: ReadonlySet<string> = new Set(BUILTIN_COMMANDS.flatMap((c) => [c.name, ...c.aliases]));
