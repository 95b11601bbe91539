import { act, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { describe, expect, it } from "vitest";
import { WorkspaceContext, type WorkspaceValue } from "../workspace/context";
import { samePresence, useMemberPresence } from "./presence";

const snapshot = (online: string[], away?: string[]) => ({ online: new Set(online), away: away ? new Set(away) : undefined });

describe("comparing presence answers", () => {
  it.each([
    ["the same members, in another order", snapshot(["a", "b"], ["c"]), snapshot(["b", "a"], ["c"]), true],
    ["someone came online", snapshot(["a"], ["c"]), snapshot(["a", "b"], ["c"]), false],
    ["someone went away", snapshot(["a", "b"], []), snapshot(["a"], ["b"]), false],
    ["as many members, not the same ones", snapshot(["a"]), snapshot(["b"]), false],
    ["no one away in either", snapshot(["a"]), snapshot(["a"]), true],
    ["no one away in one, an empty set in the other", snapshot(["a"]), snapshot(["a"], []), false],
  ])("%s", (_case, a, b, same) => {
    expect(samePresence(a, b)).toBe(same);
  });
});

describe("the window's presence poller", () => {
  it("keeps the snapshot it has while the answers are the same, and takes a new one when they change", async () => {
    let answer = { onlineMemberIds: ["a", "b"], awayMemberIds: ["c"] };
    const workspace = { api: { memberPresence: async () => answer }, connection: "online" } as unknown as WorkspaceValue;
    const wrapper = ({ children }: { children: ReactNode }) => <WorkspaceContext.Provider value={workspace}>{children}</WorkspaceContext.Provider>;
    const { result } = renderHook(() => useMemberPresence(), { wrapper });
    await waitFor(() => expect(result.current).not.toBeNull());
    const first = result.current;

    answer = { onlineMemberIds: ["b", "a"], awayMemberIds: ["c"] };
    await act(async () => window.dispatchEvent(new Event("focus")));
    expect(result.current).toBe(first);

    answer = { onlineMemberIds: ["a"], awayMemberIds: ["b", "c"] };
    await act(async () => window.dispatchEvent(new Event("focus")));
    await waitFor(() => expect(result.current?.away?.has("b")).toBe(true));
  });
});
