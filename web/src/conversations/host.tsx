import { createContext, useContext, type ReactNode } from "react";
import type { Attachment, Message, Reaction, Run } from "../api/types";

export interface HoverBarProps {
  message: Message;
  onReply?: () => void;
  onShare?: () => void;
  onEdit?: () => void;
  watching: boolean;
  note: boolean;
}

export interface EditorProps {
  message: Message;
  initial: string;
  placeholder: string;
  onSend: (text: string) => void;
  onCancel: () => void;
}

export interface FilePreview {
  has: (item: Attachment) => boolean;
  render: (item: Attachment, open: () => void) => ReactNode;
}

/**
 * Parts of a message that other areas draw. Each is optional: while an area
 * is missing its part is simply absent, and a message whose body it would
 * replace shows its text body instead.
 */
export interface MessageParts {
  /** Cards drawn instead of the body. */
  appCard?: (message: Message) => ReactNode;
  pollCard?: (message: Message) => ReactNode;
  voiceCallCard?: (message: Message) => ReactNode;
  huddleCard?: (message: Message) => ReactNode;
  meetingCard?: (message: Message) => ReactNode;
  /** Rich blocks, a relay's or agent's card and a relay's event card, drawn with the attachments. */
  blocks?: (message: Message) => ReactNode;
  botCard?: (card: unknown) => ReactNode;
  cardHasBody?: (card: unknown) => boolean;
  eventCard?: (message: Message) => ReactNode;
  /** Link previews of a message; `onRemove` is given only to the author. */
  linkPreviews?: (props: { message: Message; urls: string[]; onRemove?: (url: string) => void }) => ReactNode;
  clipPlayer?: (item: Attachment) => ReactNode;
  filePreview?: FilePreview | null;
  fileIcon?: (item: Attachment, size: number) => ReactNode;
  openFile?: (message: Message, list: Attachment[], item: Attachment) => void;
  /** Under-message parts, in their order. */
  voiceClip?: (message: Message) => ReactNode;
  automationTag?: (message: Message) => ReactNode;
  runDetails?: (message: Message) => ReactNode;
  todoMarker?: (message: Message) => ReactNode;
  privateForms?: (message: Message) => ReactNode;
  reactionChip?: (reaction: Reaction, message: Message, readOnly: boolean) => ReactNode;
  /** A run request waiting on a message. */
  runCard?: (run: Run) => ReactNode;
  hoverBar?: (props: HoverBarProps) => ReactNode;
  editor?: (props: EditorProps) => ReactNode;
  statusEmoji?: (handle: string) => ReactNode;
  /** Cards of system events that other areas own; nothing for events they don't know. */
  systemCard?: (message: Message) => ReactNode | undefined;
  /** Opens a direct message with a member (profile cards); absent when that can't be done. */
  messageDirectly?: (memberId: string) => void;
  /** Opens a to-do; absent without the to-dos. */
  openTodo?: (todoId: string) => void;
}

/** What the message views take from areas other than the workspace store. */
export interface MessageServices {
  /** The appearance setting that groups a person's consecutive messages (on by default). */
  grouping?: boolean;
  parts?: MessageParts;
}

export const MessageServicesContext = createContext<MessageServices>({});

export function useMessageServices(): MessageServices {
  return useContext(MessageServicesContext);
}

export function useMessageParts(): MessageParts {
  return useContext(MessageServicesContext).parts ?? NO_PARTS;
}

const NO_PARTS: MessageParts = {};
