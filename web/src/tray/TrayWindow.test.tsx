import { act, fireEvent, render, screen } from "@testing-library/react";

const host = vi.hoisted(() => ({
  invoke: vi.fn<(command: string, args?: Record<string, unknown>) => Promise<unknown>>(),
  handlers: new Map<string, (payload: unknown) => void>(),
}));

vi.mock("../lib/bridge", () => ({
  inShell: () => true,
  invoke: host.invoke,
  emitTo: vi.fn(() => Promise.resolve()),
  listen: async (event: string, handler: (payload: unknown) => void) => {
    host.handlers.set(event, handler);
    return () => host.handlers.delete(event);
  },
}));

// The header stands for any part of the panel that throws while drawing.
vi.mock("./cards", async (original) => ({
  ...(await original<typeof import("./cards")>()),
  TrayHeader: () => {
    throw new Error("a panel that can't be drawn");
  },
}));

import { TrayWindow } from "./TrayWindow";

const signedIn = { snapshot: { signedIn: true, connection: "online", workspaceName: "Acme", agents: [] }, local: null, keepAwake: null };

afterEach(() => vi.restoreAllMocks());

describe("the tray window", () => {
  it("shows the sentence where the panel can't be drawn, sized to it, with the way to the app", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockReturnValue(120);
    host.invoke.mockImplementation(async (command) => (command === "tray_state" ? signedIn : null));
    render(<TrayWindow />, { container: document.body.appendChild(Object.assign(document.createElement("div"), { id: "root" })) });
    expect(await screen.findByText("This part couldn't be shown.")).toBeInTheDocument();
    await act(() => new Promise((done) => requestAnimationFrame(() => done(undefined))));
    expect(host.invoke).toHaveBeenCalledWith("tray_size_panel", { height: 144 });
    fireEvent.click(screen.getByRole("button", { name: "Open Quorvane" }));
    expect(host.invoke).toHaveBeenCalledWith("tray_open_main", { target: null });
  });
});
