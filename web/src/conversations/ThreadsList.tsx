import { featureErrorMessage } from "../updates/server";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { onWorkspaceEvent } from "../api/events";
import type { Message } from "../api/types";
import { Composer, useMentionCandidates } from "../composer";
import { formatWhen } from "../lib/format";
import type { JumpTarget } from "../lib/shell";
import { Button, EmptyState, Icon, IconButton, Skeleton, useToast } from "../ui";
import { isLookingAtPage, useWorkspace } from "../workspace/context";
import { findConversation, isReadOnlyConversation } from "../workspace/rules";
import { useWhereLabel, useListKeys } from "./activityRows";
import { useInbox } from "./InboxProvider";
import { newReplyIds, pageTurns, patchThreads, THREAD_SEEN_MS, type FollowedThread, type ThreadPatch } from "./inboxRules";
import { useRoomMentionCheck } from "./mentionCheck";
import { MessageRow } from "./MessageRow";
import { isPrivateConversation } from "./roomRules";

/*
 * The Threads tab: the threads the person follows, read in place, muted,
 * unfollowed, opened, or answered inline.
 */

const errorText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

/** Calls `onSeen` once the element has been more than half visible for the delay while the page has focus. */
export function useSeenAfter(element: HTMLElement | null, active: boolean, onSeen: () => void) {
  const seen = useRef(onSeen);
  seen.current = onSeen;
  useEffect(() => {
    if (!element || !active || typeof IntersectionObserver === "undefined") return;
    let visible = false;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const stop = () => {
      if (timer) clearTimeout(timer);
      timer = null;
    };
    const start = () => {
      stop();
      if (visible && isLookingAtPage()) timer = setTimeout(() => seen.current(), THREAD_SEEN_MS);
    };
    const observer = new IntersectionObserver(
      (entries) => {
        visible = entries.some((e) => e.intersectionRatio > 0.5);
        start();
      },
      { threshold: [0, 0.5, 0.51, 1] },
    );
    observer.observe(element);
    window.addEventListener("focus", start);
    window.addEventListener("blur", stop);
    return () => {
      stop();
      observer.disconnect();
      window.removeEventListener("focus", start);
      window.removeEventListener("blur", stop);
    };
  }, [element, active]);
}

