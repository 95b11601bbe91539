import { lazy, Suspense, useMemo, type ReactNode } from "react";
import { MessageServicesContext, useMessageServices, type MessageParts } from "../conversations/host";
import type { Message } from "../api/types";
import { useFormQueue } from "../conversations/relayActions";
import { cardHasBody } from "./model";

const MessageBlocks = lazy(() => import("./MessageBlocks").then((m) => ({ default: m.MessageBlocks })));
const EventCardMessage = lazy(() => import("./MessageBlocks").then((m) => ({ default: m.EventCardMessage })));
const BotCard = lazy(() => import("./MessageBlocks").then((m) => ({ default: m.BotCard })));
const PrivateBlockForms = lazy(() => import("./PrivateBlockForms").then((m) => ({ default: m.PrivateBlockForms })));

/** Loads the private forms only once a relay has queued something for this message. */
function PrivateFormsSlot({ message }: { message: Message }) {
  const queue = useFormQueue();
  const has = queue.waiting.some((f) => f.messageId === message.id) || queue.answers.some((a) => a.messageId === message.id);
  return has ? (
    <Suspense fallback={null}>
      <PrivateBlockForms message={message} />
    </Suspense>
  ) : null;
}

/** What the blocks area draws inside message rows: blocks, relay cards and event cards. */
const blockMessageParts: Pick<MessageParts, "blocks" | "botCard" | "cardHasBody" | "eventCard" | "privateForms"> = {
  privateForms: (message) => <PrivateFormsSlot message={message} />,
  blocks: (message) => (
    <Suspense fallback={null}>
      <MessageBlocks message={message} />
    </Suspense>
  ),
  botCard: (card) => (
    <Suspense fallback={null}>
      <BotCard card={card} />
    </Suspense>
  ),
  cardHasBody,
  eventCard: (message) => (
    <Suspense fallback={null}>
      <EventCardMessage message={message} />
    </Suspense>
  ),
};

/** Gives the message rows inside it the blocks area's parts, keeping those given further out. */
export function BlockMessageParts({ children }: { children: ReactNode }) {
  const outer = useMessageServices();
  const value = useMemo(() => ({ ...outer, parts: { ...blockMessageParts, ...outer.parts } }), [outer]);
  return <MessageServicesContext.Provider value={value}>{children}</MessageServicesContext.Provider>;
}
