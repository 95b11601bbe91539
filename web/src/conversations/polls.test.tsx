import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Message } from "../api/types";
import { ME, renderWorkspace } from "../workspace/testHarness";
import { PollCard } from "./polls";

const client = vi.hoisted(() => ({ addPollOption: vi.fn(), poll: vi.fn(() => Promise.resolve({})) }));
vi.mock("../commands/commandsClient", () => ({ commandsClient: () => client }));

const message = {
  id: "m1",
  conversationId: "general",
  authorMemberId: ME.id,
  body: "Poll: Lunch?",
  createdAt: "2026-01-01T10:00:00Z",
  poll: {
    question: "Lunch?",
    allowAdding: true,
    options: [
      { id: "a", text: "Tacos", votes: 0, voterIds: [] },
      { id: "b", text: "Soup", votes: 0, voterIds: [] },
    ],
  },
} as unknown as Message;

describe("adding an answer to a poll", () => {
  it("keeps the answer in its field when the call fails or is still on its way, and closes once it is in", async () => {
    renderWorkspace({ children: <PollCard message={message} /> });
    fireEvent.click(await screen.findByRole("button", { name: "Add an answer" }));
    const field = screen.getByRole("textbox", { name: "Another answer" });
    fireEvent.change(field, { target: { value: "Noodles" } });

    client.addPollOption.mockRejectedValueOnce(new Error("The poll is closed."));
    fireEvent.keyDown(field, { key: "Enter" });
    expect(await screen.findByText("The poll is closed.")).toBeInTheDocument();
    expect(screen.getByRole("textbox", { name: "Another answer" })).toHaveValue("Noodles");

    // A second Enter while the first is on its way is skipped, and closes nothing.
    let answer: (value: object) => void = () => undefined;
    client.addPollOption.mockReturnValueOnce(new Promise((resolve) => (answer = resolve)));
    fireEvent.keyDown(field, { key: "Enter" });
    fireEvent.keyDown(field, { key: "Enter" });
    await act(async () => undefined);
    expect(client.addPollOption).toHaveBeenCalledTimes(2);
    expect(screen.getByRole("textbox", { name: "Another answer" })).toHaveValue("Noodles");

    await act(async () => answer({}));
    await waitFor(() => expect(screen.queryByRole("textbox", { name: "Another answer" })).toBeNull());
    expect(screen.getByRole("button", { name: "Add an answer" })).toBeInTheDocument();
  });
});

describe("a poll the server sends malformed", () => {
  it("draws the answers it can read and leaves out the others", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const odd = {
      ...message,
      poll: {
        question: "Lunch?",
        options: [
          { id: "a", text: { html: "<b>Tacos</b>" }, votes: 0, voterIds: [] },
          { id: "b", text: "Soup", votes: "many", voterIds: [{ id: "theo" }, "constructor"] },
          null,
        ],
      },
    } as unknown as Message;
    renderWorkspace({ children: <PollCard message={odd} /> });
    expect(await screen.findByText("Soup")).toBeTruthy();
    expect(screen.getAllByRole("listitem")).toHaveLength(1);
    vi.restoreAllMocks();
  });
});
