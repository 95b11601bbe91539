import { act, fireEvent, render, screen } from "@testing-library/react";
import type { TrayPanelState, TraySnapshot, TrayWaitingItem } from "./types";

const host = vi.hoisted(() => ({
  inShell: true,
  invoke: vi.fn<(command: string, args?: Record<string, unknown>) => Promise<unknown>>(),
  emitTo: vi.fn<(label: string, event: string, payload?: unknown) => Promise<void>>(),
  handlers: new Map<string, (payload: unknown) => void>(),
}));

vi.mock("../lib/bridge", () => ({
  inShell: () => host.inShell,
  invoke: host.invoke,
  emitTo: host.emitTo,
  listen: async (event: string, handler: (payload: unknown) => void) => {
    host.handlers.set(event, handler);
    return () => host.handlers.delete(event);
  },
}));

import { Avatar } from "../ui/people";
import { TrayPanel } from "./TrayPanel";

function item(kind: TrayWaitingItem["kind"], id: string): TrayWaitingItem {
  return { kind, id, agentId: "a1", agentName: "Juniper", title: kind === "permission" ? "Bash(rm -rf build)" : "Ship the release", where: "#release", from: kind === "approval" ? "Ana" : null, conversationId: null };
}

function panelState(snapshot: Partial<TraySnapshot>): TrayPanelState {
  return {
    snapshot: { signedIn: true, connection: "online", workspaceName: "Acme", serverHost: "acme.example", agents: [], ...snapshot },
    local: null,
    keepAwake: null,
  };
}

let height = 100;

