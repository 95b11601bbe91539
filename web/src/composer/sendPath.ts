import type { Editor } from "@tiptap/core";
import { Selection } from "@tiptap/pm/state";
import { Mapping } from "@tiptap/pm/transform";
import { useCallback, useRef, useState, type RefObject } from "react";
import { ApiError } from "../api/request";
import { suppressLinkPreviews } from "../markdown";
import { scheduleWhenText } from "../schedule/words";
import type { AttachedNow, SharedFile } from "./attachments";
import { nextFrame } from "./ComposerEditor";
import { unescapeCommandText } from "./markdownOut";
import type { ComposerSlash, SlashControls } from "./services";
import { mentionsRoom, roomMentionNeedsConfirm, type RoomMentionInfo } from "./suggestions";

/*
 * The composer's send path: what a send or a scheduling takes from the box, the checks it passes
 * first (commands, the whole-room question, sharing wider), and clearing what was sent.
 */

const COMMAND_WITH_FILES_TEXT = "A command doesn't take files. Send the files on their own.";

/** Sends uploads and/or shared files with the text; false keeps everything. */
export type SendFiles = (
  files: File[],
  markdown: string,
  onProgress: (fraction: number) => void,
  shared?: { fileIds: string[]; confirmWider: boolean },
) => Promise<unknown>;

export interface SendOptions {
  confirmWider?: boolean;
  replacement?: string;
  roomConfirmed?: boolean;
  /** Skip reading the text as a command ("Send as a message"). */
  asText?: boolean;
}

function errorMessage(error: unknown): string {
  return error instanceof Error && error.message ? error.message : "That didn't work. Try again.";
}

/** The part of the box a send took: its range in the document as it was, followed by `mapping`. */
interface SentPart {
  mapping: Mapping;
  from: number;
  to: number;
  /** The source text as it was, in source mode. */
  source: string;
  uploads: File[];
  shared: SharedFile[];
}

export interface SendPathOptions {
  editor: Editor | null;
  sourceMode: boolean;
  sourceRef: RefObject<HTMLTextAreaElement | null>;
  onSourceChange: (text: string) => void;
  currentMarkdown: () => string;
  focusEditor: () => void;
  /** Link previews taken out of the text; sending keeps them out. */
  removedPreviews: readonly string[];
  /** Forgets the link previews of a cleared box. */
  clearPreviews: () => void;
  slash?: ComposerSlash | null;
  slashControlsRef: RefObject<SlashControls | null>;
  everyone?: RoomMentionInfo | null;
  disabled: boolean;
  onSend?: (markdown: string) => Promise<unknown>;
  onSendFiles?: SendFiles;
  onTyping?: (typing: boolean) => void;
  onSchedule?: (markdown: string, when: Date) => Promise<unknown>;
  scheduledWhen?: (when: Date) => string;
  /** Closes the composer's popover (a scheduling done, or waiting for the room question). */
  hidePopover: () => void;
}

