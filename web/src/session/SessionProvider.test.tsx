import { act, render } from "@testing-library/react";
import type { ApiClient } from "../api/client";
import { ApiError } from "../api/request";
import type { Me } from "../api/types";
import { AccountStore, type Account } from "./accounts";
import { readDirectoryCache, writeDirectoryCache } from "./directory";
import { askStartAhead, SessionProvider, SIGN_IN_DRAWING_WAIT_MS, SIGN_OUT_NOTICE_MS, tellServerSignedOut, useSession, type SessionValue } from "./SessionProvider";

const A = "https://a.example.com";
const B = "https://b.example.com";
const account = (server: string, token = `t-${server}`): Account => ({ server, token, userId: "u1", name: "Ada", email: "ada@example.com" });
const me = (workspaceId: string | null, extra: Partial<Me> = {}): Me => ({
  user: { id: "u1", name: "Ada Lovelace", email: "ada@example.com" },
  member: { id: "m1", kind: "human", handle: "ada", displayName: "Ada" },
  workspace: workspaceId ? { id: workspaceId, name: workspaceId, capabilities: { files: false, mail: false, maxUploadBytes: 0, transcription: "off" } } : null,
  workspaces: workspaceId ? [{ id: workspaceId, name: workspaceId }] : [],
  ...extra,
});

