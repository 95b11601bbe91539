import { lazy, Suspense, useMemo, type ReactNode } from "react";
import { MessageServicesContext, useMessageServices, type MessageParts } from "../conversations/host";
import { cardHasBody } from "./model";

const MessageBlocks = lazy(() => import("./MessageBlocks").then((m) => ({ default: m.MessageBlocks })));
const EventCardMessage = lazy(() => import("./MessageBlocks").then((m) => ({ default: m.EventCardMessage })));
const BotCard = lazy(() => import("./MessageBlocks").then((m) => ({ default: m.BotCard })));

/** What the blocks area draws inside message rows: blocks, relay cards and event cards. */
export const blockMessageParts: Pick<MessageParts, "blocks" | "botCard" | "cardHasBody" | "eventCard"> = {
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
