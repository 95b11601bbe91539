import "./pinnedClock";
import { describe, expect, it } from "vitest";
import {
  readAwayArgs,
  readDndArgs,
  readGrantArgs,
  readPollArgs,
  readRemindArgs,
  readRenameArgs,
  readScheduleArgs,
  readStatusArgs,
  readTodoArgs,
  readTopicArgs,
  readAgentTask,
  readInviteArgs,
  readExportArgs,
} from "./builtins";
import { readFeedCommand, readGithubCommand } from "./integrationCommands";
import type { CommandEnv, MemberRef } from "./language";

const scout: MemberRef = { id: "a1", handle: "scout", name: "Scout", kind: "agent" };
const kelda: MemberRef = { id: "p2", handle: "kelda", name: "Kelda Moss", kind: "human" };
const roven: MemberRef = { id: "p3", handle: "roven", name: "Roven Hale", kind: "human" };
const maya: MemberRef = { id: "p1", handle: "maya", name: "Maya", kind: "human" };
const now = new Date(2026, 5, 10, 14); // Wednesday
const env: CommandEnv = { now, members: [scout, kelda, roven, maya], meId: "p1", dayFirst: false };
const at = (d: number, h = 0, m = 0) => new Date(2026, 5, d, h, m);
const error = (answer: { ok: boolean; error?: string }) => (answer.ok ? null : answer.error);

describe("reader errors, with exact texts", () => {
  it.each<[string, (rest: string, env: CommandEnv) => { ok: boolean; error?: string }, string, string]>([
    ["todo", readTodoArgs, "Call @kelda @roven", "A to-do goes to one person or agent: mention just one."],
    ["todo", readTodoArgs, "Ask @nobody", "No one here is called @nobody."],
    ["todo", readTodoArgs, "x".repeat(501), "That's long for a to-do: keep it under 500 characters."],
    ["remind", readRemindArgs, "", "Who and when? /remind me tomorrow 9am to send the invoice"],
    ["remind", readRemindArgs, "me tomorrow", "Remind about what? /remind me tomorrow 9am to send the invoice"],
    ["remind", readRemindArgs, "team Fri x", "Start with me or @someone: /remind me Fri to send the invoice"],
    ["remind", readRemindArgs, "me to call", "When? Try tomorrow 9am, Fri, in 2h or Oct 25: /remind me Fri to send the invoice"],
    ["status", readStatusArgs, "", "Say what: /status 🌴 On leave until Fri, or /status clear"],
    ["status", readStatusArgs, "Busy until someday", "I couldn't read “someday” as a time. Try until 5pm, until Fri or for 2h."],
    ["status", readStatusArgs, "x".repeat(101), "A status is up to 100 characters."],
    ["away", readAwayArgs, "soon", "Until when? /away until Mon \"Back Tuesday\""],
    ["away", readAwayArgs, "until", "Until when? Try /away until Mon, /away until Fri 5pm or /away 2d."],
    ["schedule", readScheduleArgs, "5pm", "When? /schedule tomorrow 9am Standup in 5 minutes, or /schedule Fri 5pm Weekly notes are up"],
    ["topic", (r) => readTopicArgs(r), "x".repeat(81), "A topic is up to 80 characters."],
    ["rename", (r) => readRenameArgs(r), "bad_name!", "Room names are lowercase letters, numbers and dashes, up to 40."],
    ["poll", (r) => readPollArgs(r), "Q? " + Array.from({ length: 11 }, (_, i) => `a${i}`).join(", "), "A poll starts with up to 10 answers."],
    ["plan", readAgentTask("plan"), "@scout", "What should it plan? /plan @builder add rate limits to the API"],
    ["plan", readAgentTask("plan"), "@kelda do it", "@kelda isn't an agent. /plan @builder add rate limits to the API"],
    ["remember", readAgentTask("remember"), "@scout " + "x".repeat(2001), "Keep it under 2,000 characters."],
    ["invite", readInviteArgs, "@scout", "@scout is an agent: agents don't join rooms, they're mentioned."],
    ["dnd", readDndArgs, "whenever", "For how long? /dnd 1h, /dnd until 5pm, /dnd until tomorrow 9am, or /dnd off"],
    ["export", readExportArgs, "since whenever", "I couldn't read “whenever” as a time. Try /export thread, /export room since Mon or /export since 9am."],
  ])("%s reads %j", (_name, read, rest, text) => expect(error(read(rest, env))).toBe(text));

  it("counts limits in UTF-16 units", () => {
    expect(readTopicArgs("😀".repeat(40)).ok).toBe(true);
    expect(error(readTopicArgs("😀".repeat(41)))).toBe("A topic is up to 80 characters.");
  });
});

