import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState, type Dispatch, type KeyboardEvent, type SetStateAction } from "react";
import type { Member } from "../api/types";
import { errorText } from "../api/errors";
import { jumpToMessage } from "../lib/shell";
import { Button, EmptyState, Icon, Spinner, useToast, type AnyIconName } from "../ui";
import { useWorkspace } from "../workspace/context";
import { MemoryContext, memoryPlace, type MemoryContextValue } from "./MemoryContext";
import { MemoryList, type ListFilter } from "./MemoryList";
import { MemoryStats } from "./MemoryStats";
import { supersedeChains, type AgentMemory, type Episode, type RecallInputs } from "./model";
import { forgetLater, undoForget, useForgetting } from "./pendingForgets";
import { readEpisodes, readMemoryChange } from "./read";
import type { AgentStats } from "./useAgentMemory";
import "./memory.css";

const MemoryGraphTab = lazy(() => import("./MemoryGraphTab").then((m) => ({ default: m.MemoryGraphTab })));
const EpisodesTab = lazy(() => import("./EpisodesTab").then((m) => ({ default: m.EpisodesTab })));
const EpisodeDrawer = lazy(() => import("./EpisodesTab").then((m) => ({ default: m.EpisodeDrawer })));
const TestRecallTab = lazy(() => import("./TestRecallTab").then((m) => ({ default: m.TestRecallTab })));

const FLASH_MS = 2400;

export type MemoryTabId = "memories" | "graph" | "been" | "test";

interface TabInfo {
  id: MemoryTabId;
  label: string;
  icon: AnyIconName;
}

/** The tabs whose views are in the interface. */
const MEMORY_TABS: readonly TabInfo[] = [
  { id: "memories", label: "Memories", icon: "brain" },
  { id: "graph", label: "Graph", icon: "network" },
  { id: "been", label: "Where it's been", icon: "history" },
  { id: "test", label: "Test recall", icon: "flask-conical" },
];

export interface MemoryViewProps {
  agent: Member;
  memories: AgentMemory[] | null;
  setMemories: Dispatch<SetStateAction<AgentMemory[] | null>>;
  stats: AgentStats | null;
  /** Why the memories couldn't be loaded, while they aren't. */
  error?: string | null;
  onRetry?: () => void;
  canEdit: boolean;
  onOpenConversation?: (id: string) => void;
  /** Told after a memory changed here: the numbers (the core count among them) are asked again. */
  onChanged?: () => void;
}

