import { describe, expect, it, vi } from "vitest";
import type { TokenAnswer } from "./api";
import { FrameChannel, isLoadableAppUrl, type FrameChannelOptions } from "./frameChannel";

/** A frame window that records what is posted to it, and a channel speaking to it. */
function setup(overrides: Partial<FrameChannelOptions> = {}) {
  const frame = { postMessage: vi.fn() };
  let tokens = 0;
  const fetchToken = vi.fn(() => Promise.resolve<TokenAnswer>({ token: `tok-${++tokens}`, expiresAt: "2030-01-01T00:00:00Z" }));
  const onOpenRecord = vi.fn();
  let sessions = 0;
  const channel = new FrameChannel({
    app: { id: "app1", name: "Tracker" },
    env: "live",
    viewer: { id: "me", name: "Mia Park", handle: "mia" },
    apiBase: "https://q.example.com",
    fetchToken,
    theme: () => ({ mode: "light", tokens: { bg: "#fff" } }),
    onOpenRecord,
    target: () => frame,
    launchUrl: "https://apps.example.com/launch-1/index.html",
    newSession: () => `s${++sessions}`.padEnd(32, "0"),
    ...overrides,
  });
  const send = (data: unknown, from: { source?: unknown; origin?: string } = {}) =>
    channel.handleMessage({ data, source: "source" in from ? from.source : frame, origin: from.origin ?? "null" });
  const posted = () => frame.postMessage.mock.calls.map(([message]) => message as Record<string, unknown>);
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return { channel, frame, fetchToken, onOpenRecord, send, posted, settle };
}

