import { useCallback, useEffect, useMemo, useState } from "react";
import { enc } from "../api/client";
import { hasFeature } from "../api/features";
import { apiRequest, type HttpMethod } from "../api/request";
import type { Conversation, ServerFeature } from "../api/types";
import { OPEN_CONVERSATION_EVENT } from "../workspace/navigation";
import { useWorkspace } from "../workspace/context";

/*
 * Relays: bots of the workspace that connect outside tools and scripts to rooms. Their records,
 * the permission and event vocabularies, the REST client, the cached list of relays one can
 * message, and opening a relay's direct message.
 */

export type RelayPermission = "post" | "read" | "react" | "commands" | "people" | "message-actions";
export type RelayEvent = "dm" | "mention" | "reply" | "message" | "reaction";

export interface Relay {
  id: string;
  name: string;
  handle: string;
  description: string;
  kind: string;
  createdBy: string | null;
  disabled: boolean;
  lastUsedAt: string | null;
  permissions: RelayPermission[];
  rooms: { id: string; name: string }[];
  eventUrl: string | null;
  events: RelayEvent[];
  signing: boolean;
  token: { hint: string; createdAt: string } | null;
  webhooks: { id: string; name: string; roomId: string; hint: string; lastUsedAt: string | null }[];
  commands: RelayCommand[];
  messageActions: RelayMessageAction[];
  distributable: boolean;
  installUrl: string | null;
  installs: number;
  source?: { workspaceName: string; wants: RelayPermission[] };
}

export interface RelayCommand {
  name: string;
  description: string;
  usage: string;
}

export interface RelayMessageAction {
  id: string;
  label: string;
}

export interface RelayDirectoryEntry {
  id: string;
  name: string;
  handle: string;
  kind: string;
  description: string;
  takesDms: boolean;
  createdBy: string | null;
  fromWorkspace?: string;
}

export interface RelayInstallPreview {
  name: string;
  handle: string;
  fromWorkspace: string;
  description: string;
  permissions: RelayPermission[];
  commands: { name: string }[];
  messageActions: { label: string }[];
  eventHost: string | null;
  events: RelayEvent[];
}

export interface RelayActivity {
  id: string;
  action: string;
  detail: string;
  roomId: string | null;
  via: string | null;
  at: string;
}

/** A new token, webhook URL or signing secret, shown once. */
export interface IssuedSecret {
  botId: string;
  kind: "token" | "webhook" | "signing";
  secret: string;
}

export const RELAY_PERMISSIONS: readonly { id: RelayPermission; label: string; detail: string; feature?: ServerFeature }[] = [
  { id: "post", label: "Post", detail: "Post and edit its own messages in its rooms" },
  { id: "read", label: "Read", detail: "Read messages in its rooms, and hear of every one" },
  { id: "react", label: "React", detail: "Add reactions to messages" },
  { id: "commands", label: "Commands", detail: "Add slash commands, like /deploy" },
  { id: "people", label: "People", detail: "See people's names, to mention them" },
  {
    id: "message-actions",
    label: "Message actions",
    detail: "Add menu entries that send it the message someone picks, even without Read",
    feature: "message-actions",
  },
];

export const RELAY_EVENTS: readonly { id: RelayEvent; label: string; detail: string; feature?: ServerFeature; permission?: RelayPermission }[] = [
  { id: "dm", label: "Direct messages", detail: "Everything said in a direct message with it. Needs Post, to answer", feature: "relay-dms", permission: "post" },
  { id: "mention", label: "Mentions", detail: "Someone writes its @handle" },
  { id: "reply", label: "Thread replies", detail: "Replies in its threads: ones it started or posted in", feature: "relay-dms" },
  { id: "message", label: "Every message", detail: "In its rooms. Needs Read", permission: "read" },
  { id: "reaction", label: "Reactions", detail: "To its own messages" },
];

export const RELAY_ACTION_WORDS: Readonly<Record<string, string>> = {
  post: "Posted",
  edit: "Edited a message",
  refused: "Refused",
  react: "Reacted",
  event: "Heard",
  command: "Answered",
  action: "Handled a click",
};

export const RELAY_VIA_WORDS: Readonly<Record<string, string>> = { token: "relay API", webhook: "webhook", server: "Quorvane" };

