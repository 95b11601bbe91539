// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ServerEvent } from "../api/types";
import { openKnowledge, takeKnowledgeRequest } from "./open";
import { createOverviewStore, RELOAD_DELAY_MS, touchesPage } from "./store";
import type { KnowledgeOverview } from "./types";

const overview = (needsYou: number): KnowledgeOverview => ({ index: null, pages: [], proposals: [], settings: { reviewDays: 90, trustedAgentIds: [] }, needsYou, dueForYou: 0 });

function harness() {
  let hear: (event: ServerEvent) => void = () => undefined;
  const answers: { resolve: (o: KnowledgeOverview) => void; reject: (e: unknown) => void }[] = [];
  const fetch = vi.fn(() => new Promise<KnowledgeOverview>((resolve, reject) => answers.push({ resolve, reject })));
  const store = createOverviewStore(fetch, (listener) => {
    hear = listener;
    return () => undefined;
  });
  return { store, fetch, answers, emit: (event: ServerEvent) => hear(event) };
}

const changed = (pageId: string | null = "p1") => ({ type: "knowledge.changed", pageId }) as ServerEvent;

describe("the overview store", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("loads once, 250 ms after the last of a burst of changes", async () => {
    const { store, fetch, emit } = harness();
    store.subscribe(() => undefined);
    for (let i = 0; i < 3; i++) {
      emit(changed());
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(fetch).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(RELOAD_DELAY_MS - 100 - 1);
    expect(fetch).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it("loads nothing while no view listens, and keeps what it had for the next one", async () => {
    const { store, fetch, emit, answers } = harness();
    const stop = store.subscribe(() => undefined);
    store.load();
    answers[0]!.resolve(overview(1));
    await vi.runAllTimersAsync();
    stop();
    emit(changed());
    await vi.advanceTimersByTimeAsync(1000);
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(store.snapshot().overview?.needsYou).toBe(1);
  });

  it("queues one load behind a running one, however many are asked for", async () => {
    const { store, fetch, answers } = harness();
    const heard = vi.fn();
    store.subscribe(heard);
    store.load();
    store.load();
    store.load();
    expect(fetch).toHaveBeenCalledTimes(1);
    answers[0]!.resolve(overview(1));
    await vi.advanceTimersByTimeAsync(0);
    expect(fetch).toHaveBeenCalledTimes(2);
    answers[1]!.reject(new Error("Offline"));
    await vi.advanceTimersByTimeAsync(0);
    expect(fetch).toHaveBeenCalledTimes(2);
    // A failure keeps the overview it had.
    expect(store.snapshot()).toEqual({ overview: overview(1), error: new Error("Offline") });
    expect(heard).toHaveBeenCalledTimes(2);
  });

  it("ignores other events", async () => {
    const { store, fetch, emit } = harness();
    store.subscribe(() => undefined);
    emit({ type: "project.changed" } as ServerEvent);
    await vi.advanceTimersByTimeAsync(1000);
    expect(fetch).not.toHaveBeenCalled();
  });
});

describe("which changes reload an open page", () => {
  it.each([
    [changed("p1"), true],
    [changed(null), true],
    [changed("p2"), false],
    [{ type: "project.changed", pageId: "p1" } as ServerEvent, false],
  ])("%j → %s", (event, reloads) => {
    expect(touchesPage(event, "p1")).toBe(reloads);
  });
});

describe("openKnowledge", () => {
  it("keeps only the latest request, taken once", () => {
    const heard = vi.fn();
    window.addEventListener("quorvane:open-knowledge", heard);
    openKnowledge({ pageId: "first" });
    openKnowledge({ memberId: "second" });
    expect(heard).toHaveBeenCalledTimes(2);
    expect(takeKnowledgeRequest()).toMatchObject({ memberId: "second", at: expect.any(Number) });
    expect(takeKnowledgeRequest()).toBeNull();
    window.removeEventListener("quorvane:open-knowledge", heard);
  });
});
