// @vitest-environment jsdom
import { ACCOUNTS_KEY, AccountStore, LEGACY_SERVER_KEY, type Account } from "./accounts";
import { isLocalDevServer, isServerAddress, normalizeServerAddress, serverLabel, toServerAddress } from "../api/serverAddress";
import { watchPresence, type PresenceEnvironment, type PresenceReport } from "../api/presence";

const account = (server: string, token = "t-" + server): Account => ({
  server,
  token,
  userId: "u1",
  name: "Maya",
  email: "maya@example.com",
});

describe("server addresses", () => {
  it.each([
    ["  chat.example.com///  ", "https://chat.example.com"],
    ["Chat.Example.com", "https://Chat.Example.com"],
    ["http://10.0.0.5:8080/", "http://10.0.0.5:8080"],
    ["HTTPS://Chat.Example.com", "HTTPS://Chat.Example.com"],
  ])("normalizeServerAddress(%j) = %j", (typed, expected) => {
    expect(normalizeServerAddress(typed)).toBe(expected);
  });

  it.each([
    ["localhost:8080", "http://localhost:8080"],
    ["127.0.0.1", "http://127.0.0.1"],
    ["localhost/", "http://localhost"],
    ["localhost:8080/quorvane/", "http://localhost:8080/quorvane"],
    ["localhostile.com", "https://localhostile.com"],
    ["127.0.0.1.nip.io", "https://127.0.0.1.nip.io"],
    ["chat.example.com", "https://chat.example.com"],
  ])("toServerAddress(%j) = %j", (typed, expected) => {
    expect(toServerAddress(typed)).toBe(expected);
  });

  it.each([
    ["http://localhost", true],
    ["HTTP://LOCALHOST:8080", true],
    ["http://127.0.0.1:9000", true],
    ["https://localhost", false],
    ["http://localhost:8080/x", false],
    ["http://example.com", false],
  ])("isLocalDevServer(%j) = %j", (address, expected) => {
    expect(isLocalDevServer(address)).toBe(expected);
  });

  it.each([
    ["https://chat.example.com", true],
    ["http://localhost:8790", true],
    ["https://10.0.0.5:8443/quorvane", true],
    ["https://quorvane", true],
    ["https://hello world", false],
    ["https://127.0.0.l", false],
    ["http://127.0.0.l:8790", false],
    ["https://999.1.1.1", false],
    ["http://localhost:99999", false],
    ["https://", false],
  ])("isServerAddress(%j) = %j", (address, expected) => {
    expect(isServerAddress(address)).toBe(expected);
  });

  it("names a server without its lower-case scheme only", () => {
    expect(serverLabel("https://chat.example.com")).toBe("chat.example.com");
    expect(serverLabel("http://localhost:8080")).toBe("localhost:8080");
    expect(serverLabel("HTTPS://Chat.Example.com")).toBe("HTTPS://Chat.Example.com");
  });
});

