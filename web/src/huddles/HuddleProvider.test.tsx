import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ServerEvent } from "../api/types";
import { ApiError } from "../api/request";
import { ToastProvider } from "../ui";
import { WorkspaceContext, type WorkspaceValue } from "../workspace/context";
import { useHuddles, type HuddleContextValue } from "./context";
import { HuddleProvider } from "./HuddleProvider";
import { LOST_CONNECTION, type HuddleMedia, type HuddleMediaView } from "./media";
import type { HuddleJoinAnswer, HuddleRecord } from "./types";
import { huddle } from "./testHuddle";
import { useMeetings, type MeetingsContextValue } from "./meetingsContext";
import type { Meeting } from "./meetingTypes";
import { PersistentMap } from "../lib/persistentMap";
import { leaveHuddleForCall } from "../voice/context";

const side = vi.hoisted(() => ({ listeners: new Set<(event: ServerEvent) => void>() }));
vi.mock("../api/events", () => ({
  onSideEvent: (listener: (event: ServerEvent) => void) => {
    side.listeners.add(listener);
    return () => side.listeners.delete(listener);
  },
}));
const sounds = vi.hoisted(() => ({ ring: vi.fn(() => Promise.resolve(true)), notify: vi.fn(() => Promise.resolve()) }));
vi.mock("../workspace/notify", () => ({
  notify: sounds.notify,
  playHuddleRing: sounds.ring,
  playHuddleJoinLeave: vi.fn(() => Promise.resolve(true)),
  playNotificationSound: vi.fn(() => Promise.resolve(true)),
}));

const api = vi.hoisted(() => ({
  list: vi.fn(),
  join: vi.fn(),
  start: vi.fn(),
  leave: vi.fn(),
  decline: vi.fn(),
  get: vi.fn(),
}));
vi.mock("./api", () => ({ huddlesApi: () => api, keepAliveLeave: vi.fn() }));
vi.mock("./meetingTypes", async (original) => ({ ...(await original<object>()), meetingsApi: () => ({ list: () => Promise.resolve([]) }) }));

/** A media connection the test drives by hand. */
class FakeMedia {
  view: HuddleMediaView = {
    phase: "connecting",
    muted: false,
    cameraOn: false,
    sharing: false,
    speaking: [],
    silent: [],
    present: [],
    videos: [],
    soundBlocked: false,
    error: null,
    allowed: { camera: true, screen: true, reactions: true },
  };
  listeners = new Set<() => void>();
  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
  snapshot = () => this.view;
  set(patch: Partial<HuddleMediaView>) {
    this.view = { ...this.view, ...patch };
    for (const listener of [...this.listeners]) listener();
  }
  connect = vi.fn(async () => this.set({ phase: "live", present: ["me"] }));
  disconnect = vi.fn(() => this.set({ phase: "ended" }));
  setMuted = vi.fn();
}

const ROOM = { id: "r1", kind: "room" as const, name: "general", memberIds: ["me", "theo"] };
function workspace(): WorkspaceValue {
  return {
    account: { server: "https://harbor.example", token: "tok", userId: "u", name: "Maya", email: "m@x" },
    state: { workspace: { id: "w1", capabilities: { features: ["scheduled-huddles"] } }, conversations: PersistentMap.from({ r1: ROOM }), archived: {}, activeConversationId: "r1" },
    me: { id: "me", kind: "human", handle: "maya", displayName: "Maya Chen" },
    capabilities: { huddles: true, files: false, mail: false, maxUploadBytes: 0, transcription: "off" },
    connection: "online",
    api: { memberPresence: () => Promise.resolve({ onlineMemberIds: [], huddleMemberIds: [] }) },
    displayName: (id: string) => ({ me: "Maya Chen", theo: "Theo Park", scout: "Scout", quill: "Quill", reviewer: "Reviewer" })[id] ?? "",
    member: (id: string) => (id === "theo" ? { id, displayName: "Theo Park" } : undefined),
    agents: ["scout", "quill", "reviewer", "atlas"].map((id) => ({ id, kind: "agent", displayName: id[0]!.toUpperCase() + id.slice(1) })),
    conversationTitle: () => "dm",
  } as unknown as WorkspaceValue;
}

