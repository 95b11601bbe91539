import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { Conversation, Member } from "../api/types";
import { ApiError } from "../api/request";
import { ToastProvider } from "../ui";
import { WorkspaceContext, type WorkspaceValue } from "../workspace/context";
import { HuddleContext, type HuddleContextValue } from "./context";
import { dayLabel, historyRows, HuddlesPage } from "./HuddlesPage";
import { MeetingsContext, type MeetingsContextValue } from "./meetingsContext";
import type { PassedMeeting } from "./meetingTime";
import type { Meeting } from "./meetingTypes";
import { existingDm } from "./StartHuddleDialog";
import { huddle } from "./testHuddle";
import type { HuddleRecord } from "./types";
import { PersistentMap } from "../lib/persistentMap";

const people: Member[] = [
  { id: "me", kind: "human", handle: "maya", displayName: "Maya Chen" },
  { id: "theo", kind: "human", handle: "theo", displayName: "Theo Park" },
];

const ended = (id: string, fields: Partial<HuddleRecord>) => huddle({ id, status: "ended", startedAt: "2026-03-10T09:00:00Z", endedAt: "2026-03-10T09:10:00Z", ...fields });
const passedMeeting = { key: "m1:x", meeting: { id: "m1", title: "Retro", roomId: "r1", hostId: "me", startsAt: "2026-03-10T10:00:00Z", endsAt: "2026-03-10T10:30:00Z", opensAt: "2026-03-10T09:50:00Z", invitees: [] } as unknown as Meeting } satisfies PassedMeeting;

function renderPage(history: () => Promise<unknown>, passed: PassedMeeting[] = []) {
  const h = { available: true, supported: true, live: {}, current: null, api: { history }, byRoom: () => undefined } as unknown as HuddleContextValue;
  const m = { available: true, upcoming: [], passed, schedule: () => undefined } as unknown as MeetingsContextValue;
  const ws = {
    me: people[0],
    people,
    state: { workspace: { id: "w1" }, conversations: PersistentMap.from({ r1: { id: "r1", kind: "room", name: "general", memberIds: ["me", "theo"] } }), archived: {} },
    capabilities: {},
    member: (id: string) => people.find((p) => p.id === id),
    displayName: (id: string) => people.find((p) => p.id === id)?.displayName ?? "",
    conversationTitle: () => "",
  } as unknown as WorkspaceValue;
  render(
    <ToastProvider>
      <WorkspaceContext.Provider value={ws}>
        <HuddleContext.Provider value={h}>
          <MeetingsContext.Provider value={m}>
            <HuddlesPage />
          </MeetingsContext.Provider>
        </HuddleContext.Provider>
      </WorkspaceContext.Provider>
    </ToastProvider>,
  );
}

describe("the huddles page", () => {
  it("treats a server without history as an empty one, without a toast", async () => {
    renderPage(() => Promise.reject(new ApiError("Not found.", 404)));
    expect(await screen.findByText("Huddles you're in show here once they end.")).toBeTruthy();
    expect(screen.queryByText("Not found.")).toBeNull();
  });

  it("shows a failure other than 404 as a toast", async () => {
    renderPage(() => Promise.reject(new ApiError("The server is busy.", 503)));
    expect(await screen.findByText("The server is busy.")).toBeTruthy();
  });

  it("filters Missed to the huddles the user missed, hiding occurrences nobody joined", async () => {
    const history = [ended("a", { people: ["theo"], missed: ["me"], startedBy: "theo" }), ended("b", { people: ["me", "theo"] })];
    renderPage(() => Promise.resolve({ huddles: history, nextBefore: null }), [passedMeeting]);
    expect(await screen.findByText("Retro")).toBeTruthy();
    expect(screen.getByText("You missed it: Theo rang you")).toBeTruthy();
    expect(screen.getByText("With Theo")).toBeTruthy();
    fireEvent.click(screen.getByRole("radio", { name: "Missed" }));
    expect(screen.queryByText("Retro")).toBeNull();
    expect(screen.queryByText("With Theo")).toBeNull();
    expect(screen.getByText("You missed it: Theo rang you")).toBeTruthy();
  });
});

describe("history rows", () => {
  it("leaves out an occurrence that was held, and one older than the loaded pages when more wait", () => {
    const held = ended("c", { meetingId: "m1", startedAt: "2026-03-10T10:02:00Z" });
    expect(historyRows([held], [passedMeeting], "all", "me", false, {}).map((r) => r.kind)).toEqual(["huddle"]);
    const newer = ended("d", { startedAt: "2026-03-11T09:00:00Z" });
    expect(historyRows([newer], [passedMeeting], "all", "me", true, {}).map((r) => r.kind)).toEqual(["huddle"]);
    expect(historyRows([newer], [passedMeeting], "all", "me", false, {}).map((r) => r.kind)).toEqual(["huddle", "passed"]);
  });

  it.each([
    [new Date(2026, 2, 10, 8), "Today"],
    [new Date(2026, 2, 9, 23), "Yesterday"],
    [new Date(2026, 2, 11, 1), "Tomorrow"],
    [new Date(2026, 2, 13), "Friday, March 13"],
    [new Date(2025, 11, 31), "Wednesday, December 31, 2025"],
  ])("dayLabel(%s)", (date, label) => {
    expect(dayLabel(date, new Date(2026, 2, 10, 12), "en-US")).toBe(label);
  });
});

describe("starting with people", () => {
  const dm = (id: string, memberIds: string[], extra: Partial<Conversation> = {}) => ({ id, kind: "dm", memberIds, ...extra }) as Conversation;
  it("reuses the direct message of exactly those people", () => {
    const list = [dm("d1", ["me", "theo"]), dm("d2", ["me", "theo", "priya"]), dm("d3", ["me", "priya"], { archivedAt: "2026-01-01" })];
    expect(existingDm(list, "me", ["theo"])?.id).toBe("d1");
    expect(existingDm(list, "me", ["priya", "theo"])?.id).toBe("d2");
    expect(existingDm(list, "me", ["priya"])).toBeUndefined();
  });
});
