import { act, waitFor } from "@testing-library/react";
import { Profiler } from "react";
import type { Message, ServerEvent } from "../api/types";
import { THEO, renderWorkspace, room } from "../workspace/testHarness";
import { MessageRow } from "./MessageRow";
import { MessageRowScope } from "./rowScope";

/*
 * The rows of the open room draw again for what they show, not for every event of the workspace:
 * with hundreds of rows loaded, a message elsewhere that woke each of them would cost the page
 * far more than a frame.
 */

const shown: Message = {
  id: "m1",
  roomId: "r1",
  parentId: null,
  authorMemberId: THEO.id,
  kind: "message",
  body: "see #r2",
  createdAt: "2025-01-02T10:00:00.000Z",
};

function renderRows() {
  let draws = 0;
  const harness = renderWorkspace({
    conversations: [room("r1"), room("r2"), room("r3")],
    children: (
      <MessageRowScope>
        <Profiler id="rows" onRender={() => (draws += 1)}>
          <MessageRow message={shown} inRoom />
          <MessageRow message={{ ...shown, id: "m2", body: "hello" }} inRoom />
        </Profiler>
      </MessageRowScope>
    ),
  });
  return { harness, draws: () => draws };
}

const elsewhere = (id: string): ServerEvent => ({
  type: "message.created",
  message: { ...shown, id, roomId: "r2", body: "busy over here", authorMemberId: THEO.id },
});

describe("the rows of the open room", () => {
  it("do not draw again for unread counts in other rooms", async () => {
    const { harness, draws } = renderRows();
    await waitFor(() => expect(harness.workspace().state.ready).toBe(true));
    act(() => harness.workspace().setActiveConversation("r1"));
    const before = draws();
    for (const id of ["e1", "e2", "e3"]) await act(async () => harness.stream.event(elsewhere(id)));
    expect(harness.workspace().state.conversations.get("r2")!.unread).toBe(3);
    expect(draws()).toBe(before);
  });

  it("draw again when a room they may name is renamed", async () => {
    const { harness, draws } = renderRows();
    await waitFor(() => expect(harness.workspace().state.ready).toBe(true));
    const before = draws();
    await act(async () => harness.stream.event({ type: "conversation.updated", conversation: room("r2", { name: "release" }) } as ServerEvent));
    expect(harness.workspace().rooms.map((r) => r.name)).toContain("release");
    expect(draws()).toBeGreaterThan(before);
  });
});
