import { eventFiles, fileCount, filesPage, initiallyOpen, logLines, metaParts, patchRows, pullFiles, pushInfo, reviewersFrom, sourceParts, stateLines, stepLists } from "./inspectorModel";

describe("reading an event for the inspector", () => {
  it.each([
    ["harbor/sync · pull request #212", "Retry backoff", { repository: "harbor/sync", number: "#212", kindWord: "Pull request" }],
    ["harbor/sync · push", "pushed 3 new commits to main", { repository: "harbor/sync", number: "", kindWord: "Push" }],
    ["", "Fix the build #88", { repository: "", number: "#88", kindWord: "Update" }],
  ])("source %j with title %j", (source, title, parts) => expect(sourceParts(source, title)).toEqual(parts));

  it.each([
    ["pushed 3 new commits to main", { branch: "main", commits: 3 }],
    ["Pushed 1 commit to `release/2.1`", { branch: "release/2.1", commits: 1 }],
    ["opened a pull request", null],
  ])("push title %j", (title, info) => expect(pushInfo(title)).toEqual(info));

  it("splits the meta into branches, author, assignees, labels and the changes entry", () => {
    const meta = [{ text: "retry-backoff → main", code: true }, { text: "by theo" }, { text: "assigned to maya, priya" }, { text: "bug, sync" }, { text: "push by bot" }, { text: "+48 −12 in 8 files" }];
    const parts = metaParts(meta);
    expect(parts.branches).toEqual({ source: "retry-backoff", target: "main" });
    expect(parts.author).toBe("theo");
    expect(parts.assignees).toBe("maya, priya");
    expect(parts.labels).toEqual(["bug", "sync"]);
    expect(parts.changes).toBe("+48 −12 in 8 files");
    expect(parts.byLine).not.toContain("+48 −12 in 8 files");
    expect(fileCount([], meta)).toBe(8);
    expect(fileCount([], [{ text: "in 1,204 files" }])).toBe(1204);
  });

  it("reads reviewers and orders the state lines: approvals, changes asked, waiting, then checks", () => {
    const reviewers = reviewersFrom("waiting on maya, sam · priya approved · theo asked for changes");
    expect(reviewers).toEqual([
      { name: "maya", state: "waiting" },
      { name: "sam", state: "waiting" },
      { name: "priya", state: "approved" },
      { name: "theo", state: "changes" },
    ]);
    const failing = stepLists([{ type: "steps", steps: [{ label: "lint", state: "done" }, { label: "test", state: "failed" }] }]);
    expect(stateLines(reviewers, failing, null).map((l) => l.text)).toEqual(["1 approval", "theo asked for changes", "Waiting on maya, sam", "1 failing check"]);
    const passing = stepLists([{ type: "columns", columns: [{ blocks: [{ type: "steps", steps: [{ label: "a", state: "done" }, { label: "b", state: "done" }] }] }] }]);
    expect(stateLines([], passing, null)).toEqual([{ text: "All 2 checks passed", tone: "good" }]);
    expect(stateLines([], [], "2 failing")).toEqual([{ text: "Checks: 2 failing", tone: "bad" }]);
    expect(stateLines([], [], "1 running")[0]!.tone).toBe("waiting");
  });

  it("numbers a patch from its hunk headers", () => {
    const rows = patchRows("@@ -10,3 +20,4 @@\n keep\n-old\n+new\n+more\n\\ No newline at end of file");
    expect(rows.map((r) => [r.kind, r.old, r.new, r.sign, r.text])).toEqual([
      ["hunk", null, null, "", "@@ -10,3 +20,4 @@"],
      ["ctx", 10, 20, "", "keep"],
      ["del", 11, null, "−", "old"],
      ["add", null, 21, "+", "new"],
      ["add", null, 22, "+", "more"],
      ["hunk", null, null, "", "\\ No newline at end of file"],
    ]);
  });

  it("keeps the last 200 lines of a 500-line log, numbered from 1, marking failures", () => {
    const log = Array.from({ length: 500 }, (_, i) => (i === 499 ? "Error: expected 2" : `line ${i + 1}`)).join("\n");
    const lines = logLines(log);
    expect(lines).toHaveLength(200);
    expect(lines[0]).toEqual({ n: 1, text: "line 301", bad: false });
    expect(lines[199]).toEqual({ n: 200, text: "Error: expected 2", bad: true });
  });

  it("opens the first five files that have a patch, and points at the host's files page", () => {
    const files = Array.from({ length: 8 }, (_, i) => ({ path: `f${i}`, patch: i === 1 ? null : "@@ -1 +1 @@" }));
    expect([...initiallyOpen(files)]).toEqual(["f0", "f2", "f3", "f4", "f5"]);
    expect(filesPage("https://code.example.com/pull/212/", "github")).toBe("https://code.example.com/pull/212/files");
    expect(filesPage("https://bb.example.com/pr/3", "bitbucket")).toBe("https://bb.example.com/pr/3/diff");
  });

  it.each([
    ["https://code.example.com/blob/main/a.ts", "https://code.example.com/blob/main/a.ts"],
    ["javascript:alert(1)", null],
    [" JavaScript:alert(1)", null],
    ["data:text/html,<script>alert(1)</script>", null],
    ["vbscript:msgbox", null],
    ["/relative/a.ts", null],
    [42, null],
  ])("opens a file's or the event's address %j only when it is http(s)", (address, kept) => {
    expect(eventFiles([{ path: "a.ts", url: address }], new Map())[0]!.url).toBe(kept);
    expect(pullFiles({ files: [{ filename: "a.ts", blob_url: address }] })[0]!.url).toBe(kept);
    expect(filesPage(typeof address === "string" ? address : null, "github")).toBe(kept && `${kept}/files`);
  });
});
