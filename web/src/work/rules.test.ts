import "../commands/pinnedClock";
import { describe, expect, it } from "vitest";
import type { Member, Todo } from "../api/types";
import {
  DEFAULT_TODO_FILTERS,
  formatDueWhen,
  formatRemindPhrase,
  quickDue,
  recurrenceWords,
  statusAfterName,
  titleFromText,
  todoAgentStatus,
  todoMatchesFilters,
  todoSections,
  tomorrowAtNine,
} from "./listRules";
import { applyPatch, todoDueByToday, todoNeedsYou } from "./todoModel";
import { repeatChoice, toggleWeekday } from "./TodoPane";
import { reorderedIds, todosSubtitle } from "./TodosPage";
import { addLabel, describeTodoEvent } from "./paneParts";
import { planComplete, threadChoice } from "./agentWork";

const todo = (id: string, fields: Partial<Todo> = {}): Todo => ({ id, title: id, status: "open", ownerId: "me", createdAt: "2026-03-01T10:00:00.000Z", ...fields });
// Tuesday 10 March 2026, 10:00 in New York (daylight saving began on Sunday the 8th).
const NOW = new Date(2026, 2, 10, 10, 0).getTime();
const at = (month: number, day: number, hour: number, minute = 0) => new Date(2026, month - 1, day, hour, minute).toISOString();

describe("sections of the list", () => {
  it("returns only No date, empty, without to-dos", () => {
    expect(todoSections([], "me", DEFAULT_TODO_FILTERS, NOW).map((s) => [s.key, s.todos.length])).toEqual([["undated", 0]]);
  });

  it("places each to-do in the first section that takes it", () => {
    const working = { memberId: "scout", state: "working" };
    const list = [
      todo("early", { dueAt: at(3, 10, 8) }),
      todo("allday", { dueAt: at(3, 10, 0), allDay: true }),
      todo("later", { dueAt: at(3, 10, 15) }),
      todo("overdue-agent", { dueAt: at(3, 9, 9), agent: working }),
      todo("next-week-agent", { dueAt: at(3, 17, 9), agent: working }),
      todo("upcoming", { dueAt: at(3, 12, 9), priority: "low" }),
      todo("upcoming-high", { dueAt: at(3, 12, 9), priority: "high" }),
      todo("review", { agent: { memberId: "scout", state: "review", handedBy: "me" } }),
      todo("b", { position: 1 }),
      todo("a", { position: 0 }),
      todo("unplaced", { createdAt: "2026-03-05T00:00:00.000Z" }),
      todo("suggested", { suggestion: "pending", dueAt: at(3, 9, 9) }),
      todo("done-old", { status: "done", completedAt: at(3, 1, 9) }),
      todo("done-new", { status: "done", completedAt: at(3, 9, 9) }),
    ];
    const sections = todoSections(list, "me", DEFAULT_TODO_FILTERS, NOW);
    expect(sections.map((s) => [s.key, s.todos.map((t) => t.id)])).toEqual([
      ["needs", ["review"]],
      ["suggested", ["suggested"]],
      ["overdue", ["overdue-agent", "early"]],
      ["today", ["allday", "later"]],
      ["upcoming", ["upcoming-high", "upcoming"]],
      ["undated", ["a", "b", "unplaced"]],
      ["agents", ["next-week-agent"]],
      ["done", ["done-new", "done-old"]],
    ]);
  });

  it("filters by labels without regard to case, every chosen one present", () => {
    const filters = { ...DEFAULT_TODO_FILTERS, labels: ["Bug", "ui"] };
    expect(todoMatchesFilters(todo("x", { labels: ["bug", "UI", "docs"] }), filters, "me")).toBe(true);
    expect(todoMatchesFilters(todo("y", { labels: ["bug"] }), filters, "me")).toBe(false);
  });
});