let context: HuddleContextValue;
let meetings: MeetingsContextValue | null;
function Probe() {
  context = useHuddles();
  meetings = useMeetings();
  return <span data-testid="rings">{context.ringing.length}</span>;
}

const medias: FakeMedia[] = [];
function renderProvider() {
  return render(
    <ToastProvider>
      <WorkspaceContext.Provider value={workspace()}>
        <HuddleProvider onOpen={() => undefined} supported createMedia={() => {
          const media = new FakeMedia();
          medias.push(media);
          return media as unknown as HuddleMedia;
        }}>
          <Probe />
        </HuddleProvider>
      </WorkspaceContext.Provider>
    </ToastProvider>,
  );
}

const answer = (fields: Partial<HuddleRecord> = {}): HuddleJoinAnswer => ({
  huddle: huddle({ participants: [{ memberId: "me" }], ...fields }),
  participantId: `p${medias.length + 1}`,
  connect: { url: "wss://media", token: "t" },
});
const emit = (event: Record<string, unknown>) => act(() => side.listeners.forEach((l) => l(event as ServerEvent)));
const flush = () => act(async () => {
  await Promise.resolve();
  await Promise.resolve();
});

beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: false });
  medias.length = 0;
  // The provider of the test before leaves its huddle as it unmounts.
  for (const call of Object.values(api)) call.mockClear();
  api.list.mockResolvedValue({ live: [], ringing: [] });
  api.leave.mockResolvedValue({});
  api.decline.mockResolvedValue({});
  sounds.ring.mockClear();
  localStorage.clear();
});
afterEach(() => {
  vi.useRealTimers();
  vi.clearAllMocks();
});

async function enter(fields: Partial<HuddleRecord> = {}) {
  api.start.mockResolvedValueOnce(answer(fields));
  act(() => context.start("r1"));
  await flush();
  await flush();
  return medias[medias.length - 1]!;
}

