import { describe, expect, it } from "vitest";
import { mergeReactions, placeReactionCard, pollBarPercent, pollDraftError, pollFootState, pollClosesText, pollMine, pollVote, reactionToSend, reactorsText, type Poll } from "./messagePartRules";

describe("reactions", () => {
  it.each([
    [[], false, "No one yet"],
    [[], true, "You"],
    [["", "Theo"], false, "Theo"],
    [["Theo"], true, "You and Theo"],
    [["Theo", "Priya"], true, "You, Theo and 1 other"],
    [["Theo", "Priya", "Ann", "Bo"], false, "Theo, Priya and 2 others"],
  ])("reactorsText(%j, %j)", (names, mine, text) => expect(reactorsText(names, mine)).toBe(text));

  // ✅ with and without its variation selector: one emoji, which a picker and a quick button spell differently.
  const CHECK = "\u2705";
  const CHECK_SELECTED = "\u2705\uFE0F";

  it("draws one chip per emoji however it is spelt, with everyone who reacted with it", () => {
    const merged = mergeReactions([
      { emoji: CHECK_SELECTED, memberIds: ["theo"] },
      { emoji: "👀", memberIds: ["me"] },
      { emoji: CHECK, memberIds: ["me", "theo"], relays: [{ name: "Deploys" }] },
    ]);
    expect(merged).toEqual([
      { emoji: CHECK, memberIds: ["theo", "me"], relays: [{ name: "Deploys" }] },
      { emoji: "👀", memberIds: ["me"] },
    ]);
  });

  it.each([
    ["nobody has reacted with it", [], CHECK_SELECTED, CHECK],
    ["a teammate's reaction is spelt otherwise: join it", [{ emoji: CHECK_SELECTED, memberIds: ["theo"] }], CHECK, CHECK_SELECTED],
    ["mine is spelt one way and theirs another: take mine back", [{ emoji: CHECK_SELECTED, memberIds: ["theo"] }, { emoji: CHECK, memberIds: ["me"] }], CHECK_SELECTED, CHECK],
  ])("reacting when %s", (_what, reactions, pressed, sent) => {
    expect(reactionToSend(reactions, pressed, "me")).toBe(sent);
  });

  const win = { width: 1000, height: 800 };
  it("opens above when there is room, below near the top, and stays inside the window", () => {
    const card = { width: 200, height: 100 };
    expect(placeReactionCard({ top: 400, bottom: 424, left: 500, width: 40 }, card, win)).toEqual({ top: 290, left: 420, arrow: 100, above: true });
    const below = placeReactionCard({ top: 30, bottom: 54, left: 2, width: 40 }, card, win);
    expect(below).toEqual({ top: 64, left: 8, arrow: 14, above: false });
    const right = placeReactionCard({ top: 400, bottom: 424, left: 980, width: 20 }, card, win);
    expect(right.left).toBe(792);
    expect(right.arrow).toBe(186);
  });
});

describe("polls", () => {
  const poll = (fields: Partial<Poll> = {}): Poll => ({
    question: "Lunch?",
    options: [
      { id: "a", text: "Yes", votes: 2, voterIds: ["me", "theo"] },
      { id: "b", text: "No", votes: 3, voterIds: ["x", "y", "z"] },
    ],
    multiple: false,
    anonymous: false,
    allowAdding: false,
    closesAt: null,
    closedAt: null,
    closedBy: null,
    voters: 4,
    ...fields,
  });
  const now = Date.UTC(2026, 0, 1);
  it.each([
    ["", ["a", "b"], "Write the question."],
    ["Q", ["a", " "], "Add at least two answers."],
    ["Q", ["Yes", "", "yes "], "“yes” is there twice."],
    ["Q", ["Yes", "No"], null],
  ])("draft %j %j", (question, answers, error) => expect(pollDraftError(question, answers, { on: false, at: null }, now)).toBe(error));

  it("needs a closing time more than a minute ahead", () => {
    expect(pollDraftError("Q", ["a", "b"], { on: true, at: new Date(now + 60_000) }, now)).toBe("Pick a closing time later than now.");
    expect(pollDraftError("Q", ["a", "b"], { on: true, at: new Date(now + 61_000) }, now)).toBe(null);
    expect(pollDraftError("Q", ["a", "b"], { on: true, at: null, fieldError: "That isn't a time." }, now)).toBe("That isn't a time.");
  });

  it("draws multiple-answer bars against voters, single ones against votes", () => {
    expect(pollBarPercent(poll({ multiple: true }), { votes: 2 })).toBe(50);
    expect(pollBarPercent(poll(), { votes: 2 })).toBe(40);
    expect(pollBarPercent(poll({ multiple: true, voters: 0 }), { votes: 0 })).toBe(0);
  });

  it("marks the user's choice from the poll answer in an anonymous poll only", () => {
    expect([...pollMine(poll(), "me", null)]).toEqual(["a"]);
    expect([...pollMine(poll({ anonymous: true }), "me", null)]).toEqual([]);
    expect([...pollMine(poll({ anonymous: true }), "me", ["b"])]).toEqual(["b"]);
  });

  it("a single-answer vote on the chosen option sends null; multiple toggles", () => {
    expect(pollVote(poll(), "a", new Set(["a"]))).toEqual({ option: null });
    expect(pollVote(poll(), "b", new Set(["a"]))).toEqual({ option: "b" });
    expect(pollVote(poll({ multiple: true }), "a", new Set(["a"]))).toEqual({ option: "a", selected: false });
  });

  it("says how it closed", () => {
    expect(pollFootState(poll({ closesAt: "x" }), true, true, null)).toBe("5 votes · closed on time");
    expect(pollFootState(poll({ closesAt: "x" }), true, true, "Theo")).toBe("5 votes · closed by Theo");
    expect(pollFootState(poll({ multiple: true, voters: 1 }), false, false, null)).toBe("1 person voted · pick any");
  });
});

describe("when a poll closes", () => {
  const now = new Date(2026, 2, 2, 15, 0);
  it.each([
    [new Date(2026, 2, 2, 18, 30), "Closes today 6:30 PM"],
    [new Date(2026, 2, 3, 9, 0), "Closes tomorrow 9:00 AM"],
    [new Date(2026, 2, 5, 17, 0), "Closes Thu 5:00 PM"],
    [new Date(2026, 2, 20, 9, 5), "Closes Mar 20 9:05 AM"],
  ])("%s reads %s", (at, words) => expect(pollClosesText(at.toISOString(), now)).toBe(words));
});