beforeEach(() => {
  vi.useFakeTimers();
  host.inShell = true;
  host.handlers.clear();
  host.invoke.mockReset();
  host.emitTo.mockReset();
  host.emitTo.mockResolvedValue(undefined);
  height = 100;
  vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(() => height);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function mount(state: TrayPanelState | null) {
  host.invoke.mockImplementation(async (command) => (command === "tray_state" ? state : null));
  const view = render(<TrayPanel />);
  await act(async () => {});
  return view;
}

function sizes(): number[] {
  return host.invoke.mock.calls.filter(([command]) => command === "tray_size_panel").map(([, args]) => args!.height as number);
}

describe("TrayPanel", () => {
  it("shows the workspace, the count beyond the shown requests and the review link", async () => {
    await mount(panelState({ waiting: 5, waitingItems: [item("permission", "p1"), item("approval", "r1"), item("approval", "r2")] }));
    expect(screen.getByText("Needs you (5)")).toBeTruthy();
    expect(screen.getByText("Acme · acme.example")).toBeTruthy();
    expect(screen.getByText(/3 more ·/)).toBeTruthy();
    expect(screen.getByRole("button", { name: "Review in Quorvane" })).toBeTruthy();
    expect(screen.getAllByText(/Juniper (asks to|was asked)/)).toHaveLength(2);
  });

  it("draws a waiting agent with the portrait its id picks, as the sidebar does", async () => {
    await mount(panelState({ waiting: 1, waitingItems: [item("permission", "p1")] }));
    const drawn = screen.getByRole("img", { name: "Juniper, agent" }).innerHTML;
    const own = render(<Avatar kind="agent" name="Juniper" memberId="a1" size={20} />).container.querySelector(".qv-avatar")!.innerHTML;
    const byName = render(<Avatar kind="agent" name="Juniper" size={20} />).container.querySelector(".qv-avatar")!.innerHTML;
    expect(own).not.toBe(byName);
    expect(drawn).toBe(own);
  });

  it("sends a decision to the main window and clears the spinner after 4 s", async () => {
    await mount(panelState({ waiting: 1, waitingItems: [item("approval", "r1")] }));
    fireEvent.click(screen.getByRole("button", { name: "Approve" }));
    expect(host.emitTo).toHaveBeenCalledWith("main", "tray:action", { type: "approval", runId: "r1", approve: true });
    expect(screen.queryByRole("button", { name: "Approve" })).toBeNull();
    await act(async () => vi.advanceTimersByTime(3999));
    expect(screen.queryByRole("button", { name: "Approve" })).toBeNull();
    await act(async () => vi.advanceTimersByTime(1));
    expect(screen.getByRole("button", { name: "Approve" })).toBeTruthy();
  });

  it("shows a failed send in the error line, cleared by the next opening", async () => {
    host.emitTo.mockRejectedValue("The main window isn't open.");
    await mount(panelState({ waiting: 1, waitingItems: [item("permission", "p1")] }));
    fireEvent.click(screen.getByRole("button", { name: "Deny" }));
    await act(async () => {});
    expect(host.emitTo).toHaveBeenCalledWith("main", "tray:action", { type: "permission", requestId: "p1", decision: "deny" });
    expect(screen.getByRole("alert").textContent).toBe("The main window isn't open.");
    await act(async () => host.handlers.get("tray:refresh")!(null));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("reports its height with the padding at once and again when the card grows", async () => {
    const observers: ResizeObserverCallback[] = [];
    vi.stubGlobal(
      "ResizeObserver",
      class {
        constructor(callback: ResizeObserverCallback) {
          observers.push(callback);
        }
        observe() {}
        disconnect() {}
      },
    );
    await mount(panelState({}));
    expect(sizes()).toEqual([124]);
    height = 180.4;
    act(() => observers[0]!([], {} as ResizeObserver));
    expect(sizes()).toEqual([124, 205]);
    vi.unstubAllGlobals();
  });

  it("on a screen too short for it asks for the height its body would need unscrolled", async () => {
    const observers: ResizeObserverCallback[] = [];
    const watched: Element[] = [];
    vi.stubGlobal(
      "ResizeObserver",
      class {
        constructor(callback: ResizeObserverCallback) {
          observers.push(callback);
        }
        observe(element: Element) {
          watched.push(element);
        }
        disconnect() {}
      },
    );
    // The host capped the window: the card is 600 tall and its body shows 400 of its 650.
    height = 600;
    const inScroller = (element: Element) => element.classList.contains("tp-scroll");
    vi.spyOn(Element.prototype, "scrollHeight", "get").mockImplementation(function (this: Element) {
      return inScroller(this) ? 650 : 0;
    });
    vi.spyOn(Element.prototype, "clientHeight", "get").mockImplementation(function (this: Element) {
      return inScroller(this) ? 400 : 0;
    });
    const { container } = await mount(panelState({}));
    const asked = sizes();
    expect(asked[asked.length - 1]).toBe(600 + 250 + 24);
    // Its content is watched, since a capped card doesn't change size when the content grows.
    expect(watched).toContain(container.querySelector(".tp-body"));
    vi.unstubAllGlobals();
  });

  it("follows tray:state, hides on Escape and plays the leaving phase", async () => {
    const { container } = await mount(null);
    expect(screen.getByText("Opening your workspace…")).toBeTruthy();
    act(() => host.handlers.get("tray:state")!({ ...panelState({}), snapshot: { signedIn: false, connection: "connecting" } }));
    expect(screen.getByText("Not signed in")).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(host.invoke).toHaveBeenCalledWith("tray_hide_panel");
    act(() => host.handlers.get("tray:leave")!(null));
    expect(container.querySelector(".tp--out")).toBeTruthy();
  });

  it("draws a snapshot whose names, counts and rows aren't of their types", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const odd = { html: "<b>x</b>" };
    await mount({
      ...panelState({}),
      snapshot: {
        ...panelState({}).snapshot!,
        workspaceName: odd,
        agents: [{ id: "a1", name: odd }, { id: "a2", name: "Rowan", status: odd, startedAt: 5 }],
        waitingItems: [{ kind: "permission", id: "p1", title: odd, agentName: ["x"] }],
        waiting: odd,
        runsToday: { count: "9", last: { agentName: odd, at: odd, conversationId: "c1" } },
        todos: { open: odd },
        gatewayUpdates: odd,
      } as unknown as TraySnapshot,
    });
    expect(screen.getByText("Rowan")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Open Quorvane" })).toBeTruthy();
  });

  it("outside the app only shows the signed-out card and calls nothing", async () => {
    host.inShell = false;
    await mount(null);
    expect(screen.getByText("Opening your workspace…")).toBeTruthy();
    expect(host.invoke).not.toHaveBeenCalled();
  });
});
