import { featureErrorMessage } from "../updates/server";
import { Fragment, useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { formatWhen } from "../lib/format";
import type { JumpTarget } from "../lib/shell";
import { Avatar, BotAvatar, Button, EmptyState, Icon, IconButton, PaneHeader, Skeleton, useToast, type AnyIconName } from "../ui";
import { useWorkspace } from "../workspace/context";
import { useInbox } from "./InboxProvider";
import {
  ACTIVITY_TABS,
  activityTabCount,
  countText,
  groupInboxItems,
  INBOX_PAGE_SIZE,
  inboxTone,
  inboxVerb,
  needsTotal,
  pageTurns,
  readActivityTab,
  reloadLimit,
  writeActivityTab,
  type ActivityTab,
  type InboxItem,
} from "./inboxRules";
import { inboxText, useAuthorLabel, useListedMessagesCurrent, useListKeys, useWhereLabel } from "./activityRows";
import { NeedsSection, useNeedsCount } from "./NeedsSection";
import { SavedList } from "./SavedList";
import { ThreadsList } from "./ThreadsList";
import "./inbox.css";
import "../workspace/workspace.css";

/*
 * The Activity page: six tabs over what concerns the person, grouped by day
 * and worked through with the mouse or single keys.
 */

const errorText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

const EMPTY_TEXT: Record<string, string> = {
  all: "Nothing here yet. @mentions of you, direct messages, replies in threads you follow and your agents' answers show up here.",
  me: "No @mentions or direct messages. When someone mentions you or writes to you, it's here.",
  unread: "You're all caught up.",
  agents: "No agents have answered you or are waiting on you.",
};

export { HighlightedExcerpt } from "./HighlightedExcerpt";

function DayHeading({ title, count }: { title: string; count: number }) {
  return (
    <h3 className="qv-dayheading">
      {title} <span className="qv-dayheading__count">{count}</span>
    </h3>
  );
}

const TONE_ICONS: Record<string, AnyIconName> = { mention: "at-sign", dm: "mail", agent: "sparkle", thread: "message-square-reply" };

function InboxRow({
  item,
  selected,
  onSelect,
  onOpen,
  onToggleRead,
  onToggleSave,
}: {
  item: InboxItem;
  selected: boolean;
  onSelect: () => void;
  onOpen: () => void;
  onToggleRead: () => void;
  onToggleSave: () => void;
}) {
  const message = item.message;
  const author = useAuthorLabel(message);
  const where = useWhereLabel(message.roomId, item.where);
  const tone = inboxTone(item);
  const root = item.threadRoot;
  const classes = ["qv-inboxrow", `qv-inboxrow--${tone}`];
  if (item.unread) classes.push("is-unread");
  if (selected) classes.push("is-selected");
  return (
    <div
      id={`ib-row-${message.id}`}
      role="option"
      aria-selected={selected}
      className={classes.join(" ")}
      onClick={() => {
        onSelect();
        onOpen();
      }}
    >
      <span className="qv-inboxrow__face">
        {author.bot ? <BotAvatar name={author.name} size={34} /> : <Avatar name={author.name} kind={author.agent ? "agent" : "human"} memberId={author.memberId} size={34} />}
        <span className="qv-inboxrow__badge">
          <Icon name={item.relayUpdate ? "zap" : (TONE_ICONS[tone] ?? "message-square-reply")} size={10} />
        </span>
      </span>
      <span className="qv-inboxrow__main">
        <span className="qv-inboxrow__line">
          <b>{author.name}</b> {inboxVerb(item, author.agent)}
          {where ? <> in {where}</> : null}
          <span className="qv-inboxrow__time">{formatWhen(message.createdAt)}</span>
        </span>
        <span className="qv-inboxrow__text">{inboxText(message)}</span>
        {root ? (
          <span className="qv-inboxrow__root">
            “{inboxText(root) === "…" ? "a message" : inboxText(root)}”{message.parentId ? " · thread" : ""}
          </span>
        ) : null}
      </span>
      <span className="qv-inboxrow__actions" onClick={(event) => event.stopPropagation()}>
        <IconButton icon={item.unread ? "check" : "mail"} size="sm" label={item.unread ? "Mark read (e)" : "Mark unread (e)"} onClick={onToggleRead} />
        <IconButton icon={item.saved ? "bookmark-check" : "bookmark"} size="sm" label={item.saved ? "Saved for later · remove (s)" : "Save for later (s)"} onClick={onToggleSave} />
        <IconButton icon="arrow-right" size="sm" label="Open (Enter)" onClick={onOpen} />
      </span>
    </div>
  );
}

function InboxList({ filter, onJump, onOpenTodo }: { filter: Exclude<ActivityTab, "threads" | "saved">; onJump: (target: JumpTarget) => void; onOpenTodo?: (id: string) => void }) {
  const ws = useWorkspace();
  const inbox = useInbox();
  const toast = useToast();
  const [items, setItems] = useState<InboxItem[] | null>(null);
  const [next, setNext] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [loadingOlder, setLoadingOlder] = useState(false);
  // The selection follows its item, which moves between groups as it is read or unread.
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);
  const request = useRef(0);
  const [turns] = useState(pageTurns);
  const shown = useRef(0);
  shown.current = items?.length ?? 0;
  const needs = useNeedsCount();

  useEffect(() => {
    const ticket = ++request.current;
    turns.newTurn();
    inbox.api.list(filter, null, reloadLimit(shown.current)).then(
      (answer) => {
        if (ticket !== request.current) return;
        turns.newTurn();
        setItems(Array.isArray(answer?.items) ? answer.items : []);
        setNext(answer?.next ?? null);
        setFailure(null);
      },
      (error: unknown) => ticket === request.current && setFailure(featureErrorMessage(error, ws.state.workspace, "inbox")),
    );
  }, [inbox.api, inbox.version, filter, attempt, ws.state.workspace, turns]);

  useListedMessagesCurrent(setItems);

  const patch = (id: string, change: Partial<InboxItem>) => setItems((now) => now && now.map((i) => (i.message.id === id ? { ...i, ...change } : i)));

  const groups = items ? groupInboxItems(items, filter) : [];
  const flat = groups.flatMap((g) => g.items);
  const found = selectedId ? flat.findIndex((i) => i.message.id === selectedId) : -1;
  const selected = found < 0 ? null : found;
  const setSelected = (index: number | null) => setSelectedId(index === null ? null : (flat[index]?.message.id ?? null));

  const toggleRead = async (item: InboxItem) => {
    const unread = !item.unread;
    patch(item.message.id, { unread });
    try {
      if (unread) await inbox.markUnread(item.message.id);
      else await inbox.markRead([item.message.id]);
    } catch (error) {
      patch(item.message.id, { unread: !unread });
      toast(errorText(error), { tone: "danger" });
    }
  };

  const toggleSave = async (item: InboxItem) => {
    const id = item.message.id;
    const saved = !item.saved;
    patch(id, { saved });
    try {
      if (saved) {
        await inbox.save(id);
        toast("Saved for later");
      } else {
        await inbox.unsave(id);
        toast("Removed from Saved", {
          action: "Undo",
          onAction: () => void inbox.save(id).catch((error: unknown) => toast(`Couldn't save it again: ${errorText(error)}`, { tone: "danger" })),
        });
      }
    } catch (error) {
      patch(id, { saved: !saved });
      toast(errorText(error), { tone: "danger" });
    }
  };

  const open = (item: InboxItem) => {
    const message = item.message;
    if (item.unread && !message.parentId) {
      patch(message.id, { unread: false });
      inbox.markRead([message.id]).catch(() => undefined);
    }
    onJump({ roomId: message.roomId, messageId: message.id, parentId: message.parentId ?? null });
  };

  useListKeys({
    count: flat.length,
    selected,
    select: setSelected,
    rowId: (index) => `ib-row-${flat[index]?.message.id ?? ""}`,
    open: (index) => flat[index] && open(flat[index]!),
    toggleRead: (index) => flat[index] && void toggleRead(flat[index]!),
    toggleSave: (index) => flat[index] && void toggleSave(flat[index]!),
  });

  const older = async () => {
    if (!next) return;
    setLoadingOlder(true);
    const current = turns.olderAsked();
    try {
      const answer = await inbox.api.list(filter, next, INBOX_PAGE_SIZE);
      if (!current()) return;
      setItems((now) => {
        const have = new Set((now ?? []).map((i) => i.message.id));
        return [...(now ?? []), ...(answer.items ?? []).filter((i) => !have.has(i.message.id))];
      });
      setNext(answer.next ?? null);
    } catch (error) {
      if (current()) toast(errorText(error), { tone: "danger" });
    } finally {
      setLoadingOlder(false);
    }
  };

  const decisions = filter === "agents" ? <NeedsSection onOpenTodo={onOpenTodo} /> : null;
  let body: ReactNode;
  if (failure)
    body = (
      <EmptyState icon="circle-alert" action={<Button size="sm" variant="secondary" onClick={() => setAttempt((n) => n + 1)}>Try again</Button>}>
        Couldn't load Activity: {failure}
      </EmptyState>
    );
  else if (!items) body = <Skeleton label="Loading Activity" />;
  else if (items.length === 0) body = filter === "agents" && needsTotal(needs) > 0 ? null : <EmptyState icon={filter === "unread" ? "check" : "inbox"}>{EMPTY_TEXT[filter]}</EmptyState>;
  else {
    let at = 0;
    body = (
      <div role="listbox" aria-label="Activity" className="qv-inboxlist">
        {groups.map((group) => (
          <section key={`${group.label}-${at}`} className="qv-inboxgroup">
            <DayHeading title={group.label} count={group.items.length} />
            {group.items.map((item) => {
              const index = at++;
              return (
                <InboxRow
                  key={item.message.id}
                  item={item}
                  selected={selected === index}
                  onSelect={() => setSelected(index)}
                  onOpen={() => open(item)}
                  onToggleRead={() => void toggleRead(item)}
                  onToggleSave={() => void toggleSave(item)}
                />
              );
            })}
          </section>
        ))}
        {next ? (
          <Button variant="ghost" size="sm" disabled={loadingOlder} onClick={() => void older()}>
            {loadingOlder ? "Loading…" : "Show older"}
          </Button>
        ) : null}
      </div>
    );
  }
  return (
    <>
      {decisions}
      {filter === "agents" && items && items.length > 0 ? <h3 className="qv-dayheading">Answers to you</h3> : null}
      {body}
    </>
  );
}

