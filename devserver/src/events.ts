import type { IncomingMessage } from "node:http";
import type { Duplex } from "node:stream";
import { WebSocket, WebSocketServer } from "ws";
import type { Store } from "./store.ts";
import type { MemberRecord, ServerEvent } from "./types.ts";

/** Optional event types: sent only to sockets that listed them in "accept". */
const OPTIONAL_EVENTS = new Set([
  "knowledge.changed",
  "project.changed",
  "conversation.typing",
  "huddle.updated",
  "huddle.ringing",
  "huddle.ring_stopped",
  "huddle.left",
  "huddle.presence",
  "meeting.updated",
  "meeting.removed",
  "meeting.reminder",
  "message_action.answer",
]);

/** Close codes the stream uses; a refused sign-in is an ordinary close to the client. */
export const CLOSE_AUTH_REFUSED = 4401;
const CLOSE_DROPPED = 4000;
const AUTH_DEADLINE_MS = 10_000;

interface Client {
  ws: WebSocket;
  ready: boolean;
  userId: string | null;
  member: MemberRecord | null;
  accepted: Set<string>;
}

export interface HubOptions {
  /** Consulted on every "auth": when true the stream refuses it. */
  refuseAuth: () => boolean;
}

/** The event stream at /api/ws: sign-in, ready/accept, presence, typing, fan-out. */
export class EventHub {
  private wss = new WebSocketServer({ noServer: true, maxPayload: 64 * 1024 });
  private clients = new Set<Client>();

  constructor(
    private store: Store,
    private options: HubOptions,
  ) {
    this.wss.on("connection", (ws) => this.accept(ws));
  }

  handleUpgrade(req: IncomingMessage, socket: Duplex, head: Buffer): void {
    this.wss.handleUpgrade(req, socket, head, (ws) => this.wss.emit("connection", ws, req));
  }

  /** Sends an event to every ready socket of the workspace that may see it. */
  publish(workspaceId: string, event: ServerEvent, visibleTo?: (member: MemberRecord) => boolean): number {
    let sent = 0;
    const text = JSON.stringify(event);
    for (const client of this.clients) {
      if (!client.ready || !client.member || client.member.workspaceId !== workspaceId) continue;
      if (OPTIONAL_EVENTS.has(event.type) && !client.accepted.has(event.type)) continue;
      if (visibleTo && !visibleTo(client.member)) continue;
      if (client.ws.readyState === WebSocket.OPEN) {
        client.ws.send(text);
        sent++;
      }
    }
    return sent;
  }

  /** Sends each ready socket of the workspace its own event (or none, for null). */
  publishEach(workspaceId: string, build: (member: MemberRecord) => ServerEvent | null): void {
    for (const client of this.clients) {
      if (!client.ready || !client.member || client.member.workspaceId !== workspaceId) continue;
      const event = build(client.member);
      if (event && client.ws.readyState === WebSocket.OPEN) client.ws.send(JSON.stringify(event));
    }
  }

  /** Member ids with a signed-in socket in the workspace. */
  connectedMembers(workspaceId: string): Set<string> {
    const ids = new Set<string>();
    for (const client of this.clients) {
      if (client.ready && client.member?.workspaceId === workspaceId) ids.add(client.member.id);
    }
    return ids;
  }

  /** Sends an event to every workspace the user is a member of (e.g. their own record changed). */
  publishToUser(userId: string, event: ServerEvent): void {
    for (const client of this.clients) {
      if (client.ready && client.userId === userId && client.ws.readyState === WebSocket.OPEN) {
        client.ws.send(JSON.stringify(event));
      }
    }
  }

  /** Closes sockets (all of them, or one user's); returns how many. */
  drop(userId?: string): number {
    let count = 0;
    for (const client of [...this.clients]) {
      if (userId && client.userId !== userId) continue;
      client.ws.close(CLOSE_DROPPED, "dropped");
      count++;
    }
    return count;
  }

  get size(): number {
    return this.clients.size;
  }

  close(): void {
    for (const client of this.clients) client.ws.terminate();
    this.clients.clear();
    this.wss.close();
  }

  private accept(ws: WebSocket): void {
    const client: Client = { ws, ready: false, userId: null, member: null, accepted: new Set() };
    this.clients.add(client);
    const deadline = setTimeout(() => {
      if (!client.ready) ws.close(CLOSE_AUTH_REFUSED, "no sign-in");
    }, AUTH_DEADLINE_MS);
    ws.on("message", (data, isBinary) => {
      if (isBinary) return;
      let message: Record<string, unknown>;
      try {
        const parsed: unknown = JSON.parse(data.toString());
        if (!parsed || typeof parsed !== "object") return;
        message = parsed as Record<string, unknown>;
      } catch {
        return;
      }
      this.onMessage(client, message);
    });
    ws.on("close", () => {
      clearTimeout(deadline);
      this.clients.delete(client);
    });
    ws.on("error", () => ws.terminate());
  }

  private onMessage(client: Client, message: Record<string, unknown>): void {
    if (message.type === "auth") {
      this.authenticate(client, message);
      return;
    }
    // Nothing but "auth" is heard from a socket that hasn't signed in.
    if (!client.ready || !client.member) return;
    switch (message.type) {
      case "accept":
        client.accepted = new Set(
          (Array.isArray(message.events) ? message.events : []).filter(
            (type): type is string => typeof type === "string" && OPTIONAL_EVENTS.has(type),
          ),
        );
        break;
      case "presence":
        this.store.presence.set(client.member.id, {
          active: message.active === true,
          available: message.available === true,
          at: Date.now(),
        });
        break;
      case "typing":
        this.relayTyping(client, client.member, message);
        break;
    }
  }

  private authenticate(client: Client, message: Record<string, unknown>): void {
    const token = typeof message.token === "string" ? message.token : "";
    const userId = token && !this.options.refuseAuth() ? this.store.tokens.userFor(token) : null;
    const memberships = userId ? this.store.membershipsOf(userId) : [];
    const wanted = typeof message.workspaceId === "string" ? message.workspaceId : null;
    const member = wanted ? memberships.find((m) => m.workspaceId === wanted) : memberships[0];
    if (!userId || !member) {
      client.ws.close(CLOSE_AUTH_REFUSED, "sign-in refused");
      return;
    }
    client.userId = userId;
    client.member = member;
    client.ready = true;
    client.ws.send(JSON.stringify({ type: "ready" }));
  }

  private relayTyping(client: Client, member: MemberRecord, message: Record<string, unknown>): void {
    const roomId = typeof message.roomId === "string" ? message.roomId : "";
    const conversation = this.store.conversations.get(roomId);
    if (!conversation || !this.store.canPost(conversation, member)) return;
    // A thread is named by its root, which must be a top-level message of this room.
    const parentId = typeof message.parentId === "string" && message.parentId ? message.parentId : null;
    const root = parentId ? this.store.messages.get(parentId) : null;
    if (parentId && (!root || root.roomId !== roomId || root.parentId !== null)) return;
    const event: ServerEvent = {
      type: "conversation.typing",
      roomId,
      parentId,
      memberId: member.id,
      typing: message.typing === true,
    };
    const text = JSON.stringify(event);
    for (const other of this.clients) {
      if (other === client || !other.ready || !other.member) continue;
      if (other.member.id === member.id) continue; // the same person's other windows
      if (other.member.workspaceId !== member.workspaceId || !other.accepted.has(event.type)) continue;
      if (!this.store.canRead(conversation, other.member)) continue;
      if (other.ws.readyState === WebSocket.OPEN) other.ws.send(text);
    }
  }
}