export const RELAY_MESSAGE_ACTIONS_MAX = 5;

/** The token's fixed prefix, shown before its hint. */
export const RELAY_TOKEN_PREFIX = "qvr_";

/** The @handle a name gives, as the new-relay dialog previews it. */
export function relayHandlePreview(name: string): string {
  const handle = name
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "");
  return handle || "relay";
}

/** The events a relay may keep: "message" needs Read and "dm" needs Post. */
export function keptEvents(events: readonly RelayEvent[], permissions: readonly RelayPermission[]): RelayEvent[] {
  return events.filter((e) => !(e === "message" && !permissions.includes("read")) && !(e === "dm" && !permissions.includes("post")));
}

/** Why an event can't be turned on (its permission is missing), or null. */
export function eventBlocked(event: RelayEvent, permissions: readonly RelayPermission[]): string | null {
  if (event === "message" && !permissions.includes("read")) return "Needs the Read permission";
  if (event === "dm" && !permissions.includes("post")) return "Needs the Post permission";
  return null;
}

/** Turning an event on or off keeps the vocabulary's order. */
export function toggleEvent(events: readonly RelayEvent[], event: RelayEvent): RelayEvent[] {
  const on = events.includes(event);
  return RELAY_EVENTS.map((e) => e.id).filter((id) => (id === event ? !on : events.includes(id)));
}

/** A webhook URL a relay may have: http:// or https:// and no spaces. */
export function validRelayUrl(url: string): boolean {
  return /^https?:\/\/\S+$/i.test(url.trim());
}

/** The install code of a shared relay's link: after its last "/", trailing "/" ignored. */
export function installCode(link: string): string {
  const trimmed = link.trim().replace(/\/+$/, "");
  return trimmed.slice(trimmed.lastIndexOf("/") + 1);
}

/** A command name as typed: lower case, only a–z, 0–9 and "-". */
export function typedCommandName(text: string): string {
  return text.toLowerCase().replace(/[^a-z0-9-]/g, "");
}

/** An action id as typed: only A–Z, a–z, 0–9, "_", ".", ":" and "-", at most 64. */
export function typedActionId(text: string): string {
  return text.replace(/[^A-Za-z0-9_.:-]/g, "").slice(0, 64);
}

// ---------------------------------------------------------------------------------------
// The REST client

const UNDERSTANDS = "?understands=message-actions";

function relaysApi(server: string, token: string | null, workspaceId: string | null) {
  const req = <T,>(method: HttpMethod, path: string, body?: unknown) => apiRequest<T>(server, token, workspaceId, method, path, body);
  const bot = (id: string) => `/api/workspace/bots/${enc(id)}`;
  return {
    list: () => req<Relay[]>("GET", "/api/workspace/bots" + UNDERSTANDS),
    create: (body: { name: string; description: string; permissions?: RelayPermission[] }) => req<Relay>("POST", "/api/workspace/bots", body),
    update: (id: string, body: { disabled?: boolean; permissions?: RelayPermission[]; distributable?: boolean }) =>
      req<Relay>("PATCH", bot(id) + UNDERSTANDS, body),
    setEvents: (id: string, body: { eventUrl: string | null; events: RelayEvent[] }) =>
      req<{ bot: Relay; secret?: string }>("PUT", `${bot(id)}/events`, body),
    rotateSigning: (id: string) => req<{ bot: Relay; secret: string }>("POST", `${bot(id)}/signing-secret`, {}),
    setCommands: (id: string, commands: RelayCommand[]) => req<Relay>("PUT", `${bot(id)}/commands`, { commands }),
    setMessageActions: (id: string, actions: RelayMessageAction[]) => req<Relay>("PUT", `${bot(id)}/message-actions`, { actions }),
    previewInstall: (code: string) => req<RelayInstallPreview>("GET", `/api/workspace/relays/install/${enc(code)}` + UNDERSTANDS),
    install: (code: string, permissions: RelayPermission[]) =>
      req<Relay>("POST", `/api/workspace/relays/install/${enc(code)}` + UNDERSTANDS, { permissions }),
    remove: (id: string) => req<unknown>("DELETE", bot(id)),
    rotateToken: (id: string) => req<{ bot: Relay; secret: string }>("POST", `${bot(id)}/token`, {}),
    revokeToken: (id: string) => req<Relay>("DELETE", `${bot(id)}/token`),
    setRooms: (id: string, roomIds: string[]) => req<Relay>("PUT", `${bot(id)}/rooms`, { roomIds }),
    createWebhook: (id: string, body: { roomId: string; name: string }) => req<{ bot: Relay; url: string }>("POST", `${bot(id)}/webhooks`, body),
    deleteWebhook: (id: string, webhookId: string) => req<Relay>("DELETE", `${bot(id)}/webhooks/${enc(webhookId)}`),
    activity: (id: string) => req<RelayActivity[]>("GET", `${bot(id)}/activity`),
  };
}