describe("words for times and rules", () => {
  it.each([
    [at(3, 10, 9), false, "Today 9:00 AM"],
    [at(3, 11, 9), false, "Tomorrow 9:00 AM"],
    [at(3, 9, 9), true, "Yesterday"],
    [at(3, 13, 9), true, "Friday"],
    [at(3, 17, 9), true, "Tue, Mar 17"],
    // Across the change to daylight saving: still one calendar day back.
    [at(3, 8, 1), true, "Sun, Mar 8"],
  ])("formatDueWhen %s", (time, dayOnly, words) => {
    expect(formatDueWhen(time, dayOnly, NOW)).toBe(words);
  });

  it("writes reminder phrases for confirmations", () => {
    expect(formatRemindPhrase(at(3, 11, 9), NOW)).toBe("tomorrow 9:00 AM");
    expect(formatRemindPhrase(at(3, 13, 9), NOW)).toBe("on Friday 9:00 AM");
  });

  it.each([
    [{ freq: "daily" as const }, "Every day"],
    [{ freq: "monthly" as const }, "Every month"],
    [{ freq: "weekly" as const, weekdays: [1, 2, 3, 4, 5] }, "Every weekday"],
    [{ freq: "weekly" as const, weekdays: [1, 2, 3, 4, 5, 6] }, "Every Mon, Tue, Wed, Thu, Fri, Sat"],
    [{ freq: "weekly" as const, weekdays: [4, 1] }, "Every Mon, Thu"],
  ])("recurrenceWords %j", (rule, words) => {
    expect(recurrenceWords(rule)).toBe(words);
  });

  it.each([
    ["a Monday asks for the Monday a week later", new Date(2026, 2, 9, 10).getTime(), "monday" as const, new Date(2026, 2, 16, 9)],
    ["a Sunday asks for the next day", new Date(2026, 2, 8, 10).getTime(), "monday" as const, new Date(2026, 2, 9, 9)],
    ["today is at five", NOW, "today" as const, new Date(2026, 2, 10, 17)],
    ["tomorrow is at nine", NOW, "tomorrow" as const, new Date(2026, 2, 11, 9)],
  ])("quickDue: %s", (_name, now, preset, due) => {
    expect(quickDue(preset, now)).toEqual({ dueAt: due.toISOString(), allDay: false });
  });

  it("reminds at nine on Sunday when asked on a Saturday evening", () => {
    expect(tomorrowAtNine(new Date(2026, 2, 14, 21).getTime())).toBe(new Date(2026, 2, 15, 9).toISOString());
  });

  it("cuts a message's text to a title at 120 characters", () => {
    const exact = "x".repeat(119);
    expect(titleFromText(exact, undefined)).toBe(exact);
    expect(titleFromText(`${"y".repeat(118)} zz${"w".repeat(0)}`, undefined)).toBe(`${"y".repeat(118)}…`);
    expect(titleFromText("  a\n\n b  ", undefined)).toBe("a b");
    expect(titleFromText("", "plan.pdf")).toBe("Look at plan.pdf");
    expect(titleFromText(" ", undefined)).toBe("Follow up");
  });
});

describe("an agent's status", () => {
  const members: Member[] = [
    { id: "scout", kind: "agent", handle: "scout", displayName: "Scout", agent: { ownerMemberId: "theo" } } as Member,
    { id: "theo", kind: "human", handle: "theo", displayName: "Theo Park" },
  ];
  const memberOf = (id: string | null | undefined) => members.find((m) => m.id === id);
  const run = (fields: Record<string, unknown>) => ({ id: "r", agentMemberId: "scout", roomId: "x", createdAt: "", ...fields });
  it.each([
    ["review", undefined, undefined, "Ready for review"],
    ["subtasks", undefined, { done: 1, total: 3, blocked: true }, "Sub-tasks · 1 of 3"],
    ["working", run({ status: "approval" }), undefined, "Waiting for Theo Park to approve"],
    // Paused wins over the place in the queue.
    ["working", run({ status: "queued", waitReason: "paused", position: 2 }), undefined, "Paused"],
    ["working", run({ status: "queued", waitReason: "computer_offline" }), undefined, "Queued · its computer is offline"],
    ["working", run({ status: "queued", position: 2 }), undefined, "Queued · 2 ahead"],
    ["working", run({ status: "running", permissions: [{}] }), undefined, "Needs your OK"],
    ["working", run({ status: "running", permissions: [] }), undefined, "Working"],
  ])("%s %j", (state, agentRun, subtasks, label) => {
    const status = todoAgentStatus(todo("t", { agent: { memberId: "scout", state, run: agentRun as never }, subtasks }), memberOf);
    expect(status?.label).toBe(label);
  });
  it.each([
    ["Waiting for Theo Park to approve", "waiting for Theo Park to approve"],
    ["Queued · its computer is offline", "queued · its computer is offline"],
    ["", ""],
  ])("after the agent's name, %j reads %j", (label, words) => expect(statusAfterName(label)).toBe(words));
  it("has none without an agent, or handed back", () => {
    expect(todoAgentStatus(todo("t"), memberOf)).toBeUndefined();
    expect(todoAgentStatus(todo("t", { agent: { memberId: "scout", state: "none" } }), memberOf)).toBeUndefined();
  });
});

describe("the store's rules", () => {
  it.each([
    ["blocked on me", todo("t", { stage: "blocked", blocked: { onMemberId: "me" } }), true],
    ["a proposal of a planning round I'm in", todo("t", { planning: { state: "proposed" } }), true],
    ["a split plan while the agent works, handed over by me", todo("t", { ownerId: "x", agent: { memberId: "s", state: "working", handedBy: "me" }, plan: { items: [] } }), true],
    ["an agent working", todo("t", { agent: { memberId: "s", state: "working", handedBy: "me" } }), false],
    ["in review for someone else", todo("t", { ownerId: "x", agent: { memberId: "s", state: "review", handedBy: "x" } }), false],
    ["done", todo("t", { status: "done", agent: { memberId: "s", state: "review", handedBy: "me" } }), false],
  ])("todoNeedsYou: %s", (_name, record, expected) => {
    expect(todoNeedsYou(record, "me")).toBe(expected);
  });

  it("counts as due by today up to the last moment of the day, never a pending suggestion", () => {
    expect(todoDueByToday(todo("t", { dueAt: at(3, 10, 23, 59) }), NOW)).toBe(true);
    expect(todoDueByToday(todo("t", { dueAt: at(3, 11, 0) }), NOW)).toBe(false);
    expect(todoDueByToday(todo("t", { dueAt: at(3, 9, 9), suggestion: "pending" }), NOW)).toBe(false);
  });

  it("lays a change over the record but leaves the stage to the server", () => {
    const before = todo("t", { stage: "todo", assigneeId: "a", assigneeIds: ["a"] });
    const next = applyPatch(before, { stage: "review", assigneeIds: ["b", "c"], status: "done" }, NOW);
    expect(next.stage).toBe("todo");
    expect([next.assigneeId, next.assigneeIds]).toEqual(["b", ["b", "c"]]);
    expect(next.completedAt).toBe(new Date(NOW).toISOString());
    expect(applyPatch(before, { assigneeId: null }, NOW).assigneeIds).toEqual([]);
  });
});

