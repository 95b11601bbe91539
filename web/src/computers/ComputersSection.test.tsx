import { screen } from "@testing-library/react";
import { readGateways } from "../api/readGateways";
import { ComputersSection } from "./ComputersSection";
import { MAYA, renderInWorkspace, THEO } from "./testWorkspace";

const layout = { compact: false, narrow: false };

describe("the computers page", () => {
  it("draws the computers it can read when the server sends some it can't", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const gateways = readGateways([
      { id: "g1", name: 42, ownerMemberId: MAYA.id, online: true },
      { id: "g2", name: "theo-laptop", ownerMemberId: THEO.id, online: "yes", info: { claudeCodeVersion: 7, hostname: { a: 1 }, runtimes: { codex: 1 } } },
      { id: "g3", name: "maya-desk", ownerMemberId: MAYA.id, online: true, info: { claudeCodeVersion: "2.1.0", version: ["0.9"] } },
    ]);
    renderInWorkspace(<ComputersSection target={{ tab: "computers" }} onNavigate={() => {}} layout={layout} />, { gateways });
    expect(screen.getByRole("article", { name: "theo-laptop" })).toBeInTheDocument();
    expect(screen.getByRole("article", { name: "maya-desk" })).toBeInTheDocument();
    expect(screen.getByText("Your computers · 1")).toBeInTheDocument();
  });
});