export function MemoryView({ agent, memories, setMemories, stats, error = null, onRetry, canEdit, onOpenConversation, onChanged }: MemoryViewProps) {
  const ws = useWorkspace();
  const toast = useToast();
  const [tab, setTab] = useState<MemoryTabId>("memories");
  const [filter, setFilter] = useState<ListFilter>({ query: "", show: "any", order: "recalled", kind: "all" });
  const hidden = useForgetting(agent.id);
  const [flashId, setFlashId] = useState<string | null>(null);
  const [episodeId, setEpisodeId] = useState<string | null>(null);
  const [episodes, setEpisodes] = useState<Episode[] | null>(null);
  const [recall, setRecall] = useState<RecallInputs>({ askerId: ws.me.id, roomId: "", message: "" });
  const tabList = useRef<HTMLDivElement>(null);

  const ownerId = agent.agent?.ownerMemberId ?? null;
  const isOwner = ownerId === ws.me.id;
  const ownerName = ws.displayName(ownerId);
  const agentName = agent.displayName;

  useEffect(() => {
    let live = true;
    ws.api.agentEpisodes(agent.id).then(
      (list) => live && setEpisodes(readEpisodes(list)),
      () => live && setEpisodes([]),
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the workspace's api is the same for the view's life
  }, [agent.id]);

  const all = useMemo(() => (memories ?? []).filter((m) => !hidden.has(m.id)), [memories, hidden]);
  const { live, replaced } = useMemo(() => supersedeChains(all), [all]);

  const merge = useCallback(
    (answer: unknown) => {
      const next = readMemoryChange(answer);
      if (!next) return;
      setMemories((list) => (list ?? []).map((m) => (m.id === next.id ? { ...m, ...next, canChange: next.canChange ?? m.canChange } : m)));
      onChanged?.();
    },
    [setMemories, onChanged],
  );
  const fail = useCallback((failure: unknown) => toast(errorText(failure) || "That didn't work.", { tone: "danger" }), [toast]);

  const actions: MemoryContextValue["actions"] = {
    pin: async (memory, on) => {
      try {
        merge(await ws.api.reviewMemory(agent.id, memory.id, { pinned: on }));
        toast(on ? "Pinned: it's in every prompt now" : "Unpinned: it's given when it matches");
      } catch (failure) {
        fail(failure);
      }
    },
    review: async (memory, changes) => {
      try {
        merge(await ws.api.reviewMemory(agent.id, memory.id, changes));
        if ("content" in changes) toast("Fixed. Sessions that saw the old version start fresh.");
        else if ("kind" in changes) toast("Kind changed");
        else if (!("expiresAt" in changes)) toast("Kept");
        else toast(changes.expiresAt === null ? "It doesn't expire" : "It expires then");
        return true;
      } catch (failure) {
        fail(failure);
        return false;
      }
    },
    share: async (memory, scope) => {
      try {
        merge(await ws.api.scopeMemory(agent.id, memory.id, scope));
        toast(scope === "workspace" ? "Shared with everyone's runs of it" : `Back to ${ownerName}'s requests only`);
      } catch (failure) {
        fail(failure);
      }
    },
    flag: async (memory) => {
      try {
        merge(await ws.api.flagMemory(agent.id, memory.id));
        toast(isOwner ? "Flagged. You'll see it needs a check." : `Flagged. ${ownerName} will see it needs a check.`);
      } catch (failure) {
        fail(failure);
      }
    },
    // Sent when the undo time is up, wherever the person went meanwhile; the toast's Undo keeps it.
    forget: (memory) => {
      const id = memory.id;
      const agentId = agent.id;
      const api = ws.api;
      const asked = forgetLater({
        agentId,
        memoryId: id,
        send: () => api.forget(agentId, id),
        onForgotten: () => {
          setMemories((list) => (list ?? []).filter((m) => m.id !== id));
          onChanged?.();
        },
        onFailed: fail,
      });
      if (asked) toast(`${agentName} will forget it`, { action: "Undo", onAction: () => undoForget(agentId, id) });
    },
  };

  const showMemory = (id: string) => {
    setEpisodeId(null);
    setFilter((f) => ({ ...f, query: "", show: "any", kind: "all" }));
    setTab("memories");
    setFlashId(id);
  };

  useEffect(() => {
    if (!flashId || tab !== "memories") return;
    const row = document.getElementById(`mem-${flashId}`);
    const reduce = window.matchMedia?.("(prefers-reduced-motion: reduce)").matches;
    row?.scrollIntoView?.({ block: "center", behavior: reduce ? "auto" : "smooth" });
    const timer = setTimeout(() => setFlashId(null), FLASH_MS);
    return () => clearTimeout(timer);
  }, [flashId, tab]);

  const conversations = ws.state.conversations;
  const place = useCallback(
    (roomId: string | null | undefined, where?: string) =>
      memoryPlace(roomId ? conversations.get(roomId) : undefined, where, {
        others: (c) => ws.dmOthers(c).map((m) => m.displayName),
        title: (c) => ws.conversationTitle(c),
      }),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the names are worked out again when the conversations change
    [conversations],
  );

  // Keyed by content: presence and status updates replace member records without changing these.
  const peopleKey = Object.values(ws.state.members)
    .filter((m) => m.id !== agent.id && !m.removedAt)
    .map((m) => `${m.id}\u0000${m.displayName}`)
    .join("\u0001");
  const people = useMemo(
    () => (peopleKey ? peopleKey.split("\u0001").map((row) => ({ id: row.split("\u0000")[0]!, name: row.split("\u0000")[1]! })) : []),
    [peopleKey],
  );

  const value: MemoryContextValue = {
    agent,
    viewerId: ws.me.id,
    isOwner,
    ownerName,
    canEdit,
    all,
    live,
    replaced,
    episodes,
    numbers: stats?.memory ?? null,
    people,
    name: (id) => ws.displayName(id),
    who: (id) => (id === ws.me.id ? "you" : ws.displayName(id)),
    member: (id) => ws.member(id),
    place,
    actions,
    openEpisode: setEpisodeId,
    showMemory,
    openConversation: onOpenConversation
      ? (roomId, threadRootId) => {
          if (threadRootId) jumpToMessage({ roomId, messageId: threadRootId, parentId: null });
          else onOpenConversation(roomId);
        }
      : undefined,
    flashId,
  };

  if (memories === null && error !== null) {
    return (
      <EmptyState
        icon="circle-alert"
        action={
          onRetry ? (
            <Button size="sm" variant="secondary" onClick={onRetry}>
              Try again
            </Button>
          ) : undefined
        }
      >
        Couldn't load what {agentName} remembers: {error}
      </EmptyState>
    );
  }
  if (memories === null) {
    return (
      <div className="qv-memory qv-memory--loading" role="status">
        <Spinner /> Loading what {agentName} remembers…
      </div>
    );
  }

  const count = (id: MemoryTabId): number | null => (id === "memories" ? live.length : id === "been" ? (episodes ? episodes.length : null) : null);
  const onTabKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const at = MEMORY_TABS.findIndex((t) => t.id === tab);
    let next: number | null = null;
    if (event.key === "ArrowRight") next = (at + 1) % MEMORY_TABS.length;
    else if (event.key === "ArrowLeft") next = (at - 1 + MEMORY_TABS.length) % MEMORY_TABS.length;
    else if (event.key === "Home") next = 0;
    else if (event.key === "End") next = MEMORY_TABS.length - 1;
    if (next === null) return;
    event.preventDefault();
    const id = MEMORY_TABS[next]!.id;
    setTab(id);
    tabList.current?.querySelector<HTMLElement>(`[data-tab="${id}"]`)?.focus();
  };

  return (
    <MemoryContext.Provider value={value}>
      <div className="qv-memory">
        {!canEdit ? (
          <p className="qv-memory__note">
            You see what you could read yourself. {ownerName} owns {agentName} and manages the rest; Flag it asks them to check a memory.
          </p>
        ) : null}
        <MemoryStats runsThisWeek={stats?.runsThisWeek ?? 0} />
        <div className="qv-memory__tabs" role="tablist" aria-label="Memory views" ref={tabList} onKeyDown={onTabKey}>
          {MEMORY_TABS.map((t) => {
            const n = count(t.id);
            return (
              <button
                key={t.id}
                type="button"
                role="tab"
                data-tab={t.id}
                id={`mv-tab-${t.id}`}
                aria-selected={tab === t.id}
                aria-controls={`mv-panel-${t.id}`}
                tabIndex={tab === t.id ? 0 : -1}
                className={`qv-memory__tab${tab === t.id ? " qv-memory__tab--on" : ""}`}
                onClick={() => setTab(t.id)}
              >
                <Icon name={t.icon} size={14} /> {t.label}
                {n !== null ? <span className="qv-memory__tab-count">{n}</span> : null}
              </button>
            );
          })}
        </div>
        <div role="tabpanel" id={`mv-panel-${tab}`} aria-labelledby={`mv-tab-${tab}`} className="qv-memory__panel">
          <Suspense fallback={<Spinner />}>
            {tab === "memories" ? <MemoryList filter={filter} setFilter={setFilter} /> : null}
            {tab === "graph" ? <MemoryGraphTab /> : null}
            {tab === "been" ? <EpisodesTab /> : null}
            {tab === "test" ? <TestRecallTab state={recall} setState={setRecall} /> : null}
          </Suspense>
        </div>
        {episodeId ? (
          <Suspense fallback={null}>
            <EpisodeDrawer episodeId={episodeId} onClose={() => setEpisodeId(null)} />
          </Suspense>
        ) : null}
      </div>
    </MemoryContext.Provider>
  );
}