describe("reader values", () => {
  it("reads to-dos, reminders and statuses", () => {
    expect(readTodoArgs("Send the invoice by Fri", env)).toEqual({ ok: true, value: { title: "Send the invoice", assignee: null, due: { at: at(12), hasTime: false } } });
    expect(readTodoArgs("Tidy up @maya", env)).toMatchObject({ value: { assignee: null } });
    expect(readRemindArgs("me to stretch in 2h", env)).toEqual({ ok: true, value: { who: "me", at: at(10, 16), what: "stretch" } });
    expect(readRemindArgs("@kelda Fri to send the slides", env)).toEqual({ ok: true, value: { who: kelda, at: at(12, 9), what: "send the slides" } });
    expect(readStatusArgs("Focus for real", env)).toEqual({ ok: true, value: { clear: false, emoji: "", text: "Focus for real", until: null } });
    expect(readStatusArgs("🤒 Out sick for 2d", env)).toEqual({ ok: true, value: { clear: false, emoji: "🤒", text: "Out sick", until: at(12) } });
    expect(readStatusArgs("CLEAR", env)).toEqual({ ok: true, value: { clear: true } });
  });

  it("reads away, polls, schedules, renames, grants and dnd", () => {
    expect(readAwayArgs('until Mon "Back Tuesday"', env)).toEqual({ ok: true, value: { until: at(15), note: "Back Tuesday" } });
    expect(readPollArgs("Lunch? pizza | sushi | Pizza")).toEqual({ ok: true, value: { question: "Lunch?", options: ["pizza", "sushi"] } });
    const twelve = "Q? " + [...Array.from({ length: 10 }, (_, i) => `a${i}`), "A1", "A2"].join(", ");
    expect(readPollArgs(twelve)).toMatchObject({ ok: true, value: { options: expect.arrayContaining(["a0"]) } });
    expect((readPollArgs(twelve) as { value: { options: string[] } }).value.options).toHaveLength(10);
    expect(readScheduleArgs("tomorrow 9am Standup  in **5** minutes", env)).toEqual({ ok: true, value: { at: at(11, 9), text: "Standup  in **5** minutes" } });
    expect(readScheduleArgs("tomorrow hello", env)).toEqual({ ok: true, value: { at: at(11, 9), text: "hello" } });
    expect(readRenameArgs("#Launch Planning")).toEqual({ ok: true, value: { text: "launch-planning" } });
    expect(readGrantArgs("@scout deploy until Fri", env)).toEqual({ ok: true, value: { agent: scout, text: "deploy", until: at(12, 23, 59) } });
    expect(readDndArgs("", env)).toEqual({ ok: true, value: { off: false, until: at(10, 15) } });
    expect(readDndArgs("5pm", { ...env, now: at(10, 18) })).toEqual({ ok: true, value: { off: false, until: at(11, 17) } });
    expect(readDndArgs("tomorrow", env)).toEqual({ ok: true, value: { off: false, until: at(11, 9) } });
    expect(readExportArgs("since tomorrow", env)).toEqual({ ok: true, value: { scope: null, since: at(11) } });
  });
});

describe("github and feeds", () => {
  it.each([
    ["subscribe https://www.GitHub.com/acme/atlas.GIT/", { ok: true, value: { action: "subscribe", repository: "acme/atlas", features: [] } }],
    ["subscribe acme/atlas branches:default", { ok: true, value: { action: "subscribe", repository: "acme/atlas", features: [], branches: null } }],
    ["subscribe acme/atlas branches:main,release/*", { ok: true, value: { action: "subscribe", repository: "acme/atlas", features: [], branches: ["main", "release/*"] } }],
    ['subscribe acme/atlas workflow:CI,"Deploy prod" on:Push', { ok: true, value: { action: "subscribe", repository: "acme/atlas", features: ["workflows"], workflowNames: ["CI", "Deploy prod"], workflowEvents: ["push"] } }],
    ["unsubscribe", { ok: true, value: { action: "unsubscribe", repository: "*", features: [] } }],
    ["subscribe acme/atlas workflows:sometimes", { ok: false, error: "workflows: is all (every run), failures, or changes (failures and the fix after)." }],
    ["subscribe acme/atlas drafts:maybe", { ok: false, error: "drafts: is on (hear about draft pull requests) or off (only once they're ready)." }],
    ["unsubscribe acme/atlas branches:main", { ok: false, error: expect.stringMatching(/^“branches:main” isn't something to follow/) }],
  ])("/github %s", (text, answer) => expect(readGithubCommand(text)).toEqual(answer));

  it("reads feed commands", () => {
    expect(readFeedCommand("stripe", "subscribe live refunds")).toEqual({ ok: false, error: "Stripe has no refunds: choose from payments, disputes, subscriptions, payouts." });
    expect(readFeedCommand("jira", "")).toEqual({ ok: true, value: { action: "help" } });
    expect(readFeedCommand("linear", "subscribe eng issues,")).toEqual({ ok: true, value: { action: "subscribe", scope: "eng", features: ["issues"] } });
  });
});
