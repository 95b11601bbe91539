import { Suspense, useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import type { Message } from "../api/types";
import { Button, Divider, IconButton, PaneHeader, useEscapeLayer } from "../ui";
import { useWorkspace } from "../workspace/context";
import { findConversation, isReadOnlyConversation } from "../workspace/rules";
import { OFFLINE_PLACEHOLDER } from "./ConversationView";
import { MessageList } from "./MessageList";
import { MessageRow } from "./MessageRow";
import { ThreadComposer } from "../composer/ConversationComposer";
import { ArchivedThreadBar } from "./archive";
import { useRoomMentionCheck } from "./mentionCheck";
import { isPrivateConversation } from "./roomRules";
import { WatchingThreadBar } from "./WatchingBar";
import { SystemMessage } from "./SystemMessage";
import { useResizablePanel } from "./useResizablePanel";
import { ThreadFollowButtons } from "./saveAndFollow";
import { LazyShareThreadDialog } from "./lazyViews";
import "../workspace/workspace.css";

const THREAD_WIDTH_KEY = "quorvane.threadWidth.v1";
const THREAD_WIDTH_DEFAULT = 380;
const HUDDLE_THREAD_WIDTH = 340;

export interface ThreadPaneProps {
  rootId: string;
  overlay?: boolean;
  flashId?: string | null;
  onClose: () => void;
  onBring?: (request: { agentId?: string }) => void;
  /** The huddle window's fixed dark form. */
  embedded?: boolean;
}

function repliesLabel(count: number): string {
  return `${count} ${count === 1 ? "reply" : "replies"}`;
}

/** One thread beside (or over) the conversation: its root, replies, run requests and a reply composer. */
export function ThreadPane({ rootId, overlay = false, flashId, onClose, onBring, embedded = false }: ThreadPaneProps) {
  const ws = useWorkspace();
  const { state, connection } = ws;
  const panel = useResizablePanel<HTMLElement>(THREAD_WIDTH_KEY, THREAD_WIDTH_DEFAULT, overlay);
  useEscapeLayer(!embedded, onClose, { element: panel.ref });
  const [fetchedRoot, setFetchedRoot] = useState<Message | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const { loadThread } = ws;
  const [sharing, setSharing] = useState(false);

  const loadSeq = useRef(0);
  const load = useCallback(() => {
    const seq = ++loadSeq.current;
    setFailure(null);
    loadThread(rootId).then(
      (answer) => {
        if (loadSeq.current === seq && answer?.root) setFetchedRoot(answer.root);
      },
      (error: unknown) => {
        if (loadSeq.current === seq) setFailure(error instanceof Error ? error.message : String(error));
      },
    );
  }, [loadThread, rootId]);

  useEffect(() => {
    setFetchedRoot(null);
    load();
    return () => {
      loadSeq.current += 1;
    };
  }, [load]);

  // Replies held from before the stream went away may miss some: the thread is fetched again.
  const stale = Boolean(state.staleThreads[rootId]);
  useEffect(() => {
    if (stale) load();
  }, [stale, load]);

  // A thread that failed to load tries again when the stream comes back.
  const failed = useRef(failure);
  failed.current = failure;
  useEffect(() => {
    if (failed.current && connection === "online") load();
  }, [connection, load]);

  const root = ws.findMessage(rootId) ?? fetchedRoot ?? undefined;
  const replies = state.replies[rootId];
  const conversation = root ? findConversation(state, root.roomId) : undefined;
  const label = !conversation ? "conversation" : conversation.kind === "room" ? `#${conversation.name}` : ws.conversationTitle(conversation);
  const starter =
    (root?.authorMemberId && state.members[root.authorMemberId]?.displayName) ||
    root?.bot?.name ||
    root?.formerAuthor?.displayName ||
    "Removed member";
  const runs = ws.ticketsFor(rootId).filter((run) => run.status !== "succeeded");
  const archived = Boolean(conversation?.archivedAt);
  const offline = connection === "offline";
  const mentionCheck = useRoomMentionCheck(conversation && isPrivateConversation(conversation) ? conversation : null, (request) => onBring?.(request));

  const header: ReactNode = root ? (
    <div className="qv-thread__root">
      {root.kind === "system" ? <SystemMessage message={root} /> : <MessageRow message={root} />}
      <Divider align="start">{repliesLabel(root.replyCount ?? replies?.length ?? 0)}</Divider>
    </div>
  ) : null;

  let foot: ReactNode;
  if (archived) {
    foot = <ArchivedThreadBar />;
  } else if (isReadOnlyConversation(conversation)) {
    foot = <WatchingThreadBar />;
  } else if (root && conversation) {
    foot = (
      <ThreadComposer
        key={`thread:${rootId}`}
        conversation={conversation}
        rootId={rootId}
        placeholder={offline ? OFFLINE_PLACEHOLDER : "Reply in thread…"}
        disabled={offline}
        beforeSend={mentionCheck.check}
      />
    );
  }

  const width = embedded ? HUDDLE_THREAD_WIDTH : panel.width;
  const classes = ["qv-thread"];
  if (overlay) classes.push("qv-thread--overlay", "qv-panel");
  if (embedded) classes.push("qv-thread--embedded");

  return (
    <aside
      ref={panel.ref}
      className={classes.join(" ")}
      aria-label={embedded ? "The huddle's thread" : "Thread"}
      style={{ width }}
      data-no-drag={embedded ? "" : undefined}
    >
      {embedded ? null : <div {...panel.handle} aria-label="Resize thread" />}
      <PaneHeader
        title="Thread"
        subtitle={root ? `${label} · started by ${starter}` : undefined}
        actions={
          <>
            <ThreadFollowButtons rootId={rootId} />
            {root && conversation && conversation.kind !== "agent" && ws.capabilities.publicLinks ? (
              <IconButton icon="globe" label="Share this thread publicly" onClick={() => setSharing(true)} />
            ) : null}
            {embedded ? null : (
              <IconButton
                icon={panel.expanded ? "minimize-2" : "maximize-2"}
                label={panel.expanded ? "Narrow the thread" : "Widen the thread"}
                onClick={panel.toggleExpanded}
              />
            )}
            <IconButton icon="x" label={embedded ? "Close the thread" : "Close thread (Esc)"} onClick={onClose} />
          </>
        }
      />
      {root && (replies || !failure) ? (
        <MessageList
          conversationId={root.roomId}
          messages={replies ?? null}
          header={header}
          flashId={flashId}
          scrollKey={`thread:${rootId}`}
        />
      ) : failure ? (
        <div className="qv-thread__loading qv-thread__loading--failed" role="alert">
          <p>{failure}</p>
          <Button variant="secondary" size="sm" icon="refresh-cw" onClick={load}>
            Try again
          </Button>
        </div>
      ) : (
        <div className="qv-thread__loading" aria-busy="true">
          Loading…
        </div>
      )}
      {sharing && root ? (
        <Suspense fallback={null}>
          <LazyShareThreadDialog rootId={root.id} roomId={root.roomId} onClose={() => setSharing(false)} />
        </Suspense>
      ) : null}
      {runs.length > 0 ? (
        <div className="qv-runs">
          {runs.map((run) => (
            <div key={run.id} className="qv-runs__item">
              {state.members[run.agentMemberId]?.displayName ?? "An agent"} · {run.status}
            </div>
          ))}
        </div>
      ) : null}
      <div className="qv-thread__foot">{foot}</div>
      {mentionCheck.prompt}
    </aside>
  );
}
