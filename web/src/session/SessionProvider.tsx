import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
  type ReactNode,
} from "react";
import { createApiClient, type ApiClient } from "../api/client";
import { ApiError, onUnauthorized } from "../api/request";
import { settledWithin } from "../lib/settledWithin";
import type { StreamDeps } from "../api/events";
import { AheadSlot, askStreamAhead, askWorkspaceAhead, whenAheadIn } from "../workspace/firstLoad";
import type { Me } from "../api/types";
import { accountStore, type Account, type AccountStore, type AccountsState, type ActiveWorkspace } from "./accounts";
import {
  DIRECTORY_POLL_MS,
  cachedEntry,
  sameDirectory,
  unreachableEntry,
  writeDirectoryCache,
  type DirectoryEntry,
} from "./directory";

export type SessionStatus = "loading" | "ready" | "error";
export type OnboardingFrom = "start" | "workspace";
export type SignInMode = "login" | "signup";

export interface SessionValue {
  accounts: Account[];
  active: ActiveWorkspace | null;
  account: Account | null;
  pendingServer: string | null;
  me: Me | null;
  status: SessionStatus;
  error: string | null;
  api: ApiClient;
  directory: DirectoryEntry[];
  onboarding: { from: OnboardingFrom } | null;
  forgetServer(server: string): void;
  chooseServer(server: string): void;
  cancelPendingServer(): void;
  /** Settles once the account is stored and its workspace is open. */
  completeSignIn(server: string, token: string, me: Me, mode: SignInMode): Promise<void>;
  signOut(): Promise<void>;
  switchWorkspace(server: string, workspaceId: string | null): void;
  setMe(me: Me): void;
  refreshMe(): Promise<void>;
  refreshDirectory(): void;
  startOnboarding(from: OnboardingFrom): void;
  finishOnboarding(workspaceId?: string | null): void;
  retry(): void;
}

const SessionContext = createContext<SessionValue | null>(null);

export function useSession(): SessionValue {
  const value = useContext(SessionContext);
  if (!value) throw new Error("useSession outside SessionProvider");
  return value;
}

/** The session if there is one; for views that also render outside it. */
export function useOptionalSession(): SessionValue | null {
  return useContext(SessionContext);
}

type MakeClient = (server: string, token: string | null, workspaceId: string | null) => ApiClient;

export interface SessionProviderProps {
  children: ReactNode;
  /** Seams for tests: the account store, the client factory and the 401 subscription. */
  store?: AccountStore;
  makeClient?: MakeClient;
  listenUnauthorized?: (listener: (server: string) => void) => () => void;
  /** Opens the event stream's socket ahead of the workspace after a sign-in; none without it. */
  openStreamSocket?: StreamSocketMaker | null;
}

type StreamSocketMaker = NonNullable<StreamDeps["createSocket"]>;

/**
 * Makes the workspace the server named active. Unlike a person's own switch, this must not dismiss
 * a sign-in screen that is showing for another server, so a pending server stays pending.
 */
function followWorkspace(store: AccountStore, server: string, workspaceId: string): void {
  const pending = store.snapshot.pendingServer;
  store.setActive(server, workspaceId);
  if (pending && !store.find(pending)) store.setPendingServer(pending);
}

function activeAccount(state: AccountsState): Account | null {
  const server = state.active?.server;
  return server ? (state.accounts.find((a) => a.server === server) ?? null) : null;
}

/** The check of the account stored on this device, asked as the page starts (see `askStartAhead`). */
const meAhead = new AheadSlot<Promise<Me>>();

/**
 * With an account stored, asks the server at once who it belongs to, and the first lists of the
 * workspace it last had open, rather than once the page has drawn itself: the session and the
 * workspace take those answers when they first load. Answers whether an account is stored.
 */
export function askStartAhead(
  store: AccountStore = accountStore,
  makeClient: MakeClient = createApiClient,
  openStreamSocket: StreamSocketMaker | null = null,
): boolean {
  const account = activeAccount(store.snapshot);
  if (!account) return false;
  const target = { server: account.server, token: account.token, workspaceId: store.snapshot.active?.workspaceId ?? null };
  const api = makeClient(target.server, target.token, target.workspaceId);
  const answer = api.me();
  answer.catch(() => {});
  meAhead.hold(target, answer);
  if (target.workspaceId) {
    askWorkspaceAhead(api, target);
    if (openStreamSocket) askStreamAhead(target, openStreamSocket);
  }
  return true;
}

/** How long a sign-in waits for its workspace's first answers before drawing it without them. */
export const SIGN_IN_DRAWING_WAIT_MS = 300;

/** How long the server is given to hear of a sign-out. */
export const SIGN_OUT_NOTICE_MS = 5000;

/** Tells the server its token is done with; settles within `SIGN_OUT_NOTICE_MS` whatever the server does. */
export function tellServerSignedOut(client: Pick<ApiClient, "logout">): Promise<void> {
  return settledWithin(
    Promise.resolve().then(() => client.logout()),
    SIGN_OUT_NOTICE_MS,
  );
}

