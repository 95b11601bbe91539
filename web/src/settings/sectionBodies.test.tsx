import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CODE_FONT_CHOICES, DEFAULT_ACCESSIBILITY, pickAccessibility } from "../lib/accessibility";
import { readAppearance } from "../lib/appearance";
import { filePreviewsOn, setFilePreviews } from "../lib/preferences";
import { renderWorkspace } from "../workspace/testHarness";
import { HuddleSettings } from "../huddles/HuddleSettings";
import { WorkspaceTranscriptionSection } from "../speech/TranscriptionSections";
import { VoiceContext, type VoiceValue } from "../voice/context";
import { useEscapeLayer } from "../ui";
import { VoiceSettings } from "../voice/VoiceSettings";
import { AiToolsAccountSection } from "../ai-tools/ConnectAiToolsSection";
import { WorkspaceApiTokensSection } from "../ai-tools/ApiTokensSection";
import { MemorySettingsSection } from "../memory/MemorySettingsSection";
import { CommandsSettings } from "../commands/CommandsSettings";
import { ProfileSection } from "../profile/ProfileSection";
import { EmailSection } from "../workspace-admin/EmailSection";
import { InvitationsSection } from "../workspace-admin/InvitationsSection";
import { WorkspaceOverview } from "../workspace-admin/WorkspaceOverview";
import { MyUsageSection, WorkspaceUsageSection } from "../usage/UsageReport";
import type { WorkspaceServices } from "../workspace-admin/services";
import { StorageSection } from "../workspace-admin/StorageSection";
import { AppIconPicker } from "./account/AppIconPicker";
import { DeviceSection } from "./account/DeviceSection";
import { NotificationSettings } from "./account/NotificationSettings";
import { SignedInSection } from "./account/SignedInSection";
import { AccessibilitySection, AppearanceSection, MessagesSection } from "./appearance/AppearanceSections";
import { FontSelect } from "./appearance/pickers";
import { offeredPhrases } from "./bodies";
import { findTarget } from "./find";
import { SECTION_PHRASES } from "./search";
import type { SectionProps } from "./sectionProps";
import { RelaysSettings } from "../integrations/RelaysSettings";
import { ConnectionsSettings } from "../integrations/ConnectionsSettings";
import { PublicLinksSettings } from "../files/PublicLinksSettings";

// Rendering whole sections is slow on a busy machine; the time limit is not what these check.
vi.setConfig({ testTimeout: 30_000 });

const host = vi.hoisted(() => ({ shell: false, invoke: vi.fn<(cmd: string, args?: unknown) => Promise<unknown>>() }));
vi.mock("../lib/bridge", () => ({
  inShell: () => host.shell,
  invoke: (cmd: string, args?: unknown) => host.invoke(cmd, args),
  listen: () => Promise.resolve(() => {}),
}));

beforeEach(() => {
  localStorage.clear();
  host.shell = false;
  host.invoke.mockReset();
  host.invoke.mockResolvedValue(null);
});
afterEach(() => localStorage.clear());

describe("FontSelect", () => {
  it("opens, moves (wrapping), picks with Enter, and Escape closes only the list", () => {
    const onChange = vi.fn();
    // The settings page under the list: a layer Escape must not reach while the list is open.
    const onSettingsEscape = vi.fn();
    function Settings() {
      useEscapeLayer(true, onSettingsEscape);
      return <FontSelect label="Code font" fonts={CODE_FONT_CHOICES} value="app" onChange={onChange} />;
    }
    render(<Settings />);
    const button = screen.getByRole("button", { name: "Code font: System mono" });
    const press = (key: string) => fireEvent.keyDown(button, { key });
    const cursor = () => document.querySelector(".is-cursor")?.textContent;
    press("ArrowDown");
    expect(screen.getByRole("listbox", { name: "Code font" })).toBeInTheDocument();
    expect(cursor()).toContain("System mono");
    press("ArrowUp");
    expect(cursor()).toContain("Atkinson Hyperlegible Mono");
    press("ArrowDown");
    press("ArrowDown");
    expect(cursor()).toContain("JetBrains Mono");
    expect(button.getAttribute("aria-activedescendant")).toBe(document.querySelector(".is-cursor")!.id);
    press("Home");
    expect(cursor()).toContain("System mono");
    press("End");
    press("Escape");
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(onSettingsEscape).not.toHaveBeenCalled();
    expect(onChange).not.toHaveBeenCalled();
    press("ArrowDown");
    press("End");
    press("Enter");
    expect(onChange).toHaveBeenCalledWith("legible");
    expect(screen.queryByRole("listbox")).toBeNull();
  });
});

