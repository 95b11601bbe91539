import { describe, expect, it } from "vitest";
import { jobLogOutcome, mergeJobLog, premadeAgent, type JobLogEntry } from "./premadeAgents";
import { askersText, checkProjects, folderName, moveNotesFile, projectsDiffer, reporterFixed, rowsFromProjects, snapshotWords, type FolderRow } from "./reporterRules";
import { dayAndTime, periodSpan, planSummary, splitPeriods, standInComputerNote, waitChoices, type StandInPlace } from "./standInRules";
import { standInTimesProblem } from "./StandInWizard";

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

describe("a status reporter's last look and notes files", () => {
  it.each<[string, Parameters<typeof snapshotWords>[0], string, string[]]>([
    [
      "a repository with changes",
      { isRepo: true, repos: [{ path: ".", branch: "main", commits: [{ subject: "Fix drain" }], changes: { staged: 1, modified: 2, untracked: 3 } }] },
      "Latest: Fix drain · 6 uncommitted",
      [],
    ],
    ["a repository without commits", { isRepo: true, repos: [{ path: ".", commits: [] }] }, "No commits yet", []],
    [
      "a folder of repositories, quiet ones counted",
      { isRepo: false, repos: [{ path: "api" }, { path: "web" }, { path: "ops" }, { path: "docs" }], quietRepos: 1, skipped: ["big.bin", "node_modules"] },
      "5 repositories inside · most active: api, web, ops",
      ["This folder isn't a git repository itself, so it reports on the ones inside, most active first.", "Skipped last time: big.bin; node_modules."],
    ],
    ["a plain folder", { isRepo: false, repos: [] }, "No git repositories in it, or three levels in", ["Pin the notes files you plan in, so it has something to report on."]],
  ])("%s", (_, snap, detail, explain) => {
    expect(snapshotWords(snap)).toMatchObject({ detail, explain });
  });

  it("moves a notes file between pinned, excluded and neither, on that project only", () => {
    const projects = [
      { id: "a", name: "a", path: "~/a", notes: ["TODO.md"], exclude: [] },
      { id: "b", name: "b", path: "~/b", notes: ["TODO.md"], exclude: [] },
    ];
    const excluded = moveNotesFile(projects, "a", "TODO.md", "exclude");
    expect([excluded[0]!.notes, excluded[0]!.exclude, excluded[1]!.notes]).toEqual([[], ["TODO.md"], ["TODO.md"]]);
    expect(moveNotesFile(excluded, "a", "TODO.md", null)[0]).toMatchObject({ notes: [], exclude: [] });
    expect(moveNotesFile(excluded, "a", "TODO.md", "notes")[0]).toMatchObject({ notes: ["TODO.md"], exclude: [] });
  });

  it("words what it may do for its owner and for others", () => {
    expect(reporterFixed(null)[0]!.value).toBe("Only the folders you pick, and never files that may hold credentials (.env, keys)");
    expect(reporterFixed("Ann").map((r) => r.label)).toContain("From Ann's computer");
    expect(reporterFixed("Ann")[3]!.value).toContain("read Ann's memory");
  });

  it("counts a folders change only when the checked rows differ from what is saved", () => {
    const saved = [{ id: "p", name: "api", path: "~/api", notes: ["TODO.md"], exclude: [] }];
    expect(projectsDiffer(rowsFromProjects(saved), saved)).toBe(false);
    expect(projectsDiffer([{ ...rowsFromProjects(saved)[0]!, notes: "TODO.md, docs/STATUS.md" }], saved)).toBe(true);
  });
});

describe("stand-in times", () => {
  it("offers a saved wait that isn't in the list", () => {
    expect(waitChoices(45).map((w) => w.label)).toEqual(["10 minutes", "30 minutes", "45 minutes", "1 hour", "2 hours", "4 hours"]);
    expect(waitChoices(60)).toHaveLength(5);
  });

  it("splits times into coming up and past", () => {
    const now = new Date("2026-11-02T12:00:00Z");
    const time = (id: string, startsAt: string, endsAt: string, endedAt: string | null = null) => ({ id, startsAt, endsAt, endedAt, mode: "away" as const, waitMinutes: 30, places: [], instructions: "", awayNote: "" });
    const { coming, past } = splitPeriods(
      [time("old", "2026-11-01T09:00:00Z", "2026-11-01T17:00:00Z"), time("early", "2026-11-02T09:00:00Z", "2026-11-02T18:00:00Z", "2026-11-02T10:00:00Z"), time("now", "2026-11-02T11:00:00Z", "2026-11-03T09:00:00Z")],
      now,
    );
    expect([coming.map((p) => p.id), past.map((p) => p.id)]).toEqual([["now"], ["early", "old"]]);
  });

  it.each<[string, Parameters<typeof standInComputerNote>[0], string | null]>([
    ["an old gateway", { gatewayReady: false, waiting: 2, computersOnline: 0 }, "mia-desk's gateway is too old to run stand-ins. Update it: until then it only posts your away note."],
    ["one waiting reply", { gatewayReady: true, waiting: 1 }, "A reply is waiting for one of your computers. Your away note went up; turn a computer on and it replies."],
    ["three waiting", { waiting: 3 }, "3 replies are waiting for one of your computers. Your away note went up; turn a computer on and it replies."],
    ["every computer off", { computersOnline: 0 }, "None of your computers is on right now. It posts your away note at once, and replies when one is back."],
    ["all well", { gatewayReady: true, waiting: 0, computersOnline: 1 }, null],
  ])("the computer note: %s", (_, record, note) => {
    expect(standInComputerNote(record, "mia-desk")).toBe(note);
  });

  it.each<[string, boolean, number, number, string | null]>([
    ["not from now on", false, 0, -5, null],
    ["an end before the start", true, 0, 0, "It has to end after it starts."],
    ["an end already passed", true, -120, -60, "Pick an end that hasn't passed yet."],
    ["a good span", true, 0, 60, null],
  ])("the wizard's end check: %s", (_, fromNow, startMinutes, endMinutes, problem) => {
    const now = new Date("2026-11-02T12:00:00Z");
    const at = (m: number) => new Date(now.getTime() + m * 60_000);
    expect(standInTimesProblem(fromNow, at(startMinutes), at(endMinutes), now)).toBe(problem);
  });
});
