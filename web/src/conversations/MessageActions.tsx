import { lazy, Suspense, useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from "react";
import type { Message } from "../api/types";
import { CUSTOM_EMOJI_OFF_TEXT, quickReactions, recordEmojiUse } from "../emoji/emojiData";
import { copyText } from "../lib/shell";
import { BotAvatar, Icon, IconButton, useToast, type IconName } from "../ui";
import { useDismiss } from "../ui/useDismiss";
import { useWorkspace, type WorkspaceValue } from "../workspace/context";
import { useRowScope, useRowSelection } from "./rowScope";
import { editTimeLeft, findConversation, formatTimeLeft } from "../workspace/rules";
import { MENU_ROOM, PICKER_ROOM, SMALL_MENU_ROOM, continueRuntime, hoverOffers, moreMenuEntries, popoverPlacement, type MenuEntry } from "./actionRules";
import type { HoverBarProps } from "./host";
import { useNotes } from "./notes";
import { reactionToSend } from "./messagePartRules";
import { isEmptyResult, readActionResult, useMessageActionResult, useMessageActionsClient, type RelayAction } from "./relayActions";
import { useOptionalInbox } from "./InboxProvider";
import type { FollowState } from "./inboxClient";
import { SaveForLaterButton, useSaveForLater } from "./saveAndFollow";
import "./actions.css";
import { openKnowledge } from "../knowledge/open";
import { errorText } from "../api/errors";
import { MessageTodoToggle, useMessageTodo } from "../work/messageTodo";
import { useLocalHostname, useOpenRunSession } from "../agents/runs/useOpenRunSession";

export const DELETE_ARMED_MS = 4000;

// The picker and its emoji data load when someone first reacts this way.
const EmojiPicker = lazy(() => import("../emoji/EmojiPicker").then((m) => ({ default: m.EmojiPicker })));

type Popover = { kind: "react" | "more"; upward: boolean; height: number };

// Every row's bar shows the quick reactions; a list of hundreds reads the stored usage once, not per row.
let quickCache: { at: number; emoji: string[] } | null = null;
const QUICK_FRESH_MS = 5000;

function rowQuickReactions(): string[] {
  const now = Date.now();
  if (!quickCache || now - quickCache.at > QUICK_FRESH_MS) quickCache = { at: now, emoji: quickReactions(now) };
  return quickCache.emoji;
}


/** The room above and below an element inside its message list; null when there is no list to measure. */
function roomInList(element: HTMLElement | null): { above: number; below: number } | null {
  const list = element?.closest<HTMLElement>("[data-stream]");
  if (!element || !list) return null;
  const bar = element.getBoundingClientRect();
  const box = list.getBoundingClientRect();
  if (box.height === 0) return null;
  return { above: bar.top - box.top, below: box.bottom - bar.bottom };
}

/** The buttons over a message while it is pointed at: quick reactions, reply, edit and "More actions". */
export function MessageHoverBar(props: HoverBarProps) {
  // Every row holds a bar: outside a row's scope (a row drawn on its own) it reads the store directly.
  return useRowScope() ? <ScopedHoverBar {...props} /> : <StoreHoverBar {...props} />;
}

function ScopedHoverBar(props: HoverBarProps) {
  const {
    workspace,
    picked: [features],
  } = useRowSelection((store) => [store.state.workspace.capabilities.features] as const);
  return <HoverBar {...props} features={features} workspace={workspace} />;
}

function StoreHoverBar(props: HoverBarProps) {
  const workspace = useWorkspace();
  return <HoverBar {...props} features={workspace.state.workspace.capabilities.features} workspace={workspace} />;
}

function HoverBar({
  message,
  onReply,
  onShare,
  onEdit,
  watching,
  note,
  features,
  workspace,
}: HoverBarProps & { features: readonly string[] | undefined; workspace: WorkspaceValue }) {
  const toast = useToast();
  const [popover, setPopover] = useState<Popover | null>(null);
  const [keyed, setKeyed] = useState(false);
  const [reactions] = useState(rowQuickReactions);
  const bar = useRef<HTMLDivElement>(null);
  const moreButton = useRef<HTMLButtonElement>(null);
  const reactButton = useRef<HTMLButtonElement>(null);
  const actionsFeature = (features ?? []).includes("message-actions");
  const canSave = useSaveForLater(message) !== null;
  const offers = hoverOffers({ deleted: Boolean(message.deleted), watching, note, canReply: Boolean(onReply), canEdit: Boolean(onEdit), canSave });
  if (offers.length === 0) return null;
  const menu = popover?.kind === "more" ? popover : null;

  // The picker records the use itself; a quick reaction records it here.
  const react = (emoji: string, record = true) => {
    if (record) {
      recordEmojiUse(emoji);
      quickCache = null;
    }
    workspace.api.react(message.id, reactionToSend(message.reactions ?? [], emoji, workspace.me.id)).catch((failure: unknown) => toast(errorText(failure), { tone: "danger" }));
  };
  const toggle = (kind: Popover["kind"]) => {
    if (popover?.kind === kind) {
      setPopover(null);
      return;
    }
    const needed = kind === "react" ? PICKER_ROOM : actionsFeature ? MENU_ROOM : SMALL_MENU_ROOM;
    setPopover({ kind, ...popoverPlacement(roomInList(bar.current), needed) });
  };
  const closePicker = () => {
    setPopover(null);
    reactButton.current?.focus();
  };

  return (
    <div
      ref={bar}
      className={["qv-hoverbar", popover ? "qv-hoverbar--open" : "", keyed ? "qv-hoverbar--keys" : ""].filter(Boolean).join(" ")}
      role="toolbar"
      aria-label="Message actions"
      // A button clicked keeps the focus, and the pointer moves on: only a focus the keyboard can
      // see keeps the bar drawn, so one row's bar shows, the pointed one's.
      onFocus={(event) => setKeyed(focusShown(event.target))}
      onBlur={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setKeyed(false);
      }}
    >
      {offers.includes("quick-reactions")
        ? reactions.map((emoji) => (
            <button key={emoji} type="button" className="qv-hoverbar__emoji" aria-label={`React with ${emoji}`} title={`React with ${emoji}`} onClick={() => react(emoji)}>
              {emoji}
            </button>
          ))
        : null}
      {offers.includes("add-reaction") ? (
        <button
          ref={reactButton}
          type="button"
          className="qv-iconbtn qv-iconbtn--sm"
          title="Add reaction"
          aria-label="Add reaction"
          aria-haspopup="dialog"
          aria-expanded={popover?.kind === "react"}
          onClick={() => toggle("react")}
        >
          <Icon name="smile-plus" size={14} />
        </button>
      ) : null}
      {offers.includes("reply") ? <IconButton icon="message-square-reply" label="Reply in thread" size="sm" onClick={onReply} /> : null}
      {offers.includes("edit") ? <IconButton icon="pencil" label="Edit message" size="sm" onClick={onEdit} /> : null}
      {offers.includes("more") && !message.deleted ? <MessageTodoToggle message={message} /> : null}
      {offers.includes("save") ? <SaveForLaterButton message={message} /> : null}
      {offers.includes("more") ? (
        <button
          ref={moreButton}
          type="button"
          className="qv-iconbtn qv-iconbtn--sm"
          title={actionsFeature ? "More actions" : "More"}
          aria-label={actionsFeature ? "More actions" : "More"}
          aria-haspopup="menu"
          aria-expanded={Boolean(menu)}
          onClick={() => toggle("more")}
        >
          <Icon name="ellipsis" size={14} />
        </button>
      ) : null}
      {menu ? (
        <MessageMoreMenu
          message={message}
          watching={watching}
          onShare={onShare}
          placement={menu}
          onClose={(returnFocus) => {
            setPopover(null);
            if (returnFocus) moreButton.current?.focus();
          }}
          anchor={bar}
        />
      ) : null}
      {popover?.kind === "react" ? (
        <ReactionPicker
          placement={popover}
          anchor={bar}
          files={workspace.capabilities.files}
          onPick={(emoji) => {
            setPopover(null);
            react(emoji, false);
          }}
          onClose={closePicker}
        />
      ) : null}
    </div>
  );
}