describe("the app frame's protocol", () => {
  it("answers hello once per launch with init, posted only to the frame", async () => {
    const { channel, send, posted, settle, frame } = setup();
    channel.frameLoaded();
    send({ quorvane: 1, type: "hello" });
    await settle();
    send({ quorvane: 1, type: "hello" });
    await settle();
    expect(posted()).toHaveLength(1);
    expect(posted()[0]).toMatchObject({ quorvane: 1, type: "init", token: "tok-1", env: "live", apiBase: "https://q.example.com", app: { id: "app1", name: "Tracker" } });
    expect(posted()[0]).not.toHaveProperty("context");
    expect(frame.postMessage.mock.calls[0]![1]).toBe("*");
  });

  it.each([
    ["another window", { source: { postMessage: vi.fn() } }, { quorvane: 1, type: "hello" }],
    ["no window", { source: null }, { quorvane: 1, type: "hello" }],
    ["a named origin", { origin: "https://evil.example" }, { quorvane: 1, type: "hello" }],
    ["an untagged message", {}, { type: "hello" }],
    ["a wrong tag", {}, { quorvane: "1", type: "hello" }],
    ["a text", {}, "hello"],
    ["a list", {}, [1, "hello"]],
  ])("ignores hello from %s without reply", async (_name, from, data) => {
    const { send, posted, settle, fetchToken } = setup();
    send(data, from);
    await settle();
    expect(posted()).toHaveLength(0);
    expect(fetchToken).not.toHaveBeenCalled();
  });

  it("answers a token request of the current session, and ignores a stale or foreign one", async () => {
    const { send, posted, settle } = setup();
    send({ quorvane: 1, type: "hello" });
    await settle();
    const session = posted()[0]!.session;
    send({ quorvane: 1, type: "token-request", session: "s0".padEnd(32, "0"), id: "old" });
    send({ quorvane: 1, type: "token-request", session, id: "x" }, { origin: "https://evil.example" });
    send({ quorvane: 1, type: "token-request", session, id: "a" });
    await settle();
    expect(posted().slice(1)).toEqual([{ quorvane: 1, type: "token", id: "a", token: "tok-2", expiresAt: "2030-01-01T00:00:00Z" }]);
  });

  it("answers a failed token request with its error", async () => {
    const fetchToken = vi.fn<() => Promise<TokenAnswer>>().mockResolvedValueOnce({ token: "t", expiresAt: "e" }).mockRejectedValueOnce(new Error("This app is archived."));
    const { send, posted, settle } = setup({ fetchToken });
    send({ quorvane: 1, type: "hello" });
    await settle();
    send({ quorvane: 1, type: "token-request", session: posted()[0]!.session, id: "r1" });
    await settle();
    expect(posted()[1]).toEqual({ quorvane: 1, type: "token", id: "r1", error: "This app is archived." });
  });

  it("sends no init when the first token fetch fails", async () => {
    const { send, posted, settle } = setup({ fetchToken: () => Promise.reject(new Error("no")) });
    send({ quorvane: 1, type: "hello" });
    await settle();
    expect(posted()).toHaveLength(0);
  });

  it("never posts a token that arrives after the frame loaded another page", async () => {
    let release: (answer: TokenAnswer) => void = () => undefined;
    const { channel, send, posted, settle } = setup({ fetchToken: () => new Promise((resolve) => (release = resolve)) });
    channel.frameLoaded();
    send({ quorvane: 1, type: "hello" });
    expect(channel.frameLoaded()).toBe("navigated");
    release({ token: "late", expiresAt: "e" });
    await settle();
    send({ quorvane: 1, type: "hello" });
    await settle();
    expect(posted()).toHaveLength(0);
  });

  it.each([
    ["init", false],
    ["a token answer", true],
  ])("never posts %s that arrives after the app started leaving for another page", async (_what, started) => {
    let release: (answer: TokenAnswer) => void = () => undefined;
    const fetchToken = vi.fn<() => Promise<TokenAnswer>>();
    if (started) fetchToken.mockResolvedValueOnce({ token: "first", expiresAt: "e" });
    fetchToken.mockImplementation(() => new Promise((resolve) => (release = resolve)));
    const { channel, send, posted, settle } = setup({ fetchToken });
    channel.frameLoaded();
    send({ quorvane: 1, type: "hello" });
    await settle();
    if (started) send({ quorvane: 1, type: "token-request", session: posted()[0]!.session, id: "r1" });
    const before = posted().length;
    expect(channel.frameNavigating("https://elsewhere.example/")).toBe("navigated");
    expect(channel.currentSession).toBeNull();
    release({ token: "late", expiresAt: "e" });
    await settle();
    channel.themeChanged();
    send({ quorvane: 1, type: "hello" });
    await settle();
    expect(posted()).toHaveLength(before);
    expect(channel.frameNavigating("https://elsewhere.example/next")).toBeNull();
  });

  it.each([
    ["the launch address", "https://apps.example.com/launch-1/index.html"],
    ["the launch address written otherwise", "HTTPS://Apps.Example.com:443/launch-1/index.html"],
  ])("keeps the session when the frame loads %s", async (_what, url) => {
    const { channel, send, posted, settle } = setup();
    channel.frameLoaded();
    send({ quorvane: 1, type: "hello" });
    await settle();
    expect(channel.frameNavigating(url)).toBeNull();
    send({ quorvane: 1, type: "token-request", session: posted()[0]!.session, id: "r1" });
    await settle();
    expect(posted()[1]).toMatchObject({ type: "token", id: "r1" });
  });

  it.each(["https://apps.example.com/launch-1/other.html", "https://apps.example.com/launch-2/index.html", "not an address"])(
    "ends the session when the frame starts loading %s",
    async (url) => {
      const { channel, send, settle } = setup();
      send({ quorvane: 1, type: "hello" });
      await settle();
      expect(channel.frameNavigating(url)).toBe("navigated");
      expect(channel.currentSession).toBeNull();
    },
  );

  it("never posts a token that arrives after the frame is gone", async () => {
    let release: (answer: TokenAnswer) => void = () => undefined;
    const { channel, send, posted, settle } = setup({ fetchToken: () => new Promise((resolve) => (release = resolve)) });
    send({ quorvane: 1, type: "hello" });
    channel.close();
    release({ token: "late", expiresAt: "e" });
    await settle();
    expect(posted()).toHaveLength(0);
  });

  it("passes records changes of its own app and data only, and only while a session lives", async () => {
    const { channel, send, posted, settle } = setup();
    channel.recordsChanged({ appId: "app1", env: "live", entity: "tasks", ids: ["r0"], change: "updated" });
    send({ quorvane: 1, type: "hello" });
    await settle();
    channel.recordsChanged({ appId: "app1", env: "preview", entity: "tasks", ids: ["r1"], change: "updated" });
    channel.recordsChanged({ appId: "app2", env: "live", entity: "tasks", ids: ["r2"], change: "updated" });
    channel.recordsChanged({ appId: "app1", env: "live", entity: "tasks", ids: ["r3"], change: "added" });
    expect(posted().slice(1)).toEqual([{ quorvane: 1, type: "records-changed", entity: "tasks", ids: ["r3"], change: "added" }]);
  });

  it("opens a record only for the current session with text fields", async () => {
    const { send, posted, settle, onOpenRecord } = setup();
    send({ quorvane: 1, type: "hello" });
    await settle();
    const session = posted()[0]!.session;
    send({ quorvane: 1, type: "open-record", session, entity: "tasks", id: 7 });
    send({ quorvane: 1, type: "open-record", session: "nope", entity: "tasks", id: "r1" });
    send({ quorvane: 1, type: "open-record", session, entity: "", id: "r1" });
    send({ quorvane: 1, type: "open-record", session, entity: "x".repeat(201), id: "r1" });
    send({ quorvane: 1, type: "open-record", session, entity: "tasks\u0000", id: "r1" });
    send({ quorvane: 1, type: "open-record", session, entity: { toString: "x" }, id: "r1" });
    send({ quorvane: 1, type: "open-record", session, entity: "tasks", id: "r1" });
    expect(onOpenRecord.mock.calls).toEqual([["tasks", "r1"]]);
  });

  it("passes the context only when it was given one", async () => {
    const { send, posted, settle } = setup({ context: { from: "card" } });
    send({ quorvane: 1, type: "hello" });
    await settle();
    expect(posted()[0]!.context).toEqual({ from: "card" });
  });
});

describe("launch addresses", () => {
  it.each([
    ["https://apps.example.com/a/index.html", true],
    ["http://127.0.0.1:8790/api/app-host/x/index.html", true],
    ["javascript:alert(1)", false],
    ["data:text/html,<p>hi</p>", false],
    ["quorvane://localhost/index.html", false],
    ["not a url", false],
  ])("%s loads: %s", (url, ok) => {
    expect(isLoadableAppUrl(url)).toBe(ok);
  });
});
