import type { StreamSocket } from "../api/events";
import { AHEAD_FRESH_MS, askStreamAhead, takeStreamAhead, type AheadFor } from "./firstLoad";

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
