import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Message } from "../api/types";
import { ToastProvider } from "../ui";
import { WorkspaceContext, type WorkspaceValue } from "../workspace/context";
import { MeetingCard } from "./MeetingCard";
import { MeetingsContext, type MeetingsContextValue } from "./meetingsContext";
import type { Meeting } from "./meetingTypes";
import { meeting, people } from "./testHuddle";

const standup = (fields: Partial<Meeting> = {}) => meeting({ title: "Standup", ...fields });

function renderCard(card: Meeting, available: boolean) {
  const schedule = vi.fn();
  const m = { available, meetings: {}, schedule, upsert: () => undefined, api: {} } as unknown as MeetingsContextValue;
  const ws = {
    me: people[0],
    member: (id: string) => people.find((p) => p.id === id),
    displayName: (id: string) => people.find((p) => p.id === id)?.displayName ?? "",
  } as unknown as WorkspaceValue;
  const message = { id: "msg1", roomId: "r1", scheduledHuddle: card } as unknown as Message;
  render(
    <ToastProvider>
      <WorkspaceContext.Provider value={ws}>
        <MeetingsContext.Provider value={m}>
          <MeetingCard message={message} />
        </MeetingsContext.Provider>
      </WorkspaceContext.Provider>
    </ToastProvider>,
  );
  return schedule;
}

describe("the meeting card", () => {
  it("lets its host edit it in the schedule dialog", () => {
    const card = standup();
    const schedule = renderCard(card, true);
    fireEvent.click(screen.getByRole("button", { name: "Edit" }));
    expect(schedule).toHaveBeenCalledWith({ meeting: card });
    expect(screen.getByRole("button", { name: "Cancel" })).toBeTruthy();
  });

  it.each([
    ["the host", standup(), "Edit"],
    ["an invitee", standup({ hostId: "theo", invitees: [{ memberId: "me", response: "none" }] }), "Going"],
  ])("offers %s no controls while scheduled huddles aren't available, but still reads", (_who, card, control) => {
    renderCard(card, false);
    expect(screen.getByText("Standup")).toBeTruthy();
    expect(screen.queryByRole("button", { name: control })).toBeNull();
    expect(screen.queryByRole("button", { name: "Cancel" })).toBeNull();
  });

  it("asks an invitee for an answer while available", () => {
    renderCard(standup({ hostId: "theo", invitees: [{ memberId: "me", response: "none" }] }), true);
    expect(screen.getByRole("group", { name: "Are you going?" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Edit" })).toBeNull();
  });
});
