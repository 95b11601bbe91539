import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { ToastProvider } from "../ui";
import { WorkspaceContext, type WorkspaceValue } from "../workspace/context";
import { HuddleContext, type HuddleContextValue } from "./context";
import { HuddleStage } from "./HuddleStage";
import type { HuddleMedia, HuddleMediaView } from "./media";
import { MeetingsContext, type MeetingsContextValue } from "./meetingsContext";
import type { Meeting } from "./meetingTypes";
import { huddle } from "./testHuddle";
import type { HuddleRecord } from "./types";
import { PersistentMap } from "../lib/persistentMap";

// The stage as a guest and as someone who manages the huddle's guests.

const view: HuddleMediaView = {
  phase: "live",
  muted: false,
  cameraOn: false,
  sharing: false,
  speaking: [],
  silent: [],
  present: ["me", "theo", "guest:g1"],
  videos: [],
  soundBlocked: false,
  error: null,
  allowed: { camera: true, screen: true, reactions: true },
};
const media = {
  subscribe: () => () => undefined,
  snapshot: () => view,
  onData: () => () => undefined,
  onReaction: () => () => undefined,
  sendData: () => undefined,
  track: () => undefined,
} as unknown as HuddleMedia;

const GENERAL = { id: "r1", kind: "room", name: "general", createdBy: "theo", memberIds: ["me", "theo"] };

function setup(options: { member: boolean; record: Partial<HuddleRecord>; meeting?: Partial<Meeting> }) {
  const api = { removeGuest: vi.fn(() => Promise.resolve({})), lock: vi.fn(() => Promise.resolve({})), admitGuest: vi.fn(), denyGuest: vi.fn() };
  const record = huddle({ participants: [{ memberId: "me" }, { memberId: "theo" }], cardMessageId: "m1", ...options.record });
  const ws = {
    me: { id: "me", kind: "human", role: "member", handle: "maya", displayName: "Maya Chen" },
    state: { conversations: PersistentMap.from(options.member ? { r1: GENERAL } : {}), archived: {}, workspace: { id: "w1" } },
    displayName: (id: string) => ({ me: "Maya Chen", theo: "Theo Park" })[id] ?? "",
    member: () => undefined,
    conversationTitle: () => "",
    agents: [],
  } as unknown as WorkspaceValue;
  const h = {
    current: record,
    view,
    media,
    member: options.member,
    rejoining: false,
    aloneLeft: null,
    expanded: false,
    agentsOffered: false,
    notesAvailable: false,
    agentViews: [],
    api,
    leave: vi.fn(),
    end: vi.fn(),
  } as unknown as HuddleContextValue;
  const meetings = { meetings: options.meeting ? { mt1: { id: "mt1", hostId: "me", access: "invited", linkGuests: false, link: null, ...options.meeting } } : {} } as unknown as MeetingsContextValue;
  render(
    <ToastProvider>
      <WorkspaceContext.Provider value={ws}>
        <HuddleContext.Provider value={h}>
          <MeetingsContext.Provider value={meetings}>
            <HuddleStage onGoTo={() => undefined} pane={null} onPane={() => undefined} />
          </MeetingsContext.Provider>
        </HuddleContext.Provider>
      </WorkspaceContext.Provider>
    </ToastProvider>,
  );
  return { api };
}

describe("the huddle stage", () => {
  it("shows a guest no way to the conversation, a thread button that says why it is off, and no More menu", () => {
    setup({ member: false, record: {} });
    expect(document.querySelector(".hw-header__place")?.tagName).toBe("SPAN");
    expect(screen.queryByTitle(/^Go to/)).toBeNull();
    const thread = screen.getByRole("button", { name: "Only people in the conversation see the huddle's thread" }) as HTMLButtonElement;
    expect(thread.disabled).toBe(true);
    expect(screen.queryByRole("button", { name: "More" })).toBeNull();
  });

  it("gives the host of a scheduled huddle, as a guest, the More menu with the lock and the invitees' link", async () => {
    const { api } = setup({ member: false, record: { meetingId: "mt1" }, meeting: { link: "https://harbor.example/h/abc" } });
    fireEvent.click(screen.getByRole("button", { name: "More" }));
    const menu = screen.getByRole("menu");
    expect(within(menu).getAllByRole("menuitem").map((item) => item.textContent)).toEqual(["Copy the huddle's link · invitees only", "Lock the huddle"]);
    await act(async () => fireEvent.click(within(menu).getByRole("menuitem", { name: "Lock the huddle" })));
    expect(api.lock).toHaveBeenCalledWith("h1", true);
    expect(await screen.findByText("Locked: nobody new can join.")).toBeTruthy();
  });

  it("lets a member remove a link guest, and shows one waiting row with 3 more of four", async () => {
    const waiting = ["Ana", "Ben", "Cy", "Dee"].map((name, i) => ({ id: `w${i}`, name }));
    const { api } = setup({ member: true, record: { webGuests: [{ id: "g1", identity: "guest:g1", name: "Sam Ortiz" }], waiting } });
    expect(screen.getByRole("group", { name: "Sam Ortiz" })).toBeTruthy();
    expect(screen.getByText("3 more waiting · See all")).toBeTruthy();
    expect(screen.getAllByRole("button", { name: "Admit" })).toHaveLength(1);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Remove Sam Ortiz from the huddle" })));
    expect(api.removeGuest).toHaveBeenCalledWith("h1", "g1");
    expect(await screen.findByText("Sam Ortiz was removed from the huddle.")).toBeTruthy();
    // A member who doesn't manage the room may not end the huddle for everyone.
    fireEvent.click(screen.getByRole("button", { name: "More" }));
    expect(within(screen.getByRole("menu")).getAllByRole("menuitem").map((item) => item.textContent)).toEqual(["Go to #general"]);
  });
});