export function SessionProvider({
  children,
  store = accountStore,
  makeClient = createApiClient,
  listenUnauthorized = onUnauthorized,
  openStreamSocket = null,
}: SessionProviderProps) {
  const subscribe = useCallback((listener: () => void) => store.subscribe(listener), [store]);
  const snapshot = useCallback(() => store.snapshot, [store]);
  // The same snapshot when rendered ahead of time (the first screens drawn into the page).
  const state = useSyncExternalStore(subscribe, snapshot, snapshot);
  const account = activeAccount(state);
  const server = account?.server ?? null;
  const token = account?.token ?? null;
  const workspaceId = account ? (state.active?.workspaceId ?? null) : null;
  const pendingServer = state.pendingServer;

  // Rebuilt only when what the client is bound to changes; the pending server matters only
  // without an account, so choosing another server never reloads the open workspace.
  const clientServer = server ?? pendingServer ?? "";
  const api = useMemo(
    () => makeClient(clientServer, token, workspaceId),
    [makeClient, clientServer, token, workspaceId],
  );

  const [me, setMeState] = useState<Me | null>(null);
  const [status, setStatus] = useState<SessionStatus>(account ? "loading" : "ready");
  const [error, setError] = useState<string | null>(null);
  const [onboarding, setOnboarding] = useState<{ from: OnboardingFrom } | null>(null);
  const [reloads, setReloads] = useState(0);

  // Each load is numbered; an answer for an older load (the client changed since) is dropped.
  const loadSeq = useRef(0);
  // The answer a sign-in just brought, for the client it binds: loading it again at once would
  // take the workspace down and up again, and drop its first event stream while connecting.
  const signedInMe = useRef<{ server: string; token: string; workspaceId: string | null } | null>(null);
  const apiRef = useRef(api);
  apiRef.current = api;

  useEffect(() => {
    const seq = ++loadSeq.current;
    if (!server) {
      setMeState(null);
      setStatus("ready");
      setError(null);
      return;
    }
    const fresh = signedInMe.current;
    signedInMe.current = null;
    if (fresh && fresh.server === server && fresh.token === token && fresh.workspaceId === workspaceId) {
      setStatus("ready");
      setError(null);
      return;
    }
    setStatus("loading");
    setError(null);
    // A refusal of the check asked at start came before anyone listened: it is asked again, so the
    // unauthorised listener hears it.
    const ahead = meAhead.take({ server, token: token ?? "", workspaceId });
    const asked = ahead
      ? ahead.catch((failure: unknown) => {
          if (failure instanceof ApiError && failure.status === 401) return api.me();
          throw failure;
        })
      : api.me();
    asked.then(
      (answer) => {
        if (seq !== loadSeq.current) return;
        if (!answer || !answer.user) {
          // The server no longer knows this token.
          store.remove(server);
          return;
        }
        setMeState(answer);
        setStatus("ready");
        const answered = answer.workspace?.id;
        if (answered && answered !== store.snapshot.active?.workspaceId) followWorkspace(store, server, answered);
        if (Array.isArray(answer.workspaces) && answer.workspaces.length === 0) {
          setOnboarding((now) => now ?? { from: "workspace" });
        }
      },
      (failure: unknown) => {
        if (seq !== loadSeq.current) return;
        // A 401 is the unauthorised listener's to handle: it removes the account.
        if (failure instanceof ApiError && failure.status === 401) return;
        setError(failure instanceof Error ? failure.message : String(failure));
        setStatus("error");
      },
    );
  }, [api, server, token, workspaceId, store, reloads]);

  // Any signed-in call answered 401 signs this device out of that server. When it was the server on
  // screen, its sign-in screen follows (cancelling it returns to the next account), so the person
  // sees why the workspace went away rather than silently landing elsewhere.
  useEffect(
    () =>
      listenUnauthorized((answeredBy) => {
        if (!store.find(answeredBy)) return;
        const wasOnScreen = store.snapshot.active?.server === answeredBy;
        store.remove(answeredBy);
        if (wasOnScreen && store.snapshot.accounts.length > 0) store.setPendingServer(answeredBy);
      }),
    [listenUnauthorized, store],
  );

  // ---- directory of every signed-in server ----
  const [polled, setPolled] = useState<ReadonlyMap<string, DirectoryEntry>>(new Map());
  const polledRef = useRef(polled);
  polledRef.current = polled;
  const pollSeq = useRef(0);
  const accountsRef = useRef(state.accounts);
  accountsRef.current = state.accounts;

  const poll = useCallback(() => {
    const accounts = accountsRef.current;
    if (accounts.length === 0) return;
    const seq = ++pollSeq.current;
    const previous = polledRef.current;
    void Promise.allSettled(accounts.map((a) => makeClient(a.server, a.token, null).workspaces())).then((results) => {
      if (seq !== pollSeq.current) return;
      const next = new Map<string, DirectoryEntry>();
      results.forEach((result, i) => {
        const a = accounts[i];
        if (result.status === "fulfilled" && Array.isArray(result.value)) {
          const lastSeenAt = new Date().toISOString();
          writeDirectoryCache(a.server, { workspaces: result.value, lastSeenAt });
          next.set(a.server, { account: a, workspaces: result.value, reachable: true, lastSeenAt });
        } else {
          next.set(a.server, unreachableEntry(a, previous.get(a.server)));
        }
      });
      setPolled((shown) => (sameDirectory(shown, next) ? shown : next));
    });
  }, [makeClient]);

  const accountCount = state.accounts.length;
  const openServer = state.active?.server ?? null;
  const openWorkspace = state.active?.workspaceId ?? null;
  useEffect(() => {
    if (accountCount === 0) return;
    poll();
    const timer = setInterval(poll, DIRECTORY_POLL_MS);
    return () => clearInterval(timer);
  }, [poll, accountCount, openServer, openWorkspace]);

  const directory = useMemo(
    () => state.accounts.map((a) => (polled.get(a.server) ? { ...polled.get(a.server)!, account: a } : cachedEntry(a))),
    [state.accounts, polled],
  );

  // ---- operations ----
  const forgetServer = useCallback(
    (target: string) => {
      store.remove(target);
      writeDirectoryCache(target, null);
      setPolled((now) => {
        if (!now.has(target)) return now;
        const next = new Map(now);
        next.delete(target);
        return next;
      });
    },
    [store],
  );

  const completeSignIn = useCallback(
    async (signedInServer: string, signedInToken: string, answer: Me, mode: SignInMode) => {
      const user = answer?.user;
      if (!user) return;
      const workspaceId = answer.workspace?.id ?? null;
      const onboards = mode === "signup" || !answer.workspaces?.length;
      // The workspace's first lists and its room's messages are asked now, and its window is
      // drawn once they are in (for a moment at most): drawn at once, the window would keep the
      // page busy while they come, and the room's messages, known only from the lists, would be
      // asked and drawn only after it.
      if (workspaceId && answer.member && !onboards) {
        const target = { server: signedInServer, token: signedInToken, workspaceId };
        askWorkspaceAhead(makeClient(signedInServer, signedInToken, workspaceId), target, answer.workspace);
        if (openStreamSocket) askStreamAhead(target, openStreamSocket);
        await whenAheadIn(target, SIGN_IN_DRAWING_WAIT_MS);
      }
      signedInMe.current = { server: signedInServer, token: signedInToken, workspaceId };
      store.signedIn(
        { server: signedInServer, token: signedInToken, userId: user.id, name: user.name, email: user.email },
        answer.workspace?.id ?? null,
      );
      setMeState(answer);
      if (onboards) setOnboarding({ from: "start" });
    },
    [store, makeClient, openStreamSocket],
  );

  const signOut = useCallback(async () => {
    const current = activeAccount(store.snapshot);
    if (!current) return;
    // The account and its token leave this device at once; the server is told in the background,
    // and nothing here waits on an answer that may never come.
    setOnboarding(null);
    if (store.find(current.server)) store.remove(current.server);
    void tellServerSignedOut(makeClient(current.server, current.token, null));
  }, [makeClient, store]);

  const setMe = useCallback(
    (next: Me) => {
      setMeState(next);
      const current = activeAccount(store.snapshot);
      if (!current) return;
      const nextWorkspace = next.workspace?.id;
      if (nextWorkspace && nextWorkspace !== store.snapshot.active?.workspaceId) {
        followWorkspace(store, current.server, nextWorkspace);
      }
      if (next.user) store.updateAccount(current.server, { name: next.user.name });
    },
    [store],
  );

  const refreshMe = useCallback(async () => {
    const client = apiRef.current;
    const answer = await client.me();
    if (client === apiRef.current && answer?.user) setMeState(answer);
  }, []);

  const retry = useCallback(() => setReloads((n) => n + 1), []);

  const value = useMemo<SessionValue>(
    () => ({
      accounts: state.accounts,
      active: state.active,
      account,
      pendingServer,
      me,
      status,
      error,
      api,
      directory,
      onboarding,
      forgetServer,
      chooseServer: (target) => store.setPendingServer(target),
      cancelPendingServer: () => store.setPendingServer(null),
      completeSignIn,
      signOut,
      switchWorkspace: (target, id) => {
        setOnboarding(null);
        store.setActive(target, id);
      },
      setMe,
      refreshMe,
      refreshDirectory: poll,
      startOnboarding: (from) => setOnboarding({ from }),
      finishOnboarding: (id) => {
        setOnboarding(null);
        const current = activeAccount(store.snapshot);
        if (id && current) store.setActive(current.server, id);
        setReloads((n) => n + 1);
      },
      retry,
    }),
    [
      state.accounts,
      state.active,
      account,
      pendingServer,
      me,
      status,
      error,
      api,
      directory,
      onboarding,
      forgetServer,
      completeSignIn,
      signOut,
      setMe,
      refreshMe,
      poll,
      store,
      retry,
    ],
  );

  return <SessionContext.Provider value={value}>{children}</SessionContext.Provider>;
}
