import { featureErrorMessage } from "../updates/server";
import { useEffect, useRef, useState, type ReactNode } from "react";
import type { Message } from "../api/types";
import { formatWhen } from "../lib/format";
import type { JumpTarget } from "../lib/shell";
import { Avatar, BotAvatar, Button, EmptyState, Icon, IconButton, Modal, Skeleton, useEscapeLayer, useOutsidePointerDown, useToast } from "../ui";
import { DateTimeField } from "../schedule/slots";
import { useWorkspace } from "../workspace/context";
import { inboxText, useAuthorLabel, useListedMessagesCurrent, useListKeys, useWhereLabel } from "./activityRows";
import { useInbox } from "./InboxProvider";
import { reminderPresets, reminderSoon, reminderText, type SavedItem } from "./inboxRules";

/*
 * The Saved tab: saved messages with an optional reminder each, and a Done
 * list for those the person has dealt with.
 */

const errorText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

/** Where the custom reminder picker starts: the current reminder, else tomorrow at 9:00. */
export function reminderPickStart(current: string | null, now: Date = new Date()): Date {
  const at = current ? new Date(current) : null;
  if (at && !Number.isNaN(at.getTime())) return at;
  return new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1, 9, 0, 0, 0);
}

function ReminderPickDialog({ current, onPick, onClose }: { current: string | null; onPick: (at: Date) => void; onClose: () => void }) {
  const [value, setValue] = useState<Date | null>(() => reminderPickStart(current));
  const [fieldError, setFieldError] = useState<string | null>(null);
  const [now] = useState(() => new Date());
  const ready = value !== null && !fieldError && value.getTime() > Date.now();
  return (
    <Modal
      width={420}
      onClose={onClose}
      header="Remind me about this"
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button disabled={!ready} onClick={() => value && onPick(value)}>
            Set reminder
          </Button>
        </>
      }
    >
      <DateTimeField value={value} onChange={setValue} min={now} aria-label="Remind me at" summary="Reminds you" onInvalid={setFieldError} />
    </Modal>
  );
}

export function ReminderMenu({ current, onPick, onClose, up }: { current: string | null; onPick: (at: Date | null) => void; onClose: () => void; up: boolean }) {
  const menu = useRef<HTMLDivElement>(null);
  const [picking, setPicking] = useState(false);
  useOutsidePointerDown(!picking, onClose, [menu]);
  useEffect(() => {
    menu.current?.querySelector<HTMLElement>('[role="menuitem"]')?.focus();
  }, []);
  useEscapeLayer(!picking, onClose);
  if (picking) return <ReminderPickDialog current={current} onPick={onPick} onClose={onClose} />;
  return (
    <div
      ref={menu}
      role="menu"
      aria-label="Remind me"
      className={up ? "qv-menu qv-remindmenu qv-remindmenu--up" : "qv-menu qv-remindmenu"}
    >
      {reminderPresets().map((preset) => (
        <button key={preset.id} type="button" role="menuitem" className="qv-menu__item" onClick={() => onPick(preset.at)}>
          <span className="qv-remindmenu__label">{preset.label}</span>
          <span className="qv-remindmenu__when">{preset.detail}</span>
        </button>
      ))}
      <button type="button" role="menuitem" className="qv-menu__item" onClick={() => setPicking(true)}>
        <span className="qv-remindmenu__label">Pick a date and time…</span>
      </button>
      {current ? (
        <button type="button" role="menuitem" className="qv-menu__item" onClick={() => onPick(null)}>
          <span className="qv-remindmenu__label">No reminder</span>
        </button>
      ) : null}
    </div>
  );
}