function KeyHint({ tab }: { tab: ActivityTab }) {
  const cap = (k: string) => <kbd>{k}</kbd>;
  return (
    <div className="qv-keyhint">
      {cap("j")} {cap("k")} to move · {cap("Enter")} to open ·{" "}
      {tab === "saved" ? (
        <>
          {cap("e")} done · {cap("s")} remove from Saved
        </>
      ) : tab === "threads" ? (
        <>{cap("e")} read or unread</>
      ) : (
        <>
          {cap("e")} read or unread · {cap("s")} save for later
        </>
      )}
    </div>
  );
}

export interface ActivityPageProps {
  compact?: boolean;
  onJump: (target: JumpTarget) => void;
  onOpenTodo?: (id: string) => void;
}

export function ActivityPage({ onJump, onOpenTodo }: ActivityPageProps) {
  const inbox = useInbox();
  const toast = useToast();
  const [tab, setTab] = useState<ActivityTab>(readActivityTab);
  const needs = useNeedsCount();
  const counts = inbox.counts;
  const choose = useCallback((next: ActivityTab) => {
    setTab(next);
    writeActivityTab(next);
  }, []);

  const waiting = needsTotal(needs);
  let subtitle: ReactNode = "Loading…";
  if (counts) {
    const parts: ReactNode[] = [];
    if (waiting > 0)
      parts.push(
        <button key="needs" type="button" className="qv-linkbutton" onClick={() => choose("agents")}>
          {waiting} {waiting === 1 ? "decision needs" : "decisions need"} you
        </button>,
      );
    if (counts.all > 0)
      parts.push(
        <button key="unread" type="button" className="qv-linkbutton" onClick={() => choose("unread")}>
          {counts.all} unread
        </button>,
      );
    else if (waiting === 0) parts.push(<span key="done">All caught up</span>);
    if (counts.saved > 0)
      parts.push(
        <button key="saved" type="button" className="qv-linkbutton" onClick={() => choose("saved")}>
          {counts.saved} saved for later
        </button>,
      );
    subtitle = parts.map((part, index) => (
      <Fragment key={index}>
        {index > 0 ? " · " : null}
        {part}
      </Fragment>
    ));
  }

  const own = activityTabCount(tab, counts, needs, false);
  const markAll = () =>
    inbox.readAll(tab).then(
      () => toast(tab === "threads" ? "Threads marked read" : "Marked as read"),
      (error: unknown) => toast(errorText(error), { tone: "danger" }),
    );
  const agentsWaiting = needs.approvals + needs.permissions > 0;

  let body: ReactNode;
  if (tab === "threads") body = <ThreadsList onJump={onJump} />;
  else if (tab === "saved") body = <SavedList onJump={onJump} />;
  else body = <InboxList key={tab} filter={tab} onJump={onJump} onOpenTodo={onOpenTodo} />;

  return (
    <section className="qv-areapage qv-activity" aria-label="Activity">
      <PaneHeader glyph={<Icon name="inbox" size={18} />} title="Activity" subtitle={subtitle} />
      <div className="qv-activity__tabs" role="tablist" aria-label="Activity lists">
        {ACTIVITY_TABS.map(([id, label]) => {
          const n = activityTabCount(id, counts, needs);
          return (
            <button key={id} type="button" role="tab" aria-selected={tab === id} className={tab === id ? "qv-activity__tab is-on" : "qv-activity__tab"} onClick={() => choose(id)}>
              {label}
              {n > 0 ? <span className={id === "agents" && agentsWaiting ? "qv-activity__count is-gold" : "qv-activity__count"}>{countText(n)}</span> : null}
            </button>
          );
        })}
        {tab !== "saved" && own > 0 ? (
          <span className="qv-activity__markall">
            <button type="button" className="qv-linkbutton" onClick={() => void markAll()}>
              Mark all read
            </button>{" "}
            · {own}
          </span>
        ) : null}
      </div>
      <div className="qv-activity__body">{body}</div>
      <KeyHint tab={tab} />
    </section>
  );
}
