import { useEffect, useId, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import type { Member, Message, Reaction } from "../api/types";
import { findEmoji, isCustomEmojiCode, loadEmojiData } from "../emoji/emojiData";
import { Avatar, BotAvatar, useEscapeLayer, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { placeReactionCard, REACTION_CARD_LIMIT, reactionToSend, reactorsText } from "./messagePartRules";

/*
 * One chip per emoji under a message: a click adds or takes back the user's
 * reaction; hovering or focusing shows who reacted.
 */

const SHOW_AFTER_MS = 260;
const HIDE_AFTER_MS = 90;

function ReactionGlyph({ emoji }: { emoji: string }) {
  if (isCustomEmojiCode(emoji)) {
    return (
      <span className="qv-emoji-custom" data-emoji={emoji.slice(1, -1)} title={emoji}>
        {emoji}
      </span>
    );
  }
  return <span className="qv-emoji-char">{emoji}</span>;
}

function cardTitle(emoji: string): string {
  if (isCustomEmojiCode(emoji)) return emoji;
  const item = findEmoji(emoji);
  if (!item) return "Reaction";
  return item.shortcodes[0] ? `:${item.shortcodes[0]}:` : item.name;
}

export function ReactionChip({ message, reaction, readOnly }: { message: Message; reaction: Reaction; readOnly: boolean }) {
  const ws = useWorkspace();
  const toast = useToast();
  const chip = useRef<HTMLButtonElement>(null);
  const card = useRef<HTMLDivElement>(null);
  const id = useId();
  const [open, setOpen] = useState(false);
  const [place, setPlace] = useState<{ top: number; left: number; arrow: number; above: boolean } | null>(null);
  const [title, setTitle] = useState(() => cardTitle(reaction.emoji));
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const memberIds = reaction.memberIds ?? [];
  const relays = reaction.relays ?? [];
  const mine = memberIds.includes(ws.me.id);
  const others = memberIds.filter((m) => m !== ws.me.id);
  const names = [...others.map((m) => ws.displayName(m)), ...relays.map((r) => r.name)];
  const count = memberIds.length + relays.length;
  const text = reactorsText(names, mine);
  const people = [...(mine ? [ws.me.id] : []), ...others];

  const later = (run: () => void, ms: number) => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(run, ms);
  };
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);

  useEffect(() => {
    if (!open) return;
    let current = true;
    loadEmojiData().then(
      () => current && setTitle(cardTitle(reaction.emoji)),
      () => undefined,
    );
    const close = () => setOpen(false);
    window.addEventListener("scroll", close, true);
    window.addEventListener("resize", close);
    return () => {
      current = false;
      window.removeEventListener("scroll", close, true);
      window.removeEventListener("resize", close);
    };
  }, [open, reaction.emoji]);
  useEscapeLayer(open, () => setOpen(false));

  useLayoutEffect(() => {
    if (!open) {
      setPlace(null);
      return;
    }
    const box = chip.current?.getBoundingClientRect();
    const size = card.current?.getBoundingClientRect();
    if (!box || !size) return;
    setPlace(placeReactionCard({ top: box.top, bottom: box.bottom, left: box.left, width: box.width }, { width: size.width, height: size.height }, { width: window.innerWidth, height: window.innerHeight }));
  }, [open, count, title]);

  const react = () => {
    if (readOnly) return;
    setOpen(false);
    ws.api.react(message.id, reactionToSend(message.reactions ?? [], reaction.emoji, ws.me.id)).catch((failure: unknown) => toast(failure instanceof Error ? failure.message : String(failure), { tone: "danger" }));
  };

  const shownPeople = people.slice(0, REACTION_CARD_LIMIT);
  const shownRelays = relays.slice(0, Math.max(0, REACTION_CARD_LIMIT - shownPeople.length));
  const more = people.length + relays.length - shownPeople.length - shownRelays.length;
  const classes = ["qv-rx-card"];
  if (!place) classes.push("is-measuring");
  else if (!place.above) classes.push("is-below");

  return (
    <>
      <button
        ref={chip}
        type="button"
        className={mine ? "qv-reaction qv-reaction--mine" : "qv-reaction"}
        aria-pressed={mine}
        aria-disabled={readOnly || undefined}
        aria-label={`${reaction.emoji} ${count}, ${text}`}
        aria-describedby={open ? id : undefined}
        style={readOnly ? { cursor: "default" } : undefined}
        onClick={react}
        onMouseEnter={() => later(() => setOpen(true), SHOW_AFTER_MS)}
        onMouseLeave={() => later(() => setOpen(false), HIDE_AFTER_MS)}
        onFocus={() => setOpen(true)}
        onBlur={() => setOpen(false)}
      >
        <ReactionGlyph emoji={reaction.emoji} />
        <span className="qv-reaction__count">{count}</span>
      </button>
      {open
        ? createPortal(
            <div
              ref={card}
              id={id}
              role="tooltip"
              className={classes.join(" ")}
              style={{ top: place?.top ?? 0, left: place?.left ?? 0, "--arrow": `${place?.arrow ?? 0}px` } as React.CSSProperties}
            >
              <div className="qv-rx-card__head">
                <span className="qv-rx-card__glyph">
                  <ReactionGlyph emoji={reaction.emoji} />
                </span>
                <span>
                  <b>{title}</b>
                  <span className="qv-rx-card__who">{text}</span>
                </span>
              </div>
              <ul className="qv-rx-card__list">
                {shownPeople.map((memberId) => {
                  const member: Member | undefined = ws.member(memberId);
                  return (
                    <li key={memberId}>
                      <Avatar name={member?.displayName ?? "?"} handle={member?.handle} kind={member?.kind} memberId={memberId} photo={member?.photoUrl} size={22} />
                      <span>{memberId === ws.me.id ? "You" : (member?.displayName ?? "Removed member")}</span>
                      {member?.kind === "agent" ? <span className="qv-rx-card__tag">agent</span> : null}
                    </li>
                  );
                })}
                {shownRelays.map((relay, index) => (
                  <li key={`relay-${index}`}>
                    <BotAvatar name={relay.name} size={22} />
                    <span>{relay.name}</span>
                    <span className="qv-rx-card__tag">relay</span>
                  </li>
                ))}
              </ul>
              {more > 0 ? <div className="qv-rx-card__more">and {more} more</div> : null}
              {!readOnly ? <div className="qv-rx-card__foot">{mine ? "Click to take yours back" : "Click to add yours"}</div> : null}
            </div>,
            document.body,
          )
        : null}
    </>
  );
}