function SavedRow({
  item,
  selected,
  onSelect,
  onOpen,
  onToggleDone,
  onRemove,
  reminding,
  onRemind,
  onPickReminder,
  onCloseReminder,
  up,
}: {
  item: SavedItem;
  selected: boolean;
  onSelect: () => void;
  onOpen: () => void;
  onToggleDone: () => void;
  onRemove: () => void;
  reminding: boolean;
  onRemind: () => void;
  onPickReminder: (at: Date | null) => void;
  onCloseReminder: () => void;
  up: boolean;
}) {
  const message: Message = item.message;
  const author = useAuthorLabel(message);
  const where = useWhereLabel(message.roomId, item.where);
  const done = Boolean(item.doneAt);
  const remindAt = item.reminder?.remindAt ?? null;
  const classes = ["qv-savedrow"];
  if (selected) classes.push("is-selected");
  if (done) classes.push("is-done");
  return (
    <div id={`ib-saved-${message.id}`} role="option" aria-selected={selected} className={classes.join(" ")} onClick={() => (onSelect(), onOpen())}>
      <span onClick={(event) => event.stopPropagation()}>
        <IconButton icon={done ? "rotate-ccw" : "circle-check"} size="sm" label={done ? "Move back to Saved (e)" : "Mark done (e)"} onClick={onToggleDone} />
      </span>
      {author.bot ? <BotAvatar name={author.name} size={34} /> : <Avatar name={author.name} kind={author.agent ? "agent" : "human"} memberId={author.memberId} size={34} />}
      <span className="qv-savedrow__main">
        <span className="qv-inboxrow__line">
          <b>{author.name}</b>
          {where ? <> in {where}</> : null}
          <span className="qv-inboxrow__time">{formatWhen(message.createdAt)}</span>
        </span>
        <span className="qv-inboxrow__text">{inboxText(message)}</span>
        <span className="qv-savedrow__chips">
          <span className="qv-chip">{done ? `Done ${formatWhen(item.doneAt)}` : `Saved ${formatWhen(item.savedAt)}`}</span>
          {remindAt && !done ? (
            <span className={reminderSoon(remindAt) ? "qv-chip qv-chip--soon" : "qv-chip"}>
              <Icon name="alarm-clock" size={11} /> Reminds you {reminderText(remindAt)}
            </span>
          ) : null}
        </span>
      </span>
      <span className="qv-inboxrow__actions qv-savedrow__actions" onClick={(event) => event.stopPropagation()}>
        {!done ? <IconButton icon="alarm-clock" size="sm" label={remindAt ? "Change the reminder" : "Remind me"} aria-expanded={reminding} onClick={onRemind} /> : null}
        <IconButton icon="trash-2" size="sm" label="Remove from Saved (s)" onClick={onRemove} />
        <IconButton icon="arrow-right" size="sm" label="Open (Enter)" onClick={onOpen} />
        {reminding ? <ReminderMenu current={remindAt} onPick={onPickReminder} onClose={onCloseReminder} up={up} /> : null}
      </span>
    </div>
  );
}

