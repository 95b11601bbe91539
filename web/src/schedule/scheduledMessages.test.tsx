import { act, fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { emitWorkspaceEvent } from "../api/events";
import { renderWorkspace, room } from "../workspace/testHarness";
import { ScheduledMessagesEntry } from "./ScheduledMessages";
import type { ScheduledMessage } from "./scheduledList";

const item = (body: string, fields: Partial<ScheduledMessage> = {}): ScheduledMessage => ({
  id: "s1",
  roomId: "general",
  parentId: null,
  body,
  sendAt: "2030-06-10T10:00:00Z",
  status: "scheduled",
  ...fields,
});
const changed = (scheduled: ScheduledMessage) => act(() => emitWorkspaceEvent({ type: "scheduled.changed", scheduled } as never));

describe("scheduled messages", () => {
  it("keeps a change heard while the first load was on its way, and edits the message as it is now", async () => {
    let answer: (list: ScheduledMessage[]) => void = () => undefined;
    const scheduled = vi.fn(() => new Promise<ScheduledMessage[]>((resolve) => (answer = resolve)));
    renderWorkspace({ conversations: [room("general")], prepare: (api) => Object.assign(api, { scheduled }), children: <ScheduledMessagesEntry onOpen={() => undefined} /> });
    await vi.waitFor(() => expect(scheduled).toHaveBeenCalled());

    // Edited in another window while the list loads; the load answers what the server had before.
    changed(item("Second thoughts"));
    await act(async () => answer([item("First draft"), item("Later", { id: "s2", sendAt: "2030-06-11T10:00:00Z" })]));
    fireEvent.click(await screen.findByRole("button", { name: /Scheduled/ }));
    const dialog = await screen.findByRole("dialog", { name: "Scheduled messages" });
    expect(dialog).toHaveTextContent("Second thoughts");
    expect(dialog).not.toHaveTextContent("First draft");

    changed(item("Third take"));
    const first = within(dialog).getAllByRole("listitem")[0]!;
    fireEvent.click(within(first).getByRole("button", { name: "Edit" }));
    expect(within(first).getByRole("textbox", { name: "Message" })).toHaveValue("Third take");
  });
});