/** A settable promise, to answer requests in any order. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

interface Call {
  server: string;
  token: string | null;
  workspaceId: string | null;
  me: ReturnType<typeof deferred<Me>>;
}

function setup(initial: (store: AccountStore) => void = () => {}, { askAhead = false, workspaceAnswers = null as Promise<unknown> | null } = {}) {
  const store = new AccountStore(null);
  initial(store);
  const calls: Call[] = [];
  const workspaces = vi.fn<(server: string) => Promise<unknown>>(() => new Promise(() => {}));
  const logout = vi.fn(() => Promise.resolve({}));
  let unauthorized: (server: string) => void = () => {};
  const makeClient = (server: string, token: string | null, workspaceId: string | null) => {
    const call: Call = { server, token, workspaceId, me: deferred<Me>() };
    return {
      server,
      workspaceId,
      me: () => {
        calls.push(call);
        return call.me.promise;
      },
      workspaces: () => workspaces(server),
      logout,
      // the workspace's first lists and its room's page, all answered at once when asked for
      ...(workspaceAnswers
        ? Object.fromEntries(
            ["workspace", "members", "conversations", "gateways", "messages", "runs"].map((name) => [
              name,
              () => workspaceAnswers.then(() => (name === "workspace" ? { id: workspaceId } : name === "conversations" ? [{ id: "g", kind: "room", name: "general" }] : [])),
            ]),
          )
        : {}),
    } as unknown as ApiClient;
  };
  if (askAhead) askStartAhead(store, makeClient);
  const session: { current: SessionValue } = { current: null as unknown as SessionValue };
  function Probe() {
    session.current = useSession();
    return null;
  }
  render(
    <SessionProvider
      store={store}
      makeClient={makeClient}
      listenUnauthorized={(listener) => {
        unauthorized = listener;
        return () => {};
      }}
    >
      <Probe />
    </SessionProvider>,
  );
  const lastMe = () => calls[calls.length - 1];
  return { store, calls, lastMe, session, workspaces, logout, fire401: (server: string) => act(() => unauthorized(server)) };
}

beforeEach(() => window.localStorage.clear());

describe("loading the signed-in person", () => {
  it("is ready without an account and loads me with one", async () => {
    const none = setup();
    expect(none.session.current.status).toBe("ready");
    expect(none.calls).toHaveLength(0);

    const one = setup((store) => store.signedIn(account(A), "w1"));
    expect(one.session.current.status).toBe("loading");
    expect(one.lastMe()).toMatchObject({ server: A, workspaceId: "w1" });
    await act(async () => one.lastMe().me.resolve(me("w1")));
    expect(one.session.current.status).toBe("ready");
    expect(one.session.current.me?.workspace?.id).toBe("w1");
  });

  it.each([
    ["its answer is taken rather than asked again", null, 1, "ready"],
    ["a refusal is asked again, so that the unauthorised listener hears it", new ApiError("Sign in again.", 401), 2, "loading"],
    ["another failure is the load's own", new ApiError("The server answered 502.", 502), 1, "error"],
  ])("the check asked as the page starts: %s", async (_, failure, asked, status) => {
    const t = setup((store) => store.signedIn(account(A), "w1"), { askAhead: true });
    expect(t.calls).toHaveLength(1);
    await act(async () => (failure ? t.calls[0]!.me.reject(failure) : t.calls[0]!.me.resolve(me("w1"))));
    expect(t.calls).toHaveLength(asked);
    expect(t.session.current.status).toBe(status);

    // taken once: the next load asks for itself
    act(() => t.session.current.retry());
    expect(t.calls).toHaveLength(asked + 1);
  });

  it("drops an answer that arrives after the client changed", async () => {
    const t = setup((store) => store.signedIn(account(A), "w1"));
    const first = t.lastMe();
    act(() => t.store.setActive(A, "w2"));
    const second = t.lastMe();
    expect(second.workspaceId).toBe("w2");
    await act(async () => second.me.resolve(me("w2")));
    await act(async () => first.me.resolve(me("w1")));
    expect(t.session.current.me?.workspace?.id).toBe("w2");
    expect(t.store.snapshot.active).toEqual({ server: A, workspaceId: "w2" });
  });

  it("follows the workspace the server names and fills in a missing one", async () => {
    const t = setup((store) => store.signedIn(account(A), null));
    await act(async () => t.lastMe().me.resolve(me("w9")));
    expect(t.store.snapshot.active).toEqual({ server: A, workspaceId: "w9" });
    expect(t.lastMe().workspaceId).toBe("w9");
  });

  it.each([
    ["a failure other than 401 shows the error", new ApiError("The server answered 502.", 502), "error", true],
    ["a 401 is left to the unauthorised listener", new ApiError("Sign in again.", 401), "loading", true],
  ])("%s", async (_, failure, status, kept) => {
    const t = setup((store) => store.signedIn(account(A), "w1"));
    await act(async () => t.lastMe().me.reject(failure));
    expect(t.session.current.status).toBe(status);
    expect(Boolean(t.store.find(A))).toBe(kept);
    if (status === "error") expect(t.session.current.error).toBe("The server answered 502.");
  });

  it("keeps the person a sign-in brought instead of loading them again, and loads on the next change", async () => {
    const t = setup((store) => store.setPendingServer(B));
    await act(() => t.session.current.completeSignIn(B, "tok", me("w1"), "login"));
    expect(t.calls).toHaveLength(0);
    expect(t.session.current.status).toBe("ready");
    expect(t.session.current.me?.workspace?.id).toBe("w1");

    act(() => t.store.setActive(B, "w2"));
    expect(t.lastMe()).toMatchObject({ server: B, workspaceId: "w2" });
    expect(t.session.current.status).toBe("loading");
  });

  it.each([
    ["once the workspace's first lists and its room's page are in", true, 1],
    ["after a moment at most when they don't come", false, SIGN_IN_DRAWING_WAIT_MS],
  ])("opens the workspace a sign-in brings %s", async (_, answered, waited) => {
    vi.useFakeTimers();
    try {
      const answers = deferred<unknown>();
      const t = setup((store) => store.setPendingServer(B), { workspaceAnswers: answers.promise });
      // (nothing is drawn until the wait is over, so the call itself needs no act)
      const signing = t.session.current.completeSignIn(B, "tok", me("w1"), "login");
      await act(() => vi.advanceTimersByTimeAsync(waited - 1));
      expect(t.store.snapshot.accounts).toEqual([]);
      if (answered) answers.resolve(null);
      await act(async () => {
        await vi.advanceTimersByTimeAsync(1);
        await signing;
      });
      expect(t.store.snapshot.active).toEqual({ server: B, workspaceId: "w1" });
      expect(t.session.current.me?.workspace?.id).toBe("w1");
    } finally {
      vi.useRealTimers();
    }
  });

  it("removes the account when the answer has no user", async () => {
    const t = setup((store) => store.signedIn(account(A), "w1"));
    await act(async () => t.lastMe().me.resolve({}));
    expect(t.store.snapshot.accounts).toEqual([]);
    expect(t.store.snapshot.pendingServer).toBe(A);
  });

  it("asks for onboarding from the workspace when the person has none, and from the start after sign-up", async () => {
    const t = setup((store) => store.signedIn(account(A), null));
    await act(async () => t.lastMe().me.resolve(me(null)));
    expect(t.session.current.onboarding).toEqual({ from: "workspace" });

    window.localStorage.clear();
    const fresh = setup((store) => store.setPendingServer(B));
    await act(() => fresh.session.current.completeSignIn(B, "tok", me("w1"), "signup"));
    expect(fresh.session.current.onboarding).toEqual({ from: "start" });
    expect(fresh.store.snapshot.accounts.map((a) => a.server)).toEqual([B]);
    expect(fresh.store.snapshot.active).toEqual({ server: B, workspaceId: "w1" });
  });
});

describe("unauthorised answers", () => {
  it("remove only that server's account and bring up its sign-in", async () => {
    const t = setup((store) => {
      store.signedIn(account(B), "wb");
      store.signedIn(account(A), "wa");
    });
    t.fire401(A);
    expect(t.store.snapshot.accounts.map((a) => a.server)).toEqual([B]);
    expect(t.store.snapshot.active).toEqual({ server: B, workspaceId: null });
    expect(t.store.snapshot.pendingServer).toBe(A);
    // The remaining server names its workspace; the sign-in for the other one stays up.
    expect(t.lastMe().server).toBe(B);
    await act(async () => t.lastMe().me.resolve(me("wb")));
    expect(t.store.snapshot.active).toEqual({ server: B, workspaceId: "wb" });
    expect(t.store.snapshot.pendingServer).toBe(A);
  });

  it("from a server in the background remove it and leave the screen alone", () => {
    const t = setup((store) => {
      store.signedIn(account(B), "wb");
      store.signedIn(account(A), "wa");
    });
    t.fire401(B);
    expect(t.store.snapshot.accounts.map((a) => a.server)).toEqual([A]);
    expect(t.store.snapshot.active).toEqual({ server: A, workspaceId: "wa" });
    expect(t.store.snapshot.pendingServer).toBeNull();
  });

  it("ignore servers without an account", () => {
    const t = setup((store) => store.signedIn(account(A), "wa"));
    t.fire401(B);
    expect(t.store.snapshot.accounts).toHaveLength(1);
  });
});

describe("sign-out and switching", () => {
  it.each([
    ["refuses", () => Promise.reject(new ApiError("Can't reach a.example.com.", 0))],
    ["never answers", () => new Promise<never>(() => {})],
  ])("signs out at once when the server %s, and still tells it", async (_, answer) => {
    const t = setup((store) => store.signedIn(account(A), "wa"));
    t.logout.mockImplementationOnce(answer);
    await act(() => t.session.current.signOut());
    expect(t.store.snapshot.accounts).toEqual([]);
    expect(t.store.snapshot.pendingServer).toBe(A);
    expect(t.logout).toHaveBeenCalledTimes(1);
  });

  it("waits on the server's answer no longer than its limit", async () => {
    vi.useFakeTimers();
    try {
      let settled = false;
      void tellServerSignedOut({ logout: () => new Promise<never>(() => {}) }).then(() => (settled = true));
      await vi.advanceTimersByTimeAsync(SIGN_OUT_NOTICE_MS - 1);
      expect(settled).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(settled).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });

  it("clears onboarding when switching workspace", async () => {
    const t = setup((store) => store.signedIn(account(A), "wa"));
    act(() => t.session.current.startOnboarding("workspace"));
    act(() => t.session.current.switchWorkspace(A, "wb"));
    expect(t.session.current.onboarding).toBeNull();
    expect(t.store.snapshot.active).toEqual({ server: A, workspaceId: "wb" });
  });
});

describe("directory", () => {
  it("keeps the last known workspaces of a server that doesn't answer", async () => {
    writeDirectoryCache(B, { workspaces: [{ id: "wb", name: "Cached B" }], lastSeenAt: "2026-01-01T00:00:00.000Z" });
    const t = setup((store) => {
      store.signedIn(account(B), "wb");
      store.signedIn(account(A), "wa");
    });
    expect(t.session.current.directory.map((e) => [e.account.server, e.reachable, e.workspaces.length])).toEqual([
      [B, false, 1],
      [A, false, 0],
    ]);
    t.workspaces.mockImplementation((server) =>
      server === A ? Promise.resolve([{ id: "wa", name: "A" }]) : Promise.reject(new ApiError("Can't reach b.", 0)),
    );
    await act(async () => t.session.current.refreshDirectory());
    const [b, a] = t.session.current.directory;
    expect(b).toMatchObject({ reachable: false, lastSeenAt: "2026-01-01T00:00:00.000Z", workspaces: [{ name: "Cached B" }] });
    expect(a).toMatchObject({ reachable: true, workspaces: [{ id: "wa" }] });
    expect(readDirectoryCache(A)?.workspaces).toEqual([{ id: "wa", name: "A" }]);

    act(() => t.session.current.forgetServer(B));
    expect(readDirectoryCache(B)).toBeNull();
    expect(t.session.current.directory.map((e) => e.account.server)).toEqual([A]);
  });

  it("stays the same while polls answer the same, and a server that stops answering shows its last answer's time", async () => {
    const t = setup((store) => store.signedIn(account(A), "wa"));
    let answer: unknown = [{ id: "wa", name: "A", unread: 0 }];
    t.workspaces.mockImplementation(() => Promise.resolve(answer));
    await act(async () => t.session.current.refreshDirectory());
    const first = t.session.current.directory;
    expect(first[0]).toMatchObject({ reachable: true, workspaces: [{ id: "wa", unread: 0 }] });

    // The same answer a minute later: nothing for the window to draw again.
    vi.useFakeTimers({ now: Date.parse("2030-01-01T00:01:00.000Z"), toFake: ["Date"] });
    await act(async () => t.session.current.refreshDirectory());
    expect(t.session.current.directory).toBe(first);
    expect(readDirectoryCache(A)?.lastSeenAt).toBe("2030-01-01T00:01:00.000Z");

    answer = [{ id: "wa", name: "A", unread: 3 }];
    await act(async () => t.session.current.refreshDirectory());
    expect(t.session.current.directory).not.toBe(first);
    expect(t.session.current.directory[0].workspaces).toEqual([{ id: "wa", name: "A", unread: 3 }]);

    vi.setSystemTime(Date.parse("2030-01-01T00:02:00.000Z"));
    await act(async () => t.session.current.refreshDirectory());
    t.workspaces.mockImplementation(() => Promise.reject(new ApiError("Can't reach a.", 0)));
    await act(async () => t.session.current.refreshDirectory());
    expect(t.session.current.directory[0]).toMatchObject({ reachable: false, lastSeenAt: "2030-01-01T00:02:00.000Z" });
    vi.useRealTimers();
  });
});