describe("AccountStore", () => {
  beforeEach(() => localStorage.clear());

  it("moves a server signed in again to the end with its new token, and persists", () => {
    const store = new AccountStore(null);
    store.signedIn(account("https://a"), "w1");
    store.signedIn(account("https://b"), null);
    store.signedIn(account("https://a", "new"), "w2");
    expect(store.snapshot.accounts.map((a) => [a.server, a.token])).toEqual([
      ["https://b", "t-https://b"],
      ["https://a", "new"],
    ]);
    expect(store.snapshot.active).toEqual({ server: "https://a", workspaceId: "w2" });
    expect(JSON.parse(localStorage.getItem(ACCOUNTS_KEY)!)).toEqual(store.snapshot);
    expect(new AccountStore(null).snapshot).toEqual(store.snapshot);
  });

  it("removes accounts as the sign-out rules say", () => {
    const store = new AccountStore(null);
    store.signedIn(account("https://a"), "w1");
    store.signedIn(account("https://b"), "w2");
    store.remove("https://a"); // not the active one
    expect(store.snapshot.active).toEqual({ server: "https://b", workspaceId: "w2" });
    expect(store.snapshot.pendingServer).toBeNull();

    store.signedIn(account("https://a"), "w1");
    store.remove("https://a"); // the active one: the first remaining becomes active
    expect(store.snapshot.active).toEqual({ server: "https://b", workspaceId: null });

    store.remove("https://b"); // the last one: its sign-in screen shows
    expect(store.snapshot).toEqual({ accounts: [], active: null, pendingServer: "https://b" });
  });

  it("tells listeners after each change, updates only an existing account, and keeps snapshots immutable", () => {
    const store = new AccountStore(null);
    const heard = vi.fn();
    const stop = store.subscribe(heard);
    store.signedIn(account("https://a"), null);
    const before = store.snapshot;
    store.updateAccount("https://a", { name: "Maya Chen" });
    store.updateAccount("https://missing", { name: "x" });
    expect(heard).toHaveBeenCalledTimes(2);
    expect(before.accounts[0]!.name).toBe("Maya");
    expect(store.find("https://a")!.name).toBe("Maya Chen");
    stop();
    store.setPendingServer("https://c");
    expect(heard).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["not JSON", "{oops"],
    ["the wrong shape", JSON.stringify({ accounts: "many" })],
    ["null", "null"],
  ])("reads a stored value that is %s as absent and falls back to the legacy address", (_, text) => {
    localStorage.setItem(ACCOUNTS_KEY, text);
    localStorage.setItem(LEGACY_SERVER_KEY, " chat.example.com/ ");
    expect(new AccountStore(null).snapshot).toEqual({
      accounts: [],
      active: null,
      pendingServer: "https://chat.example.com",
    });
  });

  it("drops malformed accounts but keeps the good ones", () => {
    localStorage.setItem(
      ACCOUNTS_KEY,
      JSON.stringify({ accounts: [account("https://a"), { server: 3 }, null], active: { server: 7 }, pendingServer: 1 }),
    );
    expect(new AccountStore(null).snapshot).toEqual({ accounts: [account("https://a")], active: null, pendingServer: null });
  });

  it("keeps working in memory when storage throws", () => {
    const spy = vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    const write = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("full");
    });
    try {
      const store = new AccountStore(null);
      expect(store.snapshot.accounts).toEqual([]);
      store.signedIn(account("https://a"), "w1");
      store.setActive("https://a", "w9");
      expect(store.snapshot.active).toEqual({ server: "https://a", workspaceId: "w9" });
      expect(store.find("https://a")).toBeTruthy();
    } finally {
      spy.mockRestore();
      write.mockRestore();
    }
  });

  it("never overwrites another window's accounts, and follows its writes", () => {
    const events = new EventTarget();
    const first = new AccountStore(events);
    const second = new AccountStore(null);
    first.signedIn(account("https://a"), "w1");
    second.signedIn(account("https://b"), "w2"); // re-reads before changing
    expect(second.snapshot.accounts.map((a) => a.server)).toEqual(["https://a", "https://b"]);

    const heard = vi.fn();
    first.subscribe(heard);
    events.dispatchEvent(new StorageEvent("storage", { key: ACCOUNTS_KEY }));
    expect(heard).toHaveBeenCalledTimes(1);
    expect(first.snapshot.accounts.map((a) => a.server)).toEqual(["https://a", "https://b"]);
  });
});

describe("watchPresence", () => {
  function setup(visible: boolean, focused: boolean) {
    let now = 1_000_000;
    const target = new EventTarget();
    const page = Object.assign(new EventTarget(), {
      visibilityState: visible ? "visible" : "hidden",
      hasFocus: () => focused,
    }) as unknown as PresenceEnvironment["page"];
    let tick: (() => void) | null = null;
    const env: PresenceEnvironment = {
      target,
      page,
      now: () => now,
      setInterval: (callback) => {
        tick = callback;
        return 1;
      },
      clearInterval: () => {
        tick = null;
      },
    };
    const reports: PresenceReport[] = [];
    const stop = watchPresence((r) => reports.push(r), env, { lastInput: now });
    return {
      reports,
      stop,
      target,
      advance(ms: number) {
        now += ms;
        tick?.();
      },
      get ticking() {
        return tick !== null;
      },
    };
  }

  it("reports a hidden page as available until ten minutes after the last input", () => {
    const w = setup(false, false);
    expect(w.reports).toEqual([{ active: false, available: true }]);
    w.advance(25_000);
    expect(w.reports).toHaveLength(2); // forced every 25 s even when nothing changed
    w.target.dispatchEvent(new Event("keydown")); // input while not looking is ignored
    w.advance(600_000);
    expect(w.reports.at(-1)).toEqual({ active: false, available: false });
    w.stop();
    expect(w.ticking).toBe(false);
  });

  it("reports active while looking, and only changes between forced reports", () => {
    const w = setup(true, true);
    expect(w.reports).toEqual([{ active: true, available: true }]);
    w.target.dispatchEvent(new Event("pointermove"));
    expect(w.reports).toHaveLength(1);
    w.stop();
  });
});
