import { useMemo } from "react";
import { hasFeature } from "../api/features";
import type { Conversation, Message } from "../api/types";
import { OPEN_CONVERSATION_EVENT } from "../workspace/navigation";
import { modKeyLabel } from "../lib/shell";
import { Avatar, Icon, type IconName } from "../ui";
import { useWorkspace, type WorkspaceValue } from "../workspace/context";
import "../workspace/workspace.css";

/** The user's direct message with themself. */
export function isNotesConversation(conversation: Conversation | null | undefined): boolean {
  return conversation?.purpose === "notes";
}

export interface Notes {
  available: boolean;
  conversation: Conversation | undefined;
  get(): Promise<Conversation>;
  open(): Promise<void>;
  save(message: Message): Promise<unknown>;
  write(text: string): Promise<Conversation>;
}

/** The notes conversation: the one held, else the server's (made on first use). */
export async function notesConversation(ws: WorkspaceValue): Promise<Conversation> {
  const held = ws.state.conversations.values().find(isNotesConversation);
  if (held) return held;
  const answer = (await ws.api.openNotes()) as Conversation;
  ws.upsertConversation(answer);
  return answer;
}

export function useNotes(): Notes {
  const ws = useWorkspace();
  const conversation = useMemo(() => ws.state.conversations.values().find(isNotesConversation), [ws.state.conversations]);
  const available = hasFeature(ws.state.workspace, "notes");
  return useMemo(
    () => ({
      available,
      conversation,
      get: () => notesConversation(ws),
      open: async () => {
        const notes = await notesConversation(ws);
        window.dispatchEvent(new CustomEvent(OPEN_CONVERSATION_EVENT, { detail: { id: notes.id } }));
      },
      save: async (message: Message) => {
        await notesConversation(ws);
        return (await ws.api.saveToNotes(message.id)) as unknown;
      },
      write: async (text: string) => {
        const notes = await notesConversation(ws);
        await ws.send(notes.id, text);
        return notes;
      },
    }),
    [available, conversation, ws],
  );
}

const TIPS: { icon: IconName; text: React.ReactNode }[] = [
  { icon: "pencil", text: "Draft a message before you send it somewhere, or think out loud." },
  { icon: "list", text: "Keep a list of what you're doing today." },
  { icon: "link", text: "Drop links and files you want to come back to. Links show their preview." },
  {
    icon: "forward",
    text: (
      <>
        Send yourself any message from its <strong>⋯</strong> menu: it keeps a link back to where it was.
      </>
    ),
  },
  {
    icon: "keyboard",
    text: (
      <>
        Press <kbd>{modKeyLabel.replace(/\+$/, "")}</kbd>
        <kbd>⇧</kbd>
        <kbd>N</kbd> anywhere to message yourself without leaving where you are.
      </>
    ),
  },
];

/** What the notes conversation shows while it holds nothing. */
export function SelfDmEmptyState() {
  const { me } = useWorkspace();
  return (
    <div className="qv-convempty qv-selfdm">
      <Avatar name={me.displayName} handle={me.handle} photo={me.photoUrl ?? null} size={44} />
      <h3 className="qv-convempty__title">This is your space.</h3>
      <p>A direct message with yourself. Only you can see it, and nothing here notifies anyone.</p>
      <ul className="qv-selfdm__tips">
        {TIPS.map((tip, index) => (
          <li key={index}>
            <Icon name={tip.icon} size={15} />
            <span>{tip.text}</span>
          </li>
        ))}
      </ul>
    </div>
  );
}
