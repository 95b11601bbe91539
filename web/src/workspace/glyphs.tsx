import type { CSSProperties } from "react";
import type { Conversation, Member } from "../api/types";
import { roomColour } from "../ui/roomColours";
import { Avatar, BotAvatar, Icon, RoomIcon } from "../ui";
import "./workspace.css";

/*
 * Small pictures the sidebar, the headers and the search share: a room's
 * tile and the faces of a direct message.
 */

export function RoomTile({
  conversation,
  size = 20,
  muted,
  archived,
}: {
  conversation: Pick<Conversation, "icon" | "color" | "private"> & { id?: string };
  size?: number;
  muted?: boolean;
  archived?: boolean;
}) {
  const classes = ["qv-roomtile"];
  if (archived) classes.push("qv-roomtile--archived");
  else if (muted) classes.push("qv-roomtile--muted");
  // Every room has a colour: the one chosen, else one picked from its id.
  const style: CSSProperties & Record<string, string | number> = { width: size, height: size };
  if (!archived && !muted && (conversation.id || conversation.color)) {
    const colour = roomColour({ id: conversation.id ?? "", color: conversation.color });
    style["--rt"] = colour;
    style["--rt-soft"] = withAlpha(colour, 0.28);
    style["--rt-faint"] = withAlpha(colour, 0.16);
  }
  return (
    <span className={classes.join(" ")} style={style} aria-hidden="true">
      <RoomIcon icon={conversation.icon} size={Math.round(size * 0.72)} />
      {conversation.private ? (
        <span className="qv-roomtile__lock">
          <Icon name="lock" size={Math.max(8, Math.round(size * 0.42))} />
        </span>
      ) : null}
    </span>
  );
}

/** A "#RRGGBB" colour with an alpha (the engine has no color-mix). */
function withAlpha(hex: string, alpha: number): string {
  const n = parseInt(hex.slice(1), 16);
  return `rgba(${(n >> 16) & 255}, ${(n >> 8) & 255}, ${n & 255}, ${alpha})`;
}

/** A lock titled "Private room" for a private room, else "#". */
export function RoomLockGlyph({ conversation, size = 13 }: { conversation: Pick<Conversation, "private">; size?: number }) {
  if (!conversation.private) return <span className="qv-roomlock">#</span>;
  return (
    <span className="qv-roomlock" title="Private room">
      <Icon name="lock" size={size} />
    </span>
  );
}

/** The faces of a direct message: one avatar, two overlapping, or the relay's. */
export function PairAvatar({ others, size = 20, relay }: { others: readonly Member[]; size?: number; relay?: { name: string; kind?: string } | null }) {
  if (relay) return <BotAvatar name={relay.name} kind={relay.kind} size={size} />;
  if (others.length === 0) return <Avatar name="?" size={size} />;
  const [first, second] = others;
  if (!second) {
    return <Avatar name={first!.displayName} handle={first!.handle} kind={first!.kind} memberId={first!.id} photo={first!.photoUrl} size={size} />;
  }
  const small = Math.round(size * 0.72);
  return (
    <span className="qv-pairavatar" style={{ width: size, height: size }}>
      <span className="qv-pairavatar__back">
        <Avatar name={second.displayName} handle={second.handle} kind={second.kind} memberId={second.id} photo={second.photoUrl} size={small} />
      </span>
      <span className="qv-pairavatar__front">
        <Avatar name={first!.displayName} handle={first!.handle} kind={first!.kind} memberId={first!.id} photo={first!.photoUrl} size={small} />
      </span>
    </span>
  );
}
