import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Modal } from "../ui";
import { renderWorkspace } from "../workspace/testHarness";
import { SECTION_LAYOUT_NARROW, SectionLayout } from "./blocks";
import { findTarget, FOUND_MS, startFind } from "./find";
import { SettingsPage } from "./SettingsPage";

// Rendering whole sections is slow on a busy machine; the time limit is not what these check.
vi.setConfig({ testTimeout: 30_000 });

function widthOf(px: number) {
  return vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockReturnValue(px);
}

describe("the settings page", () => {
  afterEach(() => vi.restoreAllMocks());

  it("opens the drawer below 860 px, and Escape closes the drawer, then settings, never under a dialog", async () => {
    widthOf(800);
    const onBack = vi.fn();
    renderWorkspace({
      prepare: (api) => Object.assign(api, { workspaceSettings: vi.fn(() => Promise.resolve({ storage: null, mail: null, canStoreSecrets: true })) }),
      children: <SettingsPage target={{ tab: "profile" }} onNavigate={vi.fn()} onBack={onBack} onAddServer={vi.fn()} onOpenConversation={vi.fn()} />,
    });
    const page = document.querySelector(".st")!;
    expect(page).toHaveClass("st--drawer");
    expect(document.querySelector(".st-drawer")).not.toBeVisible();
    fireEvent.click(screen.getByRole("button", { name: "Show all settings" }));
    expect(page).toHaveClass("st--menu");
    expect(document.querySelector(".st-drawer")).toBeVisible();

    const onDialogClose = vi.fn();
    const dialog = render(<Modal header="Sure?" onClose={onDialogClose} />);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onDialogClose).toHaveBeenCalledTimes(1);
    expect(page).toHaveClass("st--menu");
    dialog.unmount();

    fireEvent.keyDown(window, { key: "Escape" });
    expect(page).not.toHaveClass("st--menu");
    expect(onBack).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onBack).toHaveBeenCalledTimes(1);
    await screen.findByText("Who you're signed in as, on which server, and this app.", undefined, { timeout: 15_000 });
  });

  it("picking an entry in the drawer closes it; Escape in the search only clears the search", async () => {
    widthOf(800);
    const onNavigate = vi.fn();
    const onBack = vi.fn();
    renderWorkspace({
      prepare: (api) => Object.assign(api, { workspaceSettings: vi.fn(() => Promise.resolve({ storage: null, mail: null, canStoreSecrets: true })) }),
      children: <SettingsPage target={{ tab: "profile" }} onNavigate={onNavigate} onBack={onBack} onAddServer={vi.fn()} onOpenConversation={vi.fn()} />,
    });
    fireEvent.click(screen.getByRole("button", { name: "Show all settings" }));
    const search = screen.getByRole("searchbox", { name: "Search settings" });
    fireEvent.change(search, { target: { value: "dark" } });
    expect(screen.getByText("1 match")).toBeInTheDocument();
    fireEvent.keyDown(search, { key: "Escape" });
    expect(search).toHaveValue("");
    expect(onBack).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Appearance" }));
    expect(onNavigate).toHaveBeenCalledWith({ tab: "account", accountPart: "appearance" });
    expect(document.querySelector(".st")).not.toHaveClass("st--menu");
    fireEvent.change(search, { target: { value: "nothing-like-this" } });
    expect(screen.getByText("Nothing matches “nothing-like-this”. Try a word like font, invite or storage.")).toBeInTheDocument();
  });
});

describe("targets", () => {
  it("land on their entry, and a section that doesn't exist falls back to the first", () => {
    const cases: [Parameters<typeof SettingsPage>[0]["target"], string][] = [
      [{ tab: "account", accountPart: "you" }, "Profile & account"],
      [{ tab: "account", accountPart: "ai" }, "AI tools and tokens"],
      [{ tab: "account", accountSection: "ai-tools" }, "AI tools and tokens"],
      [{ tab: "account", accountPart: "messages" }, "Appearance"],
      [{ tab: "agents", agentId: "a1" }, "Agents"],
      [{ tab: "workspace", workspaceSection: "transcription" }, "Transcription"],
      [{ tab: "workspace", workspaceSection: "no-such-section" }, "Overview"],
      [{ tab: "workspace", workspaceSection: "email" }, "Storage & email"],
    ];
    for (const [target, label] of cases) {
      localStorage.clear();
      const { view } = renderWorkspace({
        prepare: (api) => Object.assign(api, { workspaceSettings: vi.fn(() => Promise.resolve({ storage: null, mail: null, canStoreSecrets: true })) }),
        children: <SettingsPage target={target} onNavigate={vi.fn()} onBack={vi.fn()} onAddServer={vi.fn()} onOpenConversation={vi.fn()} />,
      });
      expect([target, document.querySelector(".st-crumb__label")?.textContent]).toEqual([target, label]);
      expect([target, document.querySelector('.st-nav [aria-current="page"]')?.textContent]).toEqual([target, label]);
      view.unmount();
    }
  });
});

