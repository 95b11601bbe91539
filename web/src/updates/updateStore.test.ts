// @vitest-environment jsdom
const host = vi.hoisted(() => ({
  inShell: true,
  invoke: vi.fn<(command: string, args?: Record<string, unknown>) => Promise<unknown>>(),
}));

vi.mock("../lib/bridge", () => ({
  inShell: () => host.inShell,
  invoke: host.invoke,
  Channel: class {
    onmessage?: (message: unknown) => void;
  },
}));

import {
  FIRST_UPDATE_CHECK_MS,
  checkForUpdates,
  dismissUpdate,
  formatDownloadSize,
  getUpdateState,
  installUpdate,
  parseReleaseDate,
  resetUpdateStoreForTests,
  setUpdateState,
  startBackgroundUpdates,
} from "./updateStore";

const SETUP = { version: "0.6.9", channel: "stable", endpoint: "", development: false, platform: "linux-x86_64", unattended: false };
const UPDATE = { version: "0.7.0", current: "0.6.9", notes: "Faster.", date: null };

/** A fake host: each command answers from the table, a function runs with the call's arguments. */
function answer(table: Record<string, unknown>) {
  host.invoke.mockImplementation(async (command, args) => {
    const value = table[command];
    // eslint-disable-next-line @typescript-eslint/only-throw-error -- the host's refusals arrive as sentences
    if (value instanceof Error) throw value.message;
    return typeof value === "function" ? (value as (a: unknown) => unknown)(args) : value;
  });
}

beforeEach(() => {
  host.inShell = true;
  host.invoke.mockReset();
  resetUpdateStoreForTests();
});

describe("update store", () => {
  it("outside the app stays off and asks nothing", async () => {
    host.inShell = false;
    resetUpdateStoreForTests();
    await checkForUpdates();
    expect(getUpdateState().status).toEqual({ phase: "off", reason: "Updates come with the desktop app." });
    expect(host.invoke).not.toHaveBeenCalled();
  });

  it.each([
    ["a development build", { ...SETUP, development: true }, "Updates are off in development."],
    ["a failed setup", new Error("no updater"), "This build can't update itself."],
  ])("turns off for %s", async (_, setup, reason) => {
    answer({ update_setup: setup });
    await checkForUpdates();
    expect(getUpdateState().status).toEqual({ phase: "off", reason });
  });

  it("shows a failed quiet check only when nothing happened before", async () => {
    answer({ update_setup: SETUP, update_check: new Error("Couldn't reach the update server.") });
    await checkForUpdates({ quiet: true });
    expect(getUpdateState().status).toEqual({ phase: "error", message: "Couldn't reach the update server." });

    resetUpdateStoreForTests();
    answer({ update_setup: SETUP, update_check: null });
    await checkForUpdates({ quiet: true });
    expect(getUpdateState().status.phase).toBe("latest");
    answer({ update_setup: SETUP, update_check: new Error("Couldn't reach the update server.") });
    await checkForUpdates({ quiet: true });
    expect(getUpdateState().status.phase).toBe("latest");
    expect(getUpdateState().checkedAt).not.toBeNull();
  });

  it("downloads with progress, then is ready; a failed install offers the same update again", async () => {
    const seen: unknown[] = [];
    answer({
      update_setup: SETUP,
      update_check: UPDATE,
      update_install: (args: { onProgress: { onmessage: (m: unknown) => void } }) => {
        args.onProgress.onmessage({ event: "started", total: 20_971_520 });
        seen.push(getUpdateState().status);
        args.onProgress.onmessage({ event: "progress", downloaded: 13_107_200 });
        seen.push(getUpdateState().status);
        return null;
      },
    });
    await checkForUpdates();
    expect(getUpdateState().status).toEqual({ phase: "available", update: UPDATE });
    await installUpdate();
    expect(seen).toEqual([
      { phase: "downloading", update: UPDATE, downloaded: 0, total: 20_971_520 },
      { phase: "downloading", update: UPDATE, downloaded: 13_107_200, total: 20_971_520 },
    ]);
    expect(getUpdateState().status).toEqual({ phase: "ready", update: UPDATE });

    setUpdateState({ status: { phase: "available", update: UPDATE } });
    answer({ update_install: new Error("The update's signature didn't match, so it wasn't installed.") });
    await installUpdate();
    expect(getUpdateState().status).toEqual({ phase: "error", message: "The update's signature didn't match, so it wasn't installed.", update: UPDATE });
  });

  it("doesn't start a check while downloading", async () => {
    answer({ update_setup: SETUP, update_check: null });
    await checkForUpdates({ quiet: true });
    setUpdateState({ status: { phase: "downloading", update: UPDATE, downloaded: 1, total: null } });
    host.invoke.mockClear();
    await checkForUpdates();
    expect(host.invoke).not.toHaveBeenCalledWith("update_check");
    expect(getUpdateState().status.phase).toBe("downloading");
  });

  it("with unattended updates installs and restarts without a click", async () => {
    vi.useFakeTimers();
    try {
      answer({ update_setup: { ...SETUP, unattended: true }, update_check: UPDATE, update_install: null, update_restart: null });
      startBackgroundUpdates();
      await vi.advanceTimersByTimeAsync(FIRST_UPDATE_CHECK_MS);
      expect(host.invoke.mock.calls.map(([command]) => command)).toEqual(["update_setup", "update_check", "update_install", "update_restart"]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("remembers the version put off with Not now", () => {
    dismissUpdate("0.7.0");
    expect(getUpdateState().dismissed).toBe("0.7.0");
  });
});

describe("formatDownloadSize", () => {
  it.each<[number, number | null, string]>([
    [13_107_200, null, "13 MB"],
    [5_767_168, null, "5.5 MB"],
    [1_048_576, 20_971_520, "1.0 MB of 20 MB"],
    [10_485_760, null, "10 MB"],
    [0, 5_242_880, "0.0 MB of 5.0 MB"],
  ])("%d of %s", (downloaded, total, text) => {
    expect(formatDownloadSize(downloaded, total)).toBe(text);
  });
});

describe("parseReleaseDate", () => {
  it.each<[string | null, string | null]>([
    ["2025-03-04 9:00:00.0 +00:00:00", "2025-03-04T09:00:00.000Z"],
    ["2025-03-04 19:05:07.25 +00:00:00", "2025-03-04T19:05:07.250Z"],
    ["2025-03-04 9:00:00.123456789 +02:30:00", "2025-03-04T06:30:00.123Z"],
    ["2025-12-31 23:00:00.0 -05:00:00", "2026-01-01T04:00:00.000Z"],
    ["2025-03-04T09:00:00Z", null],
    ["2025-13-04 9:00:00.0 +00:00:00", null],
    ["yesterday", null],
    [null, null],
  ])("%s", (text, iso) => {
    expect(parseReleaseDate(text)?.toISOString() ?? null).toBe(iso);
  });
});
