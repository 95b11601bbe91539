import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import type { Message } from "../api/types";
import { renderWorkspace, room, THEO } from "../workspace/testHarness";
import { ThreadPane } from "./ThreadPane";

const root: Message = { id: "root", roomId: "r1", parentId: null, authorMemberId: THEO.id, kind: "message", body: "Shall we ship?", createdAt: "2025-01-02T10:00:00.000Z", replyCount: 1 };
const reply: Message = { ...root, id: "rep", parentId: "root", body: "Yes, today.", replyCount: 0 };

describe("the thread pane's loading", () => {
  it("shows why a thread didn't load, with Try again, and the replies once it does", async () => {
    const harness = renderWorkspace({
      conversations: [room("r1")],
      prepare: (api) => {
        api.messages.mockImplementation(() => Promise.resolve([root]));
        api.thread.mockImplementationOnce(() => Promise.reject(new Error("The server answered 500.")));
      },
      children: <ThreadPane rootId="root" onClose={() => {}} />,
    });
    await waitFor(() => expect(harness.workspace().state.ready).toBe(true));
    await act(() => harness.workspace().loadConversation("r1"));
    const pane = screen.getByRole("complementary", { name: "Thread" });
    const alert = await within(pane).findByRole("alert");
    expect(alert).toHaveTextContent("The server answered 500.");

    harness.api.thread.mockImplementation(() => Promise.resolve({ root, replies: [reply] }));
    fireEvent.click(within(alert).getByRole("button", { name: "Try again" }));
    await waitFor(() => expect(within(pane).queryByRole("alert")).toBeNull());
    await waitFor(() => expect(harness.workspace().state.replies.root).toEqual([reply]));
  });
});