describe("SectionLayout", () => {
  afterEach(() => vi.restoreAllMocks());
  const sections = [
    { id: "a", label: "Alpha", icon: "info" as const },
    { id: "b", label: "Beta", meta: "On", tone: "on" as const },
    { id: "c", label: "Gamma", meta: 4 },
  ];

  it("moves with arrows (wrapping), Home and End, and leaves other keys alone", () => {
    widthOf(SECTION_LAYOUT_NARROW + 200);
    const onSelect = vi.fn();
    render(<SectionLayout sections={sections} active="a" onSelect={onSelect} label="Sections" />);
    const list = screen.getByRole("tablist", { name: "Sections" });
    const cases: [string, string | null][] = [
      ["ArrowDown", "b"],
      ["ArrowUp", "c"],
      ["End", "c"],
      ["Home", "a"],
      ["ArrowRight", null],
    ];
    for (const [key, id] of cases) {
      onSelect.mockClear();
      const event = fireEvent.keyDown(list, { key });
      expect([key, onSelect.mock.calls[0]?.[0] ?? null, !event]).toEqual([key, id, id !== null]);
    }
    expect(screen.getByRole("tab", { name: "Alpha" })).toHaveAttribute("tabindex", "0");
    expect(screen.getByRole("tab", { name: /Beta/ })).toHaveAttribute("tabindex", "-1");
    expect(screen.getByRole("tabpanel")).toHaveAttribute("aria-labelledby", screen.getByRole("tab", { name: "Alpha" }).id);
  });

  it("turns into a picker when narrow, with metas in the option labels", () => {
    widthOf(SECTION_LAYOUT_NARROW - 1);
    render(<SectionLayout sections={sections} active="c" onSelect={vi.fn()} label="Sections" />);
    expect(screen.queryByRole("tablist")).toBeNull();
    expect(screen.getByRole("button", { name: "Sections" })).toHaveTextContent("Gamma · 4");
    expect(document.querySelector(".sec-body")).toHaveAttribute("aria-label", "Gamma");
  });
});

describe("find and highlight", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("keeps looking until the phrase appears, lights it up, then lets it fade", () => {
    const area = document.createElement("div");
    document.body.appendChild(area);
    const stop = startFind(area, "Port");
    vi.advanceTimersByTime(40 + 80 * 5);
    area.innerHTML = '<div class="sec-group"><label class="qv-field"><span class="qv-field__label">Port</span><input></label></div>';
    vi.advanceTimersByTime(80);
    const field = area.querySelector(".qv-field")!;
    expect(field).toHaveClass("st-found");
    vi.advanceTimersByTime(FOUND_MS);
    expect(field).not.toHaveClass("st-found");
    stop();
    area.remove();
  });

  it("gives up silently after 25 looks, and a cancelled look never lands", () => {
    const area = document.createElement("div");
    document.body.appendChild(area);
    startFind(area, "part:workspace:email");
    vi.advanceTimersByTime(40 + 80 * 25);
    area.innerHTML = '<div data-settings-part="workspace:email"><h2>Email</h2></div>';
    vi.advanceTimersByTime(1000);
    expect(area.querySelector(".st-found")).toBeNull();
    const stop = startFind(area, "part:workspace:email");
    stop();
    vi.advanceTimersByTime(1000);
    expect(area.querySelector(".st-found")).toBeNull();
    area.remove();
  });

  it("prefers an exact text, then a start, then an accessible name", () => {
    const area = document.createElement("div");
    area.innerHTML =
      '<h3>Sounds good</h3><div class="ax-field"><div class="ax-field__label"><span>Sounds</span></div></div><div role="radiogroup" aria-label="Colour mode"></div>';
    expect(findTarget(area, "sounds")?.textContent).toBe("Sounds");
    expect(findTarget(area, "Sounds g")?.tagName).toBe("H3");
    expect(findTarget(area, "Colour mode")?.getAttribute("role")).toBe("radiogroup");
    expect(findTarget(area, "nope")).toBeNull();
  });
});

