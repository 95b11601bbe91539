import { afterEach, describe, expect, it } from "vitest";
import { Bridge, Channel, emitTo, inShell, invoke, invokeRaw, listen, resetBridgeForTests, type ChannelTransport } from "./bridge";

/**
 * The host's side of the web channel, as far as the bridge uses it: describes "qv", remembers the
 * signal subscription, and hands each posted message to `onPost`, which answers through `reply`.
 */
class FakeHost implements ChannelTransport {
  onmessage: ((message: { data: string | object }) => void) | null = null;
  sent: Record<string, unknown>[] = [];
  posted: Record<string, unknown>[] = [];
  subscribed = false;
  describeSignals: [string, number][] = [
    ["destroyed", 0],
    ["message", 5],
    ["message(QString)", 5],
  ];
  onPost: (message: Record<string, unknown>, host: FakeHost) => void = () => {};

  send(data: string): void {
    const message = JSON.parse(data) as Record<string, unknown>;
    this.sent.push(message);
    if (message.type === 3) {
      this.deliverRaw({ type: 10, id: message.id, data: { qv: { methods: [["post", 6]], signals: this.describeSignals } } });
    } else if (message.type === 7) {
      this.subscribed = message.object === "qv" && message.signal === 5;
    } else if (message.type === 6) {
      expect(message.id).toEqual(expect.any(Number));
      const posted = JSON.parse((message.args as string[])[0]) as Record<string, unknown>;
      this.posted.push(posted);
      this.onPost(posted, this);
    }
  }

  /** A host message through the "message" signal, as the bridge object emits it. */
  reply(message: unknown): void {
    if (!this.subscribed) return; // the host drops signals nobody subscribed to
    this.deliverRaw({ type: 1, object: "qv", signal: 5, args: [JSON.stringify(message)] });
  }

  deliverRaw(message: unknown): void {
    this.onmessage?.({ data: JSON.stringify(message) });
  }
}

/** A host that answers every invoke with its command name, like an echo. */
function echoHost(): FakeHost {
  const host = new FakeHost();
  host.onPost = (message, self) => self.reply({ kind: "answer", id: message.id, ok: true, value: message.cmd });
  return host;
}

afterEach(() => {
  delete (globalThis as { qt?: unknown }).qt;
  resetBridgeForTests();
});

describe("outside the desktop app", () => {
  it("reports no shell and rejects calls with one sentence", async () => {
    expect(inShell()).toBe(false);
    await expect(invoke("local_hostname")).rejects.toEqual(new Error("Not running in the desktop app."));
    await expect(invokeRaw("speech_transcribe", new Uint8Array([1]), {})).rejects.toEqual(new Error("Not running in the desktop app."));
    await expect(emitTo("main", "tray:action", {})).rejects.toEqual(new Error("Not running in the desktop app."));
    const stop = await listen("keep-awake:state", () => {});
    expect(() => stop()).not.toThrow();
  });
});

describe("in the desktop app", () => {
  function install(host: FakeHost): void {
    (globalThis as { qt?: unknown }).qt = { webChannelTransport: host };
  }

  it("subscribes before any call goes out and resolves with the host's value", async () => {
    const host = echoHost();
    install(host);
    expect(inShell()).toBe(true);
    await expect(invoke<string>("local_hostname")).resolves.toBe("local_hostname");
    const types = host.sent.map((message) => message.type);
    expect(types.slice(0, 4)).toEqual([3, 7, 4, 6]);
    expect(host.posted[0]).toEqual({ kind: "invoke", id: 1, cmd: "local_hostname", args: {} });
  });

  it("rejects with an Error holding the host's sentence unchanged and keeps answers apart by id", async () => {
    const host = new FakeHost();
    const held: Record<string, unknown>[] = [];
    host.onPost = (message) => held.push(message);
    install(host);
    const first = invoke("gateway_status");
    const second = invoke("gateway_connect", { server: "x", token: "y" });
    await Promise.resolve();
    expect(held.map((message) => message.cmd)).toEqual(["gateway_status", "gateway_connect"]);
    // Answers arrive in the other order, and one answer twice: the second copy changes nothing.
    host.reply({ kind: "answer", id: held[1].id, ok: false, error: "That isn't a server address." });
    host.reply({ kind: "answer", id: held[0].id, ok: true, value: { available: false } });
    host.reply({ kind: "answer", id: held[0].id, ok: true, value: "late copy" });
    await expect(second).rejects.toEqual(new Error("That isn't a server address."));
    await expect(first).resolves.toEqual({ available: false });
  });

  it("sends raw bodies as base64 with their headers", async () => {
    const host = echoHost();
    install(host);
    const bytes = new Uint8Array(70000).map((_, i) => i % 256);
    await invokeRaw("speech_transcribe", bytes, { "x-engine": "whisper", "x-format": "webm" });
    const posted = host.posted[0];
    expect(posted.cmd).toBe("speech_transcribe");
    expect(posted.headers).toEqual({ "x-engine": "whisper", "x-format": "webm" });
    expect(posted.args).toBeUndefined();
    const decoded = Uint8Array.from(atob(posted.raw as string), (c) => c.charCodeAt(0));
    expect(decoded).toEqual(bytes);
  });

  it("delivers channel messages in order until the call is answered", async () => {
    const host = new FakeHost();
    host.onPost = (message, self) => {
      const channel = (message.args as { onProgress: { $qvChannel: number } }).onProgress.$qvChannel;
      self.reply({ kind: "channel", channel, message: { phase: "download", done: 1 } });
      self.reply({ kind: "channel", channel, message: { phase: "download", done: 2 } });
      self.reply({ kind: "answer", id: message.id, ok: true, value: null });
      self.reply({ kind: "channel", channel, message: { phase: "late" } });
    };
    install(host);
    const seen: unknown[] = [];
    const progress = new Channel<{ phase: string }>();
    progress.onmessage = (message) => seen.push(message);
    await invoke("update_install", { onProgress: progress });
    expect(seen).toEqual([
      { phase: "download", done: 1 },
      { phase: "download", done: 2 },
    ]);
  });

  it("passes events to their listeners until they stop listening", async () => {
    const host = echoHost();
    install(host);
    const states: unknown[] = [];
    const stop = await listen("keep-awake:state", (payload) => states.push(payload));
    await invoke("keep_awake_state"); // the connection is up
    host.reply({ kind: "event", event: "keep-awake:state", payload: { active: true } });
    host.reply({ kind: "event", event: "tray:state", payload: { other: true } });
    stop();
    host.reply({ kind: "event", event: "keep-awake:state", payload: { active: false } });
    expect(states).toEqual([{ active: true }]);
  });

  it("emits to another window through the host's relay", async () => {
    const host = echoHost();
    install(host);
    await emitTo("main", "tray:action", { kind: "approve", id: "a1" });
    expect(host.posted[0]).toMatchObject({
      cmd: "emit_to",
      args: { target: "main", event: "tray:action", payload: { kind: "approve", id: "a1" } },
    });
  });

  it("waits for the host's description before sending, and ignores foreign responses", async () => {
    const host = echoHost();
    let describe: (() => void) | null = null;
    const send = host.send.bind(host);
    host.send = (data: string) => {
      const message = JSON.parse(data) as Record<string, unknown>;
      if (message.type === 3) describe = () => send(data);
      else send(data);
    };
    const bridge = new Bridge(host);
    const answer = bridge.invoke<string>("app_icon");
    host.deliverRaw({ type: 10, id: 123456, data: null }); // a response meant for someone else
    expect(host.posted).toEqual([]);
    describe!();
    await expect(answer).resolves.toBe("app_icon");
  });
});
