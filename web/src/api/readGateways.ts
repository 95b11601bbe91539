import { booleanOrAbsent, isRecord, listOf, numberOrAbsent, textOrAbsent, textsOf, withoutDirectionControls } from "../lib/outside";
import { answerOf, choiceOf, countOf, idOf, readOne, textNullOrAbsent } from "./recordFields";
import type { Gateway, IssuedGateway, ServerComputerSetup } from "./types";

/*
 * Computers (gateways) as the server sends them, in lists, answers and "gateway.updated" events:
 * read once where they enter. A computer without an id or a name is left out; any other field of
 * the wrong type is absent, and what its gateway reports about itself (`info`) keeps only the
 * fields of the types the interface reads.
 */

type GatewayInfo = NonNullable<Gateway["info"]>;
type RuntimeEntry = NonNullable<GatewayInfo["runtimes"]>[number];

function readCapabilities(value: unknown): Record<string, unknown> | null | undefined {
  if (value === null) return null;
  if (!isRecord(value)) return undefined;
  const capabilities: Record<string, unknown> = {};
  for (const key of ["agentName", "version"] as const) {
    const text = textOrAbsent(value[key]);
    if (text !== undefined) capabilities[key] = text;
  }
  for (const key of ["resume", "images", "asksPermission"] as const) {
    const flag = booleanOrAbsent(value[key]);
    if (flag !== undefined) capabilities[key] = flag;
  }
  if (Array.isArray(value.models)) capabilities.models = textsOf(value.models);
  return capabilities;
}

/** An ACP adapter a computer offers: it needs a preset and a command. */
function readAcpAdapter(value: unknown): Record<string, unknown> | null {
  if (!isRecord(value)) return null;
  const preset = idOf(value.preset);
  const command = idOf(value.command);
  if (!preset || !command) return null;
  const adapter: Record<string, unknown> = { preset, name: textOrAbsent(value.name) ?? preset, command, args: textsOf(value.args) };
  const path = textOrAbsent(value.path);
  if (path !== undefined) adapter.path = path;
  const capabilities = readCapabilities(value.capabilities);
  if (capabilities !== undefined) adapter.capabilities = capabilities;
  return adapter;
}

/** What a computer says about one runtime: it needs the runtime's name. */
function readRuntime(value: unknown): RuntimeEntry | null {
  if (!isRecord(value)) return null;
  const runtime = idOf(value.runtime);
  if (!runtime) return null;
  const entry: RuntimeEntry = { runtime };
  const version = textOrAbsent(value.version);
  if (version !== undefined) entry.version = version;
  const signedIn = booleanOrAbsent(value.signedIn);
  if (signedIn !== undefined) entry.signedIn = signedIn;
  const visible = booleanOrAbsent(value.visible);
  if (visible !== undefined) entry.visible = visible;
  if (Array.isArray(value.models)) entry.models = textsOf(value.models);
  if (isRecord(value.contract)) entry.contract = Array.isArray(value.contract.profiles) ? { profiles: textsOf(value.contract.profiles) } : {};
  if (Array.isArray(value.acpAgents)) entry.acpAgents = listOf(value.acpAgents, readAcpAdapter, "an ACP adapter");
  return entry;
}

function readInWsl(value: unknown): GatewayInfo["inWsl"] {
  if (typeof value === "boolean") return value;
  if (!isRecord(value)) return undefined;
  const distro = textOrAbsent(value.distro);
  return distro === undefined ? {} : { distro };
}

function readInfo(value: unknown): GatewayInfo | undefined {
  if (!isRecord(value)) return undefined;
  const info: GatewayInfo = {};
  for (const key of ["version", "install", "hostname", "platform", "claudeCodeVersion", "codexVersion", "workRoot"] as const) {
    const text = textOrAbsent(value[key]);
    if (text !== undefined) info[key] = text;
  }
  for (const key of ["alwaysOn", "historyImport"] as const) {
    const flag = booleanOrAbsent(value[key]);
    if (flag !== undefined) info[key] = flag;
  }
  const inWsl = readInWsl(value.inWsl);
  if (inWsl !== undefined) info.inWsl = inWsl;
  if (Array.isArray(value.runtimes)) info.runtimes = listOf(value.runtimes, readRuntime, "a computer's runtime");
  return info;
}

/** A computer, or null without an id or a name. */
export function readGateway(value: unknown): Gateway | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  const name = textOrAbsent(value.name);
  if (!id || name === undefined) return null;
  const gateway: Gateway = {
    id,
    name: withoutDirectionControls(name),
    kind: choiceOf(value.kind, ["computer", "server"] as const) ?? "computer",
    online: value.online === true,
  };
  const ownerMemberId = idOf(value.ownerMemberId);
  if (ownerMemberId) gateway.ownerMemberId = ownerMemberId;
  const alwaysOn = booleanOrAbsent(value.alwaysOn);
  if (alwaysOn !== undefined) gateway.alwaysOn = alwaysOn;
  const alwaysOnSetting = value.alwaysOnSetting === null ? null : booleanOrAbsent(value.alwaysOnSetting);
  if (alwaysOnSetting !== undefined) gateway.alwaysOnSetting = alwaysOnSetting;
  const workspaceOwned = booleanOrAbsent(value.workspaceOwned);
  if (workspaceOwned !== undefined) gateway.workspaceOwned = workspaceOwned;
  for (const key of ["lastSeenAt", "connectedAt", "tokenCreatedAt"] as const) {
    const time = textNullOrAbsent(value[key]);
    if (time !== undefined) gateway[key] = time;
  }
  if (numberOrAbsent(value.waiting) !== undefined) gateway.waiting = countOf(value.waiting);
  const info = readInfo(value.info);
  if (info) gateway.info = info;
  return gateway;
}

/** The computers of a list that can be read; the others are left out and told once. */
export function readGateways(value: unknown): Gateway[] {
  return listOf(value, readGateway, "a computer");
}

/** A computer from an event: told once and null when it can't be read. */
export function readOneGateway(value: unknown): Gateway | null {
  return readOne(value, readGateway, "a computer");
}

function readServerSetup(value: unknown): ServerComputerSetup | undefined {
  if (!isRecord(value)) return undefined;
  return { composeEnv: textsOf(value.composeEnv), compose: textsOf(value.compose), dockerRun: textsOf(value.dockerRun) };
}

function readIssued(value: unknown): IssuedGateway | null {
  if (!isRecord(value)) return null;
  const gateway = readGateway(value.gateway);
  const token = idOf(value.token);
  if (!gateway || !token) return null;
  const issued: IssuedGateway = { gateway, token, commands: textsOf(value.commands) };
  const server = readServerSetup(value.server);
  if (server) issued.server = server;
  return issued;
}

/** A new computer or token; a call whose answer can't be read fails with a sentence saying so. */
export function issuedGatewayAnswer(value: unknown): IssuedGateway {
  return answerOf(value, readIssued, "a new computer's token");
}
