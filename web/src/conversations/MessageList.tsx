import { useAppearance } from "../lib/appearance";
import "./conversations.css";
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
  type MouseEvent,
  type ReactNode,
} from "react";
import type { Message } from "../api/types";
import { formatDayHeading } from "../lib/format";
import { openExternal } from "../lib/shell";
import { useLatestCallback } from "../lib/useLatestCallback";
import { useQuietState } from "../lib/useQuietState";
import { Icon, observeInDevicePixels } from "../ui";
import { isHiddenTombstone } from "../workspace/rules";
import { clearUnreadMark, onUnreadMarkChange, unreadMarkFor } from "../workspace/unreadMarks";
import { useWorkspace } from "../workspace/context";
import { FLASH_MS, JUMP_SETTLED_EVENT } from "../workspace/frameRules";
import { useMessageServices } from "./host";
import {
  AWAY_PX,
  AT_END_PX,
  DIVIDER_CHECK_MS,
  DIVIDER_SETTLE_MS,
  JUMP_MAX_PAGES,
  PILL_SCROLL_OFFSET_PX,
  THREAD_DIVIDER_OFFSET_PX,
  countFromDivider,
  distanceFromBottom,
  firstNewMessage,
  lastMessageMark,
  newArrivals,
  newMessagesLabel,
  placementOf,
  scrollTopCentering,
  scrollTopKeepingBottom,
  scrollTopPlacing,
  shouldLoadOlder,
  sticksAfterScroll,
  type Divider,
  type MessageMark,
  type Placement,
} from "./listLogic";
import { MessageRowScope } from "./rowScope";
import { ListDays, drawnFrom } from "./rowChunks";
import { LET_GO_FROM, useFarRowGroups } from "./farRows";
import { useSeenTracking } from "./useSeenTracking";
import { DayRows, type RowSettings } from "./DayRows";

export interface MessageListProps {
  conversationId: string;
  /** Oldest first; missing while the first page loads. */
  messages?: readonly Message[] | null;
  /** A conversation's main list (false for a thread or an earlier agent-chat conversation). */
  inRoom?: boolean;
  header?: ReactNode;
  empty?: ReactNode;
  flashId?: string | null;
  onOpenThread?: (rootId: string) => void;
  openThreadId?: string | null;
  onShare?: (message: Message) => void;
  /** The list starts afresh whenever this changes. */
  scrollKey?: string;
  unreadIds?: readonly string[];
  unreadBoundaryId?: string | null;
  onSeen?: (ids: string[]) => void;
}

const SKELETON_WIDTHS = ["62%", "44%", "80%", "36%"];
/** Rows of an older page drawn per frame. */
const OLDER_ROWS_PER_FRAME = 8;

function LoadingSkeleton() {
  return (
    <div className="ws-stream ws-stream--loading" aria-busy="true" aria-label="Loading messages">
      {SKELETON_WIDTHS.map((width) => (
        <div key={width} className="ws-skel">
          <span className="ws-skel__avatar qv-skeleton" />
          <span className="ws-skel__lines">
            <span className="ws-skel__bar qv-skeleton" />
            <span className="ws-skel__bar qv-skeleton" style={{ width }} />
          </span>
        </div>
      ))}
    </div>
  );
}

const FULL_DATE = new Intl.DateTimeFormat("en-US", { dateStyle: "full" });

function fullDate(time: string): string {
  const date = new Date(time);
  return Number.isNaN(date.getTime()) ? "" : FULL_DATE.format(date);
}

const noSubscription = () => () => undefined;

