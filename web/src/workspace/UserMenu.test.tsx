import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { Member } from "../api/types";
import { ME, THEO, renderWorkspace } from "./testHarness";
import { UserMenu } from "./UserMenu";

const agent = (id: string, ownerMemberId: string, shareMode: "everyone" | "people" | "private", sharedWith: string[] = []): Member => ({
  id,
  kind: "agent",
  handle: id,
  displayName: id,
  agent: { ownerMemberId, runtime: "claude-code", gatewayId: null, shareMode, shares: sharedWith.map((memberId) => ({ memberId, permission: "use" })) },
});

describe("the account menu", () => {
  it("counts the agents the Agents page lists: mine and those shared with me, not a teammate's private ones", async () => {
    const members = [
      ME,
      THEO,
      agent("scout", ME.id, "private"),
      agent("quill", THEO.id, "everyone"),
      agent("lark", THEO.id, "people", [ME.id]),
      agent("wren", THEO.id, "private"),
      agent("finch", THEO.id, "people", ["priya"]),
    ];
    renderWorkspace({ members, children: <UserMenu openSettings={() => {}} /> });
    await waitFor(() => expect(screen.getByText("Settings & account")).toBeInTheDocument());
    await userEvent.click(screen.getByRole("button", { name: /Settings & account/ }));
    const item = await screen.findByRole("menuitem", { name: /Agents/ });
    expect(item.querySelector(".qv-umenu__trail")).toHaveTextContent(/^3$/);
  });
});
