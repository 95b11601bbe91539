import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { FRAME_NAVIGATING_EVENT, readFrameNavigating } from "../lib/shell";
import { computerView } from "../tray/words";
import type { TrayPanelState } from "../tray/types";
import { parseClaudeWhere } from "./claude";
import { readGatewayStatus } from "./gateway";

// The host's answers and events as its own builders make them (written by the host's
// page_contract_test into shell/tests/fixtures/page_contract), read through the page's readers:
// every member the page shows comes through. A member the host renames, or the page starts
// reading under another name, fails here.

const host = (name: string): unknown =>
  JSON.parse(readFileSync(resolve(__dirname, "../../../shell/tests/fixtures/page_contract", `${name}.json`), "utf8"));

describe("what the host sends, as the page reads it", () => {
  it("reads every member of the gateway status (also the answer of connect, keep running and disconnect)", () => {
    expect(readGatewayStatus(host("gateway_status"))).toEqual({
      supported: true,
      available: true,
      connections: [
        {
          server: "https://harbor.example",
          gatewayId: "gw-desk",
          gatewayName: "Desk",
          workspaceName: "Harbor Lab",
          connected: true,
          tokenSuffix: "TOKEN1",
          lastError: "The server didn't answer.",
        },
        {
          server: "https://second.example",
          gatewayId: "gw-laptop",
          gatewayName: "Laptop",
          workspaceName: "Second",
          connected: false,
          tokenSuffix: "TOKEN2",
          lastError: null,
        },
      ],
      running: true,
      service: { installed: true, running: true },
      claudeCodeVersion: "1.2.3",
      error: "The service was restarted.",
    });
  });

  it("reads every member of where Claude Code is", () => {
    expect(parseClaudeWhere(host("gateway_claude_where"))).toEqual({
      supported: true,
      selected: { where: "wsl", distro: "Ubuntu" },
      saved: { where: "windows" },
      windows: { version: "1.0.4", signedIn: true },
      distros: [
        { name: "Ubuntu", state: "Running", wslVersion: 2, isDefault: true, probed: true, claudeVersion: "1.0.3", signedIn: false, home: "/home/maya" },
      ],
      agentFolder: "C:\\Users\\maya\\agents",
    });
  });

  it.each(["tray_state", "tray_state_event"])("the tray panel tells this computer's gateway from %s", (name) => {
    const state = host(name) as TrayPanelState;
    expect(state.snapshot?.signedIn).toBe(true);
    expect(computerView(state.local, "PC")).toEqual({
      title: "This PC runs agents",
      line: "Running · connected to Harbor Lab",
      tone: "ok",
      meta: "Claude Code 1.2.3 · Codex 0.9.0",
      hasConnections: true,
      canPause: true,
      paused: false,
    });
  });

  it("reads the address of a frame that starts leaving for a page of its own", () => {
    const message = host("frame_navigating_event") as { kind?: unknown; event?: unknown; payload?: unknown };
    expect(message.kind).toBe("event");
    expect(message.event).toBe(FRAME_NAVIGATING_EVENT);
    expect(readFrameNavigating(message.payload)).toBe("https://apps.example/elsewhere.html");
  });
});
