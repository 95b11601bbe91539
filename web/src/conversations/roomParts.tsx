import { lazy, Suspense, useMemo, useState, type ReactNode } from "react";
import type { Conversation, Message } from "../api/types";
import { useWorkspace } from "../workspace/context";
import { MessageServicesContext, useMessageServices, type MessageParts } from "./host";
import { RoomAgentEventLine } from "./mentionCheck";
import { ReactionChip } from "./reactions";
import { GuidelineDialog } from "./roomLazy";

const PollCard = lazy(() => import("./polls").then((m) => ({ default: m.PollCard })));
const HeldKnowledgeNotice = lazy(() => import("../knowledge/HeldKnowledge").then((m) => ({ default: m.HeldKnowledgeNotice })));

function GuidelineLine({ message }: { message: Message }) {
  const ws = useWorkspace();
  const [open, setOpen] = useState(false);
  const conversation: Conversation | undefined = ws.state.conversations.get(message.roomId) ?? ws.state.archived[message.roomId];
  return (
    <>
      <RoomAgentEventLine message={message} onViewGuideline={conversation?.guideline ? () => setOpen(true) : undefined} />
      {open && conversation ? (
        <Suspense fallback={null}>
          <GuidelineDialog conversation={conversation} onClose={() => setOpen(false)} />
        </Suspense>
      ) : null}
    </>
  );
}

/** What the rooms area draws inside message rows: reaction chips, poll cards and its system lines. */
const roomMessageParts: Pick<MessageParts, "pollCard" | "reactionChip" | "systemCard"> = {
  pollCard: (message) => (
    <Suspense fallback={null}>
      <PollCard message={message} />
    </Suspense>
  ),
  reactionChip: (reaction, message, readOnly) => <ReactionChip message={message} reaction={reaction} readOnly={readOnly} />,
  systemCard: (message) => {
    const event = message.system?.event;
    if (event === "guideline_updated" || event === "responder_changed") return <GuidelineLine message={message} />;
    if (event === "knowledge_held") {
      return (
        <Suspense fallback={null}>
          <HeldKnowledgeNotice message={message} />
        </Suspense>
      );
    }
    return undefined;
  },
};

/** Gives the message rows inside it the rooms area's parts, keeping those given further out. */
export function RoomMessageParts({ children }: { children: ReactNode }) {
  const outer = useMessageServices();
  const value = useMemo(() => {
    const outerCard = outer.parts?.systemCard;
    const systemCard = (message: Message) => roomMessageParts.systemCard!(message) ?? outerCard?.(message);
    return { ...outer, parts: { ...roomMessageParts, ...outer.parts, systemCard } };
  }, [outer]);
  return <MessageServicesContext.Provider value={value}>{children}</MessageServicesContext.Provider>;
}
