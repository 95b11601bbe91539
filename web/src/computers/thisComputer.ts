import { useCallback, useEffect, useState } from "react";
import type { Gateway, IssuedGateway } from "../api/types";
import { localHostname } from "../lib/shell";
import { gatewayConnect, gatewayStatus, type GatewayConnection, type LocalGatewayStatus } from "./gateway";

/*
 * Which of the workspace's computers is the one the person sits at. The server knows computers by
 * id, the local gateway knows its connections by server address and token, and host names can be
 * shared, so the decision leans on the gateway's own report first and on a device record second.
 */

export interface ThisComputerRecord {
  gatewayId: string;
  /** Only the token's last six characters are ever kept on the device. */
  tokenSuffix: string;
}

const sameServer = (a: string, b: string): boolean => a.replace(/\/+$/, "").toLowerCase() === b.replace(/\/+$/, "").toLowerCase();
const hostKey = (name: string): string => name.toLowerCase().replace(/\.local$/, "");
const tokenSuffix = (token: string): string => token.slice(-6);

export function thisComputerKey(server: string, workspaceId: string): string {
  return `quorvane.thisMac.v1:${server.replace(/\/+$/, "")}|${workspaceId}`;
}

export function readThisComputer(server: string, workspaceId: string): ThisComputerRecord | null {
  try {
    const value = JSON.parse(localStorage.getItem(thisComputerKey(server, workspaceId)) ?? "null") as unknown;
    if (!value || typeof value !== "object") return null;
    const { gatewayId, tokenSuffix } = value as Record<string, unknown>;
    return typeof gatewayId === "string" && gatewayId && typeof tokenSuffix === "string" ? { gatewayId, tokenSuffix } : null;
  } catch {
    return null;
  }
}

function writeThisComputer(server: string, workspaceId: string, record: ThisComputerRecord): void {
  try {
    localStorage.setItem(thisComputerKey(server, workspaceId), JSON.stringify({ gatewayId: record.gatewayId, tokenSuffix: record.tokenSuffix.slice(-6) }));
  } catch {
    // A full or blocked storage only costs the match by token later.
  }
}

export interface ThisComputerMatch {
  gateway: Gateway | null;
  connection: GatewayConnection | null;
}

export function findThisComputer(
  gateways: readonly Gateway[],
  myMemberId: string,
  connections: readonly GatewayConnection[],
  hostname: string | null,
  record: ThisComputerRecord | null,
): ThisComputerMatch {
  const mine = gateways.filter((g) => g.ownerMemberId === myMemberId);
  const connected = connections.find((c) => c.gatewayId && mine.some((g) => g.id === c.gatewayId)) ?? null;
  const byToken = record ? (connections.find((c) => c.tokenSuffix !== null && c.tokenSuffix === record.tokenSuffix) ?? null) : null;
  const byHost = hostname ? mine.find((g) => !g.info?.inWsl && typeof g.info?.hostname === "string" && hostKey(g.info.hostname) === hostKey(hostname)) : undefined;
  const gateway =
    (connected && mine.find((g) => g.id === connected.gatewayId)) ?? (record && mine.find((g) => g.id === record.gatewayId)) ?? byHost ?? null;
  let connection = connected ?? byToken;
  if (!connection && !record && connections.length === 1 && !connections[0]!.gatewayId) connection = connections[0]!;
  return { gateway, connection };
}

/** The part of the API client this needs; the workspace id binds the device record. */
export interface ComputerApi {
  workspaceId: string | null;
  addGateway(name: string, kind?: "computer" | "server"): Promise<IssuedGateway>;
  newGatewayToken(gatewayId: string): Promise<IssuedGateway>;
  removeGateway(gatewayId: string): Promise<unknown>;
}

/** Makes this computer an agent computer of the workspace; a computer it created is removed again on failure. */
export async function connectThisComputer(
  api: ComputerApi,
  server: string,
  existing: Gateway | null,
  name: string,
): Promise<{ gateway: Gateway; local: LocalGatewayStatus }> {
  const issued = existing ? await api.newGatewayToken(existing.id) : await api.addGateway(name, "computer");
  try {
    const local = await gatewayConnect(server, issued.token);
    if (api.workspaceId) writeThisComputer(server, api.workspaceId, { gatewayId: issued.gateway.id, tokenSuffix: tokenSuffix(issued.token) });
    return { gateway: issued.gateway, local };
  } catch (cause) {
    if (!existing) await api.removeGateway(issued.gateway.id).catch(() => {});
    throw cause;
  }
}

export interface LocalGateway {
  local: LocalGatewayStatus | null;
  setLocal: (status: LocalGatewayStatus) => void;
  refresh: () => Promise<LocalGatewayStatus>;
  hostname: string | null;
  connections: GatewayConnection[];
}

export function useLocalGateway(server: string): LocalGateway {
  const [local, setLocal] = useState<LocalGatewayStatus | null>(null);
  const [hostname, setHostname] = useState<string | null>(null);
  const refresh = useCallback(async () => {
    const status = await gatewayStatus();
    setLocal(status);
    return status;
  }, []);
  useEffect(() => {
    let live = true;
    void refresh();
    void localHostname().then((name) => live && setHostname(name));
    return () => {
      live = false;
    };
  }, [refresh]);
  const connections = local ? local.connections.filter((c) => sameServer(c.server, server)) : [];
  return { local, setLocal, refresh, hostname, connections };
}
