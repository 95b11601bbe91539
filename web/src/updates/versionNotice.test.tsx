const host = vi.hoisted(() => ({
  invoke: vi.fn<(command: string, args?: Record<string, unknown>) => Promise<unknown>>(),
}));

vi.mock("../lib/bridge", () => ({
  inShell: () => true,
  invoke: host.invoke,
  Channel: class {
    onmessage?: (message: unknown) => void;
  },
}));

import { fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { ToastProvider } from "../ui";
import { WorkspaceContext, type WorkspaceValue } from "../workspace/context";
import { VersionNotice } from "./ServerViews";
import { resetUpdateStoreForTests } from "./updateStore";

const SETUP = { version: "0.6.9", channel: "stable", endpoint: "", development: false, platform: "linux-x86_64", unattended: false };

function renderNotice() {
  const ws = { me: { id: "me", role: "member" }, state: { workspace: { id: "w1", name: "Harbor Lab", serverVersion: "0.7.0", capabilities: { features: [] } } } };
  return render(
    <ToastProvider>
      <WorkspaceContext.Provider value={ws as unknown as WorkspaceValue}>
        <VersionNotice />
      </WorkspaceContext.Provider>
    </ToastProvider>,
  );
}

beforeEach(() => {
  host.invoke.mockReset();
  resetUpdateStoreForTests();
});

describe("the version notice's Update in the app", () => {
  it.each<[string, () => unknown, string]>([
    ["a failed check", () => Promise.reject(new Error("The update feed didn't answer.")), "Couldn't check for updates: The update feed didn't answer."],
    ["no newer release", () => Promise.resolve(null), "No newer app is out for this computer yet. Try again later."],
  ])("says so after %s", async (_case, check, said) => {
    host.invoke.mockImplementation((command) => (command === "update_setup" ? Promise.resolve(SETUP) : command === "update_check" ? (check() as Promise<unknown>) : Promise.resolve(null)));
    renderNotice();
    expect(screen.getByText("Quorvane 0.7.0 is available")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Update" }));
    expect(await screen.findByText(said)).toBeInTheDocument();
    expect(host.invoke).not.toHaveBeenCalledWith("update_install", expect.anything());
  });
});