describe("pane and page rules", () => {
  it("repeats weekly from the due day's weekday, and needs a due time", () => {
    expect(repeatChoice(todo("t", { dueAt: at(3, 12, 9) }), "weekly")).toEqual({ freq: "weekly", weekdays: [4] });
    expect(repeatChoice(todo("t"), "daily")).toBe("needs-due");
    expect(repeatChoice(todo("t"), "none")).toBeNull();
  });

  it("never takes away the last chosen weekday", () => {
    expect(toggleWeekday([4], 4)).toEqual([4]);
    expect(toggleWeekday([4], 1)).toEqual([1, 4]);
    expect(toggleWeekday([1, 4], 4)).toEqual([1]);
  });

  it("adds a label only when it isn't there in any case", () => {
    expect(addLabel(["urgent"], "Urgent")).toBeNull();
    expect(addLabel(["urgent"], "  ")).toBeNull();
    expect(addLabel(["urgent"], " ui ")).toEqual(["urgent", "ui"]);
  });

  it("places a dropped to-do just before the row it lands on", () => {
    expect(reorderedIds(["a", "b", "c"], "a", "b")).toEqual(["a", "b", "c"]);
    expect(reorderedIds(["a", "b", "c"], "c", "a")).toEqual(["c", "a", "b"]);
    expect(reorderedIds(["a", "b", "c"], "b", "b")).toBeNull();
  });

  it("says how many need the viewer, singular and plural", () => {
    const list = [todo("a"), todo("b", { suggestion: "pending" })];
    expect(todosSubtitle(true, list, 0, 1)).toBe("1 open · 1 needs you");
    expect(todosSubtitle(true, list, 3, 2)).toBe("1 open · 3 due today or overdue · 2 need you");
    expect(todosSubtitle(false, list, 0, 0)).toBe("Loading…");
  });

  it.each([
    [{ kind: "blocked", body: "waits on a key" }, "human", { verb: "marked it blocked", inline: false }],
    [{ kind: "blocked", body: "waits on a key" }, "agent", { verb: "is blocked", inline: false }],
    [{ kind: "moved", body: "Review" }, "human", { verb: "moved it to", tail: " Review", inline: true }],
    [{ kind: "handoff", body: "Scout" }, "human", { verb: "handed it to", inline: true }],
    [{ kind: "handoff", body: "Scout\nwith notes" }, "human", { verb: "handed it to", inline: false }],
    [{ kind: "recurred", body: "" }, "system", { verb: "", inline: false }],
  ])("activity words %j by %s", (event, kind, words) => {
    expect(describeTodoEvent({ id: "e", createdAt: "", ...event }, kind as "human")).toMatchObject(words);
  });

  it("checks a split plan: every item needs a title and an agent", () => {
    expect(planComplete([])).toBe(false);
    expect(planComplete([{ title: "A", notes: "", agentId: "s" }, { title: "B", notes: "", agentId: null }])).toBe(false);
    expect(planComplete([{ title: " ", notes: "", agentId: "s" }])).toBe(false);
    expect(planComplete([{ title: "A", notes: "", agentId: "s" }])).toBe(true);
  });

  it("offers the thread only where the agent can report", () => {
    const scout = { id: "scout", displayName: "Scout" } as Member;
    const fromDm = todo("t", { source: { messageId: "m", roomId: "dm" } });
    expect(threadChoice(fromDm, scout, { kind: "dm", memberIds: ["me", "theo"] })).toEqual({ disabled: true, detail: "Scout isn't in that direct message." });
    expect(threadChoice(fromDm, scout, { kind: "dm", memberIds: ["me", "scout"] }).disabled).toBe(false);
    expect(threadChoice(todo("t"), scout, undefined).detail).toBe("It didn't come from a message.");
    expect(threadChoice(fromDm, scout, { kind: "agent" }).detail).toBe("It came from a private chat.");
    expect(threadChoice(todo("t", { source: { messageId: "m", roomId: "r" } }), scout, { kind: "room", name: "design" }).detail).toBe(
      "It replies in #design, where everyone there can follow it.",
    );
  });
});
