import { watchPresence, type PresenceReport } from "./presence";
import type { ServerEvent } from "./types";

/**
 * One workspace's event stream at "/api/ws": sign-in, the ready/accept exchange,
 * presence and typing, reconnection with back-off, and routing of each event to
 * the app listeners, the side listeners or the workspace store.
 */

export type ConnectionStatus = "connecting" | "online" | "offline";

/** The optional event types this client asks for, in the order it lists them. */
export const ACCEPTED_EVENTS = [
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
] as const;

/** What the client tells the server it understands when it signs in on the stream. */
const STREAM_FEATURES = ["apps", "run-leases"] as const;

const FIRST_RETRY_MS = 1000;
const MAX_RETRY_MS = 30_000;

const ACCEPTED = new Set<string>(ACCEPTED_EVENTS);

function isSideEvent(event: { type: string }): boolean {
  return ACCEPTED.has(event.type);
}

function isAppEvent(event: { type: string }): boolean {
  return event.type.startsWith("app.");
}

// ---------------------------------------------------------------------------------------
// Page-wide subscriptions

export type EventListener = (event: ServerEvent) => void;

function listenerList() {
  const listeners = new Set<EventListener>();
  return {
    add(listener: EventListener): () => void {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    emit(event: ServerEvent): void {
      for (const listener of [...listeners]) {
        try {
          listener(event);
        } catch {
          // A failing listener must not keep the next one from hearing the event.
        }
      }
    },
  };
}

const workspaceListeners = listenerList();
const sideListeners = listenerList();
const appListeners = listenerList();

/** Events of the store route, after the workspace store has taken them in. */
export const onWorkspaceEvent = (listener: EventListener) => workspaceListeners.add(listener);
export const emitWorkspaceEvent = (event: ServerEvent) => workspaceListeners.emit(event);
/** Events of the optional types in `ACCEPTED_EVENTS`. */
export const onSideEvent = (listener: EventListener) => sideListeners.add(listener);
/** Events whose type starts with "app.". */
export const onAppEvent = (listener: EventListener) => appListeners.add(listener);

// ---------------------------------------------------------------------------------------
// The stream

/** The part of a WebSocket the stream uses (so tests can stand one in). */
export interface StreamSocket {
  readonly readyState: number;
  onopen: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onclose: ((event: unknown) => void) | null;
  onerror: ((event: unknown) => void) | null;
  send(data: string): void;
  close(code?: number, reason?: string): void;
}

const OPEN = 1;

export interface StreamDeps {
  createSocket?: (url: string) => StreamSocket;
  /** A socket opened ahead of the stream (`openSocketAhead`): its first connection. */
  ahead?: SocketAhead | null;
  /** Starts a presence watch; answers its stop function. */
  watchPresence?: (report: (state: PresenceReport) => void, shared: { lastInput: number }) => () => void;
}

export interface EventStream {
  stop(): void;
  setTyping(roomId: string, parentId: string | null, typing: boolean): void;
  retryNow(): void;
}

/** A socket of the browser's, as the stream uses it. */
export const browserSocket = (url: string): StreamSocket => new WebSocket(url) as unknown as StreamSocket;

/** What a socket says first: who it is for, and what this client understands. */
function authMessage(token: string, workspaceId: string | null) {
  return { type: "auth", token, workspaceId, features: [...STREAM_FEATURES] };
}

/** A stream's socket opened before its stream: it keeps what it hears until the stream adopts it. */
export interface SocketAhead extends StreamSocket {
  /** Hands what was heard so far, in order, to the handlers now set, and what follows as it comes. */
  adopt(): void;
}

/**
 * Opens the stream's socket and signs it in now, while the page is still drawing itself: the
 * server's "ready" and any events after it wait in the socket, in order, for the stream to adopt it.
 */
export function openSocketAhead(server: string, token: string, workspaceId: string | null, createSocket = browserSocket): SocketAhead {
  const ws = createSocket(streamUrl(server));
  const heard: { kind: "message" | "close" | "error"; event: unknown }[] = [];
  let adopted = false;
  const ahead: SocketAhead = {
    get readyState() {
      return ws.readyState;
    },
    onopen: null,
    onmessage: null,
    onclose: null,
    onerror: null,
    send: (data) => ws.send(data),
    close: (code, reason) => ws.close(code, reason),
    adopt() {
      adopted = true;
      for (const { kind, event } of heard.splice(0)) deliver(kind, event);
    },
  };
  function deliver(kind: "message" | "close" | "error", event: unknown) {
    if (kind === "message") ahead.onmessage?.(event as { data: unknown });
    else if (kind === "close") ahead.onclose?.(event);
    else ahead.onerror?.(event);
  }
  const pass = (kind: "message" | "close" | "error") => (event: unknown) => (adopted ? deliver(kind, event) : heard.push({ kind, event }));
  ws.onopen = () => {
    try {
      ws.send(JSON.stringify(authMessage(token, workspaceId)));
    } catch {
      // A socket that can't send is lost: its close follows.
    }
  };
  ws.onmessage = pass("message");
  ws.onclose = pass("close");
  ws.onerror = pass("error");
  return ahead;
}

/** The stream's address: an http address gives a ws socket, an https one a wss socket (scheme in any case). */
export function streamUrl(server: string): string {
  const scheme = /^http(s?):\/\//i.exec(server);
  if (!scheme) return `${server}/api/ws`;
  return `ws${scheme[1] ? "s" : ""}://${server.slice(scheme[0].length)}/api/ws`;
}

export function openEventStream(
  server: string,
  token: string,
  workspaceId: string | null,
  onEvent: (event: ServerEvent) => void,
  onStatus: (status: ConnectionStatus, retrySeconds?: number) => void,
  deps: StreamDeps = {},
): EventStream {
  const createSocket = deps.createSocket ?? browserSocket;
  let ahead = deps.ahead ?? null;
  const startWatch =
    deps.watchPresence ?? ((report, shared) => watchPresence(report, undefined, shared));
  // Shared by every connection of this stream, so a reconnect doesn't reset "available".
  const presence = { lastInput: Date.now() };

  let stopped = false;
  let delay = FIRST_RETRY_MS;
  let socket: StreamSocket | null = null;
  let retryTimer: ReturnType<typeof setTimeout> | null = null;
  let stopWatch: (() => void) | null = null;

  const send = (ws: StreamSocket, message: Record<string, unknown>) => {
    if (ws.readyState !== OPEN) return;
    try {
      ws.send(JSON.stringify(message));
    } catch {
      // A send that fails is dropped, like one made while closed.
    }
  };

  const endWatch = () => {
    stopWatch?.();
    stopWatch = null;
  };

  /** Makes a socket deaf: it can no longer report a status or schedule a retry. */
  const detach = (ws: StreamSocket) => {
    ws.onopen = ws.onmessage = ws.onclose = ws.onerror = null;
    try {
      ws.close();
    } catch {
      // Already closed.
    }
  };

  const route = (ws: StreamSocket, event: ServerEvent) => {
    if (isAppEvent(event)) {
      appListeners.emit(event);
    } else if (isSideEvent(event)) {
      sideListeners.emit(event);
    } else if (event.type === "ready") {
      delay = FIRST_RETRY_MS;
      send(ws, { type: "accept", events: [...ACCEPTED_EVENTS] });
      onStatus("online");
      endWatch();
      stopWatch = startWatch((state) => {
        if (socket === ws) send(ws, { type: "presence", client: "desktop", active: state.active, available: state.available });
      }, presence);
    } else {
      onEvent(event);
    }
  };

  const lost = (ws: StreamSocket) => {
    if (socket !== ws) return;
    socket = null;
    detach(ws);
    endWatch();
    if (stopped) return;
    onStatus("offline", Math.round(delay / 1000));
    retryTimer = setTimeout(connect, delay);
    delay = Math.min(delay * 2, MAX_RETRY_MS);
  };

  function connect(): void {
    retryTimer = null;
    if (stopped) return;
    onStatus("connecting");
    let ws: StreamSocket;
    const early = ahead;
    ahead = null;
    try {
      ws = early ?? createSocket(streamUrl(server));
    } catch {
      // An address the socket can't even take is retried like any loss.
      const placeholder: StreamSocket = {
        readyState: 3,
        onopen: null,
        onmessage: null,
        onclose: null,
        onerror: null,
        send: () => {},
        close: () => {},
      };
      socket = placeholder;
      lost(placeholder);
      return;
    }
    socket = ws;
    // A socket opened ahead signed itself in when it opened.
    ws.onopen = early
      ? null
      : () => {
          if (socket === ws) send(ws, authMessage(token, workspaceId));
        };
    ws.onmessage = (message) => {
      if (socket !== ws || typeof message.data !== "string") return;
      let event: unknown;
      try {
        event = JSON.parse(message.data);
      } catch {
        return;
      }
      if (event && typeof event === "object" && typeof (event as ServerEvent).type === "string") {
        route(ws, event as ServerEvent);
      }
    };
    // Close and error both mean a loss; only the first of them counts.
    ws.onclose = () => lost(ws);
    ws.onerror = () => lost(ws);
    // What it heard before now comes once this connection's handlers are all in place.
    if (early) queueMicrotask(() => socket === early && early.adopt());
  }

  connect();

  return {
    stop() {
      if (stopped) return;
      stopped = true;
      if (retryTimer !== null) clearTimeout(retryTimer);
      retryTimer = null;
      endWatch();
      const ws = socket;
      socket = null;
      if (ws) detach(ws);
    },
    setTyping(roomId, parentId, typing) {
      if (stopped || !socket) return;
      send(socket, { type: "typing", roomId, parentId, typing });
    },
    retryNow() {
      if (stopped || (socket && socket.readyState === OPEN)) return;
      if (retryTimer !== null) clearTimeout(retryTimer);
      retryTimer = null;
      delay = FIRST_RETRY_MS;
      // A socket still connecting is replaced by the new attempt.
      const previous = socket;
      socket = null;
      if (previous) detach(previous);
      connect();
    },
  };
}
