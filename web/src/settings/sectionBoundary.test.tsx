import { fireEvent, screen, within } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import type { SettingsTarget } from "../workspace/navigation";
import { renderWorkspace } from "../workspace/testHarness";
import { SettingsPage } from "./SettingsPage";

// The Computers section stands for every section: it throws while drawing.
vi.mock("../computers/ComputersSection", () => ({
  ComputersSection: () => {
    throw new Error("a section that can't be drawn");
  },
}));

vi.setConfig({ testTimeout: 30_000 });

function Settings({ onBack }: { onBack: () => void }) {
  const [target, setTarget] = useState<SettingsTarget>({ tab: "computers" });
  return <SettingsPage target={target} onNavigate={(next) => next && setTarget(next)} onBack={onBack} onAddServer={vi.fn()} onOpenConversation={vi.fn()} />;
}

describe("a settings section that can't be drawn", () => {
  it("shows the sentence with a way out, and the settings' navigation still opens another section", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const onBack = vi.fn();
    renderWorkspace({
      prepare: (api) => Object.assign(api, { workspaceSettings: vi.fn(() => Promise.resolve({ storage: null, mail: null, canStoreSecrets: true })) }),
      children: <Settings onBack={onBack} />,
    });
    const part = document.querySelector<HTMLElement>('[data-settings-part="computers"]')!;
    expect(await within(part).findByText("This part couldn't be shown.", undefined, { timeout: 15_000 })).toBeInTheDocument();
    fireEvent.click(within(part).getByRole("button", { name: "Close settings" }));
    expect(onBack).toHaveBeenCalledTimes(1);

    fireEvent.click(screen.getByRole("button", { name: "Appearance" }));
    expect(await screen.findByText("Theme", undefined, { timeout: 15_000 })).toBeInTheDocument();
    expect(screen.queryByText("This part couldn't be shown.")).toBeNull();
  });
});
