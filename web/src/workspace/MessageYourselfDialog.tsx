import "./workspace.css";
import { useState } from "react";
import { errorText } from "../api/errors";
import { useNotes } from "../conversations/notes";
import { modKeyLabel } from "../lib/shell";
import { Button, Modal, TextArea, useToast } from "../ui";

/** "Message yourself": a note to the notes conversation, from anywhere. */
export function MessageYourselfDialog({ onClose, onOpen }: { onClose: () => void; onOpen: (id: string) => void }) {
  const notes = useNotes();
  const toast = useToast();
  const [text, setText] = useState("");
  const [sending, setSending] = useState(false);
  const send = async () => {
    const body = text.trim();
    if (!body || sending) return;
    setSending(true);
    try {
      const conversation = await notes.write(body);
      onClose();
      toast("Sent to yourself", { action: "Open", onAction: () => onOpen(conversation.id) });
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
      setSending(false);
    }
  };
  return (
    <Modal
      inline
      width={480}
      header="Message yourself"
      onClose={onClose}
      footer={
        <>
          <span className="qv-selfmsg__hint">
            Only you can see it · <kbd>Enter</kbd> sends · <kbd>{modKeyLabel}</kbd>
            <kbd>⇧</kbd>
            <kbd>N</kbd> anywhere
          </span>
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button disabled={!text.trim() || sending} onClick={() => void send()}>
            Send
          </Button>
        </>
      }
    >
      <TextArea
        rows={4}
        autoFocus
        aria-label="Message yourself"
        placeholder="A link, a to-do, something to come back to…"
        value={text}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter" && !event.shiftKey) {
            event.preventDefault();
            void send();
          }
        }}
      />
    </Modal>
  );
}
