import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Member } from "../api/types";
import { ToastProvider } from "../ui";
import { WorkspaceContext, type WorkspaceValue } from "../workspace/context";
import { HuddleContext, type HuddleContextValue } from "./context";
import { InviteDialog } from "./InviteDialog";
import { huddle } from "./testHuddle";
import { PersistentMap } from "../lib/persistentMap";

const person = (i: number): Member => ({ id: `p${i}`, kind: "human", handle: `p${i}`, displayName: `Person ${i}` });

function renderDialog(inCall: number, others: number, options: { tab?: "agents"; onClose?: () => void } = {}) {
  const people = Array.from({ length: inCall + others }, (_, i) => person(i));
  const record = huddle({ roomId: "r1", participants: people.slice(0, inCall).map((p) => ({ memberId: p.id })) });
  const ws = {
    me: { id: "me", kind: "human", handle: "me", displayName: "Me", role: "owner" },
    capabilities: {},
    account: { server: "https://example.test", token: "t" },
    api: { workspaceId: "w1" },
    people,
    state: { conversations: PersistentMap.from({ r1: { id: "r1", kind: "room", name: "general", memberIds: people.map((p) => p.id) } }), archived: {} },
    displayName: (id: string) => people.find((p) => p.id === id)?.displayName ?? "",
    conversationTitle: () => "",
  } as unknown as WorkspaceValue;
  const h = { current: record, agentsOffered: true, agentViews: [] } as unknown as HuddleContextValue;
  const onInvite = vi.fn(() => Promise.resolve());
  render(
    <ToastProvider>
      <WorkspaceContext.Provider value={ws}>
        <HuddleContext.Provider value={h}>
          <InviteDialog onClose={options.onClose ?? (() => undefined)} onInvite={onInvite} tab={options.tab} />
        </HuddleContext.Provider>
      </WorkspaceContext.Provider>
    </ToastProvider>,
  );
  return onInvite;
}

describe("the invite dialog", () => {
  it("stops at 50 people: 48 in the call and 2 chosen leave everyone else unchoosable", () => {
    const onInvite = renderDialog(48, 4);
    const boxes = screen.getAllByRole("checkbox");
    expect(boxes).toHaveLength(4);
    fireEvent.click(boxes[0]!);
    fireEvent.click(boxes[1]!);
    expect(screen.getByText("A huddle can have up to 50 people.")).toBeTruthy();
    expect(boxes.slice(2).every((box) => (box as HTMLInputElement).disabled)).toBe(true);
    expect((boxes[0] as HTMLInputElement).disabled).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: "Invite 2" }));
    expect(onInvite).toHaveBeenCalledWith(["p48", "p49"], "Person and Person");
  });

  it("says so when everyone is in already, or nobody matches", () => {
    renderDialog(3, 0);
    expect(screen.getByText("Everyone here is already in the huddle.")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Search people"), { target: { value: "zed" } });
    expect(screen.getByText("Nobody matches.")).toBeTruthy();
  });

  it("leaves for the voice settings without staying open over them", () => {
    const onClose = vi.fn();
    const opened = vi.fn();
    const listen = (event: Event) => opened((event as CustomEvent).detail);
    window.addEventListener("quorvane:open-settings", listen);
    try {
      renderDialog(1, 1, { tab: "agents", onClose });
      fireEvent.click(screen.getByRole("button", { name: "Set up voice calls" }));
      expect(onClose).toHaveBeenCalledTimes(1);
      expect(opened).toHaveBeenCalledWith({ tab: "workspace", workspaceSection: "voice" });
    } finally {
      window.removeEventListener("quorvane:open-settings", listen);
    }
  });
});
