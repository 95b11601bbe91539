import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { BotAvatar, Button, useEscapeLayer, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { FEED_RELAY_TEXT, FEED_SERVICE_INFO, isFeedService } from "./feeds";
import { relayCardPosition, useOpenRelayDm, useRelays, type RelayDirectoryEntry } from "./relays";
import "./relays.css";

/* A relay's card beside its name in a conversation, and the one listener that opens it. */

const CARD_WIDTH = 288;

function kindText(kind: string): string {
  if (kind === "github") return "Posts what happens on GitHub in the rooms that follow a repository.";
  if (isFeedService(kind)) return FEED_RELAY_TEXT[kind];
  return "No description.";
}

function RelayCard({ relay, anchor, onClose }: { relay: RelayDirectoryEntry; anchor: HTMLElement; onClose: () => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const openDm = useOpenRelayDm();
  const card = useRef<HTMLDivElement>(null);
  const [height, setHeight] = useState(200);
  const [opening, setOpening] = useState(false);
  const rect = anchor.getBoundingClientRect();
  const place = relayCardPosition(rect, { width: window.innerWidth, height: window.innerHeight }, height, CARD_WIDTH);

  useLayoutEffect(() => {
    if (card.current) setHeight(card.current.offsetHeight || 200);
    card.current?.focus();
  }, []);

  useEscapeLayer(true, onClose);
  useEffect(() => {
    const onDown = (event: PointerEvent) => {
      const target = event.target as Node | null;
      if (target && (card.current?.contains(target) || anchor.contains(target))) return;
      onClose();
    };
    document.addEventListener("pointerdown", onDown, true);
    return () => document.removeEventListener("pointerdown", onDown, true);
  }, [anchor, onClose]);

  let origin: string | null = null;
  if (relay.fromWorkspace) origin = `Installed from ${relay.fromWorkspace}.`;
  else if (relay.createdBy) origin = relay.createdBy === ws.me.id ? "You made it." : `Made by ${ws.displayName(relay.createdBy)}.`;
  else if (relay.kind === "github") origin = "The workspace's GitHub relay.";
  else if (isFeedService(relay.kind)) origin = `The workspace's ${FEED_SERVICE_INFO[relay.kind].label} relay.`;

  const message = async () => {
    setOpening(true);
    try {
      await openDm(relay.id);
      onClose();
    } catch (failure) {
      toast(failure instanceof Error ? failure.message : "That didn't work.", { tone: "danger" });
      setOpening(false);
    }
  };

  return createPortal(
    <div
      ref={card}
      className="qv-relay-card"
      role="dialog"
      aria-label={`${relay.name}, a relay`}
      tabIndex={-1}
      style={{ left: place.left, top: place.top, width: CARD_WIDTH }}
    >
      <div className="qv-relay-card__head">
        <BotAvatar name={relay.name} kind={relay.kind} size={44} />
        <div className="qv-relay-card__who">
          <strong>{relay.name}</strong>
          <span className="qv-relay-card__handle">
            @{relay.handle} <span className="qv-bt-tag">relay</span>
          </span>
        </div>
      </div>
      <p className="qv-relay-card__about" title={relay.description || undefined}>
        {relay.description || kindText(relay.kind)}
      </p>
      {origin ? <p className="qv-relay-card__origin">{origin}</p> : null}
      {relay.takesDms ? (
        <Button size="sm" disabled={opening} onClick={() => void message()}>
          Message
        </Button>
      ) : null}
    </div>,
    document.body,
  );
}

/** Mounted once: a click on an element carrying data-relay-id opens that relay's card. */
export function RelayPopoverHost() {
  const relays = useRelays();
  const [open, setOpen] = useState<{ relay: RelayDirectoryEntry; anchor: HTMLElement } | null>(null);
  const latest = useRef({ relays, open });
  latest.current = { relays, open };

  useEffect(() => {
    const onClick = (event: MouseEvent) => {
      if (event.defaultPrevented || event.button !== 0) return;
      const target = event.target instanceof Element ? event.target.closest<HTMLElement>("[data-relay-id]") : null;
      if (!target) return;
      const relay = latest.current.relays.find((r) => r.id === target.dataset.relayId);
      if (!relay) return;
      event.preventDefault();
      setOpen((now) => (now && now.anchor === target ? null : { relay, anchor: target }));
    };
    document.addEventListener("click", onClick);
    return () => document.removeEventListener("click", onClick);
  }, []);

  if (!open) return null;
  return <RelayCard key={open.relay.id} relay={open.relay} anchor={open.anchor} onClose={() => setOpen(null)} />;
}
