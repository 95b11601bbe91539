import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createApiClient } from "../api/client";
import type { Member } from "../api/types";
import { ME, THEO, renderWorkspace, type HarnessOptions } from "../workspace/testHarness";
import { ProfileCardProvider } from "./ProfileCardProvider";
import { StatusEmoji } from "./StatusEmoji";

const PRIYA: Member = { id: "priya", kind: "human", handle: "priya", displayName: "Priya Nair", title: "Product manager" };

function renderCards(members: Member[], prepare?: HarnessOptions["prepare"]) {
  const onMessage = vi.fn<(id: string) => void>();
  const harness = renderWorkspace({
    members,
    prepare,
    children: (
      <ProfileCardProvider onMessage={onMessage} onOpenAgent={() => {}} onEditProfile={() => {}}>
        <span className="qv-mention" data-profile-handle="theo">
          @theo
        </span>
        <button type="button" className="qv-msg__who" data-profile-handle="priya">
          Priya
        </button>
        <span data-testid="theo-name">
          Theo <StatusEmoji handle="theo" />
        </span>
      </ProfileCardProvider>
    ),
  });
  return { ...harness, onMessage };
}

describe("profile cards", () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it("open as before when the members' answer, or an event, holds someone whose handle is a number", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const odd = { id: "odd", kind: "human", handle: 42, displayName: "Odd", status: { emoji: "🚌", text: "Commuting", expiresAt: null }, photoUrl: "/p.png" };
    vi.stubGlobal("fetch", vi.fn(async () => new Response(JSON.stringify([ME, THEO, PRIYA, odd]), { status: 200 })));
    const server = createApiClient("https://harbor.example", "tok", "w1");
    const { workspace, stream } = renderCards([], (api) => api.members.mockImplementation(() => server.members()));
    await waitFor(() => expect(workspace().state.members.priya).toBeTruthy());
    await act(async () => stream.event({ type: "member.updated", member: { ...odd, id: "odd2" } }));
    expect(Object.keys(workspace().state.members).sort()).toEqual(["me", "priya", "theo"]);
    fireEvent.click(screen.getByText("@theo"));
    expect(await screen.findByRole("dialog", { name: "Theo Park's profile" })).toBeInTheDocument();
  });

  it("opens on a click, and a hover elsewhere never replaces the clicked card", async () => {
    const { workspace, onMessage } = renderCards([ME, THEO, PRIYA]);
    await waitFor(() => expect(workspace().state.members.priya).toBeTruthy());
    fireEvent.click(screen.getByText("@theo"));
    expect(await screen.findByRole("dialog", { name: "Theo Park's profile" })).toBeInTheDocument();

    vi.useFakeTimers();
    fireEvent.pointerOver(screen.getByText("Priya"), { pointerType: "mouse" });
    act(() => void vi.advanceTimersByTime(1000));
    vi.useRealTimers();
    expect(screen.queryByRole("dialog", { name: "Priya Nair's profile" })).toBeNull();
    expect(screen.getByRole("dialog", { name: "Theo Park's profile" })).toBeInTheDocument();

    // Its action closes it first, then starts the conversation.
    fireEvent.click(screen.getByRole("button", { name: "Message" }));
    expect(onMessage).toHaveBeenCalledWith("theo");
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  });

  it("opens a brief card on hover after a moment and closes it when the pointer leaves", async () => {
    const { workspace } = renderCards([ME, THEO, PRIYA]);
    await waitFor(() => expect(workspace().state.members.priya).toBeTruthy());
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const author = screen.getByText("Priya");
    fireEvent.pointerOver(author, { pointerType: "mouse" });
    act(() => void vi.advanceTimersByTime(300));
    expect(screen.queryByRole("dialog")).toBeNull();
    act(() => void vi.advanceTimersByTime(200));
    expect(await screen.findByRole("dialog", { name: "Priya Nair's profile" })).toBeInTheDocument();
    fireEvent.pointerOut(author, { pointerType: "mouse" });
    act(() => void vi.advanceTimersByTime(300));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  });

  it("takes a status away from names soon after it ends", async () => {
    const ends = new Date(Date.now() + 3_000).toISOString();
    const { workspace } = renderCards([ME, { ...THEO, status: { emoji: "🚌", text: "Commuting", expiresAt: ends } }]);
    await waitFor(() => expect(workspace().state.members.theo).toBeTruthy());
    const name = screen.getByTestId("theo-name");
    await waitFor(() => expect(name.querySelector('[aria-label^="Status: Commuting"]')).not.toBeNull());
    await waitFor(() => expect(name.querySelector(".qv-status")).toBeNull(), { timeout: 5_000 });
  });
});
