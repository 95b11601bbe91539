import { render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Member } from "../../api/types";
import { ToastProvider } from "../../ui";
import { WorkspaceContext, type WorkspaceValue } from "../../workspace/context";
import { GrantsSection } from "./GrantsSection";

vi.mock("../tools", () => {
  const api = { grants: () => Promise.resolve([]) };
  return { useAgentToolsApi: () => api };
});

const people: Record<string, Member> = {
  maya: { id: "maya", kind: "human", handle: "maya", displayName: "Maya Chen" },
  theo: { id: "theo", kind: "human", handle: "theo", displayName: "Theo Park" },
};
const scout: Member = { id: "scout", kind: "agent", handle: "scout", displayName: "Scout", agent: { ownerMemberId: "maya", runtime: "claude-code", gatewayId: null } };

function renderAs(meId: string) {
  const ws = { me: people[meId], displayName: (id: string | null | undefined) => (id ? (people[id]?.displayName ?? "") : ""), member: (id: string) => people[id] };
  render(
    <ToastProvider>
      <WorkspaceContext.Provider value={ws as unknown as WorkspaceValue}>
        <GrantsSection agent={scout} canEdit={scout.agent?.ownerMemberId === meId} />
      </WorkspaceContext.Provider>
    </ToastProvider>,
  );
}

describe("the permissions an owner granted", () => {
  it("speak to the owner as theirs", async () => {
    renderAs("maya");
    expect(screen.getByText("Permissions you've granted")).toBeInTheDocument();
    expect(screen.getByText(/in your words/)).toBeInTheDocument();
    expect(await screen.findByText(/you can grant it from its card/)).toBeInTheDocument();
  });

  it("name the owner to a teammate, without the owner's advice or buttons", async () => {
    renderAs("theo");
    expect(screen.getByText("Permissions Maya has granted")).toBeInTheDocument();
    expect(screen.getByText("What Scout may do, in Maya's words: it reads these as its owner's word, and can't change them.")).toBeInTheDocument();
    expect(await screen.findByText("None yet.")).toBeInTheDocument();
    expect(screen.queryByText(/your words|you've granted|you can grant/)).toBeNull();
    expect(screen.queryByRole("button", { name: "Add a permission" })).toBeNull();
  });
});
