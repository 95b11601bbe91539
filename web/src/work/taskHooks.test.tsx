import { act } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { emitWorkspaceEvent } from "../api/events";
import type { Todo } from "../api/types";
import { fakeTodosApi, mountTodos, todo } from "./testKit";
import { storeIsNewer, useTaskList, type TaskList } from "./taskHooks";
import type { TaskItem } from "./taskModel";

function Lister({ scope, search, onList }: { scope: string; search: string; onList: (list: TaskList) => void }) {
  onList(useTaskList(scope, search));
  return null;
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

describe("task lists", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("sends one request for five quick keys, 180 ms after the last, and one reload for ten events", async () => {
    const tasks = vi.fn((_scope: string, _query: unknown) => Promise.resolve([] as TaskItem[]));
    const api = { ...fakeTodosApi(), tasks };
    let list: TaskList | null = null;
    let setSearch!: (search: string) => void;
    function Holder() {
      const [search, set] = useState("");
      setSearch = set;
      return <Lister scope="team" search={search} onList={(l) => (list = l)} />;
    }
    mountTodos({ api, children: <Holder /> });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(tasks).toHaveBeenCalledTimes(1);

    for (const typed of ["l", "la", "lau", "laun", "launc"]) {
      act(() => setSearch(typed));
      await act(async () => {
        await vi.advanceTimersByTimeAsync(60);
      });
    }
    expect(tasks).toHaveBeenCalledTimes(1);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(180);
    });
    expect(tasks).toHaveBeenCalledTimes(2);
    expect(tasks.mock.calls[1]![1]).toMatchObject({ q: "launc" });

    for (let i = 0; i < 10; i++) {
      act(() => emitWorkspaceEvent({ type: "todo.updated", todo: todo(`t${i}`) } as never));
      await act(async () => {
        await vi.advanceTimersByTimeAsync(200);
      });
    }
    expect(tasks).toHaveBeenCalledTimes(2);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(250);
    });
    expect(tasks).toHaveBeenCalledTimes(3);
    expect(list).not.toBeNull();
  });

  it("ignores an answer that comes back after a newer request was sent", async () => {
    const first = deferred<TaskItem[]>();
    const second = deferred<TaskItem[]>();
    const tasks = vi.fn().mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    const api = { ...fakeTodosApi(), tasks };
    let list: TaskList | null = null;
    mountTodos({ api, children: <Lister scope="team" search="" onList={(l) => (list = l)} /> });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    act(() => void list!.reload());
    await act(async () => {
      second.resolve([{ task: todo("new") }]);
      await vi.advanceTimersByTimeAsync(0);
    });
    await act(async () => {
      first.resolve([{ task: todo("old") }]);
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(list!.items!.map((i) => i.task.id)).toEqual(["new"]);
  });
});

describe("the store's record against the listed one", () => {
  const at = (iso: string, fields: Partial<Todo> = {}) => todo("t", { updatedAt: iso, ...fields });
  it.each([
    // The same instant written two ways is not a change.
    ["later instant", at("2026-03-01T10:00:00Z"), at("2026-03-01T10:00:01.000Z"), true],
    ["earlier instant written later in text", at("2026-03-01T10:00:00.500Z"), at("2026-03-01T11:00:00+02:00"), false],
    ["same instant, other content", at("2026-03-01T10:00:00Z"), at("2026-03-01T10:00:00.000Z", { title: "x" }), true],
    ["same instant, same content", at("2026-03-01T10:00:00.000Z"), at("2026-03-01T10:00:00.000Z"), false],
  ])("%s", (_name, listed, stored, newer) => {
    expect(storeIsNewer(listed, stored)).toBe(newer);
  });
});
