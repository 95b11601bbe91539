import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import type { Member } from "../api/types";
import { WorkspaceContext, type WorkspaceValue } from "../workspace/context";
import { MemoryContext, type MemoryContextValue } from "./MemoryContext";
import type { RecallInputs } from "./model";
import { TestRecallTab, type RecallTestResult } from "./TestRecallTab";
import { PersistentMap } from "../lib/persistentMap";

const MAYA: Member = { id: "maya", kind: "human", handle: "maya", displayName: "Maya Chen" };
const SCOUT: Member = { id: "scout", kind: "agent", handle: "scout", displayName: "Scout" };

const result = (content: string): RecallTestResult => ({
  core: { items: [], unseen: 0 },
  matched: { items: [{ memoryId: content, kind: "fact", content }], unseen: 0 },
  alsoGiven: { items: [], unseen: 0 },
  leftOut: { items: [], unseen: 0 },
  all: true,
  total: 3,
  matchedTotal: 1,
  unmatched: 0,
  prompt: [],
});

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

it("asks at once for a new asker, 350 ms after typing, and drops a late answer", async () => {
  const answers: ((r: RecallTestResult) => void)[] = [];
  const testRecall = vi.fn(() => new Promise<RecallTestResult>((resolve) => answers.push(resolve)));
  const ws = { api: { testRecall }, state: { conversations: PersistentMap.empty() } } as unknown as WorkspaceValue;
  const memory = {
    agent: SCOUT,
    people: [{ id: "maya", name: "Maya Chen" }],
    member: (id: string) => (id === "maya" ? MAYA : undefined),
    name: () => "Maya Chen",
    viewerId: "maya",
    episodes: [],
    place: () => ({ label: "#general", priv: false }),
  } as unknown as MemoryContextValue;
  function Harness() {
    const [state, setState] = useState<RecallInputs>({ askerId: "maya", roomId: "", message: "" });
    return <TestRecallTab rooms={[{ id: "r1", label: "#general", priv: false }]} state={state} setState={setState} />;
  }
  render(
    <WorkspaceContext.Provider value={ws}>
      <MemoryContext.Provider value={memory}>
        <Harness />
      </MemoryContext.Provider>
    </WorkspaceContext.Provider>,
  );
  await act(async () => vi.advanceTimersByTime(0));
  expect(testRecall).toHaveBeenCalledTimes(1);
  const box = screen.getByRole("textbox", { name: "Message" });
  fireEvent.change(box, { target: { value: "deploy" } });
  await act(async () => vi.advanceTimersByTime(349));
  expect(testRecall).toHaveBeenCalledTimes(1);
  await act(async () => vi.advanceTimersByTime(1));
  expect(testRecall).toHaveBeenCalledTimes(2);
  expect(testRecall).toHaveBeenLastCalledWith("scout", { askerId: "maya", roomId: "r1", message: "deploy" });
  await act(async () => answers[1]!(result("Deployed on Friday")));
  await act(async () => answers[0]!(result("Stale answer")));
  expect(screen.getByText("Deployed on Friday")).toBeTruthy();
  expect(screen.queryByText("Stale answer")).toBeNull();
});

it.each([
  [true, ["Maya Chen (you)", "Theo Park"], "theo"],
  [false, [], "maya"],
])("offers other askers only to someone who manages the agent (manages: %s)", async (canEdit, offered, askedAs) => {
  const testRecall = vi.fn(() => new Promise<RecallTestResult>(() => {}));
  const ws = { api: { testRecall }, state: { conversations: PersistentMap.empty() } } as unknown as WorkspaceValue;
  const THEO: Member = { id: "theo", kind: "human", handle: "theo", displayName: "Theo Park" };
  const memory = {
    agent: SCOUT,
    canEdit,
    people: [
      { id: "maya", name: "Maya Chen" },
      { id: "theo", name: "Theo Park" },
    ],
    member: (id: string) => (id === "maya" ? MAYA : id === "theo" ? THEO : undefined),
    name: (id: string) => (id === "theo" ? "Theo Park" : "Maya Chen"),
    viewerId: "maya",
    episodes: [],
    place: () => ({ label: "#general", priv: false }),
  } as unknown as MemoryContextValue;
  render(
    <WorkspaceContext.Provider value={ws}>
      <MemoryContext.Provider value={memory}>
        <TestRecallTab rooms={[{ id: "r1", label: "#general", priv: false }]} state={{ askerId: "theo", roomId: "r1", message: "" }} setState={() => {}} />
      </MemoryContext.Provider>
    </WorkspaceContext.Provider>,
  );
  await act(async () => vi.advanceTimersByTime(0));
  const select = screen.queryByRole("combobox", { name: "Asked by" });
  expect(select ? [...select.querySelectorAll("option")].map((o) => o.textContent) : []).toEqual(offered);
  expect(testRecall).toHaveBeenLastCalledWith("scout", { askerId: askedAs, roomId: "r1", message: "" });
});
