import { lazy, Suspense, useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from "react";
import { createPortal } from "react-dom";
import { hasFeature } from "../api/features";
import type { Member } from "../api/types";
import { EmojiGlyph } from "../emoji/EmojiGlyph";
import { Avatar, Badge, Button, Icon, useEscapeLayer } from "../ui";
import { useWorkspace } from "../workspace/context";
import { CARD_HEIGHT_GUESS, CARD_WIDTH, placeCard } from "./cardPlacement";
import { localTimeText, zoneLabel } from "./localTime";
import { presenceOf, usePresenceSnapshot, type PresenceState } from "./presence";
import type { OpenCard } from "./cardPlacement";
import { activeStatus, capitalized, statusUntilText } from "./status";
import "./profile.css";
import "../knowledge/knowledge.css";

const BioSummary = lazy(() => import("../knowledge/bios").then((m) => ({ default: m.BioSummary })));

const CLOCK_MS = 30_000;
const AGENTS_SHOWN = 3;

const PRESENCE_LINE: Partial<Record<PresenceState, string>> = { online: "Active", away: "Away", offline: "Offline" };

/** The agents a person owns themselves (not the workspace's), still in the workspace. */
export function ownedAgents(members: Record<string, Member>, ownerId: string): Member[] {
  return Object.values(members).filter(
    (m) => m.kind === "agent" && !m.removedAt && m.agent?.ownerMemberId === ownerId && m.agent?.ownership !== "workspace",
  );
}

export interface MemberCardProps {
  card: OpenCard;
  onClose(): void;
  onPointerEnter(): void;
  onPointerLeave(): void;
  onMessage(memberId: string): void;
  onOpenAgent(memberId: string): void;
  onEditProfile(): void;
}

/** A member's profile card beside what opened it. */
export default function MemberCard({ card, onClose, onPointerEnter, onPointerLeave, onMessage, onOpenAgent, onEditProfile }: MemberCardProps) {
  const ws = useWorkspace();
  const presence = usePresenceSnapshot();
  const member = ws.state.members[card.memberId];
  const box = useRef<HTMLDivElement>(null);
  const [now, setNow] = useState(() => Date.now());
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  const [allAgents, setAllAgents] = useState(false);

  useEffect(() => {
    const timer = window.setInterval(() => setNow(Date.now()), CLOCK_MS);
    return () => window.clearInterval(timer);
  }, []);

  // Placed beside the anchor, again when the window or the card changes size.
  useLayoutEffect(() => {
    const measure = () => {
      const height = box.current?.offsetHeight || CARD_HEIGHT_GUESS;
      setPlace(placeCard(card.anchor.getBoundingClientRect(), height, { width: window.innerWidth, height: window.innerHeight }));
    };
    measure();
    window.addEventListener("resize", measure);
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    if (box.current) observer?.observe(box.current);
    return () => {
      window.removeEventListener("resize", measure);
      observer?.disconnect();
    };
  }, [card.anchor]);

  // A clicked card takes the focus; Escape and a press outside close it.
  useEscapeLayer(true, onClose);
  useEffect(() => {
    if (!card.brief) box.current?.focus({ preventScroll: true });
    const onDown = (event: PointerEvent) => {
      const target = event.target as Node;
      if (box.current?.contains(target) || card.anchor.contains(target)) return;
      onClose();
    };
    document.addEventListener("pointerdown", onDown, true);
    return () => document.removeEventListener("pointerdown", onDown, true);
  }, [card, onClose]);

  if (!member) return null;
  const isMe = member.id === ws.me.id;
  const name = member.displayName || (isMe ? "Your name" : "");
  const agent = member.kind === "agent";
  const online = agent ? (presence ? ws.agentOnline(member.id) : null) : null;
  const presenceState: PresenceState = agent ? (online === null ? "unknown" : online ? "online" : "offline") : presenceOf(presence, member.id);
  const presenceLine = PRESENCE_LINE[presenceState];

  const style: CSSProperties = place ? { left: place.left, top: place.top, width: CARD_WIDTH } : { left: -10_000, top: 0, width: CARD_WIDTH };
  const classes = ["qv-pcard"];
  if (card.brief) classes.push("qv-pcard--brief");

  return createPortal(
    <div
      ref={box}
      className={classes.join(" ")}
      role="dialog"
      aria-label={`${name}'s profile`}
      tabIndex={-1}
      style={style}
      onPointerEnter={onPointerEnter}
      onPointerLeave={onPointerLeave}
    >
      <div className="qv-pcard__head">
        <Avatar name={name} handle={member.handle} kind={member.kind} photo={agent ? undefined : member.photoUrl ?? null} size={72} />
        <div className="qv-pcard__who">
          <div className="qv-pcard__name">
            {name}
            {agent ? <Badge tone="agent" /> : member.role === "owner" ? <Badge tone="muted">owner</Badge> : null}
          </div>
          <div className="qv-pcard__handle">
            @{member.handle}
            {!agent && member.pronouns ? ` · ${member.pronouns}` : ""}
          </div>
          {presenceLine ? (
            <div className={`qv-pcard__presence is-${presenceState}`}>
              <span className="qv-pcard__dot" aria-hidden="true" />
              {presenceLine}
            </div>
          ) : null}
        </div>
      </div>
      {agent ? <AgentBody member={member} now={now} /> : <PersonBody member={member} isMe={isMe} now={now} brief={card.brief} showAll={allAgents} onShowAll={() => setAllAgents(true)} onOpenAgent={onOpenAgent} />}
      {!agent && !card.brief && hasFeature(ws.state.workspace, "knowledge") ? (
        <Suspense fallback={null}>
          <div className="qv-pcard__bio">
            <BioSummary memberId={member.id} onNavigate={onClose} />
          </div>
        </Suspense>
      ) : null}
      {!agent ? (
        <div className="qv-pcard__actions">
          {isMe ? (
            <Button variant="secondary" size="sm" icon="pencil" onClick={onEditProfile}>
              Edit your profile
            </Button>
          ) : (
            <Button variant="secondary" size="sm" icon="message-square" onClick={() => onMessage(member.id)}>
              Message
            </Button>
          )}
        </div>
      ) : null}
    </div>,
    document.body,
  );
}

function LocalTime({ zone, now }: { zone: string | undefined; now: number }) {
  const text = localTimeText(zone, now);
  if (!text || !zone) return null;
  return (
    <div className="qv-pcard__line">
      <Icon name="clock" size={14} />
      <span>
        {text} <span className="qv-pcard__zone">({zoneLabel(zone, now)})</span>
      </span>
    </div>
  );
}

interface PersonBodyProps {
  member: Member;
  isMe: boolean;
  now: number;
  brief: boolean;
  showAll: boolean;
  onShowAll(): void;
  onOpenAgent(memberId: string): void;
}

function PersonBody({ member, isMe, now, brief, showAll, onShowAll, onOpenAgent }: PersonBodyProps) {
  const { state } = useWorkspace();
  const status = activeStatus(member.status, now);
  const until = status ? statusUntilText(status.expiresAt, now) : null;
  const agents = ownedAgents(state.members, member.id);
  const shownAgents = showAll ? agents : agents.slice(0, AGENTS_SHOWN);
  const empty = !member.title && !member.about && !member.timeZone && !isMe;
  const firstName = member.displayName.split(/\s+/)[0] || member.displayName;

  return (
    <div className="qv-pcard__body">
      {status ? (
        <div className="qv-pcard__status">
          {status.emoji ? <EmojiGlyph emoji={status.emoji} /> : null}
          <span>
            <span className="qv-pcard__status-text">{status.text || "Status set"}</span>
            {until ? <span className="qv-pcard__until">{capitalized(until)}</span> : null}
          </span>
        </div>
      ) : null}
      {member.title ? <div className="qv-pcard__title">{member.title}</div> : null}
      <LocalTime zone={member.timeZone} now={now} />
      {member.about ? (
        <p className={brief ? "qv-pcard__about qv-pcard__about--clamped" : "qv-pcard__about"} title={brief ? member.about : undefined}>
          {member.about}
        </p>
      ) : null}
      {agents.length > 0 ? (
        <div className="qv-pcard__agents">
          <div className="qv-pcard__label">{agents.length === 1 ? "Their agent" : `Their agents · ${agents.length}`}</div>
          <div className="qv-pcard__agentlist">
            {shownAgents.map((agent) => (
              <button
                key={agent.id}
                type="button"
                className="qv-pcard__agent"
                title={(agent.agent?.["purpose"] as string | undefined) || agent.displayName}
                onClick={() => onOpenAgent(agent.id)}
              >
                <Avatar name={agent.displayName} handle={agent.handle} kind="agent" size={18} />
                {agent.displayName}
              </button>
            ))}
            {!showAll && agents.length > AGENTS_SHOWN ? (
              <button type="button" className="qv-pcard__more" onClick={onShowAll}>
                +{agents.length - AGENTS_SHOWN} more
              </button>
            ) : null}
          </div>
        </div>
      ) : null}
      {empty ? <p className="qv-pcard__empty">{firstName} hasn't filled in a profile yet.</p> : null}
    </div>
  );
}

function AgentBody({ member, now }: { member: Member; now: number }) {
  const ws = useWorkspace();
  const purpose = (member.agent?.["purpose"] as string | undefined) || member.about;
  const owner = member.agent?.ownerMemberId ? ws.state.members[member.agent.ownerMemberId] : undefined;
  const ownedByMe = owner?.id === ws.me.id;
  return (
    <div className="qv-pcard__body">
      <p className={purpose ? "qv-pcard__about" : "qv-pcard__about qv-pcard__about--none"}>{purpose || "No purpose written down yet."}</p>
      {owner ? (
        <div className="qv-pcard__owner">
          <Avatar name={owner.displayName} handle={owner.handle} photo={owner.photoUrl ?? null} size={20} />
          <span>{ownedByMe ? "Yours" : `Owned by ${owner.displayName}`}</span>
        </div>
      ) : null}
      {owner && !ownedByMe ? <LocalTime zone={owner.timeZone} now={now} /> : null}
    </div>
  );
}
