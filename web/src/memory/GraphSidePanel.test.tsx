import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Member } from "../api/types";
import { buildMemoryGraph } from "./graph";
import { MemoryContext, type MemoryContextValue } from "./MemoryContext";
import { GraphSidePanel } from "./GraphSidePanel";
import { MEMORY_KINDS, supersedeChains, type AgentMemory, type Episode } from "./model";

const SCOUT = { id: "scout", kind: "agent", handle: "scout", displayName: "Scout", agent: { ownerMemberId: "maya" } } as Member;
const people = [
  { id: "maya", name: "Maya Chen" },
  { id: "theo", name: "Theo Park" },
];
const episode: Episode = {
  id: "e1",
  kind: "thread",
  name: "Thread “Deploys”",
  roomId: "ops",
  startedAt: "2026-03-09T09:00:00Z",
  lastActivityAt: "2026-03-09T10:30:00Z",
  messages: 6,
  roles: ["answered"],
  people: [{ memberId: "theo", role: "asked" }],
};
const memories: AgentMemory[] = [
  {
    id: "m1",
    content: "Theo deploys on Fridays",
    source: "learned",
    kind: "fact",
    pinned: true,
    recallCount: 3,
    scope: "workspace",
    createdAt: "2026-03-09T10:00:00Z",
    learnedFrom: { id: "e1", name: "Thread “Deploys”", roomId: "ops", kind: "thread" },
  },
  { id: "m2", content: "Theo prefers short answers", source: "person", addedBy: "theo", kind: "preference", scope: "workspace", createdAt: "2026-03-08T10:00:00Z", roomId: "dm" },
  { id: "m3", content: "An old habit", source: "migration", kind: "fact", createdAt: "2026-01-01T10:00:00Z" },
];
const place = (roomId: string | null | undefined) => (roomId === "dm" ? { label: "DM with Theo Park", priv: true } : { label: `#${roomId}`, priv: false });
const data = buildMemoryGraph({
  memories,
  episodes: [episode],
  agentId: "scout",
  people,
  kinds: new Set(MEMORY_KINDS.map((k) => k.id)),
  layers: new Set(["eps", "people", "places"]),
  place,
  now: Date.parse("2026-03-10T12:00:00Z"),
});

function show(selected: string | null) {
  const onSelect = vi.fn();
  const { live, replaced } = supersedeChains(memories);
  const value = {
    agent: SCOUT,
    viewerId: "maya",
    isOwner: true,
    ownerName: "Maya Chen",
    canEdit: true,
    all: memories,
    live,
    replaced,
    episodes: [episode],
    numbers: { hidden: { scope: 2 } },
    people,
    name: (id: string | null | undefined) => people.find((p) => p.id === id)?.name ?? "Someone",
    who: (id: string | null | undefined) => (id === "maya" ? "you" : (people.find((p) => p.id === id)?.name ?? "Someone")),
    member: () => undefined,
    place,
    actions: {},
    openEpisode: vi.fn(),
    showMemory: vi.fn(),
    flashId: null,
  } as unknown as MemoryContextValue;
  render(
    <MemoryContext.Provider value={value}>
      <GraphSidePanel data={data} selected={selected} onSelect={onSelect} />
    </MemoryContext.Provider>,
  );
  return { onSelect, value, panel: screen.getByRole("complementary", { name: "What's selected" }) };
}

describe("the graph's side panel", () => {
  it("with nothing selected sums up what the graph connects", () => {
    const { panel, onSelect } = show(null);
    expect(panel).toHaveTextContent("3 memories · 1 conversation · 1 person · 2 places");
    fireEvent.click(within(panel).getByRole("button", { name: "Thread “Deploys”" }));
    expect(onSelect).toHaveBeenCalledWith("e:e1");
    expect(panel).toHaveTextContent("Learned most from");
    expect(panel).toHaveTextContent("Most connected, besides you");
    expect(within(panel).getByRole("button", { name: "Theo Park" })).toBeTruthy();
    expect(panel).toHaveTextContent("1 memory. You see it because you can read where it came from.");
    expect(panel).toHaveTextContent("An old habit Kept from before memory was kept per person");
    expect(panel).toHaveTextContent("Select anything to see what it connects to.");
  });

  it("a memory shows its lines, its connections and the way to the list", () => {
    const { panel, value } = show("m:m1");
    expect(panel).toHaveTextContent("Fact · core");
    expect(panel).toHaveTextContent("Everyone in the workspace");
    expect(panel).toHaveTextContent("Learned from thread “Deploys” in #ops");
    expect(panel).toHaveTextContent("Recalled 3 times");
    expect(panel).toHaveTextContent("Conversations · 1");
    expect(panel).toHaveTextContent("Where it was learned");
    expect(panel).toHaveTextContent("People · 1");
    expect(panel).toHaveTextContent("It names them");
    fireEvent.click(within(panel).getByRole("button", { name: "Show in the list" }));
    expect(value.showMemory).toHaveBeenCalledWith("m1");
  });

  it("an episode shows where, when, the agent's part and the people's roles", () => {
    const { panel, value } = show("e:e1");
    expect(panel).toHaveTextContent(/#ops · Mar 9, \d{1,2}:\d\d [AP]M–\d{1,2}:\d\d [AP]M · It answered/);
    expect(panel).toHaveTextContent("No summary yet, so nothing learned from it so far.");
    expect(within(panel).getByText("Asked")).toBeTruthy();
    fireEvent.click(within(panel).getByRole("button", { name: "Open the thread" }));
    expect(value.openEpisode).toHaveBeenCalledWith("e1");
  });

  it("a person counts conversations and memories; back goes to the overview", () => {
    const { panel, onSelect } = show("p:theo");
    expect(panel).toHaveTextContent("In 1 conversation with Scout · 2 memories naming them or from them");
    expect(within(panel).getByText("Added by them")).toBeTruthy();
    fireEvent.click(within(panel).getByRole("button", { name: "Back to the overview" }));
    expect(onSelect).toHaveBeenCalledWith(null);
  });
});
