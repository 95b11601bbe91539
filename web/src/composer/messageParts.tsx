import { useMemo, type ReactNode } from "react";
import { MessageServicesContext, useMessageServices, type EditorProps, type MessageParts } from "../conversations/host";
import { Composer } from "./Composer";
import { MessageLinkPreviews } from "./linkPreviews";
import { useMentionCandidates } from "./people";

/** The inline editor that replaces a message while its author edits it. */
function MessageEditor({ initial, placeholder, onSend, onCancel }: EditorProps) {
  const members = useMentionCandidates();
  return (
    <Composer
      edit={{ onCancel }}
      defaultValue={initial}
      placeholder={placeholder}
      members={members}
      autoFocus
      onSend={async (markdown) => {
        onSend(markdown);
      }}
    />
  );
}

/** What the composer area draws inside message rows: the edit box and link previews. */
const composerMessageParts: Pick<MessageParts, "editor" | "linkPreviews"> = {
  editor: (props) => <MessageEditor {...props} />,
  linkPreviews: ({ urls, onRemove }) => <MessageLinkPreviews urls={urls} onRemove={onRemove} />,
};

/** Gives the message rows inside it the composer's parts, keeping any parts given further out. */
export function ComposerMessageParts({ children }: { children: ReactNode }) {
  const outer = useMessageServices();
  const value = useMemo(() => ({ ...outer, parts: { ...composerMessageParts, ...outer.parts } }), [outer]);
  return <MessageServicesContext.Provider value={value}>{children}</MessageServicesContext.Provider>;
}
