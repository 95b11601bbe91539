import { useEffect, useRef, useState } from "react";
import type { Conversation, Member } from "../api/types";
import { Avatar, Badge, Button, Icon } from "../ui";
import { useDismiss } from "../ui/useDismiss";
import { useWorkspace } from "../workspace/context";
import { normalizeSearch, participantsOf, participantsSummary } from "./dmRules";
import "./actions.css";

export interface ParticipantsPopoverProps {
  conversation: Conversation;
  onInvite?: () => void;
  onDetails?: () => void;
  onAgent?: (agent: Member) => void;
  onOpen?: () => void;
}

const FACES = 5;

/** The faces of a conversation's people and agents; pressing them lists everyone. */
export function ParticipantsPopover({ conversation, onInvite, onDetails, onAgent, onOpen }: ParticipantsPopoverProps) {
  const ws = useWorkspace();
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState("");
  const box = useRef<HTMLDivElement>(null);
  const participants = participantsOf(conversation, (id) => ws.member(id));
  const summary = participantsSummary(participants);
  const everyone = [...participants.people, ...participants.agents];

  useDismiss(open, () => setOpen(false), box);
  // A different conversation closes the panel.
  useEffect(() => {
    setOpen(false);
    setSearch("");
  }, [conversation.id]);

  const needle = normalizeSearch(search);
  const matches = (m: Member) => !needle || m.displayName.toLowerCase().includes(needle) || m.handle.toLowerCase().includes(needle);
  const people = participants.people.filter(matches);
  const agents = participants.agents.filter(matches);

  const row = (m: Member) => {
    const agent = m.kind === "agent";
    const content = (
      <>
        <Avatar name={m.displayName} handle={m.handle} kind={m.kind} memberId={m.id} photo={m.photoUrl} size={28} />
        <span className="qv-people__text">
          <span className="qv-people__name">
            {m.displayName}
            {m.id === ws.me.id ? " · you" : ""}
          </span>
          <span className="qv-people__line">
            @{m.handle}
            {agent ? ` · ${ws.agentOnline(m.id) ? "Computer online" : "Computer offline"}` : ""}
          </span>
        </span>
        {agent ? <Badge tone="agent">Agent</Badge> : m.role === "owner" ? <Badge tone="muted">owner</Badge> : null}
      </>
    );
    return agent && onAgent ? (
      <li key={m.id}>
        <button
          type="button"
          className="qv-rowbtn qv-people__row"
          onClick={() => {
            setOpen(false);
            onAgent(m);
          }}
        >
          {content}
        </button>
      </li>
    ) : (
      <li key={m.id} className="qv-people__row">
        {content}
      </li>
    );
  };

  return (
    <div className="qv-people" ref={box}>
      <button
        type="button"
        className="qv-people__trigger"
        title={`View participants · ${summary}`}
        aria-label={`View participants · ${summary}`}
        aria-expanded={open}
        onClick={() => {
          if (!open) onOpen?.();
          setOpen(!open);
        }}
      >
        {everyone.length === 0 ? (
          "Participants"
        ) : (
          <span className="qv-people__faces">
            {everyone.slice(0, FACES).map((m) => (
              <Avatar key={m.id} name={m.displayName} handle={m.handle} kind={m.kind} memberId={m.id} photo={m.photoUrl} size={22} />
            ))}
            {everyone.length > FACES ? <span className="qv-people__rest">+{everyone.length - FACES}</span> : null}
          </span>
        )}
      </button>
      {open ? (
        <div className="qv-people__panel qv-popover" role="dialog" aria-label="Conversation participants">
          <div className="qv-people__head">
            <strong>{conversation.kind === "room" ? `In #${conversation.name}` : "In this conversation"}</strong>
            <span className="qv-people__summary">{summary}</span>
          </div>
          <label className="qv-people__search">
            <Icon name="search" size={14} />
            <input autoFocus placeholder="Find a person or agent" aria-label="Find a person or agent" value={search} onChange={(e) => setSearch(e.target.value)} />
          </label>
          <div className="qv-people__list">
            {people.length > 0 ? (
              <>
                <div className="qv-people__group">People</div>
                <ul>{people.map(row)}</ul>
              </>
            ) : null}
            {agents.length > 0 ? (
              <>
                <div className="qv-people__group">Agents</div>
                <ul>{agents.map(row)}</ul>
              </>
            ) : null}
            {people.length + agents.length === 0 ? (
              <p className="qv-people__empty">{needle ? `No participants match “${search.trim()}”.` : "No participants to show."}</p>
            ) : null}
          </div>
          {(onInvite && !conversation.archivedAt) || onDetails ? (
            <div className="qv-people__foot">
              {onInvite && !conversation.archivedAt ? (
                <Button
                  size="sm"
                  variant="secondary"
                  icon="user-plus"
                  onClick={() => {
                    setOpen(false);
                    onInvite();
                  }}
                >
                  Invite people
                </Button>
              ) : null}
              {onDetails ? (
                <Button
                  size="sm"
                  variant="ghost"
                  onClick={() => {
                    setOpen(false);
                    onDetails();
                  }}
                >
                  Room details
                </Button>
              ) : null}
            </div>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}
