import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import type { Gateway } from "../api/types";
import type { WslDistro } from "./claude";
import { MAYA, renderInWorkspace } from "./testWorkspace";
import { parseWslComputers, readWslComputers, wslComputerName, wslComputersKey, type WslDeps } from "./wslComputers";
import { LOGON_TASK_WARNING, WslSetupFlow } from "./WslSetupFlow";


// First renders are slow on a shared, busy machine.
vi.setConfig({ testTimeout: 20_000 });
const TOKEN = `qc_${"x".repeat(24)}`;

describe("WSL computer records and names", () => {
  it("keeps only well-formed entries", () => {
    expect(
      parseWslComputers(
        JSON.stringify({
          a: { distro: "Ubuntu", keepAlive: "systemd" },
          b: { distro: "Ubuntu", keepAlive: "task" },
          c: { distro: "My Distro", keepAlive: "windows-task" },
          d: "Ubuntu",
        }),
      ),
    ).toEqual({ a: { distro: "Ubuntu", keepAlive: "systemd" } });
    for (const text of [null, "{", "[]", "3"]) expect(parseWslComputers(text)).toEqual({});
    expect(wslComputersKey("https://h.example/", "w1")).toBe("quorvane.wslComputers.v1:https://h.example|w1");
  });

  it("numbers a taken name and falls back past 99", () => {
    expect(wslComputerName("  Maya Chen ", "Ubuntu", [])).toBe("Maya's WSL (Ubuntu)");
    expect(wslComputerName("", "Ubuntu", ["Someone's WSL (Ubuntu)"])).toBe("Someone's WSL (Ubuntu) 2");
    const taken = ["Maya's WSL (Ubuntu)", ...Array.from({ length: 98 }, (_, i) => `Maya's WSL (Ubuntu) ${i + 2}`)];
    expect(wslComputerName("Maya", "Ubuntu", taken)).toMatch(/^Maya's WSL \(Ubuntu\) \d{1,4}$/);
    expect(wslComputerName("Maya", "D".repeat(64), []).length).toBe(60);
  });
});

describe("WslSetupFlow", () => {
  const distros: WslDistro[] = [
    { name: "Debian", state: "stopped", wslVersion: 2, isDefault: false, probed: true, claudeVersion: null, signedIn: null, home: null },
    { name: "Ubuntu", state: "running", wslVersion: 2, isDefault: true, probed: true, claudeVersion: "2.1", signedIn: true, home: null },
  ];
  const created: Gateway = { id: "g9", name: "Maya's WSL (Ubuntu)", kind: "computer", online: false, ownerMemberId: MAYA.id };
  const PROBE = ["QV:user maya", "QV:systemd yes", "QV:curl yes", "QV:python3 yes", "QV:claude yes"];

  /** Deps whose install run prints `install` and exits with `code`; calls are logged. */
  function deps(install: string[], code: number, options: { probe?: string[]; taskCreate?: boolean } = {}) {
    const calls: string[] = [];
    const value: WslDeps = {
      runScript: vi.fn(async (distro: string, script: string, onLine: (line: string, stream: "stdout" | "stderr") => void) => {
        const kind = script.includes("QV:user") ? "probe" : script.includes("Removing the gateway") ? "remove" : "install";
        calls.push(`${kind}:${distro}`);
        for (const line of kind === "probe" ? (options.probe ?? PROBE) : kind === "install" ? install : []) onLine(line, "stdout");
        return kind === "install" ? code : 0;
      }),
      keepAlive: vi.fn(async (distro: string, action: string) => {
        calls.push(`${action}:${distro}`);
        if (action === "task_create" && options.taskCreate === false) throw new Error("Access denied.");
      }),
    };
    return { value, calls };
  }

  function start(d: WslDeps) {
    localStorage.clear();
    const setMode = vi.fn();
    const onSaved = vi.fn();
    const view = renderInWorkspace(<WslSetupFlow distros={distros} setMode={setMode} onNavigate={() => {}} onSaved={onSaved} deps={d} />, { gateways: [] });
    view.api.addGateway.mockResolvedValue({ gateway: created, token: TOKEN, commands: [] });
    expect((screen.getByRole("radio", { name: /Ubuntu · default/ }) as HTMLInputElement).checked).toBe(true);
    expect((screen.getByLabelText("Computer name") as HTMLInputElement).value).toBe("Maya's WSL (Ubuntu)");
    fireEvent.click(screen.getByRole("button", { name: "Install and connect" }));
    return { ...view, setMode, onSaved };
  }

  it.each([
    ["no user from the probe", [], 0, { probe: ["QV:systemd yes"] }, "Couldn't run anything in Ubuntu. Open it once from the Start menu, then try again."],
    ["exit 0 with an error line", ["QV:error rejected"], 0, {}, "Quorvane didn't accept the computer's token. Remove this computer and add it again."],
    ["exit 1 without one", ["something broke"], 1, {}, "The setup stopped before it finished (exit code 1). The details say where."],
  ])("fails on %s", async (_, install, code, options, text) => {
    const { value } = deps(install, code, options);
    const { onSaved } = start(value);
    expect((await screen.findByRole("alert")).textContent).toBe(text);
    expect(screen.getByRole("button", { name: "Try again" })).toBeTruthy();
    expect(onSaved).not.toHaveBeenCalled();
  });

  it("reaches ready with the logon-task warning, without task_run, and remembers the computer", async () => {
    const { value, calls } = deps(["QV:step Downloading the gateway", "QV:keepalive systemd", "QV:connected"], 0, { taskCreate: false });
    const { onSaved } = start(value);
    expect(await screen.findByText(LOGON_TASK_WARNING)).toBeTruthy();
    await waitFor(() => expect(onSaved).toHaveBeenCalled());
    expect(calls).toEqual(["probe:Ubuntu", "install:Ubuntu", "task_create:Ubuntu", "hold:Ubuntu"]);
    expect(readWslComputers("https://harbor.example", "w1")).toEqual({ g9: { distro: "Ubuntu", keepAlive: "systemd" } });
    const script = (value.runScript as ReturnType<typeof vi.fn>).mock.calls[1]![1] as string;
    expect(script.split("\n").filter((l) => l.includes(TOKEN))).toEqual([TOKEN]);
    expect(screen.getByText("Waiting for Maya's WSL (Ubuntu) to connect…")).toBeTruthy();
  });

  it("starts over with the keep-alive the failed run reported", async () => {
    const { value, calls } = deps(["QV:keepalive systemd", "QV:error offline"], 1);
    const { api, setMode } = start(value);
    await screen.findByRole("alert");
    fireEvent.click(screen.getByRole("button", { name: "Start over" }));
    await waitFor(() => expect(setMode).toHaveBeenCalledWith(null));
    expect(api.removeGateway).toHaveBeenCalledWith("g9");
    expect(calls.slice(-3)).toEqual(["remove:Ubuntu", "task_remove:Ubuntu", "release:Ubuntu"]);
    const removal = (value.runScript as ReturnType<typeof vi.fn>).mock.calls.at(-1)![1] as string;
    expect(removal).toContain("quorvane-gateway service uninstall");
  });

  it("points at the gateway's log once it stays offline 45 s after ready", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    try {
      const { value } = deps(["QV:keepalive windows-task"], 0);
      start(value);
      await act(async () => {
        await vi.advanceTimersByTimeAsync(10);
      });
      expect(screen.getByText("It appears below as soon as the gateway reaches Quorvane.")).toBeTruthy();
      await act(async () => {
        await vi.advanceTimersByTimeAsync(44_000);
      });
      expect(screen.queryByText(/Still nothing/)).toBeNull();
      await act(async () => {
        await vi.advanceTimersByTimeAsync(1_100);
      });
      expect(screen.getByText("Still nothing. Look at ~/.quorvane/gateway.log inside Ubuntu, or run quorvane-gateway status there.")).toBeTruthy();
    } finally {
      vi.useRealTimers();
    }
  });
});