function focusShown(element: Element): boolean {
  try {
    return element.matches(":focus-visible");
  } catch {
    return false;
  }
}

function ReactionPicker({
  placement,
  anchor,
  files,
  onPick,
  onClose,
}: {
  placement: { upward: boolean; height: number };
  anchor: React.RefObject<HTMLElement | null>;
  files: boolean;
  onPick: (emoji: string) => void;
  onClose: () => void;
}) {
  useDismiss(true, onClose, anchor);
  return (
    <div
      className={placement.upward ? "qv-reactpicker qv-reactpicker--up qv-popover" : "qv-reactpicker qv-popover"}
      style={{ maxHeight: placement.height }}
    >
      <Suspense fallback={<p className="qv-moremenu__note">Loading emoji…</p>}>
        <EmojiPicker onPick={onPick} onClose={onClose} canAddEmoji={files} addEmojiOff={CUSTOM_EMOJI_OFF_TEXT} />
      </Suspense>
    </div>
  );
}

interface MoreMenuProps {
  message: Message;
  watching: boolean;
  onShare?: () => void;
  placement: { upward: boolean; height: number };
  onClose: (returnFocus: boolean) => void;
  anchor: React.RefObject<HTMLElement | null>;
}

interface ItemSpec {
  key: string;
  icon: IconName | ReactNode;
  label: string;
  line?: string;
  danger?: boolean;
  run: () => void;
}

