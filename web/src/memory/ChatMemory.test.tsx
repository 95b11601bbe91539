import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Member } from "../api/types";
import { ToastProvider } from "../ui";
import { WorkspaceContext, type WorkspaceValue } from "../workspace/context";
import { ChatMemoryButton } from "./ChatMemoryButton";
import { RecallCheck } from "./ChatMemoryPanel";
import { chatMemorySeenKey, useChatMemory } from "./useChatMemory";
import type { AgentMemory } from "./model";

const MAYA: Member = { id: "maya", kind: "human", handle: "maya", displayName: "Maya Chen" };
const SCOUT: Member = { id: "scout", kind: "agent", handle: "scout", displayName: "Scout", agent: { ownerMemberId: "maya" } as Member["agent"] };

const mem = (id: string, createdAt: string, fields: Partial<AgentMemory> = {}): AgentMemory => ({ id, content: id, source: "learned", createdAt, roomId: "chat", ...fields });

function setup(list: () => AgentMemory[]) {
  const api = {
    memories: vi.fn(async () => list()),
    forget: vi.fn(async () => ({})),
    remember: vi.fn(),
    testRecall: vi.fn(),
  };
  const value = { api, me: MAYA, state: { runs: {}, members: { maya: MAYA, scout: SCOUT } } } as unknown as WorkspaceValue;
  let latest: ReturnType<typeof useChatMemory> | null = null;
  function Probe() {
    latest = useChatMemory(SCOUT, "chat");
    return <span data-testid="fresh">{latest.memories === null ? "loading" : latest.fresh.map((m) => m.id).join(",")}</span>;
  }
  // The toasts belong to the window: closing the chat (opening #general) leaves them on screen.
  const tree = (open: boolean) => (
    <ToastProvider>
      <WorkspaceContext.Provider value={value}>{open ? <Probe /> : null}</WorkspaceContext.Provider>
    </ToastProvider>
  );
  const view = render(tree(true));
  return { api, view, hook: () => latest!, value, closeChat: () => view.rerender(tree(false)), openChat: () => view.rerender(tree(true)) };
}

describe("memories new beside a chat", () => {
  beforeEach(() => localStorage.clear());

  it("counts nothing on a first visit, then what the agent learns but not what the person adds", async () => {
    let list = [mem("old", "2020-01-01T00:00:00Z")];
    const first = setup(() => list);
    await act(async () => {});
    expect(screen.getByTestId("fresh").textContent).toBe("");
    expect(localStorage.getItem(chatMemorySeenKey("chat"))).toBeTruthy();
    first.view.unmount();

    const later = new Date(Date.now() + 60_000).toISOString();
    list = [...list, mem("learned", later), mem("mine", later, { source: "person", addedBy: "maya" })];
    const second = setup(() => list);
    await act(async () => {});
    expect(screen.getByTestId("fresh").textContent).toBe("learned");
    act(() => second.hook().markSeen());
    expect(screen.getByTestId("fresh").textContent).toBe("learned");
  });

  describe("forgetting", () => {
    beforeEach(() => vi.useFakeTimers());
    afterEach(() => vi.useRealTimers());
    it("Undo sends nothing, in the chat or after it closed; a forget left waiting is sent when its time is up", async () => {
      const { api, hook, closeChat, openChat } = setup(() => [mem("a", "2020-01-01T00:00:00Z"), mem("b", "2020-01-01T00:00:00Z")]);
      await act(async () => {});
      act(() => hook().forget(hook().here[0]!));
      expect(hook().here.map((m) => m.id)).toEqual(["b"]);
      fireEvent.click(screen.getByRole("button", { name: "Undo" }));
      await act(async () => vi.advanceTimersByTime(10_000));
      expect(api.forget).not.toHaveBeenCalled();

      act(() => hook().forget(hook().here[0]!));
      closeChat();
      fireEvent.click(screen.getByRole("button", { name: "Undo" }));
      await act(async () => vi.advanceTimersByTime(10_000));
      expect(api.forget).not.toHaveBeenCalled();

      openChat();
      await act(async () => {});
      act(() => hook().forget(hook().here.find((m) => m.id === "b")!));
      closeChat();
      expect(api.forget).not.toHaveBeenCalled();
      await act(async () => vi.advanceTimersByTime(4500));
      expect(api.forget).toHaveBeenCalledWith("scout", "b");
      expect(api.forget).toHaveBeenCalledTimes(1);
    });
  });
});

describe("the recall check", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());
  it("asks once, 400 ms after the last key, and says what matches", async () => {
    const testRecall = vi.fn(async () => ({
      core: { items: [], unseen: 0 },
      matched: { items: [{ memoryId: "m", kind: "decision", content: "Deployed on Friday" }], unseen: 0 },
      alsoGiven: { items: [], unseen: 0 },
      leftOut: { items: [], unseen: 0 },
      all: false,
      total: 20,
      matchedTotal: 1,
      unmatched: 19,
      prompt: [],
    }));
    const value = { api: { testRecall }, me: MAYA } as unknown as WorkspaceValue;
    render(
      <WorkspaceContext.Provider value={value}>
        <RecallCheck agent={SCOUT} chatId="chat" />
      </WorkspaceContext.Provider>,
    );
    const box = screen.getByRole("textbox", { name: "Check what it would recall" });
    for (const text of ["W", "What", "What about the deploy?"]) {
      fireEvent.change(box, { target: { value: text } });
      await act(async () => vi.advanceTimersByTime(200));
    }
    expect(testRecall).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(200));
    expect(testRecall).toHaveBeenCalledTimes(1);
    expect(testRecall).toHaveBeenCalledWith("scout", { askerId: "maya", roomId: "chat", message: "What about the deploy?" });
    expect(screen.getByText(/A run here gets 0 core memories and the 1 memory that match best\. This one matches your question:/)).toBeTruthy();
    expect(screen.getByText("deploy", { selector: "mark" })).toBeTruthy();
  });
});

describe("the panel's Remember something", () => {
  it("keeps what was typed when the panel closes before it was sent", async () => {
    const api = { memories: vi.fn(async () => []), forget: vi.fn(), remember: vi.fn(), testRecall: vi.fn() };
    const value = { api, me: MAYA, state: { runs: {}, members: { maya: MAYA, scout: SCOUT } } } as unknown as WorkspaceValue;
    render(
      <ToastProvider>
        <WorkspaceContext.Provider value={value}>
          <ChatMemoryButton agent={SCOUT} chatId="chat" onOpenMemory={() => undefined} />
        </WorkspaceContext.Provider>
      </ToastProvider>,
    );
    const button = screen.getByRole("button", { name: "What Scout remembers here" });
    fireEvent.click(button);
    fireEvent.change(await screen.findByLabelText("Remember something"), { target: { value: "I'm off on Fridays" } });
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(button);
    expect(await screen.findByLabelText("Remember something")).toHaveValue("I'm off on Fridays");
    expect(api.remember).not.toHaveBeenCalled();
  });
});
