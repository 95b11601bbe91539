import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ToastProvider } from "../ui";
import { WorkspaceContext, type WorkspaceValue } from "../workspace/context";
import { HuddleContext, type HuddleContextValue } from "./context";
import { MeetingsContext, type MeetingsContextValue } from "./meetingsContext";
import type { Meeting } from "./meetingTypes";
import { ScheduleHuddleDialog } from "./ScheduleHuddleDialog";
import { meeting, people } from "./testHuddle";
import { PersistentMap } from "../lib/persistentMap";


afterEach(() => vi.useRealTimers());

function renderDialog(target: { roomId?: string; meeting?: Meeting }) {
  const calls: string[] = [];
  const answer = (name: string) =>
    vi.fn(async (...args: unknown[]) => {
      calls.push(`${name} ${JSON.stringify(name === "create" ? args[0] : args.slice(1))}`);
      return meeting();
    });
  const api = { create: answer("create"), update: answer("update"), invite: answer("invite"), uninvite: answer("uninvite") };
  const m = { upcoming: [], api, upsert: vi.fn(), schedule: vi.fn() } as unknown as MeetingsContextValue;
  const h = { api: { history: () => Promise.reject(new Error("none")) } } as unknown as HuddleContextValue;
  const ws = {
    me: people[0],
    people,
    state: { workspace: { id: "w1", capabilities: { features: [] } }, conversations: PersistentMap.from({ r1: { id: "r1", kind: "room", name: "general", memberIds: ["me", "theo"] } }), archived: {} },
    capabilities: { features: [] },
    member: (id: string) => people.find((p) => p.id === id),
    displayName: (id: string) => people.find((p) => p.id === id)?.displayName ?? "",
    conversationTitle: () => "",
  } as unknown as WorkspaceValue;
  const onClose = vi.fn();
  render(
    <ToastProvider>
      <WorkspaceContext.Provider value={ws}>
        <HuddleContext.Provider value={h}>
          <MeetingsContext.Provider value={m}>
            <ScheduleHuddleDialog target={target} onClose={onClose} />
          </MeetingsContext.Provider>
        </HuddleContext.Provider>
      </WorkspaceContext.Provider>
    </ToastProvider>,
  );
  return { calls, onClose };
}

describe("the schedule dialog", () => {
  it("saves an edit as update, then invite, then each uninvite, in that order", async () => {
    const { calls, onClose } = renderDialog({ meeting: meeting() });
    fireEvent.click(screen.getByRole("button", { name: "Who's coming" }));
    fireEvent.click(screen.getByRole("button", { name: "Remove Theo Park" }));
    fireEvent.click(screen.getByRole("option", { name: /Priya Nair/ }));
    // Only the people changed: nobody is told unless asked.
    expect((screen.getByRole("checkbox", { name: /Let everyone invited know about the change/ }) as HTMLInputElement).checked).toBe(false);
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Save" })));
    expect(calls.map((c) => c.split(" ")[0])).toEqual(["update", "invite", "uninvite"]);
    expect(calls.slice(1)).toEqual(['invite [["priya"]]', 'uninvite ["theo"]']);
    expect(onClose).toHaveBeenCalled();
  });

  it("with nobody invited and no conversation, asks for someone and cannot be saved", () => {
    renderDialog({});
    fireEvent.change(screen.getByRole("textbox", { name: "Name" }), { target: { value: "Plan" } });
    fireEvent.click(screen.getByRole("button", { name: "Who's coming" }));
    expect(screen.getByText("Pick at least one person.")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Schedule it" }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText("It gets its own conversation with you and the people you invite, for its chat and notes.")).toBeTruthy();
  });

  it("moves a passed time when today is picked again, and sends the exact body of a new huddle in a conversation", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    vi.setSystemTime(new Date(2030, 2, 4, 16, 52));
    const { calls } = renderDialog({ roomId: "r1" });
    expect((screen.getByRole("textbox", { name: "Name" }) as HTMLInputElement).value).toBe("Huddle in #general");
    // Tomorrow at 07:00, then back to today: the passed time moves to the next quarter hour after now.
    fireEvent.click(screen.getByRole("button", { name: "Tomorrow" }));
    fireEvent.click(screen.getByRole("tab", { name: "Morning" }));
    fireEvent.click(screen.getByRole("button", { name: "7:00 AM" }));
    fireEvent.click(screen.getByRole("button", { name: "Today" }));
    expect(screen.getByRole("button", { name: /^5:15 PM/ }).getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: "Who's coming" }));
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Schedule it" })));
    expect(JSON.parse(calls[0]!.slice("create ".length))).toEqual({
      title: "Huddle in #general",
      description: "",
      startsAt: new Date(2030, 2, 4, 17, 15).toISOString(),
      durationMinutes: 30,
      timeZone: Intl.DateTimeFormat().resolvedOptions().timeZone,
      repeat: null,
      repeatUntil: null,
      remindMinutes: 10,
      notify: true,
      roomId: "r1",
      invite: { memberIds: [] },
    });
  });
});
