import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Member } from "../../api/types";
import type { OwnerAccess } from "../ownerAccessApi";
import { OwnerAccessSection } from "./OwnerAccessSection";
import { fakeRunWorkspace, MEMBERS, RunProviders } from "./testRuns";

const calls = vi.hoisted(() => ({ access: vi.fn(), saveAccess: vi.fn(), revoke: vi.fn() }));
vi.mock("../ownerAccessApi", () => ({ ownerAccessApi: () => calls }));

const mine = { ...MEMBERS.mine, agent: { ...MEMBERS.mine!.agent, runtime: "claude-code" } } as Member;
const data = (fields: Partial<OwnerAccess["settings"]> = {}, grants: OwnerAccess["grants"] = []): OwnerAccess => ({
  settings: { othersReach: "folder", managersAnswer: false, messageTeammates: "confirm", postElsewhere: "confirm", ...fields },
  grants,
  canEdit: true,
});

function show(agent: Member = mine) {
  return render(
    <RunProviders workspace={fakeRunWorkspace()}>
      <OwnerAccessSection agent={agent} />
    </RunProviders>,
  );
}

describe("OwnerAccessSection", () => {
  beforeEach(() => Object.values(calls).forEach((c) => c.mockReset()));

  it("sends only the changed setting, shows the answer and toasts; takes access back by first name", async () => {
    const grant = { id: "g1", requesterId: "ann", access: { folders: [{ path: "~/api", edit: false }], commands: [], web: [] }, scope: "always", expiresAt: null, createdAt: new Date().toISOString() };
    calls.access.mockResolvedValue(data({}, [grant]));
    calls.saveAccess.mockResolvedValue(data({ managersAnswer: true }, [grant]));
    calls.revoke.mockResolvedValue(data({ managersAnswer: true }));
    show();
    expect(await screen.findByText("Ann Lee: read access to ~/api")).toBeTruthy();
    expect(screen.getByText(/^Until you take it back · given/)).toBeTruthy();
    expect(screen.getByText("When someone else needs more, it asks you, and you decide on a card.")).toBeTruthy();
    fireEvent.click(screen.getByRole("switch", { name: /People who manage it can answer too/ }));
    await screen.findByText("Managers can answer");
    expect(calls.saveAccess).toHaveBeenCalledWith("mine", { managersAnswer: true });
    fireEvent.click(screen.getByRole("button", { name: "Take back" }));
    await screen.findByText("Taken back from Ann");
    expect(await screen.findByText("Nothing yet. When someone it's shared with needs more, it asks you.")).toBeTruthy();
  });

  it("shows a failed load as the section, and a failed save as a toast that changes nothing", async () => {
    calls.access.mockRejectedValueOnce(new Error("The server is down."));
    const first = show();
    expect(await screen.findByRole("alert")).toHaveProperty("textContent", "The server is down.");
    first.unmount();

    calls.access.mockResolvedValue(data());
    calls.saveAccess.mockRejectedValue(new Error("Only the agent's owner can change this."));
    show();
    fireEvent.click(await screen.findByRole("radio", { name: /Send it/ }));
    await screen.findByText("Only the agent's owner can change this.");
    await waitFor(() => expect((screen.getByRole("radio", { name: /Ask me first.*exact question/ }) as HTMLInputElement).checked).toBe(true));
  });

  it("offers no posting section on a server without it, and keeps a full-access agent's reach fixed", async () => {
    const settings = data();
    delete settings.settings.postElsewhere;
    calls.access.mockResolvedValue(settings);
    show({ ...mine, agent: { ...mine.agent!, accessLevel: "full" } } as Member);
    await screen.findByText("Asking teammates for you");
    expect(screen.queryByText("Posting in other conversations for you")).toBeNull();
    expect(screen.getByText("It has full access, so it reaches whatever your computer can for anyone you share it with.")).toBeTruthy();
    expect((screen.getByRole("radio", { name: /As far as its access reaches/ }) as HTMLInputElement).disabled).toBe(true);
  });
});