/** The "More actions" menu of one message. */
export function MessageMoreMenu({ message, watching, onShare, placement, onClose, anchor }: MoreMenuProps) {
  const ws = useWorkspace();
  const toast = useToast();
  const notes = useNotes();
  const relayClient = useMessageActionsClient();
  const showResult = useMessageActionResult();
  const box = useRef<HTMLDivElement>(null);
  const [armed, setArmed] = useState(false);
  const [now, setNow] = useState(() => Date.now());
  const [relays, setRelays] = useState<RelayAction[] | "failed" | null>(null);
  const inbox = useOptionalInbox();
  const saving = useSaveForLater(message);
  const messageTodo = useMessageTodo(message);
  const [follow, setFollow] = useState<FollowState | null>(null);
  const threadRoot = message.parentId ?? ((message.replyCount ?? 0) > 0 ? message.id : null);
  const { state } = ws;
  const conversation = findConversation(state, message.roomId);
  const features = new Set(state.workspace.capabilities.features ?? []);
  const author = ws.member(message.authorMemberId);
  const deleteMinutes = ws.capabilities.messageDeleteMinutes;
  const localHost = useLocalHostname();
  const openRunSession = useOpenRunSession();
  const replyRun = author?.kind === "agent" ? ws.runForReply(message.id) : undefined;
  const continueIn = continueRuntime(
    replyRun,
    Boolean(author?.agent?.ownerMemberId && author.agent.ownerMemberId === ws.me.id),
    replyRun ? ws.agentGateway(replyRun.agentMemberId)?.info?.hostname : null,
    localHost,
  );

  const entries = moreMenuEntries({
    message,
    conversation,
    archived: Boolean(state.archived[message.roomId]),
    features,
    watching,
    meId: ws.me.id,
    deleteMinutes,
    notesAvailable: notes.available,
    canShare: Boolean(onShare),
    authorIsAgent: author?.kind === "agent",
    continueIn,
    inbox: inbox ? { saved: Boolean(saving?.saved), following: follow ? follow.following : null } : null,
    todo: Boolean(messageTodo),
    now,
  });
  const wantsRelays = entries.includes("relays");
  const deletable = entries.includes("delete");

  const close = useCallback(
    (returnFocus = true) => {
      const inside = Boolean(box.current?.contains(document.activeElement));
      onClose(returnFocus && inside);
    },
    [onClose],
  );
  useDismiss(true, () => close(true), anchor);

  // The time left to delete moves while the menu is open.
  useEffect(() => {
    if (!deletable) return undefined;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [deletable]);

  useEffect(() => {
    if (!armed) return undefined;
    const timer = setTimeout(() => setArmed(false), DELETE_ARMED_MS);
    return () => clearTimeout(timer);
  }, [armed]);

  useEffect(() => {
    if (!wantsRelays) return undefined;
    let current = true;
    relayClient.list(message.roomId).then(
      (answer) => current && setRelays(Array.isArray(answer?.actions) ? answer.actions : []),
      () => current && setRelays("failed"),
    );
    return () => {
      current = false;
    };
  }, [wantsRelays, relayClient, message.roomId]);

  // Follow or Unfollow shows once the thread's state is known.
  const inboxApi = inbox?.api;
  useEffect(() => {
    if (!inboxApi || !threadRoot) return undefined;
    let current = true;
    inboxApi.followState(threadRoot).then(
      (answer) => current && setFollow(answer ?? null),
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [inboxApi, threadRoot]);

  useLayoutEffect(() => {
    box.current?.querySelector<HTMLElement>("[role=menuitem]")?.focus();
  }, []);

  const act = (run: () => Promise<unknown> | void, success?: string, options?: { action?: string; onAction?: () => void }) => {
    close(true);
    Promise.resolve()
      .then(run)
      .then(
        () => {
          if (success) toast(success, options);
        },
        (failure: unknown) => toast(errorText(failure), { tone: "danger" }),
      );
  };

  const items: (ItemSpec | "separator" | "relays")[] = [];
  const body = message.body ?? "";
  const roomName = conversation?.name ?? "";
  for (const entry of entries as MenuEntry[]) {
    switch (entry) {
      case "todo":
        items.push({
          key: entry,
          icon: messageTodo?.added ? "circle-check" : "list-todo",
          label: !messageTodo?.added ? "Add task" : messageTodo.opens ? "Open its task" : "Remove its task",
          run: () => act(() => messageTodo?.toggle()),
        });
        break;
      case "save":
        items.push({
          key: entry,
          icon: saving?.saved ? "bookmark-check" : "bookmark",
          label: saving?.saved ? "Remove from Saved" : "Save",
          run: () => act(() => saving?.toggle()),
        });
        break;
      case "mark-unread":
        items.push({ key: entry, icon: "mail", label: "Mark unread", run: () => act(() => inbox?.markUnread(message.id), "Marked unread") });
        break;
      case "follow":
      case "unfollow": {
        const following = entry === "follow";
        items.push({
          key: entry,
          icon: following ? "bell" : "bell-off",
          label: following ? "Follow thread" : "Unfollow thread",
          run: () =>
            act(
              () => inbox?.follow(threadRoot ?? message.id, { following }),
              following ? "Following. Replies show in Activity › Threads." : "Unfollowed. Its replies stay out of Activity.",
            ),
        });
        break;
      }
      case "send-to-self":
        items.push({
          key: entry,
          icon: "forward",
          label: "Send to yourself",
          run: () => act(() => notes.save(message), "Sent to yourself", { action: "Open", onAction: () => void notes.open() }),
        });
        break;
      case "pin":
        items.push({ key: entry, icon: "pin", label: "Pin to this conversation", run: () => act(() => ws.api.pin(message.id), "Pinned") });
        break;
      case "unpin":
        items.push({ key: entry, icon: "pin-off", label: "Unpin", run: () => act(() => ws.api.unpin(message.id), "Unpinned") });
        break;
      case "save-to-knowledge":
        items.push({
          key: entry,
          icon: "book-open",
          label: "Save to knowledge",
          line: `Proposes a page only #${roomName} sees`,
          run: () =>
            act(async () => {
              const { proposalId } = await relayClient.saveToKnowledge(message.id);
              toast(`Proposed in Knowledge. Only #${roomName}'s members can see it.`, { action: "Review", onAction: () => openKnowledge({ proposalId }) });
            }),
        });
        break;
      case "copy":
        items.push({
          key: entry,
          icon: "copy",
          label: "Copy text",
          run: () =>
            act(async () => {
              if (!(await copyText(body))) throw new Error("Couldn't copy the text.");
            }, "Text copied"),
        });
        break;
      case "share":
        items.push({ key: entry, icon: "share", label: "Share to a room…", run: () => act(() => onShare?.()) });
        break;
      case "continue":
        items.push({ key: entry, icon: "terminal", label: `Continue in ${continueIn}`, run: () => act(() => replyRun && openRunSession(replyRun, true)) });
        break;
      case "relays":
        items.push("relays");
        break;
      case "delete": {
        const left = formatTimeLeft(editTimeLeft(message, deleteMinutes ?? 0, now));
        items.push("separator");
        items.push(
          armed
            ? {
                key: entry,
                icon: "triangle-alert",
                label: "Click again to delete",
                line: "For everyone, with its files. It can't be undone.",
                danger: true,
                run: () => act(() => ws.api.deleteMessage(message.id)),
              }
            : { key: entry, icon: "trash-2", label: "Delete message", line: `For everyone · ${left}`, danger: true, run: () => setArmed(true) },
        );
        break;
      }
      default:
        break;
    }
  }

  const runRelay = (action: RelayAction) => {
    close(true);
    const context = { viewerId: ws.me.id, messageId: message.id, roomId: message.roomId, relay: { id: action.relayId, name: action.relayName } };
    relayClient.run(message.id, action.relayId, action.id).then(
      (result) => {
        showResult(context, readActionResult(result), "now");
        if (isEmptyResult(result)) toast(`Sent to ${action.relayName}.`);
      },
      (failure: unknown) => toast(errorText(failure), { tone: "danger" }),
    );
  };

  const onKey = (event: ReactKeyboardEvent) => {
    const list = [...(box.current?.querySelectorAll<HTMLElement>("[role=menuitem]") ?? [])];
    if (event.key === "Tab") {
      event.preventDefault();
      close(true);
      return;
    }
    if (!["ArrowDown", "ArrowUp", "Home", "End"].includes(event.key) || list.length === 0) return;
    event.preventDefault();
    const at = list.indexOf(document.activeElement as HTMLElement);
    let next = 0;
    if (event.key === "ArrowDown") next = at < 0 ? 0 : (at + 1) % list.length;
    else if (event.key === "ArrowUp") next = at < 0 ? list.length - 1 : (at - 1 + list.length) % list.length;
    else if (event.key === "End") next = list.length - 1;
    list[next]?.focus();
  };

  const icon = (value: IconName | ReactNode) => (typeof value === "string" ? <Icon name={value as IconName} size={15} /> : value);

  return (
    <div
      ref={box}
      className={placement.upward ? "qv-moremenu qv-moremenu--up qv-popover" : "qv-moremenu qv-popover"}
      role="menu"
      aria-label="More actions"
      style={{ maxHeight: placement.height }}
      onKeyDown={onKey}
    >
      {items.map((item, index) => {
        if (item === "separator") return <div key={`sep${index}`} className="qv-moremenu__sep" role="separator" />;
        if (item === "relays") {
          if (relays === "failed") return <p key="relays" className="qv-moremenu__note">Couldn't load relays' actions.</p>;
          if (!relays || relays.length === 0) return null;
          return (
            <div key="relays" role="group" aria-label="From relays in this room">
              <div className="qv-moremenu__sep" role="separator" />
              <div className="qv-moremenu__heading">From relays</div>
              {relays.map((action) => (
                <button key={`${action.relayId}:${action.id}`} type="button" role="menuitem" className="qv-moremenu__item" onClick={() => runRelay(action)}>
                  <BotAvatar name={action.relayName} size={18} />
                  <span className="qv-moremenu__text">
                    <span>{action.label}</span>
                    <span className="qv-moremenu__line">
                      Sends this message to {action.relayName}
                      {action.fromWorkspace ? `, a relay from ${action.fromWorkspace}` : ""}
                    </span>
                  </span>
                </button>
              ))}
            </div>
          );
        }
        return (
          <button
            key={item.key}
            type="button"
            role="menuitem"
            className={item.danger ? "qv-moremenu__item qv-moremenu__item--danger" : "qv-moremenu__item"}
            onClick={item.run}
          >
            {icon(item.icon)}
            <span className="qv-moremenu__text">
              <span>{item.label}</span>
              {item.line ? <span className="qv-moremenu__line">{item.line}</span> : null}
            </span>
          </button>
        );
      })}
    </div>
  );
}
