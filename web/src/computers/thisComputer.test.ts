// @vitest-environment jsdom
const host = vi.hoisted(() => ({ invoke: vi.fn<(command: string, args?: Record<string, unknown>) => Promise<unknown>>() }));
vi.mock("../lib/bridge", () => ({ inShell: () => true, invoke: host.invoke, listen: async () => () => {} }));

import type { Gateway, IssuedGateway } from "../api/types";
import type { GatewayConnection } from "./gateway";
import { connectThisComputer, findThisComputer, readThisComputer, thisComputerKey, type ComputerApi } from "./thisComputer";

const ME = "me";
const gw = (id: string, fields: Partial<Gateway> = {}): Gateway => ({ id, name: id, kind: "computer", online: false, ownerMemberId: ME, ...fields });
const conn = (fields: Partial<GatewayConnection> = {}): GatewayConnection => ({
  server: "https://q.example",
  gatewayId: null,
  gatewayName: null,
  workspaceName: null,
  connected: true,
  tokenSuffix: null,
  lastError: null,
  ...fields,
});

describe("findThisComputer", () => {
  const mine = gw("mine", { info: { hostname: "Studio.local" } });
  const other = gw("other", { ownerMemberId: "theo" });
  const wsl = gw("wsl", { info: { hostname: "studio", inWsl: { distro: "Ubuntu" } } });

  it.each([
    ["the gateway's own id wins over the record", [conn({ gatewayId: "mine" })], null, { gatewayId: "wsl", tokenSuffix: "zzzzzz" }, "mine", 0],
    ["a token suffix finds the connection, the record the computer", [conn(), conn({ tokenSuffix: "123456" })], null, { gatewayId: "wsl", tokenSuffix: "123456" }, "wsl", 1],
    ["no record: the lone connection without an id", [conn()], null, null, null, 0],
    ["with a record the lone connection isn't taken", [conn()], null, { gatewayId: "nope", tokenSuffix: "xxxxxx" }, null, null],
    ["a host name match skips the one inside WSL; Studio.local is studio", [], "studio", null, "mine", null],
    ["a teammate's computer is never this one", [conn({ gatewayId: "other" })], null, null, null, null],
  ] as const)("%s", (_, connections, hostname, record, gatewayId, connectionAt) => {
    const found = findThisComputer([wsl, other, mine], ME, connections as readonly GatewayConnection[], hostname, record);
    expect(found.gateway?.id ?? null).toBe(gatewayId);
    expect(found.connection).toBe(connectionAt === null ? null : connections[connectionAt]);
  });
});

describe("connectThisComputer", () => {
  const issued = (id: string): IssuedGateway => ({ gateway: gw(id), token: `qc_${"x".repeat(20)}abc123`, commands: [] });
  const api = (): ComputerApi & { [k: string]: ReturnType<typeof vi.fn> } =>
    ({
      workspaceId: "ws1",
      addGateway: vi.fn(async () => issued("new")),
      newGatewayToken: vi.fn(async (id: string) => issued(id)),
      removeGateway: vi.fn(async () => {}),
    }) as never;

  beforeEach(() => {
    localStorage.clear();
    host.invoke.mockReset();
  });

  it("creates, connects and keeps only the token's suffix on the device", async () => {
    host.invoke.mockResolvedValue({ available: true, status: { connections: [] } });
    const client = api();
    const { gateway } = await connectThisComputer(client, "https://q.example/", null, "Maya's PC");
    expect(gateway.id).toBe("new");
    expect(client.addGateway).toHaveBeenCalledWith("Maya's PC", "computer");
    expect(readThisComputer("https://q.example", "ws1")).toEqual({ gatewayId: "new", tokenSuffix: "abc123" });
    expect(localStorage.getItem(thisComputerKey("https://q.example", "ws1"))).not.toContain("qc_");
  });

  it("deletes the computer it created when connecting fails, keeps an existing one", async () => {
    host.invoke.mockRejectedValue("The gateway refused the token.");
    const client = api();
    await expect(connectThisComputer(client, "https://q.example", null, "PC")).rejects.toThrow("The gateway refused the token.");
    expect(client.removeGateway).toHaveBeenCalledWith("new");
    const again = api();
    await expect(connectThisComputer(again, "https://q.example", gw("old"), "PC")).rejects.toThrow("The gateway refused the token.");
    expect(again.newGatewayToken).toHaveBeenCalledWith("old");
    expect(again.removeGateway).not.toHaveBeenCalled();
    expect(readThisComputer("https://q.example", "ws1")).toBeNull();
  });
});
