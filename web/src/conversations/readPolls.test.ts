import { describe, expect, it, vi } from "vitest";
import { readPoll, readPollAnswer } from "./readPolls";
import { wrongTypes } from "../lib/testWrongTypes";

// As the server's poll view sends it.
const poll = () => ({
  question: "Where for lunch?",
  options: [
    { id: "o1", text: "Pizza", votes: 2, voterIds: ["maya", "theo"], addedBy: null },
    { id: "o2", text: "Sushi", votes: 0, voterIds: [], addedBy: "theo" },
  ],
  multiple: false,
  anonymous: false,
  allowAdding: true,
  closesAt: "2025-03-01T12:00:00.000Z",
  closedAt: null,
  closedBy: null,
  voters: 2,
});

const odd = wrongTypes;

describe("readPoll", () => {
  it("keeps every field of a poll as the server sends it", () => {
    expect(readPoll(poll())).toEqual(poll());
  });

  it.each([...odd, ["absent", undefined] as const])("is no poll when its question is %s", (_, question) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(readPoll({ ...poll(), question })).toBeNull();
    vi.restoreAllMocks();
  });

  it.each([["a number", 5], ["an object", { id: "o1" }], ["text", "o1"], ["null", null]])("is no poll when its answers are %s", (_, options) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(readPoll({ ...poll(), options })).toBeNull();
    vi.restoreAllMocks();
  });

  it.each(odd)("leaves out an answer whose id or text is %s, and reads its other fields of that type as empty", (_, wrong) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const options = [
      { id: wrong, text: "Pizza", votes: 1, voterIds: [] },
      { id: "o2", text: wrong, votes: 1, voterIds: [] },
      { id: "o3", text: "Tacos", votes: typeof wrong === "number" ? "5" : wrong, voterIds: [wrong, "maya"], addedBy: wrong === null ? 5 : wrong },
      "o4",
    ];
    expect(readPoll({ ...poll(), options })!.options).toEqual([{ id: "o3", text: "Tacos", votes: 0, voterIds: ["maya"] }]);
    vi.restoreAllMocks();
  });

  it.each(odd)("reads a flag, time or count of %s as off, unset or 0", (_, wrong) => {
    const read = readPoll({ ...poll(), multiple: wrong, anonymous: wrong, allowAdding: wrong, closesAt: wrong, closedAt: wrong, closedBy: wrong, voters: typeof wrong === "number" ? -5 : wrong })!;
    expect(read).toMatchObject({ multiple: false, anonymous: false, allowAdding: false, closesAt: null, closedAt: null, closedBy: null, voters: 0 });
  });

  it.each(["__proto__", "constructor"])("takes %s as a plain answer id, voter and question", (id) => {
    const read = readPoll(JSON.parse(JSON.stringify({ ...poll(), question: id, options: [{ id, text: id, votes: 1, voterIds: [id] }] })))!;
    expect(read.options).toEqual([{ id, text: id, votes: 1, voterIds: [id] }]);
    expect(Object.getPrototypeOf(read.options[0])).toBe(Object.prototype);
  });

  it("reads a poll of 100,000 answers and voters", () => {
    const many = Array.from({ length: 100_000 }, (_, i) => `m${i}`);
    const read = readPoll({ ...poll(), options: many.map((id, i) => ({ id, text: id, votes: 1, voterIds: i === 0 ? many : [id] })) })!;
    expect(read.options).toHaveLength(100_000);
    expect(read.options[0]!.voterIds).toHaveLength(100_000);
  });

  it.each([null, "poll", [poll()], 5])("is no poll for %j", (value) => {
    expect(readPoll(value)).toBeNull();
  });
});

describe("readPollAnswer", () => {
  it.each([
    ["the answers chosen", { ...poll(), mine: ["o1", 5, null, "o2"] }, { mine: ["o1", "o2"] }],
    ["nothing when it doesn't say", poll(), {}],
    ["nothing for a list that isn't one", { mine: "o1" }, {}],
    ["nothing for an answer of another shape", null, {}],
  ])("reads %s", (_, answer, read) => {
    expect(readPollAnswer(answer)).toEqual(read);
  });
});
