import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Member } from "../api/types";
import { ApiError } from "../api/request";
import { ToastProvider } from "../ui";
import { WorkspaceContext, type WorkspaceValue } from "../workspace/context";
import { AgentMemoryTab } from "./AgentMemoryTab";
import { ChatMemoryPanel } from "./ChatMemoryPanel";
import { useAgentMemory } from "./useAgentMemory";
import { useChatMemory } from "./useChatMemory";
import type { AgentMemory } from "./model";
import { PersistentMap } from "../lib/persistentMap";

const MAYA: Member = { id: "maya", kind: "human", handle: "maya", displayName: "Maya Chen" };
const SCOUT: Member = { id: "scout", kind: "agent", handle: "scout", displayName: "Scout", agent: { ownerMemberId: "maya" } as Member["agent"] };
const kept: AgentMemory = { id: "m1", content: "Deploys happen on Tuesdays", source: "learned", createdAt: "2026-03-01T10:00:00Z", roomId: "chat", canChange: true };

function renderWith(memories: () => Promise<unknown>, ui: () => React.ReactNode, more: Record<string, unknown> = {}) {
  const api = { memories: vi.fn(memories), agentStats: vi.fn(async (): Promise<unknown> => null), agentEpisodes: vi.fn(async () => []), forget: vi.fn(), remember: vi.fn(), testRecall: vi.fn(), ...more };
  const members = { maya: MAYA, scout: SCOUT };
  const value = {
    api,
    me: MAYA,
    people: [MAYA],
    agents: [SCOUT],
    agentRunning: () => false,
    member: (id: string) => members[id as keyof typeof members],
    displayName: (id: string | null | undefined) => (id ? (members[id as keyof typeof members]?.displayName ?? "Someone") : "Someone"),
    state: { runs: {}, members, conversations: PersistentMap.empty(), workspace: { id: "w1", name: "Team", capabilities: { features: [] } } },
  } as unknown as WorkspaceValue;
  function Probe() {
    return <>{ui()}</>;
  }
  render(
    <ToastProvider>
      <WorkspaceContext.Provider value={value}>
        <Probe />
      </WorkspaceContext.Provider>
    </ToastProvider>,
  );
  return api;
}

function AgentTab() {
  const memory = useAgentMemory(SCOUT.id);
  return <AgentMemoryTab agent={SCOUT} canEdit memory={memory} />;
}

function ChatPanel() {
  const memory = useChatMemory(SCOUT, "chat");
  return <ChatMemoryPanel agent={SCOUT} chatId="chat" memory={memory} draft="" onDraft={() => undefined} onOpenPanel={() => undefined} onClose={() => undefined} />;
}

describe("a failed load of an agent's memories", () => {
  it.each([
    ["the agent's Memory tab", AgentTab],
    ["the chat's memory panel", ChatPanel],
  ])("shows the error and a retry in %s, not an empty memory", async (_where, View) => {
    let fail = true;
    const api = renderWith(async () => {
      if (fail) throw new ApiError("The memory store is down.", 503);
      return [kept];
    }, () => <View />);
    expect(await screen.findByText(/Couldn't load what Scout remembers: The memory store is down/)).toBeInTheDocument();
    expect(screen.queryByText(/Nothing yet/)).toBeNull();
    fail = false;
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Try again" })));
    expect(await screen.findByText("Deploys happen on Tuesdays")).toBeInTheDocument();
    expect(api.memories).toHaveBeenCalledTimes(2);
  });
});

describe("the core memories' count", () => {
  it("follows a pin at once, not the next run", async () => {
    const core: AgentMemory = { ...kept, id: "m0", content: "Ship on green", pinned: true };
    let pinned = 1;
    const api = renderWith(async () => [core, kept], () => <AgentTab />, {
      agentStats: vi.fn(async () => ({ runsThisWeek: 0, memory: { pinned, pinnedMax: 15 } })),
      reviewMemory: vi.fn(async (_agent: string, id: string, changes: Record<string, unknown>) => {
        pinned += changes.pinned ? 1 : -1;
        return { id, ...changes };
      }),
    });
    expect(await screen.findByText("1 of 15 · in every prompt that may see them")).toBeInTheDocument();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Pin: in every prompt that may see it" })));
    expect(await screen.findByText("2 of 15 · in every prompt that may see them")).toBeInTheDocument();
    expect(api.agentStats).toHaveBeenCalledTimes(2);
  });
});
