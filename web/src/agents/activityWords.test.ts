import { describe, expect, it } from "vitest";
import { activityTrail, describeActivity, summarizeActivity, thoughtOf } from "./activityWords";

describe("activity wording", () => {
  it.each([
    [{ kind: "tool", text: "Running npm install lodash" }, "Installing packages", "is installing packages"],
    [{ kind: "tool", text: "Running npm test" }, "Running the tests", "is running the tests"],
    [{ kind: "tool", text: "Running git push origin main" }, "Saving changes with git", "is saving changes with git"],
    [{ kind: "tool", text: "Reading https://www.example.com/docs/page" }, "Reading example.com", "is reading the web"],
    [{ kind: "tool", text: "Using mcp__linear__createIssue (Linear)" }, "Using create issue in Linear", "is using create issue in Linear"],
    [{ kind: "tool", text: "Using room_history (quorvane)" }, "Reading the conversation", "is reading the conversation"],
    [{ kind: "status", text: "Planning (2/5 done): tests" }, "Planning: tests", "is planning its steps"],
    [{ kind: "tool", text: "Searching code for \"retryDelay\"" }, "Searching the code for “retryDelay”", "is searching the code"],
    [{ kind: "tool", text: "Did something" }, "Did something", "is working"],
  ])("%j", (line, text, doing) => {
    expect(describeActivity(line)).toMatchObject({ text, doing });
  });

  it("folds reads of one folder into one step and words the thought", () => {
    const trail = activityTrail([
      { kind: "tool", text: "Reading src/app.ts", t: 1 },
      { kind: "tool", text: "Reading src/db.ts", t: 2 },
      { kind: "tool", text: "Reading src/db.ts", t: 3 },
    ]);
    expect(trail).toEqual([{ text: "Looking at 2 files in src", t: 3, sort: "reading", reads: expect.any(Array) }]);
    expect(thoughtOf("thinking: About the cache layer.")).toBe("Thinking about the cache layer…");
  });

  it("puts earlier steps in the past tense and keeps the current one", () => {
    const summary = summarizeActivity([
      { kind: "tool", text: "Reading src/app.ts", t: 1 },
      { kind: "tool", text: "Editing src/app.ts", t: 2 },
      { kind: "tool", text: "Running npm test", t: 3 },
    ]);
    expect(summary).toMatchObject({ phase: "working", doing: "is running the tests", announce: "is working" });
    expect(summary.trail).toEqual([
      { text: "Read app.ts", t: 1, now: false },
      { text: "Edited app.ts", t: 2, now: false },
    ]);
  });
});