export function useSendPath({
  editor,
  sourceMode,
  sourceRef,
  onSourceChange,
  currentMarkdown,
  focusEditor,
  removedPreviews,
  clearPreviews,
  slash,
  slashControlsRef,
  everyone,
  disabled,
  onSend,
  onSendFiles,
  onTyping,
  onSchedule,
  scheduledWhen,
  hidePopover,
}: SendPathOptions) {
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const [launch, setLaunch] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [attached, setAttachedState] = useState<AttachedNow>({ uploads: [], shared: [] });
  const attachedRef = useRef(attached);
  const [confirmRoom, setConfirmRoom] = useState<number | null>(null);
  /** The moment a scheduling waits for while the room mention is confirmed. */
  const [confirmSchedule, setConfirmSchedule] = useState<Date | null>(null);
  const [wider, setWider] = useState<string | null>(null);
  const [progress, setProgress] = useState<number | null>(null);
  const [scheduledNote, setScheduledNote] = useState<string | null>(null);

  const setAttached = useCallback((next: AttachedNow) => {
    attachedRef.current = next;
    setAttachedState(next);
  }, []);

  const fileCount = attached.uploads.length + attached.shared.length;

  // What a send under way took from the box. The box stays editable meanwhile, so the sent range is
  // followed through every later change, and only it is cleared when the send succeeds.
  const sentRef = useRef<SentPart | null>(null);

  const clearAll = useCallback(() => {
    if (sourceMode) onSourceChange("");
    else editor?.commands.clearContent(true);
    clearPreviews();
    setAttached({ uploads: [], shared: [] });
    setWider(null);
  }, [editor, sourceMode, onSourceChange, setAttached, clearPreviews]);

  /** Notes what a send or scheduling takes: the whole text and the files attached now. */
  const takeSent = (): SentPart => {
    const doc = editor && !editor.isDestroyed ? editor.state.doc : null;
    const part: SentPart = {
      mapping: new Mapping(),
      from: doc ? Selection.atStart(doc).from : 0,
      to: doc ? Selection.atEnd(doc).to : 0,
      source: sourceMode ? (sourceRef.current?.value ?? "") : "",
      uploads: [...attachedRef.current.uploads],
      shared: [...attachedRef.current.shared],
    };
    sentRef.current = part;
    return part;
  };

  /** Clears what was sent; whatever was typed or attached since stays, in the box and in the draft. */
  const clearSent = (part: SentPart) => {
    if (sentRef.current === part) sentRef.current = null;
    const now = attachedRef.current;
    const uploads = now.uploads.filter((file) => !part.uploads.includes(file));
    const shared = now.shared.filter((file) => !part.shared.includes(file));
    let rest: string;
    if (sourceMode) {
      const text = sourceRef.current?.value ?? "";
      rest = text.startsWith(part.source) ? text.slice(part.source.length).replace(/^\s+/, "") : text;
      if (rest !== text) onSourceChange(rest);
    } else if (editor && !editor.isDestroyed) {
      if (part.mapping.maps.length === 0) {
        editor.commands.clearContent(true);
      } else {
        // Text typed right before or after the sent range isn't part of it.
        const from = part.mapping.map(part.from, 1);
        const to = part.mapping.map(part.to, -1);
        if (from < to) editor.view.dispatch(editor.state.tr.delete(from, to));
      }
      rest = editor.getText();
    } else {
      rest = "";
    }
    if (rest.trim() === "" && uploads.length === 0 && shared.length === 0) {
      clearAll();
      return;
    }
    setAttached({ uploads, shared });
    setWider(null);
  };

  const send = async (options: SendOptions = {}): Promise<void> => {
    let text = (options.replacement ?? currentMarkdown()).trim();
    const files = attachedRef.current;
    if (slash && options.replacement === undefined && !options.confirmWider && !options.asText) {
      const line = slash.classify(text);
      if (line.kind === "command") {
        if (files.uploads.length > 0 || files.shared.length > 0) {
          setError(COMMAND_WITH_FILES_TEXT);
          return;
        }
        if (slashControlsRef.current) await slash.run(unescapeCommandText(text), slashControlsRef.current);
        return;
      }
      if (line.kind === "escaped") text = text.replace(/^\s*\//, "");
    }
    if (options.replacement === undefined && removedPreviews.length > 0) text = suppressLinkPreviews(text, removedPreviews);
    const hasFiles = files.uploads.length > 0 || files.shared.length > 0;
    if ((!text && !hasFiles) || busyRef.current || disabled) return;
    if (everyone && !options.roomConfirmed && roomMentionNeedsConfirm(everyone.people) && mentionsRoom(text)) {
      setConfirmRoom(everyone.people);
      return;
    }

    setConfirmRoom(null);
    onTyping?.(false);
    busyRef.current = true;
    setBusy(true);
    setLaunch((n) => n + 1);
    setError(null);
    setWider(null);
    const shared = files.shared.length > 0 ? { fileIds: files.shared.map((file) => file.id), confirmWider: Boolean(options.confirmWider) } : undefined;
    const part = takeSent();
    try {
      let answer: unknown;
      if (hasFiles && onSendFiles) {
        if (files.uploads.length > 0) setProgress(0);
        answer = await onSendFiles([...files.uploads], text, (fraction) => setProgress(fraction), shared);
      } else if (onSend) {
        answer = await onSend(text);
      } else {
        answer = false;
      }
      if (answer !== false) clearSent(part);
    } catch (failure) {
      if (failure instanceof ApiError && failure.status === 409 && shared) setWider(failure.message);
      else setError(errorMessage(failure));
    } finally {
      if (sentRef.current === part) sentRef.current = null;
      busyRef.current = false;
      setBusy(false);
      setProgress(null);
      nextFrame(focusEditor);
    }
  };
  const sendRef = useRef(send);
  sendRef.current = send;

  // Scheduling passes the checks of sending now: removed previews stay removed and a
  // whole-room mention is confirmed first.
  const schedule = async (when: Date, roomConfirmed = false) => {
    if (!onSchedule) return;
    let text = currentMarkdown().trim();
    if (!text || fileCount > 0 || busyRef.current) return;
    if (removedPreviews.length > 0) text = suppressLinkPreviews(text, removedPreviews);
    if (everyone && !roomConfirmed && roomMentionNeedsConfirm(everyone.people) && mentionsRoom(text)) {
      hidePopover();
      setConfirmSchedule(when);
      setConfirmRoom(everyone.people);
      return;
    }
    setConfirmRoom(null);
    setConfirmSchedule(null);
    busyRef.current = true;
    setBusy(true);
    const part = takeSent();
    try {
      await onSchedule(text, when);
      clearSent(part);
      hidePopover();
      setScheduledNote((scheduledWhen ?? scheduleWhenText)(when));
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      if (sentRef.current === part) sentRef.current = null;
      busyRef.current = false;
      setBusy(false);
      nextFrame(focusEditor);
    }
  };

  return {
    busy,
    launch,
    error,
    setError,
    attached,
    attachedRef,
    setAttached,
    fileCount,
    confirmRoom,
    setConfirmRoom,
    confirmSchedule,
    setConfirmSchedule,
    wider,
    setWider,
    progress,
    scheduledNote,
    setScheduledNote,
    sentRef,
    clearAll,
    send,
    sendRef,
    schedule,
  };
}
