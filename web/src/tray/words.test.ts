import { computerView, elapsedText, trayHeadline } from "./words";
import type { LocalGatewayStatus, TraySnapshot } from "./types";

const base: TraySnapshot = { signedIn: true, connection: "online" };

describe("trayHeadline", () => {
  it.each<[string, Partial<TraySnapshot>, string, string]>([
    ["offline wins over waiting requests", { connection: "offline", waiting: 3 }, "Offline", "off"],
    ["waiting, mentions and attention add up", { waiting: 1, mentions: 2, todosAttention: 1, working: 2 }, "Needs you (4)", "needs"],
    ["one agent working", { working: 1 }, "1 agent working", "ok"],
    ["several agents working", { working: 3 }, "3 agents working", "ok"],
    ["nothing going on", {}, "All good", "ok"],
  ])("%s", (_, extra, word, tone) => {
    expect(trayHeadline({ ...base, ...extra })).toEqual({ word, tone });
  });
});

describe("elapsedText", () => {
  const now = Date.parse("2026-03-02T12:00:00Z");
  it.each<[string | null, string]>([
    [new Date(now - 75 * 60_000).toISOString(), "1h 15m"],
    [new Date(now - 90_000).toISOString(), "1:30"],
    [new Date(now + 5_000).toISOString(), "0:00"],
    [null, "working"],
  ])("since %s", (since, text) => {
    expect(elapsedText(since, now)).toBe(text);
  });
});

describe("the computer card's status line", () => {
  const connections = (list: object[]) => ({ connections: list });
  it.each<[string, LocalGatewayStatus | null, string, string]>([
    ["no status yet", null, "Checking…", "muted"],
    ["no gateway in this copy", { available: false }, "This copy of Quorvane doesn't include the gateway.", "muted"],
    ["no connections", { available: true, status: connections([]) }, "Not set up to run agents.", "muted"],
    [
      "paused",
      { available: true, status: { ...connections([{ connected: false }]), running: false }, service: { installed: false } },
      "Paused. Requests wait until you resume.",
      "muted",
    ],
    [
      "running and connected, names once each",
      {
        available: true,
        status: { ...connections([{ connected: true, workspaceName: "Acme" }, { connected: true, workspaceName: "Acme" }, { connected: true, workspaceName: "" }, { connected: false, workspaceName: "Other" }]), running: true },
        service: { installed: true },
      },
      "Running · connected to Acme",
      "ok",
    ],
    [
      "running and connected without names",
      { available: true, status: { ...connections([{ connected: true }]), running: true }, service: { installed: true } },
      "Running · connected to your server",
      "ok",
    ],
    [
      "running, not connected, no error",
      { available: true, status: { ...connections([{ connected: false }]), running: true }, service: { installed: true } },
      "Not responding · can't reach the server",
      "warn",
    ],
    [
      "running, not connected, with an error",
      { available: true, status: { ...connections([{ connected: false }, { connected: false, lastError: "token refused" }]), running: true } },
      "Not responding · token refused",
      "warn",
    ],
    [
      "installed but not running",
      { available: true, status: { ...connections([{ connected: false }]), running: false }, service: { installed: true } },
      "Starting…",
      "muted",
    ],
    [
      "not managed and not running",
      { available: true, status: { ...connections([{ connected: false }]), running: false }, managesService: false },
      "Not running",
      "muted",
    ],
  ])("%s", (_, local, line, tone) => {
    const view = computerView(local, "PC");
    expect([view.line, view.tone]).toEqual([line, tone]);
  });

  it("names the computer, offers pause only for a managed installed service and lists the tools", () => {
    const view = computerView(
      {
        available: true,
        status: { connections: [{ connected: true }], running: true, claudeCodeVersion: "2.1.0", codexVersion: "0.9" },
        service: { installed: true },
      },
      "PC",
    );
    expect(view).toMatchObject({ title: "This PC runs agents", canPause: true, paused: false, meta: "Claude Code 2.1.0 · Codex 0.9" });
    expect(computerView({ available: true, status: { connections: [{}] }, service: { installed: true }, managesService: false }, "PC").canPause).toBe(false);
    expect(computerView({ available: true }, "computer").title).toBe("This computer");
  });
});