describe("the huddle session", () => {
  it("adds no ring for the huddle it is in; rings again from the second ring, up to 32 s from then", async () => {
    renderProvider();
    await flush();
    await enter();
    emit({ type: "huddle.ringing", huddle: huddle({ participants: [{ memberId: "me" }] }), invitedBy: "theo" });
    expect(screen.getByTestId("rings").textContent).toBe("0");

    emit({ type: "huddle.ringing", huddle: huddle({ id: "h2", roomId: "r1", ringing: ["me"] }), invitedBy: "theo" });
    expect(sounds.ring).toHaveBeenCalledTimes(1);
    await act(async () => void vi.advanceTimersByTime(10_000));
    const before = sounds.ring.mock.calls.length;
    emit({ type: "huddle.ringing", huddle: huddle({ id: "h3", roomId: "r1", ringing: ["me"] }), invitedBy: "theo" });
    expect(sounds.ring.mock.calls.length).toBe(before + 1);
    sounds.ring.mockClear();
    await act(async () => void vi.advanceTimersByTime(40_000));
    // 3200 ms apart for 32 s after the second ring started its cycle, then quiet.
    expect(sounds.ring.mock.calls.length).toBe(10);
  });

  it("stops rejoining at a 403 with the lost-connection toast and a leave", async () => {
    renderProvider();
    await flush();
    const media = await enter();
    api.join.mockRejectedValueOnce(new ApiError("Not allowed", 403));
    act(() => media.set({ phase: "ended", error: LOST_CONNECTION }));
    expect(context.rejoining).toBe(true);
    await act(async () => void vi.advanceTimersByTime(4000));
    await flush();
    await flush();
    expect(api.join).toHaveBeenCalledTimes(1);
    expect(context.currentRoomId).toBeNull();
    expect(api.leave).toHaveBeenCalledWith("h1");
    expect(screen.getByText(LOST_CONNECTION)).toBeTruthy();
  });

  it.each([
    ["a link guest keeps the user company", { webGuests: [{ id: "g1", identity: "guest:1", name: "Sam" }] }, ["me", "guest:1"], false],
    ["an agent does not", { agents: [{ agentId: "quill", addedBy: "me", connected: true }] }, ["me", "quill"], true],
  ])("alone: %s", async (_name, fields, present, alone) => {
    renderProvider();
    await flush();
    const media = await enter(fields);
    act(() => media.set({ present }));
    await act(async () => void vi.advanceTimersByTime(300_000 + 2000));
    expect(context.aloneLeft !== null).toBe(alone);
  });

  it("Stay at 12 s gives another 300 s before the countdown shows again", async () => {
    renderProvider();
    await flush();
    await enter();
    await act(async () => void vi.advanceTimersByTime(318_000));
    expect(context.aloneLeft).toBe(12);
    act(() => context.stayAlone());
    await act(async () => void vi.advanceTimersByTime(299_000));
    expect(context.aloneLeft).toBeNull();
    await act(async () => void vi.advanceTimersByTime(3000));
    expect(context.aloneLeft).not.toBeNull();
    expect(context.currentRoomId).toBe("r1");
  });

  it("a leave for the current participation with reason left clears it silently; another device's does not", async () => {
    renderProvider();
    await flush();
    await enter();
    emit({ type: "huddle.left", huddleId: "h1", participantId: "other", reason: "left" });
    expect(context.currentRoomId).toBe("r1");
    emit({ type: "huddle.left", huddleId: "h1", participantId: "p1", reason: "left" });
    expect(context.currentRoomId).toBeNull();
    expect(api.leave).not.toHaveBeenCalled();
  });

  it("a call with an agent leaves the huddle it is in; outside a huddle, and once unmounted, there is nothing to leave", async () => {
    const view = renderProvider();
    await flush();
    expect(leaveHuddleForCall()).toBe(false);
    await enter();
    let left = false;
    act(() => {
      left = leaveHuddleForCall();
    });
    expect(left).toBe(true);
    expect(api.leave).toHaveBeenCalledWith("h1");
    expect(context.currentRoomId).toBeNull();
    await enter();
    view.unmount();
    expect(leaveHuddleForCall()).toBe(false);
  });

  it("joining the huddle it is in only shows the window", async () => {
    renderProvider();
    await flush();
    await enter();
    act(() => context.hideWindow());
    act(() => context.join("h1"));
    expect(api.join).not.toHaveBeenCalled();
    expect(context.windowOpen).toBe(true);
  });
});

describe("agents in the huddle", () => {
  it("refuses a fourth agent with the three-agent sentence", async () => {
    renderProvider();
    await flush();
    const agents = ["scout", "quill", "reviewer"].map((agentId) => ({ agentId, addedBy: "theo", connected: true }));
    await enter({ agents });
    act(() => context.addAgent("atlas"));
    expect(screen.getByText("Scout, Quill and Reviewer are in this huddle. A huddle has up to 3 agents at a time: remove one to add another.")).toBeTruthy();
  });
});

describe("meeting reminders", () => {
  const meeting = { id: "mt1", title: "Design review", roomId: "r1", hostId: "theo", huddleId: "h9", invitees: [], repeat: null } as unknown as Meeting;
  const remind = (kind: "before" | "start") => emit({ type: "meeting.reminder", meeting, kind, occurrenceAt: "2026-03-10T09:00:00Z" });

  it("a start reminder while rung for its huddle adds no card but still notifies; one before the start adds a card", async () => {
    renderProvider();
    await flush();
    emit({ type: "huddle.ringing", huddle: huddle({ id: "h9", roomId: "r1", ringing: ["me"] }), invitedBy: "theo" });
    remind("start");
    expect(meetings?.reminders).toEqual([]);
    expect(sounds.notify).toHaveBeenLastCalledWith(expect.objectContaining({ kind: "needsYou", title: "Design review", body: "Starting now" }));
    remind("before");
    expect(meetings?.reminders.map((r) => r.kind)).toEqual(["before"]);
    expect(sounds.notify).toHaveBeenCalledTimes(2);
  });
});
