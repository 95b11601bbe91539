import { useEffect, useRef, useState } from "react";
import { markdownToPlainText } from "../markdown/text";
import { Button, ConfirmButton, Icon, Modal, TextArea, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { SchedulePopover } from "./Pickers";
import type { ScheduledState } from "./scheduledList";
import type { ScheduledMessage } from "./scheduledList";
import { scheduleWhenText } from "./words";
import "./schedule.css";

/* The dialog listing scheduled messages: edit, reschedule, send now or cancel each. */

const messageOf = (failure: unknown) => (failure instanceof Error && failure.message ? failure.message : "That didn't work.");

function ScheduledItemRow({ item, onOpen }: { item: ScheduledMessage; onOpen: (roomId: string) => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const [busy, setBusy] = useState(false);
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState(item.body);
  const [rescheduling, setRescheduling] = useState(false);
  const area = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    if (editing) area.current?.focus();
  }, [editing]);

  const conversation = ws.state.conversations.get(item.roomId);
  const place = conversation ? (conversation.kind === "room" ? `#${conversation.name ?? ""}` : ws.conversationTitle(conversation)) : "A conversation you're no longer in";
  const failed = item.status === "failed";
  const sending = item.status === "sending";
  const locked = busy || sending;

  const call = async (work: () => Promise<unknown>, done: string, after?: () => void) => {
    setBusy(true);
    try {
      await work();
      toast(done);
      after?.();
    } catch (failure) {
      toast(messageOf(failure), { tone: "danger" });
    } finally {
      setBusy(false);
    }
  };

  return (
    <li className={failed ? "qv-scheduled qv-scheduled--failed" : "qv-scheduled"}>
      <div className="qv-scheduled__head">
        <button type="button" className="qv-scheduled__place" disabled={!conversation} onClick={() => onOpen(item.roomId)}>
          {place}
          {item.parentId ? " · in a thread" : ""}
        </button>
        <span className="qv-scheduled__when">{failed ? "Didn't send" : sending ? "Sending…" : scheduleWhenText(new Date(item.sendAt))}</span>
      </div>
      {editing ? (
        <div className="qv-scheduled__edit">
          <TextArea ref={area} rows={4} value={draft} onChange={(event) => setDraft(event.target.value)} aria-label="Message" />
          <div className="qv-scheduled__buttons">
            <Button
              size="sm"
              variant="ghost"
              onClick={() => {
                setDraft(item.body);
                setEditing(false);
              }}
            >
              Cancel
            </Button>
            <Button size="sm" disabled={!draft.trim() || busy} onClick={() => void call(() => ws.api.updateScheduled(item.id, { body: draft }), "Saved", () => setEditing(false))}>
              Save
            </Button>
          </div>
        </div>
      ) : (
        <p className="qv-scheduled__body">{markdownToPlainText(item.body)}</p>
      )}
      {failed && item.error ? (
        <p className="qv-scheduled__error">
          <Icon name="circle-alert" size={14} /> {item.error}
        </p>
      ) : null}
      {!editing ? (
        <div className="qv-scheduled__buttons">
          <Button
            size="sm"
            variant="ghost"
            disabled={locked}
            icon="pencil"
            onClick={() => {
              // The message as it is now: it may have changed since the list first showed it.
              setDraft(item.body);
              setEditing(true);
            }}
          >
            Edit
          </Button>
          <Button size="sm" variant="ghost" disabled={locked} icon="calendar-clock" aria-expanded={rescheduling} onClick={() => setRescheduling((v) => !v)}>
            Reschedule
          </Button>
          <Button size="sm" variant="ghost" disabled={locked} icon="arrow-up" onClick={() => void call(() => ws.api.sendScheduledNow(item.id), "Sent")}>
            Send now
          </Button>
          <span className="qv-scheduled__spacer" />
          <ConfirmButton
            size="sm"
            disabled={locked}
            icon="trash-2"
            confirmLabel="Cancel it"
            onConfirm={() => void call(() => ws.api.cancelScheduled(item.id), "Cancelled")}
          >
            Cancel
          </ConfirmButton>
        </div>
      ) : null}
      {rescheduling ? (
        <SchedulePopover
          inline
          title="Reschedule"
          busy={busy}
          onClose={() => setRescheduling(false)}
          onSchedule={(moment) =>
            void call(() => ws.api.updateScheduled(item.id, { sendAt: moment.toISOString() }), `Rescheduled for ${scheduleWhenText(moment)}`, () =>
              setRescheduling(false),
            )
          }
        />
      ) : null}
    </li>
  );
}

export default function ScheduledMessagesDialog({ state, onClose, onOpen }: { state: ScheduledState; onClose: () => void; onOpen: (id: string) => void }) {
  const open = (roomId: string) => {
    onClose();
    onOpen(roomId);
  };
  return (
    <Modal onClose={onClose} header="Scheduled messages" width={560}>
      {state.error ? (
        <div className="qv-scheduled__failed" role="alert">
          <p>Couldn't load your scheduled messages: {state.error}</p>
          <Button size="sm" variant="secondary" onClick={state.retry}>
            Try again
          </Button>
        </div>
      ) : state.list.length === 0 ? (
        <p className="qv-scheduled__empty">Nothing scheduled. Use the arrow next to Send to send a message later.</p>
      ) : (
        <ul className="qv-scheduled__list">
          {state.list.map((item) => (
            <ScheduledItemRow key={item.id} item={item} onOpen={open} />
          ))}
        </ul>
      )}
    </Modal>
  );
}
