import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { hasFeature } from "../api/features";
import type { Conversation, Member } from "../api/types";
import { useOpenRelayDm, useRelays } from "../integrations/relays";
import { Avatar, Badge, BotAvatar, Button, Icon, Modal, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { newMessageSections, startLabel, type RelayEntry } from "./dmRules";
import { notesConversation } from "./notes";
import "./actions.css";
import { errorText } from "../api/errors";

export interface NewMessageDialogProps {
  onClose: () => void;
  onStarted: (conversation: Conversation) => void;
}


/** Starts a direct message with one or more people, yourself, or a relay. */
export function NewMessageDialog({ onClose, onStarted }: NewMessageDialogProps) {
  const ws = useWorkspace();
  const toast = useToast();
  const { state, me } = ws;
  const [search, setSearch] = useState("");
  const [picked, setPicked] = useState<Member[]>([]);
  const [cursor, setCursor] = useState(0);
  const [busy, setBusy] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const notes = hasFeature(state.workspace, "notes");
  // The directory is empty without "relay-dms"; only relays a direct message reaches are offered.
  const directory = useRelays();
  const relays = useMemo<RelayEntry[]>(() => directory.filter((r) => r.takesDms), [directory]);
  const openRelayDm = useOpenRelayDm();

  const conversations = useMemo(() => state.conversations.values(), [state.conversations]);
  const sections = newMessageSections({ people: ws.people, me, notes, relays, conversations, search });
  const personRows = [...sections.recent, ...sections.everyone];
  const rowCount = personRows.length + sections.relays.length;
  const othersExist = ws.people.some((p) => p.id !== me.id && p.kind === "human" && !p.removedAt);

  useEffect(() => setCursor(0), [search]);
  useEffect(() => {
    list.current?.querySelector(`[data-row="${cursor}"]`)?.scrollIntoView?.({ block: "nearest" });
  }, [cursor]);

  const toggle = (person: Member) => {
    setPicked((now) => (now.some((p) => p.id === person.id) ? now.filter((p) => p.id !== person.id) : [...now, person]));
    setSearch("");
    input.current?.focus();
  };

  const openRelay = async (relay: RelayEntry) => {
    try {
      await openRelayDm(relay.id);
      onClose();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  };

  const start = async () => {
    if (picked.length === 0 || busy) return;
    setBusy(true);
    try {
      const others = picked.filter((p) => p.id !== me.id);
      let conversation: Conversation;
      if (others.length > 0) {
        conversation = await ws.api.openDm(others.map((p) => p.id));
        ws.upsertConversation(conversation);
      } else {
        conversation = await notesConversation(ws);
      }
      onStarted(conversation);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
      setBusy(false);
    }
  };

  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      setCursor((at) => Math.max(0, Math.min(rowCount - 1, at + (event.key === "ArrowDown" ? 1 : -1))));
    } else if (event.key === "Enter") {
      event.preventDefault();
      if (event.ctrlKey || event.metaKey || (!search.trim() && picked.length > 0)) void start();
      else if (cursor < personRows.length) {
        const person = personRows[cursor];
        if (person) toggle(person);
      } else {
        const relay = sections.relays[cursor - personRows.length];
        if (relay) void openRelay(relay);
      }
    } else if (event.key === "Backspace" && !search && picked.length > 0) {
      setPicked((now) => now.slice(0, -1));
    }
  };

  let index = 0;
  const personRow = (person: Member) => {
    const at = index++;
    const on = picked.some((p) => p.id === person.id);
    const you = person.id === me.id;
    return (
      <li key={`${at}:${person.id}`}>
        <button
          type="button"
          data-row={at}
          className={at === cursor ? "qv-rowbtn qv-newdm__row is-cursor" : "qv-rowbtn qv-newdm__row"}
          aria-pressed={on}
          onMouseEnter={() => setCursor(at)}
          onClick={() => toggle(person)}
        >
          <Avatar name={person.displayName} handle={person.handle} photo={person.photoUrl} size={28} />
          <span className="qv-people__text">
            <span className="qv-people__name">
              {person.displayName}
              {you ? " (you)" : ""}
            </span>
            <span className="qv-people__line">{you ? "Drafts, links, to-dos: only you can see it" : `@${person.handle}${person.title ? ` · ${person.title}` : ""}`}</span>
          </span>
          {on ? <Icon name="check" size={16} /> : null}
        </button>
      </li>
    );
  };

  const others = picked.filter((p) => p.id !== me.id);
  return (
    <Modal
      inline
      width={520}
      header="New message"
      onClose={onClose}
      footer={
        <>
          <span className="qv-newdm__hint">{others.length > 1 ? "A group conversation. You can bring agents in once it's started." : "Pick a few people for a group."}</span>
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button disabled={picked.length === 0 || busy} onClick={() => void start()}>
            {startLabel(picked, me.id, conversations)}
          </Button>
        </>
      }
    >
      <div className="qv-newdm__field">
        {picked.map((p) => (
          <button key={p.id} type="button" className="qv-newdm__chip" aria-label={`Remove ${p.displayName}`} onClick={() => toggle(p)}>
            {p.displayName}
            {p.id === me.id ? " (you)" : ""} <Icon name="x" size={12} />
          </button>
        ))}
        <input
          ref={input}
          autoFocus
          aria-label="Search people"
          placeholder={picked.length > 0 ? "Add someone else" : "Search people by name or @handle"}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          onKeyDown={onKey}
        />
      </div>
      <div className="qv-newdm__list" ref={list}>
        {!othersExist ? (
          <p className="qv-newdm__empty">Nobody else is in this workspace yet. Share the invite code under Workspace &amp; invite.</p>
        ) : (
          <>
            {sections.recent.length > 0 ? (
              <>
                <div className="qv-people__group">Recent</div>
                <ul>{sections.recent.map(personRow)}</ul>
              </>
            ) : null}
            {sections.everyone.length > 0 ? (
              <>
                <div className="qv-people__group">{sections.everyoneTitle}</div>
                <ul>{sections.everyone.map(personRow)}</ul>
              </>
            ) : null}
            {sections.relays.length > 0 ? (
              <>
                <div className="qv-people__group">Relays</div>
                <ul>
                  {sections.relays.map((relay) => {
                    const at = index++;
                    return (
                      <li key={relay.id}>
                        <button
                          type="button"
                          data-row={at}
                          className={at === cursor ? "qv-rowbtn qv-newdm__row is-cursor" : "qv-rowbtn qv-newdm__row"}
                          onMouseEnter={() => setCursor(at)}
                          onClick={() => void openRelay(relay)}
                        >
                          <BotAvatar name={relay.name} kind={relay.kind} size={28} />
                          <span className="qv-people__text">
                            <span className="qv-people__name">{relay.name}</span>
                            <span className="qv-people__line">@{relay.handle}</span>
                          </span>
                          <Badge tone="muted">relay</Badge>
                        </button>
                      </li>
                    );
                  })}
                </ul>
              </>
            ) : null}
            {rowCount === 0 ? <p className="qv-newdm__empty">Nobody called “{search.trim()}” here.</p> : null}
          </>
        )}
      </div>
    </Modal>
  );
}