function ThreadCard({
  thread,
  selected,
  onSelect,
  onOpen,
  onSeen,
  onGone,
}: {
  thread: FollowedThread;
  selected: boolean;
  onSelect: () => void;
  onOpen: () => void;
  onSeen: () => void;
  onGone: () => void;
}) {
  const ws = useWorkspace();
  const inbox = useInbox();
  const toast = useToast();
  const members = useMentionCandidates();
  const [element, setElement] = useState<HTMLElement | null>(null);
  const [replying, setReplying] = useState(false);
  const [marked] = useState(() => newReplyIds(thread));
  const root = thread.root;
  const conversation = findConversation(ws.state, root.roomId);
  const where = useWhereLabel(root.roomId, thread.where);
  useSeenAfter(element, thread.unread > 0, onSeen);
  const mentionCheck = useRoomMentionCheck(conversation && isPrivateConversation(conversation) ? conversation : null, () =>
    toast("Bring the agent in from the conversation first.", { action: "Open", onAction: onOpen }),
  );

  const change = async (body: { muted: boolean } | { following: boolean }, done: string, undo: { muted: boolean } | { following: boolean }) => {
    try {
      await inbox.follow(root.id, body);
      onGone();
      toast(done, {
        action: "Undo",
        onAction: () => void inbox.follow(root.id, undo).catch((failure: unknown) => toast(`Couldn't undo that: ${errorText(failure)}`, { tone: "danger" })),
      });
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  };

  const more = thread.replyCount - thread.replies.length;
  const canReply = Boolean(conversation && !isReadOnlyConversation(conversation) && !conversation.archivedAt);
  const offline = ws.connection === "offline";
  const send = async (body: string, files?: File[]) => {
    if (!(await mentionCheck.check(body))) return false;
    if (files) await ws.sendFiles(root.roomId, files, body, root.id);
    else await ws.send(root.roomId, body, root.id);
    inbox.refresh();
    onSeen();
    return true;
  };

  return (
    <article
      id={`ib-thread-${root.id}`}
      ref={setElement}
      className={selected ? "qv-threadcard is-selected" : "qv-threadcard"}
      aria-label={`Thread in ${conversation?.name ?? thread.where ?? "a conversation"}`}
      onClick={onSelect}
    >
      <header className="qv-threadcard__head">
        <span className="qv-threadcard__where">
          {/* A private room's lock is in its label already. */}
          <Icon name={conversation && conversation.kind !== "room" && isPrivateConversation(conversation) ? "lock" : "message-square-reply"} size={13} /> {where}
        </span>
        <span className={thread.unread > 0 ? "qv-threadcard__new" : "qv-threadcard__last"}>
          {thread.unread > 0 ? `${thread.unread} new` : `Last reply ${formatWhen(thread.lastReplyAt)}`}
        </span>
        <span className="qv-threadcard__actions">
          <IconButton icon="bell-off" size="sm" label="Mute thread" onClick={() => void change({ muted: true }, "Thread muted", { muted: false })} />
          <IconButton icon="x" size="sm" label="Unfollow thread" onClick={() => void change({ following: false }, "Unfollowed", { following: true })} />
          <IconButton icon="arrow-right" size="sm" label="Open thread (Enter)" onClick={onOpen} />
        </span>
      </header>
      <div className="qv-threadcard__messages">
        <MessageRow message={root} />
        {more > 0 ? (
          <button type="button" className="qv-threadcard__more" onClick={onOpen}>
            {more === 1 ? "1 more reply" : `${more} more replies`}
          </button>
        ) : null}
        {thread.replies.map((reply: Message) => (
          <div key={reply.id} className={marked.has(reply.id) ? "qv-threadcard__reply is-new" : "qv-threadcard__reply"}>
            <MessageRow message={reply} />
          </div>
        ))}
      </div>
      {canReply ? (
        replying ? (
          <div className="qv-threadcard__composer" onClick={(event) => event.stopPropagation()}>
            <Composer
              draftKey={`thread:${root.id}`}
              placeholder="Reply…"
              members={members}
              disabled={offline}
              autoFocus
              roomId={root.roomId}
              canAttach={Boolean(ws.capabilities.files)}
              maxFileBytes={ws.capabilities.maxUploadBytes || 0}
              onSend={(body) => send(body)}
              onSendFiles={(files, body) => send(body, files)}
            />
          </div>
        ) : (
          <button type="button" className="qv-threadcard__reply-button" onClick={() => setReplying(true)}>
            Reply…
          </button>
        )
      ) : null}
      {mentionCheck.prompt}
    </article>
  );
}

export function ThreadsList({ onJump }: { onJump: (target: JumpTarget) => void }) {
  const ws = useWorkspace();
  const inbox = useInbox();
  const toast = useToast();
  const [threads, setThreads] = useState<readonly FollowedThread[] | null>(null);
  const [next, setNext] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [selected, setSelected] = useState<number | null>(null);
  const [attempt, setAttempt] = useState(0);
  const [loadingOlder, setLoadingOlder] = useState(false);
  const request = useRef(0);
  const [turns] = useState(pageTurns);
  const meId = ws.me.id;

  useEffect(() => {
    const ticket = ++request.current;
    turns.newTurn();
    inbox.api.threads(null).then(
      (answer) => {
        if (ticket !== request.current) return;
        turns.newTurn();
        setThreads(Array.isArray(answer?.threads) ? answer.threads : []);
        setNext(answer?.next ?? null);
        setFailure(null);
      },
      (error: unknown) => ticket === request.current && setFailure(featureErrorMessage(error, ws.state.workspace, "inbox")),
    );
  }, [inbox.api, inbox.version, attempt, ws.state.workspace, turns]);

  useEffect(
    () =>
      onWorkspaceEvent((event) => {
        let patch: ThreadPatch | null = null;
        if (event.type === "message.deleted" && typeof event.messageId === "string") patch = { type: "message.deleted", messageId: event.messageId };
        else if ((event.type === "message.created" || event.type === "message.updated") && event.message) patch = { type: event.type, message: event.message as Message };
        if (patch) {
          const applied = patch;
          setThreads((now) => (now ? patchThreads(now, applied, meId) : now));
        }
      }),
    [meId],
  );

  const list = threads ?? [];
  const open = (thread: FollowedThread) => {
    const last = thread.replies[thread.replies.length - 1];
    onJump({ roomId: thread.root.roomId, messageId: thread.firstUnreadId ?? last?.id ?? thread.root.id, parentId: thread.root.id });
  };
  const seen = (rootId: string) => {
    setThreads((now) => now && now.map((t) => (t.root.id === rootId ? { ...t, unread: 0 } : t)));
    void inbox.readThread(rootId);
  };
  const toggle = (thread: FollowedThread) => {
    if (thread.unread > 0) {
      seen(thread.root.id);
      return;
    }
    const last = thread.replies[thread.replies.length - 1];
    if (!last) return;
    inbox.markUnread(last.id).catch((error: unknown) => toast(errorText(error), { tone: "danger" }));
  };

  useListKeys({
    count: list.length,
    selected,
    select: setSelected,
    rowId: (index) => `ib-thread-${list[index]?.root.id ?? ""}`,
    open: (index) => list[index] && open(list[index]!),
    toggleRead: (index) => list[index] && toggle(list[index]!),
    toggleSave: () => undefined,
  });

  const older = async () => {
    if (!next) return;
    setLoadingOlder(true);
    const current = turns.olderAsked();
    try {
      const answer = await inbox.api.threads(next);
      if (!current()) return;
      setThreads((now) => {
        const have = new Set((now ?? []).map((t) => t.root.id));
        return [...(now ?? []), ...(answer.threads ?? []).filter((t) => !have.has(t.root.id))];
      });
      setNext(answer.next ?? null);
    } catch (error) {
      if (current()) toast(errorText(error), { tone: "danger" });
    } finally {
      setLoadingOlder(false);
    }
  };

  let body: ReactNode;
  if (failure && !threads)
    body = (
      <EmptyState icon="circle-alert" action={<Button size="sm" variant="secondary" onClick={() => setAttempt((n) => n + 1)}>Try again</Button>}>
        Couldn't load your threads: {failure}
      </EmptyState>
    );
  else if (!threads) body = <Skeleton label="Loading your threads" />;
  else if (threads.length === 0)
    body = <EmptyState icon="message-square-reply">No threads yet. You follow a thread when you start it, reply in it or are mentioned in it, or when you choose Follow thread.</EmptyState>;
  else
    body = (
      <>
        {list.map((thread, index) => (
          <ThreadCard
            key={thread.root.id}
            thread={thread}
            selected={selected === index}
            onSelect={() => setSelected(index)}
            onOpen={() => open(thread)}
            onSeen={() => seen(thread.root.id)}
            onGone={() => setThreads((now) => now && now.filter((t) => t.root.id !== thread.root.id))}
          />
        ))}
        {next ? (
          <Button variant="ghost" size="sm" disabled={loadingOlder} onClick={() => void older()}>
            {loadingOlder ? "Loading…" : "Show older threads"}
          </Button>
        ) : null}
      </>
    );
  return (
    <div className="qv-threadslist" role="list" aria-label="Threads you follow">
      {failure && threads ? (
        <EmptyState icon="circle-alert" action={<Button size="sm" variant="secondary" onClick={() => setAttempt((n) => n + 1)}>Try again</Button>}>
          Couldn't load your threads: {failure}
        </EmptyState>
      ) : null}
      {body}
    </div>
  );
}
