import { render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { WorkspaceContext, type WorkspaceValue } from "../workspace/context";
import { NeedsNewerServerEntry, ServerUpdateCard } from "./ServerViews";

// The app is 0.6.9; the server lacks every optional feature.
function renderWith(serverVersion: string, view: React.ReactNode) {
  const ws = {
    me: { id: "me", role: "owner" },
    account: { server: "https://harbor.example", token: "t" },
    state: { workspace: { id: "w1", name: "Harbor Lab", serverVersion, capabilities: { features: [] } } },
  };
  return render(<WorkspaceContext.Provider value={ws as unknown as WorkspaceValue}>{view}</WorkspaceContext.Provider>);
}

describe("what the views of a missing feature say, by the server's version", () => {
  it.each([
    ["older than the app", "0.6.8", true],
    ["as new as the app", "0.6.9", false],
    ["newer than the app", "0.9.4", false],
  ])("a server %s (%s): an update is offered to its owner: %s", (_what, version, offered) => {
    renderWith(version, <ServerUpdateCard />);
    expect(Boolean(screen.queryByRole("region", { name: "Server update available" }))).toBe(offered);
  });

  it.each([
    ["older than the app", "0.6.8", "Update", "Automations needs a newer Quorvane server"],
    ["as new as the app", "0.6.9", "Off", "Automations is off on this server"],
    ["newer than the app", "0.9.4", "Off", "Automations is off on this server"],
  ])("a server %s (%s): the muted sidebar entry says %s", (_what, version, hint, tooltip) => {
    renderWith(version, <NeedsNewerServerEntry icon="zap" feature="automations" onOpen={vi.fn()} />);
    const entry = screen.getByRole("button", { name: /Automations/ });
    expect(entry).toHaveAttribute("title", tooltip);
    expect(entry.querySelector(".qv-navitem__trail")).toHaveTextContent(hint);
  });
});
