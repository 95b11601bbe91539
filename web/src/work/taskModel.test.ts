import { TEST_LOCALE } from "../commands/pinnedClock";
import { describe, expect, it } from "vitest";
import type { Todo } from "../api/types";
import type { ProjectStatus } from "./project";
import {
  branchName,
  columnOfTask,
  columnSections,
  DEFAULT_TASK_FILTERS,
  monthGrid,
  needsYouWords,
  suggestProjectKey,
  taskColumns,
  taskDays,
  taskNeedsYou,
  taskSections,
  taskStage,
  taskWhen,
  weekLanes,
  cleanProjectKey,
  validProjectKey,
  type TaskItem,
} from "./taskModel";

const task = (id: string, fields: Partial<Todo> = {}): Todo => ({ id, title: id, status: "open", ownerId: "me", createdAt: "2026-03-01T10:00:00.000Z", ...fields });
const item = (id: string, fields: Partial<Todo> = {}, extra: Partial<TaskItem> = {}): TaskItem => ({ task: task(id, fields), ...extra });
// Tuesday 10 March 2026, 10:00 in New York; daylight saving began on Sunday the 8th.
const NOW = new Date(2026, 2, 10, 10, 0).getTime();
const day = (month: number, date: number, hour = 12) => new Date(2026, month - 1, date, hour, 0).toISOString();

describe("stages and columns", () => {
  it.each([
    [{ stage: "review" }, "review"],
    [{ stage: null, status: "done" }, "done"],
    [{ stage: null, agent: { memberId: "a", state: "plan" } }, "doing"],
    [{ stage: null, agent: { memberId: "a", state: "failed" } }, "doing"],
    [{ agent: { memberId: "a", state: "review" } }, "review"],
    [{ agent: { memberId: "a", state: "blocked" } }, "blocked"],
    [{ agent: { memberId: "a", state: "none" } }, "todo"],
    [{}, "todo"],
  ] as [Partial<Todo>, string][])("taskStage of %j is %s", (fields, stage) => {
    expect(taskStage(task("t", fields))).toBe(stage);
  });

  const statuses: ProjectStatus[] = [
    { id: "s-done", name: "Done", kind: "done", position: 5, builtIn: true },
    { id: "s-todo", name: "To do", kind: "todo", position: 0, builtIn: true },
    { id: "s-qa", name: "QA", kind: "review", position: 4, builtIn: false },
    { id: "s-review", name: "In review", kind: "review", position: 3, builtIn: true },
  ];

  it("sorts a project's columns by position and falls back to the five stages", () => {
    expect(taskColumns(statuses).map((c) => c.key)).toEqual(["s-todo", "s-review", "s-qa", "s-done"]);
    expect(taskColumns(null).map((c) => [c.key, c.name])).toEqual([
      ["todo", "To do"],
      ["doing", "In progress"],
      ["blocked", "Blocked"],
      ["review", "In review"],
      ["done", "Done"],
    ]);
  });

  it("puts a task whose column is gone in the built-in column of its stage", () => {
    const columns = taskColumns(statuses);
    expect(columnOfTask(task("t", { statusId: "s-qa", stage: "review" }), columns)?.key).toBe("s-qa");
    expect(columnOfTask(task("t", { statusId: "s-deleted", stage: "review" }), columns)?.key).toBe("s-review");
    expect(columnOfTask(task("t", { stage: "doing" }), columns)).toBeUndefined();
  });
});

describe("what needs the viewer", () => {
  it("drops a blocked reason once the agent is no longer blocked, and words an escalated plan", () => {
    expect(taskNeedsYou(item("t", { agent: { memberId: "a", state: "working" } }, { needsYou: "blocked" }))).toBe(false);
    expect(taskNeedsYou(item("t", { agent: { memberId: "a", state: "blocked" } }, { needsYou: "blocked" }))).toBe(true);
    expect(taskNeedsYou(item("t", { status: "done" }, { needsYou: "review" }))).toBe(false);
    expect(needsYouWords(item("t", { planning: { state: "escalated" } }, { needsYou: "plan" }))).toBe("Decide: no agreement");
    expect(needsYouWords(item("t", {}, { needsYou: "plan" }))).toBe("Plan to approve");
  });
});

describe("sections", () => {
  it("keeps Today and No date with their add rows when nothing is dated", () => {
    const sections = taskSections([], "me", DEFAULT_TASK_FILTERS, NOW);
    expect(sections.map((s) => [s.key, s.addLabel])).toEqual([
      ["today", "Add a task for today"],
      ["undated", "Add a task"],
    ]);
    expect(new Date(sections[0]!.add!.dueAt!).getHours()).toBe(17);
  });

  it("sorts the personal list into its sections", () => {
    const items = [
      item("late", { dueAt: day(3, 9) }),
      item("today", { dueAt: day(3, 10, 15) }),
      item("later", { dueAt: day(3, 12) }),
      item("stuck", { stage: "blocked" }),
      item("handed", { assigneeIds: ["theo"] }),
      item("asked", {}, { needsYou: "review" }),
      item("sub", { parentId: "late" }),
      item("finished", { status: "done", completedAt: day(3, 9) }),
    ];
    const sections = taskSections(items, "me", DEFAULT_TASK_FILTERS, NOW);
    expect(sections.map((s) => [s.key, s.items.map((i) => i.task.id)])).toEqual([
      ["needs", ["asked"]],
      ["blocked", ["stuck"]],
      ["overdue", ["late"]],
      ["today", ["today"]],
      ["upcoming", ["later"]],
      ["undated", []],
      ["moving", ["handed"]],
      ["done", ["finished"]],
    ]);
  });

  it("groups team lists by column kind, blocked first, and offers adding where the rules say", () => {
    const columns = taskColumns(null);
    const sections = columnSections([item("a", { stage: "doing" }), item("b", { stage: "blocked" }), item("c", { status: "done", stage: "done" })], columns);
    expect(sections.map((s) => [s.key, s.items.length, s.addLabel])).toEqual([
      ["blocked", 1, undefined],
      ["doing", 1, "Add to In progress"],
      ["todo", 0, "Add a task"],
      ["done", 1, undefined],
    ]);
    expect(sections[2]!.add).toEqual({ stage: "todo" });
  });
});