export type RelaysApi = ReturnType<typeof relaysApi>;

export function useRelaysApi(): RelaysApi {
  const { account, api } = useWorkspace();
  return useMemo(() => relaysApi(account.server, account.token, api.workspaceId), [account.server, account.token, api.workspaceId]);
}

// ---------------------------------------------------------------------------------------
// The directory of relays one can message

export const RELAYS_CACHE_MS = 60_000;

const directory = new Map<string, { at: number; relays: RelayDirectoryEntry[] }>();
let version = 0;
const listeners = new Set<() => void>();

/** Forgets the cached directory, so every mounted `useRelays` loads again. */
export function invalidateRelays(): void {
  directory.clear();
  version++;
  for (const listener of [...listeners]) listener();
}

/** The relays one can message in the current workspace; empty without "relay-dms". */
export function useRelays(): RelayDirectoryEntry[] {
  const ws = useWorkspace();
  const workspaceId = ws.api.workspaceId ?? "";
  const enabled = hasFeature(ws, "relay-dms");
  const [shown, setShown] = useState<RelayDirectoryEntry[]>(() => directory.get(workspaceId)?.relays ?? []);
  const [seen, setSeen] = useState(version);

  useEffect(() => {
    const heard = () => setSeen(version);
    listeners.add(heard);
    return () => void listeners.delete(heard);
  }, []);

  useEffect(() => {
    if (!enabled) {
      setShown([]);
      return;
    }
    const cached = directory.get(workspaceId);
    if (cached) setShown(cached.relays);
    if (cached && Date.now() - cached.at < RELAYS_CACHE_MS) return;
    let live = true;
    ws.api.relays().then(
      (answer) => {
        const relays = Array.isArray(answer) ? (answer as RelayDirectoryEntry[]) : [];
        directory.set(workspaceId, { at: Date.now(), relays });
        if (live) setShown(relays);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [enabled, workspaceId, seen, ws.api]);

  return enabled ? shown : [];
}

/** Asks the main window to open a conversation. */
function openConversationById(id: string): void {
  window.dispatchEvent(new CustomEvent(OPEN_CONVERSATION_EVENT, { detail: { id } }));
}

/** Opens (or makes) the direct message with a relay; failures go to the caller. */
export function useOpenRelayDm(): (relayId: string) => Promise<Conversation> {
  const ws = useWorkspace();
  const { state, api, upsertConversation } = ws;
  return useCallback(
    async (relayId: string) => {
      let conversation = state.conversations.values().find((c) => c.purpose === "relay_dm" && c.relay?.id === relayId && !c.archivedAt);
      if (!conversation) {
        conversation = (await api.openRelayDm(relayId)) as Conversation;
        upsertConversation(conversation);
      }
      openConversationById(conversation.id);
      return conversation;
    },
    [state.conversations, api, upsertConversation],
  );
}

/** Where the relay card goes beside its name: right of it when it fits, else left; within the window. */
export function relayCardPosition(
  anchor: { left: number; right: number; top: number },
  view: { width: number; height: number },
  cardHeight = 200,
  cardWidth = 288,
): { left: number; top: number } {
  const margin = 8;
  const left = anchor.right + margin + cardWidth <= view.width - margin ? anchor.right + margin : Math.max(margin, anchor.left - margin - cardWidth);
  const top = Math.max(margin, Math.min(anchor.top - margin, view.height - cardHeight - margin));
  return { left, top };
}
