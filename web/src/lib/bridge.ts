/**
 * The page side of the host bridge. In the desktop app the host publishes one object, "qv", over
 * its web channel transport (`qt.webChannelTransport`); this module speaks that channel's small
 * protocol itself: it asks for the object's description, subscribes to its `message` signal and
 * sends every call through its `post` method as JSON text.
 *
 * Page -> host: {kind: "invoke", id, cmd, args} or {kind: "invoke", id, cmd, raw (base64), headers}.
 * Host -> page: {kind: "answer", id, ok, value | error}, {kind: "event", event, payload},
 *               {kind: "channel", channel, message}.
 *
 * A refused call rejects with an Error whose message is the host's sentence, unchanged. Outside the
 * desktop app there is no transport: `inShell()` is false and calls reject with "Not running in the
 * desktop app.".
 */

const NOT_IN_SHELL = "Not running in the desktop app.";

/** The transport the host puts into its pages. */
export interface ChannelTransport {
  send(data: string): void;
  onmessage: ((message: { data: string | object }) => void) | null;
}

// Message types of the web channel protocol.
const SIGNAL = 1;
const PROPERTY_UPDATE = 2;
const INIT = 3;
const IDLE = 4;
const INVOKE_METHOD = 6;
const CONNECT_TO_SIGNAL = 7;
const RESPONSE = 10;

const OBJECT = "qv";
const INIT_ID = 0;

type HostMessage =
  | { kind: "answer"; id: number; ok: boolean; value?: unknown; error?: string }
  | { kind: "event"; event: string; payload: unknown }
  | { kind: "channel"; channel: number; message: unknown };

interface PendingCall {
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
  channels: number[];
}

let nextChannelId = 1;

/** A progress channel passed as a command argument; the host's messages arrive in `onmessage`. */
export class Channel<T> {
  readonly id: number = nextChannelId++;
  onmessage?: (message: T) => void;

  /** How a channel travels inside the call's arguments. */
  toJSON(): { $qvChannel: number } {
    return { $qvChannel: this.id };
  }
}

/** The channels found anywhere in a call's arguments. */
function channelsIn(value: unknown, found: Channel<unknown>[] = [], depth = 0): Channel<unknown>[] {
  if (value instanceof Channel) found.push(value);
  else if (value && typeof value === "object" && depth < 8) {
    for (const item of Object.values(value as Record<string, unknown>)) channelsIn(item, found, depth + 1);
  }
  return found;
}

function toBase64(bytes: Uint8Array): string {
  let binary = "";
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    binary += String.fromCharCode(...bytes.subarray(i, i + chunk));
  }
  return btoa(binary);
}

/** One connection to the host over a transport. */
export class Bridge {
  private ready = false;
  private signalIndex: number | null = null;
  private outbox: string[] = [];
  private nextId = 1;
  private nextTransportId = INIT_ID + 1;
  private pending = new Map<number, PendingCall>();
  private channels = new Map<number, Channel<unknown>>();
  private listeners = new Map<string, Set<(payload: unknown) => void>>();

  constructor(private readonly transport: ChannelTransport) {
    transport.onmessage = (message) => this.receive(message.data);
    this.transmit({ type: INIT, id: INIT_ID });
  }

  invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    const channels = channelsIn(args);
    return this.call<T>({ cmd: command, args }, channels);
  }

  invokeRaw<T>(command: string, body: Uint8Array, headers: Record<string, string>): Promise<T> {
    return this.call<T>({ cmd: command, raw: toBase64(body), headers }, []);
  }

  listen<T>(event: string, handler: (payload: T) => void): () => void {
    const wrapped = handler as (payload: unknown) => void;
    let set = this.listeners.get(event);
    if (!set) this.listeners.set(event, (set = new Set()));
    set.add(wrapped);
    return () => {
      this.listeners.get(event)?.delete(wrapped);
    };
  }

  private call<T>(message: Record<string, unknown>, channels: Channel<unknown>[]): Promise<T> {
    const id = this.nextId++;
    for (const channel of channels) this.channels.set(channel.id, channel);
    return new Promise<T>((resolve, reject) => {
      this.pending.set(id, {
        resolve: resolve as (value: unknown) => void,
        reject,
        channels: channels.map((channel) => channel.id),
      });
      this.post(JSON.stringify({ kind: "invoke", id, ...message }));
    });
  }

  private post(text: string): void {
    if (!this.ready) {
      this.outbox.push(text);
      return;
    }
    // The channel wants an id on every invocation; its (empty) response is ignored.
    this.transmit({ type: INVOKE_METHOD, object: OBJECT, method: "post", args: [text], id: this.nextTransportId++ });
  }

  private transmit(message: Record<string, unknown>): void {
    this.transport.send(JSON.stringify(message));
  }

  private receive(data: string | object): void {
    let message: Record<string, unknown>;
    try {
      message = (typeof data === "string" ? JSON.parse(data) : data) as Record<string, unknown>;
    } catch {
      return;
    }
    switch (message.type) {
      case RESPONSE:
        if (message.id === INIT_ID && !this.ready) this.connected(message.data);
        break;
      case SIGNAL:
        if (message.object === OBJECT && message.signal === this.signalIndex) {
          const args = message.args as unknown[] | undefined;
          if (typeof args?.[0] === "string") this.deliver(args[0]);
        }
        break;
      case PROPERTY_UPDATE:
        // The host waits for this before it sends further property updates.
        this.transmit({ type: IDLE });
        break;
    }
  }

  /** The description of "qv" arrived: subscribe to its signal and send what waited. */
  private connected(data: unknown): void {
    const description = (data as Record<string, { signals?: [string, number][] }> | undefined)?.[OBJECT];
    const signal = description?.signals?.find(([name]) => name === "message");
    if (!signal) return;
    this.signalIndex = signal[1];
    this.transmit({ type: CONNECT_TO_SIGNAL, object: OBJECT, signal: this.signalIndex });
    this.transmit({ type: IDLE });
    this.ready = true;
    const waiting = this.outbox;
    this.outbox = [];
    for (const text of waiting) this.post(text);
  }

  private deliver(text: string): void {
    let message: HostMessage;
    try {
      message = JSON.parse(text) as HostMessage;
    } catch {
      return;
    }
    if (message.kind === "answer") {
      const call = this.pending.get(message.id);
      if (!call) return;
      this.pending.delete(message.id);
      for (const id of call.channels) this.channels.delete(id);
      if (message.ok) call.resolve(message.value ?? null);
      else call.reject(new Error(typeof message.error === "string" && message.error ? message.error : "The app couldn't do that."));
    } else if (message.kind === "event") {
      for (const handler of [...(this.listeners.get(message.event) ?? [])]) {
        try {
          handler(message.payload);
        } catch (error) {
          console.error(error);
        }
      }
    } else if (message.kind === "channel") {
      this.channels.get(message.channel)?.onmessage?.(message.message);
    }
  }
}

function findTransport(): ChannelTransport | null {
  const qt = (globalThis as { qt?: { webChannelTransport?: ChannelTransport } }).qt;
  return qt?.webChannelTransport ?? null;
}

let bridge: Bridge | null = null;

function connection(): Bridge | null {
  if (!bridge) {
    const transport = findTransport();
    if (transport) bridge = new Bridge(transport);
  }
  return bridge;
}

/** For tests: forget the connection so the next call looks for the transport again. */
export function resetBridgeForTests(): void {
  bridge = null;
}

/** True when the desktop app's page bridge is present. */
export function inShell(): boolean {
  return findTransport() !== null;
}

/** Runs a host command with JSON arguments; rejects with an Error carrying the host's sentence. */
export function invoke<T>(command: string, args?: Record<string, unknown>): Promise<T> {
  const host = connection();
  if (!host) return Promise.reject(new Error(NOT_IN_SHELL));
  return host.invoke<T>(command, args);
}

/** Runs a host command with a raw body and its headers. */
export function invokeRaw<T>(command: string, body: Uint8Array, headers: Record<string, string>): Promise<T> {
  const host = connection();
  if (!host) return Promise.reject(new Error(NOT_IN_SHELL));
  return host.invokeRaw<T>(command, body, headers);
}

/** Listens to a host event; resolves to the function that stops listening. */
export function listen<T>(event: string, handler: (payload: T) => void): Promise<() => void> {
  const host = connection();
  if (!host) return Promise.resolve(() => {});
  return Promise.resolve(host.listen(event, handler));
}

/** Sends an event to one window of the app by its label. */
export function emitTo(label: string, event: string, payload?: unknown): Promise<void> {
  return invoke<void>("emit_to", { target: label, event, payload: payload ?? null });
}
