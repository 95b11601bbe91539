import type { ApiClient } from "../api/client";
import type { StreamSocket } from "../api/events";
import { AHEAD_FRESH_MS, askStreamAhead, askWorkspaceAhead, takeStreamAhead, takeWorkspaceAhead, whenAheadIn, type AheadFor } from "./firstLoad";

const HERE: AheadFor = { server: "https://chat.example.com", token: "tok", workspaceId: "w1" };

function socketMaker() {
  const made: { url: string; closed: boolean }[] = [];
  const make = (url: string): StreamSocket => {
    const record = { url, closed: false };
    made.push(record);
    return {
      readyState: 0,
      onopen: null,
      onmessage: null,
      onclose: null,
      onerror: null,
      send: () => {},
      close: () => {
        record.closed = true;
      },
    };
  };
  return { made, make };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  takeStreamAhead(HERE);
  vi.useRealTimers();
});

describe("the event stream opened ahead", () => {
  it("is taken once, by the same server, token and workspace", () => {
    const sockets = socketMaker();
    askStreamAhead(HERE, sockets.make);
    expect(sockets.made.map((s) => s.url)).toEqual(["wss://chat.example.com/api/ws"]);
    expect(takeStreamAhead(HERE)).not.toBeNull();
    expect(takeStreamAhead(HERE)).toBeNull();
    // Taken: it is the stream's now, and stays open past the freshness limit.
    vi.advanceTimersByTime(AHEAD_FRESH_MS + 1);
    expect(sockets.made[0]!.closed).toBe(false);
  });

  it("is closed when nobody takes it while fresh, or when another replaces it", () => {
    const sockets = socketMaker();
    askStreamAhead(HERE, sockets.make);
    askStreamAhead({ ...HERE, token: "newer" }, sockets.make);
    expect(sockets.made.map((s) => s.closed)).toEqual([true, false]);
    vi.advanceTimersByTime(AHEAD_FRESH_MS);
    expect(sockets.made.map((s) => s.closed)).toEqual([true, true]);
    expect(takeStreamAhead({ ...HERE, token: "newer" })).toBeNull();
  });

  it("taken for another account or workspace, is none of its stream's and closes unused", () => {
    const sockets = socketMaker();
    askStreamAhead(HERE, sockets.make);
    expect(takeStreamAhead({ ...HERE, workspaceId: "w2" })).toBeNull();
    expect(takeStreamAhead(HERE)).toBeNull();
    vi.advanceTimersByTime(AHEAD_FRESH_MS);
    expect(sockets.made[0]!.closed).toBe(true);
  });

  it("is not opened without a workspace", () => {
    const sockets = socketMaker();
    askStreamAhead({ ...HERE, workspaceId: null }, sockets.make);
    expect(sockets.made).toEqual([]);
  });
});

describe("waiting for what was asked ahead", () => {
  // An API whose answers come when the test says, each at its own call.
  function slowApi() {
    const waiting = new Map<string, () => void>();
    const answer = (name: string, value: unknown) => () => new Promise((done) => waiting.set(name, () => done(value)));
    const api = {
      workspace: vi.fn(answer("workspace", { id: "w1", name: "Harbor Lab", features: [] })),
      members: vi.fn(answer("members", [])),
      conversations: vi.fn(answer("conversations", [{ id: "general-id", kind: "room", name: "general" }])),
      gateways: vi.fn(answer("gateways", [])),
      archivedConversations: vi.fn(answer("archived", [])),
      messages: vi.fn(answer("messages", [])),
      runs: vi.fn(answer("runs", [])),
    };
    return { api: api as unknown as ApiClient, calls: api, answer: (name: string) => waiting.get(name)?.() };
  }

  function watch(promise: Promise<void>) {
    const state = { settled: false };
    void promise.then(() => (state.settled = true));
    return state;
  }

  afterEach(() => takeWorkspaceAhead(HERE));

  it("settles once the lists and the start room's page are in, the room asked the moment the lists answer", async () => {
    const { api, calls, answer } = slowApi();
    askWorkspaceAhead(api, HERE, { capabilities: { features: [] } });
    const waited = watch(whenAheadIn(HERE, 1_000));
    for (const name of ["workspace", "members", "conversations", "gateways"]) answer(name);
    await vi.advanceTimersByTimeAsync(0);
    expect(calls.messages).toHaveBeenCalledWith("general-id");
    expect(waited.settled).toBe(false);
    answer("messages");
    answer("runs");
    await vi.advanceTimersByTimeAsync(0);
    expect(waited.settled).toBe(true);
  });

  it("asks no room for lists not as they should be, and still settles", async () => {
    const { api, calls, answer } = slowApi();
    calls.workspace.mockImplementation(() => Promise.resolve(null));
    calls.conversations.mockImplementation(() => Promise.resolve([null]));
    askWorkspaceAhead(api, HERE, { capabilities: { features: [] } });
    const waited = watch(whenAheadIn(HERE, 1_000));
    for (const name of ["members", "gateways"]) answer(name);
    await vi.advanceTimersByTimeAsync(0);
    expect(calls.messages).not.toHaveBeenCalled();
    expect(waited.settled).toBe(true);
  });

  it.each([
    ["answers that don't come: after the limit", true],
    ["nothing asked for it: at once", false],
  ])("settles for %s", async (_, asked, limit = 300) => {
    if (asked) askWorkspaceAhead(slowApi().api, HERE, { capabilities: { features: [] } });
    const waited = watch(whenAheadIn(HERE, limit));
    await vi.advanceTimersByTimeAsync(asked ? limit - 1 : 0);
    expect(waited.settled).toBe(!asked);
    await vi.advanceTimersByTimeAsync(1);
    expect(waited.settled).toBe(true);
  });
});