export function SavedList({ onJump }: { onJump: (target: JumpTarget) => void }) {
  const ws = useWorkspace();
  const inbox = useInbox();
  const toast = useToast();
  const [done, setDone] = useState(false);
  const [items, setItems] = useState<SavedItem[] | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [selected, setSelected] = useState<number | null>(null);
  const [reminding, setReminding] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);
  const request = useRef(0);

  useEffect(() => {
    const ticket = ++request.current;
    inbox.api.saved(done).then(
      (answer) => {
        if (ticket !== request.current) return;
        setItems(Array.isArray(answer?.items) ? answer.items : []);
        setFailure(null);
      },
      (error: unknown) => ticket === request.current && setFailure(featureErrorMessage(error, ws.state.workspace, "inbox")),
    );
  }, [inbox.api, inbox.version, done, attempt, ws.state.workspace]);

  useListedMessagesCurrent(setItems);

  const reload = () => setAttempt((n) => n + 1);
  const drop = (id: string) => setItems((now) => now && now.filter((i) => i.message.id !== id));
  const list = items ?? [];

  const toggleDone = async (item: SavedItem) => {
    const id = item.message.id;
    const markDone = !item.doneAt;
    drop(id);
    try {
      await inbox.updateSaved(id, { done: markDone });
      toast(markDone ? "Marked done" : "Back in Saved", {
        action: "Undo",
        onAction: () => void inbox.updateSaved(id, { done: !markDone }).catch((error: unknown) => toast(`Couldn't undo that: ${errorText(error)}`, { tone: "danger" })),
      });
    } catch (error) {
      reload();
      toast(errorText(error), { tone: "danger" });
    }
  };

  const remove = async (item: SavedItem) => {
    const id = item.message.id;
    drop(id);
    try {
      await inbox.unsave(id);
      toast("Removed from Saved", {
        action: "Undo",
        onAction: () => void inbox.save(id).catch((error: unknown) => toast(`Couldn't save it again: ${errorText(error)}`, { tone: "danger" })),
      });
    } catch (error) {
      reload();
      toast(errorText(error), { tone: "danger" });
    }
  };

  const remind = async (item: SavedItem, at: Date | null) => {
    setReminding(null);
    try {
      const answer = await inbox.updateSaved(item.message.id, { remindAt: at ? at.toISOString() : null });
      if (answer) setItems((now) => now && now.map((i) => (i.message.id === item.message.id ? { ...i, ...answer } : i)));
      toast(at ? `I'll remind you ${reminderText(at.toISOString())}` : "Reminder removed");
    } catch (error) {
      toast(errorText(error), { tone: "danger" });
    }
  };

  const open = (item: SavedItem) => onJump({ roomId: item.message.roomId, messageId: item.message.id, parentId: item.message.parentId ?? null });

  useListKeys({
    count: list.length,
    selected,
    select: setSelected,
    rowId: (index) => `ib-saved-${list[index]?.message.id ?? ""}`,
    open: (index) => list[index] && open(list[index]!),
    toggleRead: (index) => list[index] && void toggleDone(list[index]!),
    toggleSave: (index) => list[index] && void remove(list[index]!),
  });

  let body: ReactNode;
  if (failure)
    body = (
      <EmptyState icon="circle-alert" action={<Button size="sm" variant="secondary" onClick={reload}>Try again</Button>}>
        Couldn't load Saved: {failure}
      </EmptyState>
    );
  else if (!items) body = <Skeleton label="Loading Saved" />;
  else if (items.length === 0)
    body = (
      <EmptyState icon="bookmark">
        {done
          ? "Nothing done yet. Saved messages you mark done move here."
          : "Nothing saved. Use Save for later on any message (or press s here) to keep it, with a reminder if you like. Only you see what you save."}
      </EmptyState>
    );
  else
    body = (
      <div role="listbox" aria-label={done ? "Done" : "Saved"} className="qv-inboxlist">
        {list.map((item, index) => (
          <SavedRow
            key={item.message.id}
            item={item}
            selected={selected === index}
            onSelect={() => setSelected(index)}
            onOpen={() => open(item)}
            onToggleDone={() => void toggleDone(item)}
            onRemove={() => void remove(item)}
            reminding={reminding === item.message.id}
            onRemind={() => setReminding((now) => (now === item.message.id ? null : item.message.id))}
            onPickReminder={(at) => void remind(item, at)}
            onCloseReminder={() => setReminding(null)}
            up={index >= 3 && index >= list.length - 2}
          />
        ))}
      </div>
    );

  const savedCount = inbox.counts?.saved ?? 0;
  return (
    <div className="qv-savedlist">
      <div className="qv-segments" role="tablist" aria-label="Saved or done">
        <button type="button" role="tab" aria-selected={!done} className={!done ? "qv-segment is-on" : "qv-segment"} onClick={() => setDone(false)}>
          Saved{savedCount > 0 ? <span className="qv-activity__count">{savedCount}</span> : null}
        </button>
        <button type="button" role="tab" aria-selected={done} className={done ? "qv-segment is-on" : "qv-segment"} onClick={() => setDone(true)}>
          Done
        </button>
      </div>
      {body}
    </div>
  );
}
