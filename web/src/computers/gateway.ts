import * as bridge from "../lib/bridge";

/*
 * The local gateway as the pages see it. Every answer of the host is read into a plain,
 * fully-defaulted object, so older and newer sidecars (and wrongly typed members) read the same.
 */

const NOT_IN_APP = "Only the Quorvane app can run agents on this computer.";

export interface GatewayConnection {
  server: string;
  gatewayId: string | null;
  gatewayName: string | null;
  workspaceName: string | null;
  connected: boolean;
  /** The host hands pages only the computer token's last six characters. */
  tokenSuffix: string | null;
  lastError: string | null;
}

export interface LocalGatewayStatus {
  supported: boolean;
  available: boolean;
  connections: GatewayConnection[];
  running: boolean;
  service: { installed: boolean; running: boolean } | null;
  claudeCodeVersion: string | null;
  error: string | null;
}

export const UNSUPPORTED_GATEWAY: LocalGatewayStatus = Object.freeze({
  supported: false,
  available: false,
  connections: [],
  running: false,
  service: null,
  claudeCodeVersion: null,
  error: null,
}) as LocalGatewayStatus;

type Obj = Record<string, unknown>;

export function isPlainObject(value: unknown): value is Obj {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function nonEmpty(value: unknown): string | null {
  return typeof value === "string" && value !== "" ? value : null;
}

/** A server address as the gateway compares it: trimmed, no trailing "/", the scheme lower-cased. */
export function serverAddress(server: string): string {
  return server.trim().replace(/\/+$/, "").replace(/^[A-Za-z][A-Za-z0-9+.-]*:/, (scheme) => scheme.toLowerCase());
}

function readConnection(value: unknown, serviceRunning: boolean): GatewayConnection | null {
  if (!isPlainObject(value)) return null;
  const address = [value.server, value.serverUrl, value.url].map((v) => (typeof v === "string" ? v.trim() : "")).find((v) => v);
  if (!address) return null;
  const gateway = isPlainObject(value.gateway) ? value.gateway : null;
  const workspace = isPlainObject(value.workspace) ? value.workspace : null;
  return {
    server: address.replace(/\/+$/, ""),
    gatewayId: nonEmpty(value.gatewayId) ?? nonEmpty(gateway?.id),
    gatewayName: nonEmpty(value.gatewayName) ?? nonEmpty(gateway?.name) ?? nonEmpty(value.name),
    workspaceName: nonEmpty(value.workspaceName) ?? nonEmpty(workspace?.name),
    connected: typeof value.connected === "boolean" ? value.connected : serviceRunning,
    tokenSuffix: nonEmpty(value.tokenSuffix),
    lastError: nonEmpty(value.lastError),
  };
}

/** Reads the host's gateway status object ({available, status, service, error}). */
export function readGatewayStatus(answer: unknown): LocalGatewayStatus {
  const root = isPlainObject(answer) ? answer : {};
  const status = isPlainObject(root.status) ? root.status : null;
  const service = isPlainObject(root.service) ? root.service : null;
  const serviceRunning = service?.running === true;
  const raw = status ? (Array.isArray(status.connections) ? status.connections : [status]) : [];
  const connections = raw.map((c) => readConnection(c, serviceRunning)).filter((c): c is GatewayConnection => c !== null);
  const claude = status && isPlainObject(status.claudeCode) ? status.claudeCode : null;
  return {
    supported: true,
    available: root.available === true,
    connections,
    running: typeof status?.running === "boolean" ? status.running : serviceRunning,
    service: service ? { installed: service.installed === true, running: serviceRunning } : null,
    claudeCodeVersion: nonEmpty(status?.claudeCodeVersion) ?? nonEmpty(claude?.version),
    error: nonEmpty(root.error),
  };
}

/** The host's failure as an Error whose message is its sentence, unchanged. */
export function hostError(cause: unknown): Error {
  if (cause instanceof Error) return cause;
  return new Error(typeof cause === "string" ? cause : "The app couldn't do that.");
}

async function gatewayCommand(command: string, args?: Record<string, unknown>): Promise<LocalGatewayStatus> {
  if (!bridge.inShell()) throw new Error(NOT_IN_APP);
  try {
    return readGatewayStatus(await bridge.invoke(command, args));
  } catch (cause) {
    throw hostError(cause);
  }
}

/** Never fails: outside the app the unsupported status, a failing command its text in `error`. */
export async function gatewayStatus(): Promise<LocalGatewayStatus> {
  if (!bridge.inShell()) return UNSUPPORTED_GATEWAY;
  try {
    return readGatewayStatus(await bridge.invoke("gateway_status"));
  } catch (cause) {
    return { ...UNSUPPORTED_GATEWAY, connections: [], supported: true, error: hostError(cause).message };
  }
}

export function gatewayConnect(server: string, token: string): Promise<LocalGatewayStatus> {
  // An address kept as typed ("HTTPS://…") would otherwise never match what the gateway reports.
  return gatewayCommand("gateway_connect", { server: serverAddress(server), token });
}

export function gatewayKeepRunning(): Promise<LocalGatewayStatus> {
  return gatewayCommand("gateway_keep_running");
}

export function gatewayDisconnect({ token, server }: { token: string | null; server: string }): Promise<LocalGatewayStatus> {
  return gatewayCommand("gateway_disconnect", { token, server });
}