describe("presets and Reset all", () => {
  it("highlights a chosen preset until a setting changes, and resets to the defaults", () => {
    render(<AccessibilitySection />);
    expect(screen.getByRole("radio", { name: /Quorvane/ })).toHaveAttribute("aria-checked", "true");
    expect(screen.queryByRole("button", { name: "Reset all" })).toBeNull();
    fireEvent.click(screen.getByRole("radio", { name: /Low vision/ }));
    expect(readAppearance()).toMatchObject({ textScale: 1.375, font: "legible", codeFont: "legible", contrast: true, underlineLinks: true, focusRings: true });
    expect(screen.getByRole("radio", { name: /Low vision/ })).toHaveAttribute("aria-checked", "true");
    fireEvent.click(screen.getByRole("switch", { name: /Always show focus rings/ }));
    expect(screen.queryByRole("radio", { checked: true, name: /Low vision|Quorvane|Calm|reading|Dyslexia/ })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Reset all" }));
    expect(pickAccessibility(readAppearance())).toEqual(DEFAULT_ACCESSIBILITY);
    expect(screen.queryByRole("button", { name: "Reset all" })).toBeNull();
  });

  it("Appearance resets fonts, weight and theme but keeps the colour mode", () => {
    localStorage.setItem("quorvane.theme.v1", "dark");
    render(<AppearanceSection />);
    fireEvent.click(screen.getByRole("radio", { name: "Plum" }));
    fireEvent.click(screen.getByRole("radio", { name: "Bold" }));
    expect(readAppearance()).toMatchObject({ colorTheme: "plum", fontWeight: "bold" });
    expect(screen.getByText(/Now: Plum\./)).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Reset all" }));
    expect(readAppearance()).toMatchObject({ colorTheme: "quorvane", fontWeight: "regular", font: "app", codeFont: "app" });
    expect(localStorage.getItem("quorvane.theme.v1")).toBe("dark");
  });

  it("Messages & media resets the layout, grouping and file previews", () => {
    render(<MessagesSection />);
    fireEvent.click(screen.getByRole("radio", { name: "Compact" }));
    fireEvent.click(screen.getByRole("switch", { name: /Group messages in a row/ }));
    fireEvent.click(screen.getByRole("switch", { name: /Show file previews/ }));
    expect([readAppearance().density, readAppearance().grouping, filePreviewsOn()]).toEqual(["compact", false, false]);
    fireEvent.click(screen.getByRole("button", { name: "Reset all" }));
    expect([readAppearance().density, readAppearance().grouping, readAppearance().lineSpacing, filePreviewsOn()]).toEqual(["comfortable", true, "normal", true]);
    setFilePreviews(true);
  });
});

describe("This device", () => {
  it("in a browser shows only where the desktop app sets things", () => {
    render(<DeviceSection />);
    expect(screen.getByText("In the desktop app")).toBeInTheDocument();
    expect(screen.queryByRole("radiogroup", { name: "App icon" })).toBeNull();
  });

  it("in the desktop app shows the app icon, and a refused choice comes back with the host's sentence", async () => {
    host.shell = true;
    host.invoke.mockImplementation((cmd) => {
      if (cmd === "app_icon") return Promise.resolve("ink");
      if (cmd === "set_app_icon") return Promise.reject(new Error("That icon couldn't be set: the file is missing."));
      return Promise.resolve(null);
    });
    // In the desktop app the section also holds this device's transcription, which reads the workspace.
    renderWorkspace({ children: <DeviceSection /> });
    const ink = await screen.findByRole("radio", { name: "Ink" }, { timeout: 15_000 });
    await waitFor(() => expect(ink).toHaveAttribute("aria-checked", "true"), { timeout: 15_000 });
    expect(screen.queryByText("In the desktop app")).toBeNull();
    fireEvent.click(screen.getByRole("radio", { name: "Paper" }));
    expect(screen.getByRole("radio", { name: "Paper" })).toHaveAttribute("aria-checked", "true");
    await screen.findByText("That icon couldn't be set: the file is missing.", undefined, { timeout: 15_000 });
    expect(ink).toHaveAttribute("aria-checked", "true");
    expect(host.invoke).toHaveBeenCalledWith("set_app_icon", { name: "paper" });
  });

  it("keeps the signal icon when the host can't say", async () => {
    host.shell = true;
    host.invoke.mockRejectedValue(new Error("no"));
    render(<AppIconPicker />);
    await waitFor(() => expect(host.invoke).toHaveBeenCalledWith("app_icon", undefined), { timeout: 15_000 });
    expect(screen.getByRole("radio", { name: "Signal" })).toHaveAttribute("aria-checked", "true");
    expect(screen.getByRole("radio", { name: "Signal" })).toHaveAttribute("title", "Signal, the default");
  });
});

describe("search phrases", () => {
  const services: WorkspaceServices = { isOwner: true, settings: { storage: null, mail: null, canStoreSecrets: true }, loadError: null, saved: vi.fn() };
  const bodies: Record<string, () => ReactNode> = {
    profile: () => <ProfileSection layout={{ compact: false, narrow: false }} />,
    "account:you": () => <SignedInSection onAddServer={vi.fn()} />,
    "account:notifications": () => <NotificationSettings />,
    "account:appearance": () => <AppearanceSection />,
    "account:messages": () => <MessagesSection />,
    "account:accessibility": () => <AccessibilitySection />,
    "account:device": () => <DeviceSection />,
    "workspace:storage": () => <StorageSection services={services} />,
    "workspace:email": () => <EmailSection services={services} />,
    "workspace:commands": () => <CommandsSettings />,
    "workspace:bots": () => <RelaysSettings {...({} as SectionProps)} />,
    "workspace:connections": () => <ConnectionsSettings target={{ tab: "workspace", workspaceSection: "connections", find: "Agents' GitHub tools" }} />,
    "workspace:huddles": () => <HuddleSettings {...({} as SectionProps)} />,
    "workspace:overview": () => <WorkspaceOverview {...({ services, go: vi.fn(), onNavigate: vi.fn() } as unknown as SectionProps)} />,
    "workspace:invitations": () => <InvitationsSection {...({ go: vi.fn() } as unknown as SectionProps)} />,
    "workspace:usage": () => <WorkspaceUsageSection {...({} as SectionProps)} />,
    "account:usage": () => <MyUsageSection {...({} as SectionProps)} />,
    "workspace:transcription": () => (
      <WorkspaceTranscriptionSection
        services={{ ...services, settings: { ...services.settings!, transcription: { provider: "openai", keySet: true, model: "", language: "", mode: "fallback", baseUrl: "" } } }}
      />
    ),
    "workspace:voice": () => (
      <VoiceContext.Provider value={{ status: { enabled: true, setupCalls: true, maxCallMinutes: 15, maxDailyMinutes: 60, usedSeconds: 0 } } as unknown as VoiceValue}>
        <VoiceSettings />
      </VoiceContext.Provider>
    ),
    "workspace:links": () => <PublicLinksSettings />,
    "account:ai": () => <AiToolsAccountSection />,
    "workspace:api": () => <WorkspaceApiTokensSection />,
    "workspace:memory": () => <MemorySettingsSection services={services} />,
  };

  it("every phrase of every built section stands in it", async () => {
    // Connections draws its entries once its overview arrives.
    const overview = { connections: [], templates: [{ id: "github-app", label: "GitHub", description: "", kind: "mcp", transport: "http", command: "", args: [], url: "", env: [], headers: [] }], requests: [], rooms: [], canManage: true };
    const realFetch = globalThis.fetch;
    const fetchMock = vi.spyOn(globalThis, "fetch").mockImplementation((input, init) =>
      String(input).endsWith("/api/connections")
        ? Promise.resolve(new Response(JSON.stringify(overview), { status: 200, headers: { "content-type": "application/json" } }))
        : realFetch(input, init),
    );
    const offered = offeredPhrases(SECTION_PHRASES, false);
    expect(Object.keys(offered).sort()).toEqual(Object.keys(bodies).sort());
    for (const [key, phrases] of Object.entries(offered)) {
      const { view } = renderWorkspace({ features: ["api-tokens", "agent-memory"], children: <div data-testid="area">{bodies[key]!()}</div> });
      const area = screen.getByTestId("area");
      // Sections that follow the workspace's features show their parts once it has loaded.
      for (const phrase of phrases) await waitFor(() => expect([key, phrase, Boolean(findTarget(area, phrase))]).toEqual([key, phrase, true]));
      view.unmount();
    }
    fetchMock.mockRestore();
  });
});
