import { createContext, useContext, type ReactNode } from "react";
import type { SharedFile } from "./attachments";

/*
 * What the composer uses of areas that come in their own time (the server's
 * file picker, the emoji picker, scheduling, clips, slash commands). Each is
 * optional: while an area is absent its buttons are absent too.
 */

/** The files area's picker of server files. */
export interface FilePicker {
  /** Up to `max` files: new uploads and/or files already on the server; null when cancelled. */
  pick(max: number): Promise<{ uploads: File[]; files: SharedFile[] } | null>;
  /** Opens a server file full-window. */
  preview(file: SharedFile): void;
}

export interface EmojiPickerSlotProps {
  onPick: (emoji: string) => void;
  onClose: () => void;
  canAddEmoji: boolean;
  addEmojiOff: string;
}

export interface SchedulePopoverSlotProps {
  onPick: (when: Date) => void;
  onClose: () => void;
  busy: boolean;
}

export interface ClipRecorderSlotProps {
  kind: "audio" | "video";
  maxUploadBytes: number;
  onCancel: () => void;
  onDone: (file: File) => void;
}

export interface ClipPreviewSlotProps {
  file: File;
  disabled: boolean;
  onRemove: () => void;
  onRerecord: () => void;
}

export interface ComposerServices {
  filePicker?: FilePicker | null;
  emojiPicker?: (props: EmojiPickerSlotProps) => ReactNode;
  /** "When to send it" (with "Scheduled for …" wording of its own). */
  schedulePopover?: (props: SchedulePopoverSlotProps) => ReactNode;
  /** Words for a scheduled time in the note under the composer ("tomorrow at 9:00 AM"). */
  scheduledWhen?: (when: Date) => string;
  clipRecorder?: (props: ClipRecorderSlotProps) => ReactNode;
  clipPreview?: (props: ClipPreviewSlotProps) => ReactNode;
}

export const ComposerServicesContext = createContext<ComposerServices>({});

export function useComposerServices(): ComposerServices {
  return useContext(ComposerServicesContext);
}

// ---------------------------------------------------------------------------------------
// Slash commands

/** How a sent line reads: a command to run, a line escaped with "//" (sent without its first slash), or text. */
type SlashLine = { kind: "command" } | { kind: "escaped"; text: string } | { kind: "text" };

/** What the command executor may ask of the composer while a command runs. */
export interface SlashActions {
  /** Opens the file picker (or answers why files can't be attached). */
  attach(): string | void;
  /** Opens the clip recorder (or answers why not). */
  clip(video: boolean): string | void;
  /** Starts a poll (or answers why not). */
  poll(args: { question: string; options: string[] } | null): string | void;
}

/** What the command area draws above the composer (menu, hint, result panel) and may do to it. */
export interface SlashControls {
  /** The editor's plain text, as the line is read. */
  text: string;
  /** Replaces the editor's content with text, caret at the end. */
  setText(text: string): void;
  /** Clears the composer. */
  clear(): void;
  /** Sends the current text as a message, without reading it as a command. */
  sendAsText(): void;
  focus(): void;
  actions: SlashActions;
}

/**
 * The value of the commands area's hook. The composer asks it to read each
 * sent line and to run commands; the area draws its own menu and panels.
 */
export interface ComposerSlash {
  classify(text: string): SlashLine;
  run(text: string, controls: SlashControls): Promise<void>;
  /** Keys go here first while the area's menu or panel is open; true when taken. */
  onKey?(event: KeyboardEvent, controls: SlashControls): boolean;
  render?(controls: SlashControls): ReactNode;
}
