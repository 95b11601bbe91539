import { act, fireEvent, screen } from "@testing-library/react";
import type { Message } from "../api/types";
import { enqueueActionResult, readFormQueue } from "../conversations/relayActions";
import { renderWorkspace, ME } from "../workspace/testHarness";
import { PrivateBlockForms } from "./PrivateBlockForms";

const message = (id: string): Message => ({ id, roomId: "r1", parentId: null, authorMemberId: ME.id, kind: "message", body: "Deploy", createdAt: "2025-01-02T10:00:00.000Z" });
const relay = { id: "relay-deploys", name: "Deploys" };

describe("private forms under a message", () => {
  it("shows this viewer's waiting forms and answers for this message only, each dismissable", () => {
    act(() => {
      enqueueActionResult({ viewerId: ME.id, messageId: "m1", roomId: "r1", relay }, { private: { text: "**Last lines** of the log" } }, "later");
      enqueueActionResult({ viewerId: ME.id, messageId: "m1", roomId: "r1", relay }, { open: { title: "Roll back" } }, "later");
      enqueueActionResult({ viewerId: ME.id, messageId: "m2", roomId: "r1", relay }, { private: { text: "Another message's answer" } }, "later");
      enqueueActionResult({ viewerId: "someone", messageId: "m1", roomId: "r1", relay }, { private: { text: "Someone else's answer" } }, "later");
    });
    renderWorkspace({ children: <PrivateBlockForms message={message("m1")} /> });
    expect(screen.getByText("Deploys has a form for you · only you can see this")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Open “Roll back”" })).toBeInTheDocument();
    expect(screen.getByText("Last lines")).toBeInTheDocument();
    expect(screen.queryByText("Another message's answer")).toBeNull();
    expect(screen.queryByText("Someone else's answer")).toBeNull();

    const [dismissForm, dismissAnswer] = screen.getAllByRole("button", { name: "Dismiss" });
    fireEvent.click(dismissForm!);
    fireEvent.click(dismissAnswer!);
    expect(screen.queryByText(/has a form for you/)).toBeNull();
    expect(screen.queryByText("Last lines")).toBeNull();
    expect(readFormQueue().answers.map((a) => a.messageId)).toEqual(["m2", "m1"]);
  });
});
