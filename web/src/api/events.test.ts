import {
  ACCEPTED_EVENTS,
  onAppEvent,
  onSideEvent,
  onWorkspaceEvent,
  emitWorkspaceEvent,
  openEventStream,
  openSocketAhead,
  streamUrl,
  type ConnectionStatus,
  type SocketAhead,
  type StreamSocket,
} from "./events";
import type { ServerEvent } from "./types";

class FakeSocket implements StreamSocket {
  readyState = 0;
  sent: Record<string, unknown>[] = [];
  onopen: StreamSocket["onopen"] = null;
  onmessage: StreamSocket["onmessage"] = null;
  onclose: StreamSocket["onclose"] = null;
  onerror: StreamSocket["onerror"] = null;
  constructor(readonly url: string) {}
  send(data: string) {
    this.sent.push(JSON.parse(data));
  }
  close() {
    this.readyState = 3;
  }
  open() {
    this.readyState = 1;
    this.onopen?.({});
  }
  receive(event: unknown) {
    this.onmessage?.({ data: typeof event === "string" ? event : JSON.stringify(event) });
  }
  drop() {
    this.readyState = 3;
    this.onclose?.({});
  }
  fail() {
    this.onerror?.({});
  }
}

function start(ahead: SocketAhead | null = null) {
  const sockets: FakeSocket[] = [];
  const statuses: [ConnectionStatus, number | undefined][] = [];
  const events: ServerEvent[] = [];
  const presenceReports: ((state: { active: boolean; available: boolean }) => void)[] = [];
  const watchStops = vi.fn();
  const stream = openEventStream(
    "https://chat.example.com",
    "tok",
    "w1",
    (event) => events.push(event),
    (status, seconds) => statuses.push([status, seconds]),
    {
      ahead,
      createSocket: (url) => {
        const socket = new FakeSocket(url);
        sockets.push(socket);
        return socket;
      },
      watchPresence: (report) => {
        presenceReports.push(report);
        return watchStops;
      },
    },
  );
  const last = () => sockets[sockets.length - 1]!;
  const ready = () => {
    last().open();
    last().receive({ type: "ready" });
  };
  return { stream, sockets, statuses, events, presenceReports, watchStops, last, ready };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("openEventStream", () => {
  it.each([
    ["https://chat.example.com", "wss://chat.example.com/api/ws"],
    ["http://localhost:8080", "ws://localhost:8080/api/ws"],
    ["HTTPS://Chat.Example.com", "wss://Chat.Example.com/api/ws"],
  ])("connects %s at %s", (server, url) => {
    expect(streamUrl(server)).toBe(url);
  });

  it("signs in on open, accepts the optional events on ready and reports presence while open", () => {
    const s = start();
    expect(s.statuses).toEqual([["connecting", undefined]]);
    s.last().open();
    expect(s.last().sent).toEqual([{ type: "auth", token: "tok", workspaceId: "w1", features: ["apps", "run-leases"] }]);
    s.last().receive({ type: "ready" });
    expect(s.last().sent[1]).toEqual({ type: "accept", events: [...ACCEPTED_EVENTS] });
    expect(s.statuses.at(-1)).toEqual(["online", undefined]);
    s.presenceReports[0]!({ active: true, available: true });
    expect(s.last().sent[2]).toEqual({ type: "presence", client: "desktop", active: true, available: true });
    s.stream.stop();
  });

  describe("a socket opened ahead", () => {
    function openAhead() {
      let socket: FakeSocket | null = null;
      const ahead = openSocketAhead("https://chat.example.com", "tok", "w1", (url) => (socket = new FakeSocket(url)));
      return { ahead, socket: socket! };
    }

    it("signs in as it opens and hands its ready and events, in order, to the stream that adopts it", async () => {
      const { ahead, socket } = openAhead();
      expect(socket.url).toBe("wss://chat.example.com/api/ws");
      socket.open();
      expect(socket.sent).toEqual([{ type: "auth", token: "tok", workspaceId: "w1", features: ["apps", "run-leases"] }]);
      socket.receive({ type: "ready" });
      socket.receive({ type: "message.created", message: { id: "m1" } });

      const s = start(ahead);
      await Promise.resolve();
      // No second socket and no second sign-in: the one opened ahead is the stream's first.
      expect(s.sockets).toEqual([]);
      expect(socket.sent.slice(1)).toEqual([{ type: "accept", events: [...ACCEPTED_EVENTS] }]);
      expect(s.statuses).toEqual([
        ["connecting", undefined],
        ["online", undefined],
      ]);
      socket.receive({ type: "message.created", message: { id: "m2" } });
      expect(s.events.map((e) => (e.message as { id: string }).id)).toEqual(["m1", "m2"]);
      s.stream.stop();
    });

    it("lost before the stream adopts it, is followed by a new socket after the first wait", async () => {
      const { ahead, socket } = openAhead();
      socket.drop();
      const s = start(ahead);
      await Promise.resolve();
      expect(s.statuses.at(-1)).toEqual(["offline", 1]);
      vi.advanceTimersByTime(1000);
      expect(s.sockets).toHaveLength(1);
      s.ready();
      expect(s.statuses.at(-1)).toEqual(["online", undefined]);
      s.stream.stop();
    });
  });

  it("routes app, side and store events each to one place", () => {
    const s = start();
    const app = vi.fn();
    const side = vi.fn();
    const workspace = vi.fn();
    const stops = [onAppEvent(app), onSideEvent(side), onWorkspaceEvent(workspace)];
    s.ready();
    s.last().receive({ type: "app.changed", appId: "a1" });
    s.last().receive({ type: "huddle.updated" });
    s.last().receive({ type: "message.created", message: { id: "m1" } });
    s.last().receive({ type: "block.answer" });
    s.last().receive("not json");
    s.last().receive({ notAType: true });
    expect(app.mock.calls.map(([e]) => e.type)).toEqual(["app.changed"]);
    expect(side.mock.calls.map(([e]) => e.type)).toEqual(["huddle.updated"]);
    expect(s.events.map((e) => e.type)).toEqual(["message.created", "block.answer"]);
    // The store hands events on to the workspace listeners; the stream itself doesn't.
    expect(workspace).not.toHaveBeenCalled();
    stops.forEach((stop) => stop());
    s.stream.stop();
  });

  it("keeps telling the next listener when one throws", () => {
    const heard = vi.fn();
    const stops = [
      onWorkspaceEvent(() => {
        throw new Error("broken view");
      }),
      onWorkspaceEvent(heard),
    ];
    emitWorkspaceEvent({ type: "member.updated" });
    expect(heard).toHaveBeenCalledTimes(1);
    stops.forEach((stop) => stop());
  });

  it("backs off 1, 2, 4 … 30 seconds and starts again at 1 only after ready", () => {
    const s = start();
    const waits: (number | undefined)[] = [];
    for (let i = 0; i < 7; i++) {
      s.last().open(); // opens, but the server refuses before "ready"
      s.last().drop();
      waits.push(s.statuses.at(-1)![1]);
      vi.advanceTimersByTime(30_000);
    }
    expect(waits).toEqual([1, 2, 4, 8, 16, 30, 30]);
    s.ready();
    s.last().drop();
    expect(s.statuses.at(-1)).toEqual(["offline", 1]);
    s.stream.stop();
  });

  it("counts a close followed by an error once", () => {
    const s = start();
    s.ready();
    const socket = s.last();
    socket.drop();
    socket.fail();
    expect(s.statuses.filter(([status]) => status === "offline")).toHaveLength(1);
    vi.advanceTimersByTime(1000);
    expect(s.sockets).toHaveLength(2);
    expect(s.watchStops).toHaveBeenCalled();
    s.stream.stop();
  });

  it("retries at once on retryNow and waits 1 second after the next loss", () => {
    const s = start();
    for (let i = 0; i < 3; i++) {
      s.last().drop();
      vi.advanceTimersByTime(10_000);
    }
    expect(s.statuses.at(-2)).toEqual(["offline", 4]);
    s.last().drop(); // now waiting 8 seconds
    s.stream.retryNow();
    expect(s.sockets).toHaveLength(5);
    s.last().drop();
    expect(s.statuses.at(-1)).toEqual(["offline", 1]);
    vi.advanceTimersByTime(8000); // the cancelled retry doesn't fire as well
    expect(s.sockets).toHaveLength(6);
    s.stream.stop();
  });

  it("does nothing on retryNow while open, and a replaced connecting socket stays silent", () => {
    const s = start();
    s.ready();
    s.stream.retryNow();
    expect(s.sockets).toHaveLength(1);
    s.last().drop();
    vi.advanceTimersByTime(1000);
    const connecting = s.last();
    s.stream.retryNow();
    const statusCount = s.statuses.length;
    connecting.drop();
    expect(s.statuses).toHaveLength(statusCount);
    s.stream.stop();
  });

  it("stops for good: no pending attempt, no status, no typing", () => {
    const s = start();
    s.ready();
    s.last().drop();
    const statusCount = s.statuses.length;
    s.stream.stop();
    vi.advanceTimersByTime(60_000);
    expect(s.sockets).toHaveLength(1);
    expect(s.statuses).toHaveLength(statusCount);
    s.stream.setTyping("r1", null, true);
    expect(s.last().sent.filter((m) => m.type === "typing")).toEqual([]);
  });

  it("sends typing only while the socket is open", () => {
    const s = start();
    s.stream.setTyping("r1", null, true); // still connecting
    s.ready();
    s.stream.setTyping("r1", "m1", true);
    s.last().drop();
    s.stream.setTyping("r1", null, false); // offline
    expect(s.sockets.flatMap((socket) => socket.sent).filter((m) => m.type === "typing")).toEqual([
      { type: "typing", roomId: "r1", parentId: "m1", typing: true },
    ]);
    s.stream.stop();
  });

  it("retries an address the socket refuses outright", () => {
    const statuses: ConnectionStatus[] = [];
    const stream = openEventStream("not a server", "tok", null, () => {}, (status) => statuses.push(status), {
      createSocket: () => {
        throw new SyntaxError("bad url");
      },
      watchPresence: () => () => {},
    });
    expect(statuses).toEqual(["connecting", "offline"]);
    vi.advanceTimersByTime(1000);
    expect(statuses).toEqual(["connecting", "offline", "connecting", "offline"]);
    stream.stop();
  });
});