describe("day words", () => {
  it.each([
    ["starts Monday, due Wednesday", { startAt: new Date(2026, 2, 9).toISOString(), dueAt: day(3, 11), allDay: true }, "Yesterday → Tomorrow"],
    ["starts and is due the same day", { startAt: new Date(2026, 2, 13).toISOString(), dueAt: day(3, 13) }, "Fri"],
    ["due at a time", { dueAt: day(3, 10, 15) }, "Today 3:00 PM"],
    ["due all day", { dueAt: day(3, 20), allDay: true }, "20 Mar"],
    ["only a start", { startAt: new Date(2026, 2, 12).toISOString() }, "Starts Thu"],
    ["no dates", {}, ""],
  ] as [string, Partial<Todo>, string][])("taskWhen: %s", (_name, fields, words) => {
    expect(taskWhen(task("t", fields), NOW, TEST_LOCALE).replace(/\u202f/g, " ")).toBe(
      words === "20 Mar" ? new Date(2026, 2, 20).toLocaleDateString(TEST_LOCALE, { day: "numeric", month: "short" }) : words,
    );
  });

  it("counts whole days across the change to daylight saving", () => {
    // Saturday 7 to Monday 9 March crosses the 23-hour Sunday.
    const days = taskDays(task("t", { startAt: new Date(2026, 2, 7).toISOString(), dueAt: new Date(2026, 2, 9, 23, 59).toISOString() }))!;
    expect(days.to - days.from).toBe(2);
  });
});

describe("the calendar", () => {
  it("starts a month whose 1st is a Sunday six days earlier, and fits February 2027 in four weeks", () => {
    const march = monthGrid(2026, 2); // 1 March 2026 is a Sunday
    expect(march[0]![0]!.getDate()).toBe(23);
    expect(march[0]![6]!.getDate()).toBe(1);
    expect(march).toHaveLength(6);
    const feb = monthGrid(2027, 1); // 1 February 2027 is a Monday
    expect(feb).toHaveLength(4);
    expect(feb[3]![6]!.getDate()).toBe(28);
  });

  it("lays overlapping bars in lanes and reuses a free one", () => {
    const monday = new Date(2026, 2, 9);
    const span = (id: string, from: number, to: number) => item(id, { startAt: new Date(2026, 2, from).toISOString(), dueAt: new Date(2026, 2, to, 23, 59).toISOString() });
    const lanes = weekLanes([span("b", 10, 12), span("a", 10, 12), item("fri", { dueAt: day(3, 13) })], monday);
    expect(lanes.map((l) => [l.item.task.id, l.column, l.span, l.lane])).toEqual([
      ["a", 1, 3, 0],
      ["b", 1, 3, 1],
      ["fri", 4, 1, 0],
    ]);
  });

  it("draws a task across two weeks open-ended where it continues", () => {
    const bar = item("long", { startAt: new Date(2026, 2, 28).toISOString(), dueAt: new Date(2026, 3, 3).toISOString() });
    const first = weekLanes([bar], new Date(2026, 2, 23));
    const second = weekLanes([bar], new Date(2026, 2, 30));
    expect(first.map((l) => [l.column, l.span, l.before, l.after])).toEqual([[5, 2, false, true]]);
    expect(second.map((l) => [l.column, l.span, l.before, l.after])).toEqual([[0, 5, true, false]]);
  });
});

describe("keys and branch names", () => {
  it.each([
    ["marketing", "MAR"],
    ["Customer Success Team", "CST"],
    ["42", "PRJ"],
    ["a", "AX"],
  ])("suggests a key for %s: %s", (name, key) => {
    expect(suggestProjectKey(name)).toBe(key);
  });

  it("cleans and checks typed keys", () => {
    expect(cleanProjectKey("eng-1x")).toBe("ENG1X");
    expect(validProjectKey("ENG1X")).toBe(true);
    expect(validProjectKey("1ABC")).toBe(false);
  });

  it("names a branch from the reference and the title's first words", () => {
    expect(branchName("ENG-12", "Fix the Café login – now!")).toBe("eng-12-fix-the-cafe-login-now");
    expect(branchName("ENG-7", "Add export")).toBe("eng-7-add-export");
    expect(branchName("LCH-1", "one two three four five six seven")).toBe("lch-1-one-two-three-four-five-six");
  });
});
