import { useEffect, useMemo, useSyncExternalStore } from "react";
import { onWorkspaceEvent, type EventListener } from "../../api/events";
import { hasFeature } from "../../api/features";
import { notify, type Notice } from "../../workspace/notify";
import { useWorkspace } from "../../workspace/context";
import { ownerAccessApi, type OwnerAccessApi, type OwnerAsk } from "../ownerAccessApi";
import { describeOwnerAskAccess } from "./approvalRules";

/*
 * Asks for more access, shared by every view of one server and workspace: the inbox lists them and
 * decides them through here, and a person who can decide a new one hears about it once.
 */

export function canDecideOwnerAsk(ask: Pick<OwnerAsk, "status" | "canDecide">): boolean {
  return ask.status === "open" && ask.canDecide;
}

const NOTICE_BODY_LIMIT = 160;

/** The notification for an ask that someone can decide now. */
export function ownerAskNotice(ask: OwnerAsk, name: (id: string) => string): Notice {
  const requester = name(ask.requesterId);
  const agent = name(ask.agentId);
  const text = ask.question.trim() || describeOwnerAskAccess(ask);
  const cut = text.length > NOTICE_BODY_LIMIT ? `${text.slice(0, NOTICE_BODY_LIMIT - 1)}…` : text;
  return {
    kind: "needsYou",
    title: ask.kind === "owner" ? `${requester} asks ${agent} for access` : `${agent}, for ${requester}, asks you`,
    body: `${cut} · Answer in Quorvane › Activity.`,
    target: { kind: "approvals" },
  };
}

export interface OwnerAsksDeps {
  list: OwnerAccessApi["list"];
  /** Display names of members, as the workspace knows them now. */
  name: (id: string) => string;
  notify: (notice: Notice) => void;
  onEvent: (listener: EventListener) => () => void;
}

export class OwnerAsksStore {
  asks: readonly OwnerAsk[] = [];
  private readonly listeners = new Set<() => void>();
  private started = false;
  private loadedOnce = false;
  private latest = 0;

  constructor(public deps: OwnerAsksDeps) {}

  /** The first subscriber starts the store; the event subscription outlives every subscriber. */
  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    if (!this.started) {
      this.started = true;
      this.deps.onEvent((event) => {
        if (event.type === "permissions.changed") void this.load(true);
      });
      void this.load(false);
    }
    return () => {
      this.listeners.delete(listener);
    };
  };

  snapshot = (): readonly OwnerAsk[] => this.asks;

  private wasOffline = false;
  /** Back online after a drop, it loads again for what it may have missed (each drop once, however many views tell it). */
  noteConnection(status: string): void {
    if (status === "offline") this.wasOffline = true;
    else if (status === "online" && this.wasOffline) {
      this.wasOffline = false;
      if (this.started) void this.load(true);
    }
  }

  async load(withNotices: boolean): Promise<void> {
    const ticket = ++this.latest;
    let answer: { asks: OwnerAsk[] };
    try {
      answer = await this.deps.list();
    } catch {
      return;
    }
    // A slower, older answer must not undo a newer one.
    if (ticket !== this.latest) return;
    const next = Array.isArray(answer?.asks) ? answer.asks : [];
    if (withNotices && this.loadedOnce) {
      const before = new Set(this.asks.filter(canDecideOwnerAsk).map((a) => a.id));
      for (const ask of next) if (canDecideOwnerAsk(ask) && !before.has(ask.id)) this.deps.notify(ownerAskNotice(ask, this.deps.name));
    }
    this.loadedOnce = true;
    this.asks = next;
    this.tell();
  }

  /** Puts a decided, confirmed or cancelled ask in place of the old one (or first, when new). */
  replace(ask: OwnerAsk): void {
    const at = this.asks.findIndex((a) => a.id === ask.id);
    this.asks = at < 0 ? [ask, ...this.asks] : this.asks.map((a, i) => (i === at ? ask : a));
    this.tell();
  }

  private tell(): void {
    for (const listener of [...this.listeners]) listener();
  }
}

const stores = new Map<string, OwnerAsksStore>();
const NONE: readonly OwnerAsk[] = [];
const noSubscription = () => () => undefined;
const noAsks = () => NONE;

/** The asks of this server and workspace, their store and client; none without the server's feature. */
export function useOwnerAsks(): { asks: readonly OwnerAsk[]; store: OwnerAsksStore | null; api: OwnerAccessApi } {
  const ws = useWorkspace();
  const server = ws.account?.server ?? "";
  const token = ws.account?.token ?? null;
  const workspaceId = ws.state.workspace?.id || null;
  const api = useMemo(() => ownerAccessApi(server, token, workspaceId), [server, token, workspaceId]);
  const on = Boolean(server) && hasFeature(ws.state.workspace, "owner-access");
  const key = `${server}|${workspaceId ?? ""}`;
  let store: OwnerAsksStore | null = null;
  if (on) {
    store = stores.get(key) ?? null;
    const deps: OwnerAsksDeps = { list: () => api.list(), name: (id) => ws.displayName(id), notify: (n) => void notify(n), onEvent: onWorkspaceEvent };
    if (!store) stores.set(key, (store = new OwnerAsksStore(deps)));
    // Names and the token follow the latest render.
    else store.deps = deps;
  }
  const asks = useSyncExternalStore(store ? store.subscribe : noSubscription, store ? store.snapshot : noAsks);
  const connection = ws.connection;
  useEffect(() => store?.noteConnection(connection), [store, connection]);
  return { asks, store, api };
}
