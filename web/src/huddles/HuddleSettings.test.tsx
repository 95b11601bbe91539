import { render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { SectionProps } from "../settings/sectionProps";
import { ToastProvider } from "../ui";
import { WorkspaceContext, type WorkspaceValue } from "../workspace/context";
import { HuddleSettings, huddlesStatusText, privacyLines } from "./HuddleSettings";
import type { HuddleSettingsRecord } from "./types";

afterEach(() => vi.restoreAllMocks());

function renderSettings(answer: Partial<HuddleSettingsRecord>, { role = "owner", on = false, features = [] as string[] } = {}) {
  vi.spyOn(globalThis, "fetch").mockImplementation(async () => new Response(JSON.stringify({ enabled: on, url: "", serverReady: false, reachable: false, problem: null, ...answer }), { status: 200, headers: { "Content-Type": "application/json" } }));
  const ws = {
    me: { id: "me", kind: "human", handle: "me", displayName: "Me", role },
    account: { server: "http://server", token: "t" },
    state: { workspace: { id: "w1", capabilities: { features } } },
    capabilities: { huddles: on, features },
    reload: () => Promise.resolve(),
  } as unknown as WorkspaceValue;
  render(
    <ToastProvider>
      <WorkspaceContext.Provider value={ws}>
        <HuddleSettings {...({} as SectionProps)} />
      </WorkspaceContext.Provider>
    </ToastProvider>,
  );
}

describe("huddle settings", () => {
  it("offers an owner without a media server a disabled switch, and no guests group when the server has none", async () => {
    renderSettings({ serverReady: false });
    expect((await screen.findAllByText("This server isn't set up for huddles yet.")).length).toBeGreaterThan(0);
    expect((screen.getByRole("button", { name: "Turn huddles on" }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByText("Guests from outside")).toBeNull();
    expect(screen.queryByText("Check again")).toBeNull();
  });

  it("shows the link-guest switch when the server sends it, and the address once ready", async () => {
    renderSettings({ serverReady: true, reachable: true, url: "wss://media.example.com", linkGuests: false }, { on: true });
    expect(await screen.findByText("Guests from outside")).toBeTruthy();
    expect(screen.getByRole("switch", { name: /Let people without an account join/ })).toBeTruthy();
    expect(screen.getByText("media.example.com")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Turn huddles off" })).toBeTruthy();
  });

  it("tells members only the state", () => {
    renderSettings({}, { role: "member", on: false });
    expect(screen.getByText("Huddles are off")).toBeTruthy();
    expect(screen.getByText("Off. An owner can turn huddles on.")).toBeTruthy();
  });

  it.each([
    [true, false, "People can talk live in rooms and direct messages."],
    [false, true, "Off. Turn them on here, once the server has LiveKit."],
    [false, false, "Off. An owner can turn huddles on."],
  ])("status text on=%s canTurnOn=%s", (on, can, text) => {
    expect(huddlesStatusText(on, can)).toBe(text);
  });

  it("promises nothing recorded or transcribed, and no agents, only while the server offers neither", () => {
    expect(privacyLines({ notes: false, agents: false }).join(" ")).toMatch(/nothing is recorded or transcribed.*Agents aren't in huddles/);
    const both = privacyLines({ notes: true, agents: true }).join(" ");
    expect(both).not.toMatch(/transcribed|Agents aren't/);
    expect(both).toMatch(/voice provider/);
    expect(both).toMatch(/hears everyone/);
  });
});
