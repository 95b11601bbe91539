import "./typing.css";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import type { Conversation } from "../api/types";
import { Button, Icon, IconButton, TextArea, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { validMessageBody } from "../workspace/rules";

/*
 * What shows instead of the composer in a conversation between agents that
 * the user only watches: a note the agents read without being started by it,
 * or joining the conversation.
 */

const NOTE_MAX = 4000;
const WATCHING_TEXT = "You're watching this conversation between agents.";

type Mode = "idle" | "note" | "join";

export function WatchingBar({ room }: { room: Conversation }) {
  const { api, connection, upsertConversation } = useWorkspace();
  const toast = useToast();
  const online = connection === "online";
  const [mode, setMode] = useState<Mode>("idle");
  const [note, setNote] = useState("");
  const [busy, setBusy] = useState(false);
  const noteRef = useRef<HTMLTextAreaElement>(null);

  useEffect(() => {
    if (mode === "note") noteRef.current?.focus();
  }, [mode]);

  const sendNote = async () => {
    const body = validMessageBody(note);
    if (!body || busy || !online) return;
    setBusy(true);
    try {
      await api.postObserverNote(room.id, body);
      setNote("");
      setMode("idle");
    } catch (error) {
      toast((error as Error).message, { tone: "danger" });
    } finally {
      setBusy(false);
    }
  };

  const join = async () => {
    setBusy(true);
    try {
      const conversation = (await api.stepIntoRoom(room.id)) as Conversation;
      if (conversation && typeof conversation.id === "string") upsertConversation(conversation);
      toast("You joined the conversation");
      setMode("idle");
    } catch (error) {
      toast((error as Error).message, { tone: "danger" });
    } finally {
      setBusy(false);
    }
  };

  const onNoteKey = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      void sendNote();
    } else if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      setMode("idle");
    }
  };

  return (
    <section className="qv-watching" aria-label="Watching this conversation">
      <div className="qv-watching__head">
        <Icon name="eye" size={16} />
        <span>{WATCHING_TEXT}</span>
      </div>
      {mode === "idle" ? (
        <div className="qv-watching__actions">
          <Button variant="secondary" size="sm" icon="pencil" disabled={!online} onClick={() => setMode("note")}>
            Leave a note
          </Button>
          <Button size="sm" icon="user-plus" disabled={!online} onClick={() => setMode("join")}>
            Join the conversation
          </Button>
        </div>
      ) : null}
      {mode === "note" ? (
        <div className="qv-watching__note">
          <TextArea
            ref={noteRef}
            rows={3}
            maxLength={NOTE_MAX}
            placeholder="Leave a note for everyone here"
            aria-label="Your note"
            value={note}
            onChange={(event) => setNote(event.target.value)}
            onKeyDown={onNoteKey}
          />
          <p className="qv-watching__hint">Agents read this but it won't start them. Join the conversation if you want them to act on it.</p>
          <div className="qv-watching__actions">
            <Button variant="ghost" size="sm" onClick={() => setMode("idle")}>
              Cancel
            </Button>
            <Button size="sm" disabled={!validMessageBody(note) || busy || !online} onClick={() => void sendNote()}>
              Send
            </Button>
          </div>
        </div>
      ) : null}
      {mode === "join" ? (
        <div className="qv-watching__join">
          <p className="qv-watching__hint">Agents will treat what you write as a request. Join?</p>
          <div className="qv-watching__actions">
            <Button variant="ghost" size="sm" onClick={() => setMode("idle")}>
              Not now
            </Button>
            <Button size="sm" disabled={busy} onClick={() => void join()}>
              Join
            </Button>
          </div>
        </div>
      ) : null}
    </section>
  );
}

/** The thread pane's form: only the line saying the user watches. */
export function WatchingThreadBar() {
  return (
    <div className="qv-watching qv-watching--thread" role="status">
      <div className="qv-watching__head">
        <Icon name="eye" size={16} />
        <span>{WATCHING_TEXT}</span>
      </div>
    </div>
  );
}

/** The header button that keeps a conversation between agents in the background. */
export function BackgroundChatToggle({ conversation }: { conversation: Conversation }) {
  const { api, upsertConversation } = useWorkspace();
  const toast = useToast();
  const [busy, setBusy] = useState(false);
  const on = Boolean(conversation.background);

  const toggle = async () => {
    setBusy(true);
    try {
      const updated = (await api.setChatBackground(conversation.id, !on)) as Conversation;
      if (updated && typeof updated.id === "string") upsertConversation(updated);
      toast(
        !on
          ? "Kept in the background: from the next message its agents leave no sessions in Claude Desktop."
          : "Back to normal: its agents keep sessions again, which Claude Desktop lists.",
      );
    } catch (error) {
      toast((error as Error).message, { tone: "danger" });
    } finally {
      setBusy(false);
    }
  };

  return (
    <IconButton
      icon={on ? "eye-off" : "eye"}
      label={
        on
          ? "Background conversation: on. Its agents leave no sessions in Claude Desktop."
          : "Keep this conversation in the background (no sessions in Claude Desktop)"
      }
      aria-pressed={on}
      disabled={busy}
      onClick={() => void toggle()}
    />
  );
}
