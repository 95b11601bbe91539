/**
 * The device's accounts: one per Quorvane server, kept in local storage. The rules that turn typed
 * text into a server address are in `api/serverAddress.ts`, the presence watch the event stream
 * reports from in `api/presence.ts`.
 */
import { normalizeServerAddress } from "../api/serverAddress";

export interface Account {
  /** Normalised address (scheme included, no trailing slash); the account's key. */
  server: string;
  /** Bearer token of this device's session; lives only in storage and memory. */
  token: string;
  userId: string;
  name: string;
  email: string;
}

export interface ActiveWorkspace {
  server: string;
  /** Null: the server chooses (the session fills it in). */
  workspaceId: string | null;
}

export interface AccountsState {
  accounts: Account[];
  active: ActiveWorkspace | null;
  pendingServer: string | null;
}

export const ACCOUNTS_KEY = "quorvane.accounts.v2";
/** An earlier version's single address; read once as a pending server, never written. */
export const LEGACY_SERVER_KEY = "quorvane.server";

/** A device with no account and no server chosen. */
export const NO_ACCOUNTS: AccountsState = { accounts: [], active: null, pendingServer: null };

// ---------------------------------------------------------------------------------------
// Storage

function deviceStorage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

function readText(key: string): string | null {
  try {
    return deviceStorage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

const isText = (value: unknown): value is string => typeof value === "string";

function readAccount(value: unknown): Account | null {
  if (!value || typeof value !== "object") return null;
  const v = value as Record<string, unknown>;
  if (!isText(v.server) || !v.server || !isText(v.token) || !v.token || !isText(v.userId)) return null;
  return {
    server: v.server,
    token: v.token,
    userId: v.userId,
    name: isText(v.name) ? v.name : "",
    email: isText(v.email) ? v.email : "",
  };
}

/** A stored state, or null when the text is not JSON or not of the right shape. */
function parseAccountsState(text: string | null): AccountsState | null {
  if (!text) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!value || typeof value !== "object" || !Array.isArray((value as AccountsState).accounts)) return null;
  const v = value as Record<string, unknown>;
  const accounts = (v.accounts as unknown[]).map(readAccount).filter((a): a is Account => a !== null);
  let active: ActiveWorkspace | null = null;
  if (v.active && typeof v.active === "object") {
    const a = v.active as Record<string, unknown>;
    if (isText(a.server)) active = { server: a.server, workspaceId: isText(a.workspaceId) ? a.workspaceId : null };
  }
  return { accounts, active, pendingServer: isText(v.pendingServer) ? v.pendingServer : null };
}

function readInitialState(): { state: AccountsState; text: string | null } {
  const text = readText(ACCOUNTS_KEY);
  const stored = parseAccountsState(text);
  if (stored) return { state: stored, text };
  const legacy = readText(LEGACY_SERVER_KEY);
  if (legacy && legacy.trim()) {
    return { state: { ...NO_ACCOUNTS, pendingServer: normalizeServerAddress(legacy) }, text: null };
  }
  return { state: NO_ACCOUNTS, text: null };
}

// ---------------------------------------------------------------------------------------
// The store

export type AccountsListener = () => void;

export class AccountStore {
  private state: AccountsState;
  /** The stored text this window last wrote or adopted; another text means another window wrote. */
  private seenText: string | null;
  private listeners = new Set<AccountsListener>();

  /** `start` replaces this device's stored state, for a page drawn ahead of time. */
  constructor(events: EventTarget | null = typeof window === "undefined" ? null : window, start?: AccountsState) {
    const initial = start ? { state: start, text: null } : readInitialState();
    this.state = initial.state;
    this.seenText = initial.text;
    // Follow the other windows of the app, so none of them overwrites the others' accounts.
    events?.addEventListener("storage", (event) => {
      const key = (event as StorageEvent).key;
      if (key === ACCOUNTS_KEY || key === null) this.adoptStored(true);
    });
  }

  /** The current state; the same object until the next change. */
  get snapshot(): AccountsState {
    return this.state;
  }

  subscribe(listener: AccountsListener): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  find(server: string): Account | undefined {
    return this.state.accounts.find((account) => account.server === server);
  }

  signedIn(account: Account, workspaceId: string | null): void {
    this.change((s) => ({
      accounts: [...s.accounts.filter((a) => a.server !== account.server), { ...account }],
      active: { server: account.server, workspaceId },
      pendingServer: null,
    }));
  }

  setActive(server: string, workspaceId: string | null): void {
    this.change((s) => ({ ...s, active: { server, workspaceId }, pendingServer: null }));
  }

  setPendingServer(server: string | null): void {
    this.change((s) => ({ ...s, pendingServer: server }));
  }

  updateAccount(server: string, fields: Partial<Omit<Account, "server">>): void {
    if (!this.freshState().accounts.some((a) => a.server === server)) return;
    this.change((s) => ({
      ...s,
      accounts: s.accounts.map((a) => (a.server === server ? { ...a, ...fields, server: a.server } : a)),
    }));
  }

  remove(server: string): void {
    this.change((s) => {
      const accounts = s.accounts.filter((a) => a.server !== server);
      let active = s.active;
      if (active?.server === server) active = accounts[0] ? { server: accounts[0].server, workspaceId: null } : null;
      return { accounts, active, pendingServer: accounts.length > 0 ? null : server };
    });
  }

  /** The state to change: another window's newer write when there is one, else ours. */
  private freshState(): AccountsState {
    this.adoptStored(false);
    return this.state;
  }

  private adoptStored(notify: boolean): void {
    const text = readText(ACCOUNTS_KEY);
    if (text === null || text === this.seenText) return;
    const stored = parseAccountsState(text);
    if (!stored) return;
    this.seenText = text;
    this.state = stored;
    if (notify) this.notify();
  }

  private change(update: (state: AccountsState) => AccountsState): void {
    this.state = update(this.freshState());
    const text = JSON.stringify(this.state);
    try {
      deviceStorage()?.setItem(ACCOUNTS_KEY, text);
      this.seenText = text;
    } catch {
      // Storage full or disabled: the in-memory state still changes.
    }
    this.notify();
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener();
  }
}

/** The one account store of the page. */
export const accountStore = new AccountStore();
