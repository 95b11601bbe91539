import type { Conversation, Member } from "../api/types";
import { Avatar, BotAvatar, Icon, RoomIcon } from "../ui";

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
  conversation: Pick<Conversation, "icon" | "color" | "private">;
  size?: number;
  muted?: boolean;
  archived?: boolean;
}) {
  const classes = ["qv-roomtile"];
  if (muted) classes.push("qv-roomtile--muted");
  if (archived) classes.push("qv-roomtile--archived");
  if (conversation.color) classes.push(`qv-roomtile--${conversation.color}`);
  return (
    <span className={classes.join(" ")} style={{ width: size, height: size }} aria-hidden="true">
      <RoomIcon icon={conversation.icon} size={Math.round(size * 0.72)} />
      {conversation.private ? (
        <span className="qv-roomtile__lock">
          <Icon name="lock" size={Math.max(8, Math.round(size * 0.42))} />
        </span>
      ) : null}
    </span>
  );
}

/** "#" for a public room, a lock for a private one. */
export function RoomLockGlyph({ conversation, size = 14 }: { conversation: Pick<Conversation, "private">; size?: number }) {
  return <Icon name={conversation.private ? "lock" : "hash"} size={size} />;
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
