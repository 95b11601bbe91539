import { memo, useCallback, useLayoutEffect, useRef, useState } from "react";
import type { Message } from "../api/types";
import { groupsWithPrevious } from "./listLogic";
import { MessageRow } from "./MessageRow";
import { ROW_GROUP_MARK, type FarRowGroups } from "./farRows";
import type { RowRun } from "./rowChunks";
import { SystemMessage } from "./SystemMessage";
import "./conversations.css";

/** What every row of a list shares; a new value draws every row group again. */
export interface RowSettings {
  inRoom: boolean;
  grouping: boolean;
  dividerId: string | null;
  unreadSet: ReadonlySet<string>;
  highlighted: ReadonlySet<string>;
  flashId: string | null;
  openThreadId: string | null;
  membersKey: number;
  hasPendingRun: (messageId: string) => boolean;
  onOpenThread?: (rootId: string) => void;
  onShare?: (message: Message) => void;
  groups: FarRowGroups;
}

interface RowChunkProps {
  before: Message | undefined;
  messages: readonly Message[];
  settings: RowSettings;
  /** More rows of an older page are still to be drawn into this group, one slice a frame. */
  filling: boolean;
}

type Rows = Pick<RowChunkProps, "before" | "messages">;

/** The same rows, after the same message. */
function sameRun(a: Rows, b: Rows): boolean {
  if (a === b) return true;
  return a.before === b.before && a.messages.length === b.messages.length && a.messages.every((message, index) => message === b.messages[index]);
}

function sameRows(a: RowChunkProps, b: RowChunkProps): boolean {
  return a.settings === b.settings && a.filling === b.filling && sameRun(a, b);
}

/** The same rows as at the last render, while they are the same (see sameRun). */
function useSameRun(rows: Rows): Rows {
  const last = useRef(rows);
  if (!sameRun(last.current, rows)) last.current = rows;
  return last.current;
}

/** What the shared settings change in how one row is drawn. */
function rowMarks(id: string, settings: RowSettings): string {
  return (
    (settings.dividerId === id ? "d" : "") +
    (settings.flashId === id ? "f" : "") +
    (settings.unreadSet.has(id) ? "u" : "") +
    (settings.highlighted.has(id) ? "h" : "") +
    (settings.openThreadId === id ? "t" : "")
  );
}

/**
 * A group of consecutive rows in one box, drawn again only when one of its rows or the shared
 * settings change. The box lets a far group be set apart as a whole (see farRows).
 */
const RowChunk = memo(function RowChunk({ before, messages, settings, filling }: RowChunkProps) {
  const { inRoom, grouping, dividerId, unreadSet, highlighted, flashId, openThreadId, membersKey, hasPendingRun, onOpenThread, onShare, groups } = settings;
  const box = useRef<HTMLDivElement | null>(null);
  // The height this group stands in with while its rows are let go (see farRows).
  const [standIn, setStandIn] = useState<number | null>(null);
  const ref = useCallback(
    (group: HTMLDivElement | null) => {
      box.current = group;
      return groups.ref(group, setStandIn);
    },
    [groups],
  );
  // A far group keeps the size it had when last drawn; one whose rows changed is drawn again.
  // Changed means its own rows, or how the shared settings draw them: settings that only touch
  // other groups' rows (a new message's highlight, another row's unread mark) leave it set aside.
  const drawnRows = useSameRun({ before, messages });
  const marks = messages.map((message) => rowMarks(message.id, settings)).join(",");
  useLayoutEffect(() => {
    if (box.current) groups.changed(box.current, filling);
  }, [drawnRows, marks, membersKey, grouping, inRoom, hasPendingRun, groups, filling]);
  // Never let go: the message a jump goes to and the new-messages line, which are looked for in
  // the page, and unread rows, which are watched until they have been seen.
  const pinned = (message: Message) => message.id === flashId || message.id === dividerId || unreadSet.has(message.id);
  if (standIn !== null && !messages.some(pinned)) {
    return <div ref={ref} {...ROW_GROUP_MARK} className="ws-rows" data-rows={messages.length} style={{ height: standIn }} />;
  }
  let previous = before;
  const rows = messages.map((message) => {
    const prior = previous;
    previous = message;
    if (message.kind === "system") return <SystemMessage key={message.id} message={message} />;
    const grouped = grouping && groupsWithPrevious(prior, message, { inRoom, dividerId, hasPendingRun });
    const isNew = unreadSet.has(message.id);
    const className = isNew ? "ws-message-new" : highlighted.has(message.id) ? "ws-message-arrived" : undefined;
    return (
      <div key={message.id} className={className} data-unread-message={isNew ? message.id : undefined}>
        {dividerId === message.id ? (
          <div
            id={`new-${message.id}`}
            data-new-line={message.id}
            className="ws-new-divider"
            role="separator"
            aria-label={inRoom ? "New messages" : "New replies"}
          >
            <span className="ws-new-divider__label">New</span>
          </div>
        ) : null}
        <MessageRow
          message={message}
          grouped={grouped}
          inRoom={inRoom}
          flash={flashId === message.id}
          membersKey={membersKey}
          clockOnly
          threadOpen={openThreadId === message.id}
          onOpenThread={onOpenThread}
          onShare={onShare}
        />
      </div>
    );
  });
  return (
    <div ref={ref} {...ROW_GROUP_MARK} className="ws-rows">
      {rows}
    </div>
  );
}, sameRows);

interface DayRowsProps {
  heading: string;
  fullDate: string;
  runs: readonly RowRun[];
  settings: RowSettings;
  /** Its first group is still being filled with an older page's rows. */
  filling: boolean;
}

function sameDay(a: DayRowsProps, b: DayRowsProps): boolean {
  return (
    a.settings === b.settings &&
    a.filling === b.filling &&
    a.heading === b.heading &&
    a.fullDate === b.fullDate &&
    (a.runs === b.runs ||
      (a.runs.length === b.runs.length && a.runs.every((run, index) => run.key === b.runs[index].key && sameRun(run, b.runs[index]))))
  );
}

/**
 * One day: its heading and its row groups. A day none of whose rows changed is skipped as a whole,
 * so a frame that draws a few more rows of an older page does not visit every group of the list.
 */
export const DayRows = memo(function DayRows({ heading, fullDate, runs, settings, filling }: DayRowsProps) {
  return (
    <section className="ws-day">
      <div className="ws-day__rule" role="separator" aria-label={heading} title={fullDate}>
        <span className="ws-day__label">{heading}</span>
      </div>
      {runs.map((run, index) => (
        <RowChunk key={run.key} before={run.before} messages={run.messages} settings={settings} filling={filling && index === 0} />
      ))}
    </section>
  );
}, sameDay);
