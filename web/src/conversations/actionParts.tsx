import { useMemo, type ReactNode } from "react";
import { MessageServicesContext, useMessageServices, type MessageParts } from "./host";
import { MessageHoverBar } from "./MessageActions";

/** What the conversations area draws inside message rows: the hover bar with its menu. */
const conversationMessageParts: Pick<MessageParts, "hoverBar"> = {
  hoverBar: (props) => <MessageHoverBar {...props} />,
};

/** Gives the rows inside it the hover bar, keeping any parts given further out. */
export function ConversationMessageParts({ children }: { children: ReactNode }) {
  const outer = useMessageServices();
  const value = useMemo(() => ({ ...outer, parts: { ...conversationMessageParts, ...outer.parts } }), [outer]);
  return <MessageServicesContext.Provider value={value}>{children}</MessageServicesContext.Provider>;
}
