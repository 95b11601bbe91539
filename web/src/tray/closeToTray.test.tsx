import { render } from "@testing-library/react";

const host = vi.hoisted(() => ({
  inShell: true,
  isMac: false,
  isWindows: false,
  invoke: vi.fn<(command: string, args?: Record<string, unknown>) => Promise<unknown>>(),
}));
vi.mock("../lib/bridge", () => ({ inShell: () => host.inShell, invoke: host.invoke }));
vi.mock("../lib/shell", () => ({
  get isMac() {
    return host.isMac;
  },
  get isWindows() {
    return host.isWindows;
  },
}));

import { CloseToTrayToggle, readCloseToTray, setCloseToTray, syncCloseToTray } from "./closeToTray";

beforeEach(() => {
  localStorage.clear();
  host.invoke.mockReset();
  host.invoke.mockResolvedValue(null);
  host.inShell = true;
  host.isMac = host.isWindows = false;
});

describe("close to tray", () => {
  it.each<[string | null, boolean, boolean]>([
    [null, false, false],
    [null, true, true],
    ["yes", true, true],
    ["on", false, true],
    ["off", true, false],
  ])("stored %j on Windows %s reads %s", (stored, windows, on) => {
    if (stored !== null) localStorage.setItem("quorvane.closeToTray.v1", stored);
    host.isWindows = windows;
    expect(readCloseToTray()).toBe(on);
  });

  it("stores the choice and tells the host, at a change and at start", () => {
    setCloseToTray(true);
    expect(localStorage.getItem("quorvane.closeToTray.v1")).toBe("on");
    syncCloseToTray();
    expect(host.invoke.mock.calls).toEqual([
      ["tray_set_close_to_tray", { on: true }],
      ["tray_set_close_to_tray", { on: true }],
    ]);
  });

  it("outside the app sends nothing and shows no switch", () => {
    host.inShell = false;
    setCloseToTray(false);
    syncCloseToTray();
    expect(host.invoke).not.toHaveBeenCalled();
    expect(localStorage.getItem("quorvane.closeToTray.v1")).toBe("off");
    expect(render(<CloseToTrayToggle />).container.textContent).toBe("");
  });
});