/** An id as a quoted attribute value in a selector. */
function attributeValue(id: string): string {
  return id.replace(/["\\]/g, "\\$&");
}

/** Tells the frame that the list reached (or gave up on) the message a jump asked for. */
function settleJump(id: string) {
  window.dispatchEvent(new CustomEvent(JUMP_SETTLED_EVENT, { detail: { id } }));
}

export function MessageList(props: MessageListProps) {
  return <MessageListBody key={props.scrollKey ?? props.conversationId} {...props} />;
}

function MessageListBody({
  conversationId,
  messages: allMessages,
  inRoom = false,
  header,
  empty,
  flashId,
  onOpenThread,
  openThreadId,
  onShare,
  unreadIds,
  unreadBoundaryId,
  onSeen,
}: MessageListProps) {
  const workspace = useWorkspace();
  const services = useMessageServices();
  const meId = workspace.me.id;
  const appearance = useAppearance();
  const grouping = services.grouping ?? appearance.grouping;
  const complete = Boolean(workspace.state.complete[conversationId]);
  const membersKey = useMemo(() => Object.keys(workspace.state.members).length, [workspace.state.members]);

  const messages = useMemo(() => (allMessages ? allMessages.filter((message) => !isHiddenTombstone(message)) : null), [allMessages]);

  const scrollRef = useRef<HTMLDivElement>(null);
  const contentRef = useRef<HTMLDivElement>(null);
  const stickRef = useRef(true);
  const lastTopRef = useRef(0);
  const anchorRef = useRef<{ firstId: string; distance: number } | null>(null);
  const olderLoadingRef = useRef(false);
  const previousMarkRef = useRef<MessageMark | null | undefined | "first">("first");
  const arrivedRef = useRef(false);
  const settleRef = useRef({ ms: 0, settled: false });
  const dismissedRef = useRef<string | null>(null);
  const atEndRef = useRef<boolean | null>(null);
  const flashRef = useRef<{ id: string | null; pages: number; done: boolean }>({ id: null, pages: 0, done: false });
  const placeRef = useRef<number | null>(null);
  const boundaryRef = useRef<string | null>(null);
  const mountedRef = useRef(true);
  const messagesRef = useRef(messages);
  messagesRef.current = messages;

  // A message the person asked to keep loading for, once a jump gave up on it (the frame's jump
  // may be over by then): the list goes on as a jump there.
  const [resumed, setResumed] = useState<string | null>(null);
  const [landed, setLanded] = useState<string | null>(null);
  const jumpTarget = flashId ?? resumed;

  // An older page is drawn from the bottom up, a slice of rows a frame, so its arrival never
  // holds up a frame; rows not drawn yet are the first `hidden` messages.
  const [slice, setSlice] = useState<{ firstId: string | null; hidden: number }>(() => ({ firstId: messages?.[0]?.id ?? null, hidden: 0 }));
  const firstId = messages?.[0]?.id ?? null;
  let hidden = slice.hidden;
  if (firstId !== slice.firstId) {
    const oldFirst = slice.firstId && messages ? messages.findIndex((message) => message.id === slice.firstId) : -1;
    // A jump draws each page whole, so the message it looks for is in the page when its page is.
    const jumping = Boolean(jumpTarget);
    hidden = oldFirst > 0 && !jumping ? Math.max(0, oldFirst + slice.hidden - OLDER_ROWS_PER_FRAME) : 0;
    setSlice({ firstId, hidden });
  }
  const hiddenRef = useRef(hidden);
  hiddenRef.current = hidden;
  useEffect(() => {
    if (slice.hidden === 0) return undefined;
    const frame = requestAnimationFrame(() =>
      setSlice((now) => ({ firstId: now.firstId, hidden: Math.max(0, now.hidden - OLDER_ROWS_PER_FRAME) })),
    );
    return () => cancelAnimationFrame(frame);
  }, [slice]);

  const [divider, setDividerState] = useState<Divider | null>(null);
  const dividerRef = useRef<Divider | null>(null);
  const setDivider = useCallback((next: Divider | null) => {
    const current = dividerRef.current;
    if (current?.id === next?.id && current?.more === next?.more) return;
    dividerRef.current = next;
    settleRef.current = { ms: 0, settled: false };
    setDividerState(next);
  }, []);
  const [highlighted, setHighlighted] = useState<ReadonlySet<string>>(() => new Set());
  const [counted, setCounted] = useState<ReadonlySet<string>>(() => new Set());
  const countedRef = useRef(counted);
  countedRef.current = counted;
  // Set after every commit from what the view measures: quiet, so an unchanged answer costs no pass.
  const [placement, setPlacement] = useQuietState<Placement | null>(null);
  const [away, setAway] = useQuietState(false);
  // The first message when an older page was asked for: "Loading earlier
  // messages…" shows until the list starts with something else, so the page's
  // arrival and the status going away are drawn together.
  const [olderFrom, setOlderFrom] = useState<string | null>(null);
  // Where the last older page was asked from, once it has come (or failed).
  const [olderLoaded, setOlderLoaded] = useState<{ from: string } | null>(null);
  // Bumped when a load ends during a jump, so the jump looks again.
  const [jumpTick, setJumpTick] = useState(0);
  // A message a jump could not reach within the pages it may load, while the list says so.
  const [unreached, setUnreached] = useState<string | null>(null);

  useEffect(() => {
    mountedRef.current = true;
    return () => {
      mountedRef.current = false;
    };
  }, []);

  // ---------- measuring and keeping the scroll position ----------

  const findDivider = useCallback(() => {
    const id = dividerRef.current?.id;
    return id ? scrollRef.current?.querySelector<HTMLElement>(`[data-new-line="${attributeValue(id)}"]`) ?? null : null;
  }, []);

  const measure = useCallback(() => {
    const el = scrollRef.current;
    if (!el) return;
    const distance = distanceFromBottom(el);
    const line = findDivider();
    const view = el.getBoundingClientRect();
    setPlacement(line ? placementOf(line.getBoundingClientRect(), view) : null);
    setAway(distance > AWAY_PX);
    const jumpPending = Boolean(flashRef.current.id && !flashRef.current.done);
    const atEnd = !jumpPending && (stickRef.current || distance < AT_END_PX);
    if (atEnd && countedRef.current.size > 0) setCounted(new Set());
    if (atEnd !== atEndRef.current) {
      atEndRef.current = atEnd;
      if (inRoom) workspace.noteAtEnd(conversationId, atEnd);
    }
  }, [conversationId, findDivider, inRoom, workspace, setAway, setPlacement]);

  const keepScroll = useCallback(() => {
    const el = scrollRef.current;
    if (!el) return;
    // A scroll the engine hasn't reported yet (its event comes with the next frame) is the
    // reader's: a redraw before it mustn't take them back to the end.
    if (stickRef.current && el.scrollTop !== lastTopRef.current) stickRef.current = sticksAfterScroll(true, lastTopRef.current, el);
    if (placeRef.current !== null) {
      const line = findDivider();
      if (line) {
        stickRef.current = false;
        el.scrollTop = scrollTopPlacing(line.getBoundingClientRect().top, el.getBoundingClientRect().top, el.scrollTop, placeRef.current);
        placeRef.current = null;
      }
    } else if (stickRef.current) {
      el.scrollTop = el.scrollHeight;
    } else if (anchorRef.current) {
      el.scrollTop = scrollTopKeepingBottom(anchorRef.current.distance, el);
      if (!olderLoadingRef.current && hiddenRef.current === 0) anchorRef.current = null;
    }
    lastTopRef.current = el.scrollTop;
    measure();
  }, [findDivider, measure]);

  useLayoutEffect(() => {
    keepScroll();
  });

  const loaded = messages !== null;
  useEffect(() => {
    const el = scrollRef.current;
    const content = contentRef.current;
    if (!el || typeof ResizeObserver === "undefined") return undefined;
    const observer = new ResizeObserver(() => keepScroll());
    // In device pixels: keeping the end in view scrolls, which must not count as a resize.
    observeInDevicePixels(observer, el);
    if (content) observeInDevicePixels(observer, content);
    return () => observer.disconnect();
  }, [keepScroll, loaded]);

  useEffect(
    () => () => {
      if (inRoom && atEndRef.current !== false) workspace.noteAtEnd(conversationId, false);
    },
    // Only when the list goes away.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the list is keyed by its conversation, so what it reads holds for its life
    [],
  );

  // ---------- older pages ----------

  const loadOlderPage = useCallback(() => {
    const el = scrollRef.current;
    const first = messagesRef.current?.[0];
    if (!el || !first || olderLoadingRef.current) return;
    anchorRef.current = { firstId: first.id, distance: distanceFromBottom(el) };
    olderLoadingRef.current = true;
    setOlderFrom(first.id);
    workspace
      .loadOlder(conversationId)
      .catch(() => undefined)
      .finally(() => {
        if (mountedRef.current) setOlderLoaded({ from: first.id });
      });
  }, [conversationId, workspace]);

  // A page that came is in the store by now, but drawn only with the next commit: until then the
  // view still stands at the top, and a scroll there would ask for the page after it too. The
  // load counts as over once that commit is made.
  useLayoutEffect(() => {
    if (!olderLoaded) return;
    olderLoadingRef.current = false;
    // Nothing older came: take the status away (and let a jump look again).
    if (messagesRef.current?.[0]?.id === olderLoaded.from) setOlderFrom(null);
    if (flashRef.current.id && !flashRef.current.done) setJumpTick((tick) => tick + 1);
  }, [olderLoaded]);

  const onScroll = useCallback(() => {
    const el = scrollRef.current;
    if (!el) return;
    stickRef.current = sticksAfterScroll(stickRef.current, lastTopRef.current, el);
    lastTopRef.current = el.scrollTop;
    if (stickRef.current) anchorRef.current = null;
    else if (anchorRef.current) anchorRef.current.distance = distanceFromBottom(el);
    const list = messagesRef.current;
    if (shouldLoadOlder({ scrollTop: el.scrollTop, inRoom, complete, loading: olderLoadingRef.current, empty: !list || list.length === 0 })) {
      loadOlderPage();
    }
    measure();
  }, [complete, inRoom, loadOlderPage, measure]);

  // ---------- new arrivals ----------

  useLayoutEffect(() => {
    if (!messages) return;
    const previous = previousMarkRef.current;
    previousMarkRef.current = lastMessageMark(messages) ?? null;
    const { ownSent, arrivals } = newArrivals(previous, messages, meId);
    if (ownSent) {
      stickRef.current = true;
      dismissedRef.current = dividerRef.current?.id ?? dismissedRef.current;
      setDivider(null);
      if (countedRef.current.size > 0) setCounted(new Set());
    }
    if (arrivals.length === 0) return;
    arrivedRef.current = true;
    const current = dividerRef.current;
    if (ownSent || !current || settleRef.current.settled || current.id === dismissedRef.current) {
      setDivider({ id: arrivals[0].id, more: false });
    }
    const ids = arrivals.map((message) => message.id);
    if (stickRef.current) setHighlighted((set) => new Set([...set, ...ids]));
    else setCounted((set) => new Set([...set, ...ids]));
  }, [messages, meId, setDivider]);

  // ---------- the divider from the remembered mark ----------

  const mark = useSyncExternalStore(inRoom ? onUnreadMarkChange : noSubscription, () => (inRoom ? unreadMarkFor(conversationId) ?? null : null));
  useEffect(() => {
    if (!mark || !messages) return;
    if (!dividerRef.current && !arrivedRef.current) {
      const placed = firstNewMessage(messages, meId, mark.since, mark.unread);
      if (placed) setDivider(placed);
    }
    clearUnreadMark(conversationId);
  }, [conversationId, mark, meId, messages, setDivider]);

  // ---------- the thread pane's divider ----------

  useEffect(() => {
    if (!unreadBoundaryId || !messages || flashId || arrivedRef.current || boundaryRef.current === unreadBoundaryId) return;
    boundaryRef.current = unreadBoundaryId;
    setDivider({ id: unreadBoundaryId, more: false });
    placeRef.current = THREAD_DIVIDER_OFFSET_PX;
    stickRef.current = false;
  }, [flashId, messages, setDivider, unreadBoundaryId]);

  // ---------- jumping to a message ----------

  useEffect(() => {
    const el = scrollRef.current;
    if (!jumpTarget || !el || !messages) return;
    if (flashRef.current.id !== jumpTarget) flashRef.current = { id: jumpTarget, pages: 0, done: false };
    const state = flashRef.current;
    if (state.done) return;
    const row = el.ownerDocument.getElementById(`message-${jumpTarget}`);
    if (row && el.contains(row)) {
      stickRef.current = false;
      anchorRef.current = null;
      const rowBox = row.getBoundingClientRect();
      const view = el.getBoundingClientRect();
      el.scrollTop = scrollTopCentering({ top: rowBox.top, height: rowBox.height }, { top: view.top, height: view.height }, el.scrollTop);
      lastTopRef.current = el.scrollTop;
      // A page still on its way (the view stood at the top) lands above: the view keeps its place.
      if (olderLoadingRef.current) anchorRef.current = { firstId: messages[0]?.id ?? "", distance: distanceFromBottom(el) };
      state.done = true;
      setUnreached(null);
      // Reached after Keep loading: it flashes as a jump's message does, then the list lets it go.
      if (!flashId) setLanded(jumpTarget);
      else setResumed(null);
      settleJump(jumpTarget);
      measure();
    } else if (inRoom && !complete && state.pages < JUMP_MAX_PAGES) {
      if (!olderLoadingRef.current) {
        state.pages += 1;
        loadOlderPage();
      }
    } else {
      state.done = true;
      setResumed(null);
      // Further back than the pages a jump loads: the list says so rather than staying silently
      // at the newest messages, and offers the ways there.
      if (inRoom && !complete) setUnreached(jumpTarget);
      settleJump(jumpTarget);
      measure();
    }
  }, [complete, flashId, jumpTarget, inRoom, loadOlderPage, measure, messages, jumpTick]);

  useEffect(() => {
    if (!landed) return undefined;
    const timer = setTimeout(() => {
      setResumed(null);
      setLanded(null);
    }, FLASH_MS);
    return () => clearTimeout(timer);
  }, [landed]);

  const keepLoading = useCallback(() => {
    if (!unreached) return;
    flashRef.current = { id: unreached, pages: 0, done: false };
    setResumed(unreached);
    setUnreached(null);
    setJumpTick((tick) => tick + 1);
  }, [unreached]);

  const openUnreached = useCallback(() => {
    if (!unreached) return;
    setUnreached(null);
    onOpenThread?.(unreached);
  }, [onOpenThread, unreached]);

  // ---------- the divider settles after being seen for a while ----------

  const dividerInView = Boolean(divider) && placement === "in" && counted.size === 0;
  useEffect(() => {
    if (!dividerInView) return undefined;
    const doc = scrollRef.current?.ownerDocument ?? document;
    const timer = window.setInterval(() => {
      const state = settleRef.current;
      if (doc.hasFocus() && doc.visibilityState === "visible") {
        state.ms += DIVIDER_CHECK_MS;
        if (state.ms >= DIVIDER_SETTLE_MS) state.settled = true;
      } else {
        state.ms = 0;
      }
    }, DIVIDER_CHECK_MS);
    return () => window.clearInterval(timer);
  }, [dividerInView]);

  // ---------- seen tracking ----------

  const unreadSet = useMemo(() => new Set(unreadIds ?? []), [unreadIds]);
  const seenRowsKey = useMemo(() => ({ messages, unreadSet }), [messages, unreadSet]);
  useSeenTracking(scrollRef, Boolean(onSeen) && unreadSet.size > 0, onSeen, seenRowsKey);

  // ---------- actions ----------

  const goToDivider = useCallback(() => {
    placeRef.current = PILL_SCROLL_OFFSET_PX;
    stickRef.current = false;
    keepScroll();
  }, [keepScroll]);

  const jumpToLatest = useCallback(() => {
    stickRef.current = true;
    anchorRef.current = null;
    keepScroll();
  }, [keepScroll]);

  const dismissDivider = useCallback(() => {
    dismissedRef.current = dividerRef.current?.id ?? null;
    setDivider(null);
  }, [setDivider]);

  const onClick = useCallback((event: MouseEvent<HTMLDivElement>) => {
    const link = (event.target as Element | null)?.closest?.("a[href]");
    if (!link || !event.currentTarget.contains(link)) return;
    event.preventDefault();
    openExternal(link.getAttribute("href") ?? "").catch(() => undefined);
  }, []);

  // ---------- what every row shares ----------

  // The callers' handlers may be new at every render; rows get stable ones, so they draw again
  // only when their own message or state changes.
  const openThread = useLatestCallback((rootId: string) => onOpenThread?.(rootId));
  const share = useLatestCallback((message: Message) => onShare?.(message));
  const runs = workspace.state.runs;
  const hasPendingRun = useMemo(
    () => (messageId: string) => workspace.ticketsFor(messageId).some((run) => run.status !== "succeeded"),
    // Runs alone decide it.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the workspace only lends the lookup
    [runs],
  );
  const groups = useFarRowGroups(scrollRef, messages !== null, (messages?.length ?? 0) >= LET_GO_FROM);
  const rowSettings = useMemo<RowSettings>(
    () => ({
      inRoom,
      grouping,
      dividerId: divider?.id ?? null,
      unreadSet,
      highlighted,
      flashId: jumpTarget,
      openThreadId: openThreadId ?? null,
      membersKey,
      hasPendingRun,
      onOpenThread: onOpenThread ? openThread : undefined,
      onShare: onShare ? share : undefined,
      groups,
    }),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- rows ask only whether a handler is there; they call the latest through openThread and share
    [inRoom, grouping, divider?.id, unreadSet, highlighted, jumpTarget, openThreadId, membersKey, hasPendingRun, Boolean(onOpenThread), openThread, Boolean(onShare), share, groups],
  );
  // The list's days and groups are worked out once per list, and an older page or a new message
  // costs its own rows; drawing one more slice of an older page costs that slice.
  const listDays = useState(() => new ListDays())[0];
  const split = useMemo(() => (messages ? listDays.of(messages) : []), [messages, listDays]);

  if (!messages) return <LoadingSkeleton />;

  const pillCount = divider && placement === "above" ? countFromDivider(messages, divider.id, meId) : 0;
  const arrivedUnseen = counted.size > 0 ? messages.filter((message) => counted.has(message.id)).length : 0;
  const now = new Date();

  const days = drawnFrom(split, messages, hidden).map((section, index) => (
    <DayRows
      key={section.key}
      heading={formatDayHeading(section.at, now)}
      fullDate={fullDate(section.at)}
      runs={section.runs}
      settings={rowSettings}
      filling={hidden > 0 && index === 0}
    />
  ));

  return (
    <MessageRowScope>
      <div className="ws-stream-wrap">
        <div ref={scrollRef} className="ws-stream" data-stream="" onScroll={onScroll} onClick={onClick}>
          <div ref={contentRef} className="ws-stream__content">
            {header}
            {header ? null : <div className="ws-stream__spacer" />}
            {olderFrom !== null && messages[0]?.id === olderFrom ? (
              <div className="ws-stream__older" role="status">
                Loading earlier messages…
              </div>
            ) : null}
            {messages.length === 0 ? empty : null}
            {days}
          </div>
        </div>
        {pillCount > 0 && divider ? (
          <div className="ws-new-pill" role="status">
            <button type="button" className="ws-new-pill__go" aria-label="Show where the new messages start" title="Show where the new messages start" onClick={goToDivider}>
              <Icon name="arrow-up" size={13} />
              {newMessagesLabel(pillCount, divider.more)}
            </button>
            <button type="button" className="ws-new-pill__close" aria-label="Dismiss the new messages marker" onClick={dismissDivider}>
              <Icon name="x" size={13} />
            </button>
          </div>
        ) : null}
        {unreached ? (
          <div className="ws-jump-far" role="status">
            <span className="ws-jump-far__text">That message is further back than the list has loaded.</span>
            <button type="button" onClick={keepLoading}>
              Keep loading
            </button>
            {onOpenThread ? (
              <button type="button" onClick={openUnreached}>
                Open in thread
              </button>
            ) : null}
            <button type="button" className="ws-jump-far__close" aria-label="Dismiss" onClick={() => setUnreached(null)}>
              <Icon name="x" size={13} />
            </button>
          </div>
        ) : null}
        {arrivedUnseen > 0 ? (
          <button
            type="button"
            className="ws-latest ws-latest--new"
            role="status"
            onClick={placement === "below" && divider ? goToDivider : jumpToLatest}
          >
            <Icon name="chevron-down" size={13} className="ws-latest__icon" />
            {newMessagesLabel(arrivedUnseen)}
          </button>
        ) : away ? (
          <button type="button" className="ws-latest" onClick={jumpToLatest}>
            <Icon name="chevron-down" size={13} className="ws-latest__icon" />
            Jump to latest
          </button>
        ) : null}
      </div>
    </MessageRowScope>
  );
}
