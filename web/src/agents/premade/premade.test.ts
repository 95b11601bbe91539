import { describe, expect, it } from "vitest";
import { jobLogOutcome, mergeJobLog, premadeAgent, type JobLogEntry } from "./premadeAgents";
import { askersText, checkProjects, folderName, type FolderRow } from "./reporterRules";
import { dayAndTime, periodSpan, planSummary, type StandInPlace } from "./standInRules";

const row = (path: string, fields: Partial<FolderRow> = {}): FolderRow => ({ key: path, name: "", path, notes: "TODO.md", exclude: [], ...fields });

describe("checkProjects", () => {
  it.each<[string, FolderRow[], string | null]>([
    ["no folder", [row("  ")], "Pick at least one folder."],
    ["a relative path", [row("code/vela")], "Give each folder's full path, like ~/code/vela-svc."],
    ["home, root and drive paths", [row("~/code/a"), row("/srv/b"), row("C:\\work\\c"), row("~\\d")], null],
    ["api and API", [row("~/x/api"), row("~/y/API")], "Give each folder its own name."],
    ["a notes file outside, by ..", [row("~/a", { notes: "../TODO.md" })], "Notes files are inside their folder: TODO.md, docs/STATUS.md."],
    ["a notes file outside, by ~", [row("~/a", { notes: "~/TODO.md" })], "Notes files are inside their folder: TODO.md, docs/STATUS.md."],
    ["a notes file inside", [row("~/a", { notes: " docs/STATUS.md, ,TODO.md" })], null],
  ])("%s", (_, rows, problem) => {
    expect(checkProjects(rows).problem).toBe(problem);
  });

  it("names a folder after its last part unless named, and splits the notes", () => {
    expect(checkProjects([row("~/code/vela-svc/", { notes: "TODO.md, docs/STATUS.md" }), row("/srv/x", { name: " Ops " })]).projects).toEqual([
      { name: "vela-svc", path: "~/code/vela-svc/", notes: ["TODO.md", "docs/STATUS.md"], exclude: [] },
      { name: "Ops", path: "/srv/x", notes: ["TODO.md"], exclude: [] },
    ]);
    expect(folderName("C:\\work\\site\\")).toBe("site");
  });

  it("words who may ask", () => {
    const lookup = { workspace: "Harbor Lab", name: (id: string) => ({ a: "Ann Lee", b: "Bo Kim" })[id], room: (id: string) => ({ r: "launch" })[id] };
    expect(askersText("workspace", [], [], lookup)).toBe("Everyone in Harbor Lab");
    expect(askersText("rooms", [], ["r", "gone"], lookup)).toBe("Members of #launch");
    expect(askersText("people", ["a", "b"], [], lookup)).toBe("Ann Lee, Bo Kim");
    expect(askersText("people", [], [], lookup)).toBe("Nobody but you yet");
  });
});

describe("stand-in words", () => {
  const all: StandInPlace[] = ["room_mentions", "dms", "group_dms", "threads"];
  it.each<[string, Parameters<typeof planSummary>[0], string]>([
    ["all four places", { mode: "away", waitMinutes: 30, places: all }, "While you're away, everywhere you're mentioned or messaged"],
    ["dms and threads", { mode: "always", waitMinutes: 30, places: ["threads", "dms"] }, "The whole time, direct messages to you, threads you're in"],
    ["a wait", { mode: "unanswered", waitMinutes: 45, places: ["dms"] }, "If you haven't answered in 45 min, direct messages to you"],
  ])("planSummary: %s", (_, plan, text) => {
    expect(planSummary(plan)).toBe(text);
  });

  it("spans a period on one day or across days", () => {
    const now = new Date(2026, 10, 2, 12, 0);
    expect(periodSpan(new Date(2026, 10, 2, 9, 5), new Date(2026, 10, 2, 17, 30), now)).toBe("Today, 9:05 AM – 5:30 PM");
    expect(periodSpan(new Date(2026, 10, 2, 23, 0), new Date(2026, 10, 3, 0, 15), now)).toBe("Today, 11:00 PM – Tomorrow, 12:15 AM");
    expect(dayAndTime(new Date(2026, 10, 1, 12, 0), now)).toBe("Yesterday, 12:00 PM");
    expect(dayAndTime(new Date(2026, 10, 9, 8, 0), now)).toBe("Mon, Nov 9, 8:00 AM");
  });
});

describe("the question log", () => {
  const entry = (id: string, minute: number): JobLogEntry => ({ id, question: id, askedBy: "a", createdAt: `2026-11-02T10:${String(minute).padStart(2, "0")}:00Z`, outcome: "answered" });

  it("keeps older pages below a fresh first page, and drops what the fresh page holds", () => {
    const shown = [entry("e5", 50), entry("e4", 40), entry("e3", 30), entry("e2", 20), entry("e1", 10)];
    const fresh = [entry("e6", 55), entry("e5", 50), entry("e4", 40)];
    expect(mergeJobLog(shown, fresh).map((e) => e.id)).toEqual(["e6", "e5", "e4", "e3", "e2", "e1"]);
    expect(mergeJobLog(shown, [])).toEqual([]);
  });

  it.each([
    ["answered", "Answered", "ok"],
    ["timed_out", "timed out", "neutral"],
    ["refused", "Not allowed", "warning"],
  ])("outcome %s", (outcome, label, tone) => {
    expect(jobLogOutcome(outcome)).toEqual({ label, tone });
  });

  it("knows the built-in agents", () => {
    expect(premadeAgent("stand_in")?.label).toBe("Stand-in");
    expect(premadeAgent("other")).toBeUndefined();
  });
});
