import "./composer.css";
import { getSchema, type JSONContent } from "@tiptap/core";
import type { Schema } from "@tiptap/pm/model";
import { Selection, type Transaction } from "@tiptap/pm/state";
import { Mapping } from "@tiptap/pm/transform";
import { EditorContent, useEditor } from "@tiptap/react";
import { useCallback, useEffect, useMemo, useRef, useState, type DragEvent, type ReactNode } from "react";
import { ApiError } from "../api/request";
import { clipOf } from "../lib/clipRecord";
import { namePastedImage } from "../conversations/attachments";
import { customEmojiItems, emojiDataNow, loadEmojiData, readEmojiTone, recordEmojiUse, searchEmoji, withTone, type EmojiItem } from "../emoji/emojiData";
import { useCustomEmoji } from "../emoji/customEmoji";
import { linkPreviewUrls, renderMarkdown, suppressLinkPreviews, type RoomRef } from "../markdown";
import { Button, Icon, IconButton, useEscapeLayer, type AnyIconName } from "../ui";
import { useOptionalWorkspace } from "../workspace/context";
import {
  attachRefusal,
  chooseShared,
  chooseUploads,
  FILES_DROPPED_EVENT,
  MAX_FILES_PER_MESSAGE,
  onShareFiles,
  readFilesIntoMemory,
  takeSharedFiles,
  TOO_MANY_FILES_TEXT,
  unreadableFilesMessage,
  type AttachedNow,
  type FilesDroppedDetail,
  type SharedFile,
} from "./attachments";
import { AttachmentChips } from "./AttachmentChips";
import { composerMayTakeFocus } from "./composerFocus";
import { readDraft, writeDraft } from "./drafts";
import { FormatToolbar } from "./FormatToolbar";
import { shortcutLabel } from "./formatting";
import { LinkPopover, ShortcutsDialog } from "./LinkPopover";
import { useLinkPreviews, LinkPreviewCard } from "./linkPreviews";
import { editorHoldsMarkdown, markdownToDoc } from "./markdownIn";
import { editorToMarkdown, unescapeCommandText } from "./markdownOut";
import { AgentDisclosureNote } from "./people";
import { inCodeBlock, markdownEditorSchema, NO_HOOKS, type ComposerHooks } from "./schema";
import { SendGlyph } from "./SendGlyph";
import { scheduleWhenText } from "../schedule/words";
import { useComposerServices, type ComposerSlash, type SlashControls } from "./services";
import { EmojiSuggest, MentionMenu, RoomMenu } from "./SuggestionMenus";
import {
  mentionedAgents,
  mentionEntries,
  mentionsAnyOf,
  mentionsRoom,
  mentionTrigger,
  roomEntries,
  roomMentionConfirmText,
  roomMentionNeedsConfirm,
  SUGGESTIONS_SHOWN,
  type MentionCandidate,
  type MentionEntry,
  type RoomMentionInfo,
  type Trigger,
} from "./suggestions";

const COMPOSER_NARROW_WIDTH = 500;
const TOOLBAR_KEY = "quorvane.composer.toolbar.v1";
const PREVIEW_DELAY_MS = 450;
const OPEN_SCHEDULED_EVENT = "quorvane:open-scheduled";
const COMMAND_WITH_FILES_TEXT = "A command doesn't take files. Send the files on their own.";
const POLLS_ELSEWHERE_TEXT = "Polls are for rooms and direct messages.";
const SOURCE_NOTE = "This message has formatting the editor can't show, so you're editing its Markdown.";
const NO_ROOMS: readonly RoomRef[] = [];

export interface ComposerProps {
  placeholder?: string;
  members?: readonly MentionCandidate[];
  everyone?: RoomMentionInfo | null;
  /** Sends a text-only message; resolving to false keeps the text. */
  onSend?: (markdown: string) => Promise<unknown>;
  /** Sends uploads and/or shared files with the text; false keeps everything. */
  onSendFiles?: (
    files: File[],
    markdown: string,
    onProgress: (fraction: number) => void,
    shared?: { fileIds: string[]; confirmWider: boolean },
  ) => Promise<unknown>;
  onTyping?: (typing: boolean) => void;
  onSchedule?: (markdown: string, when: Date) => Promise<unknown>;
  shareTarget?: string;
  roomId?: string;
  wakesAgentId?: string;
  canAttach?: boolean;
  maxFileBytes?: number;
  showHint?: boolean;
  defaultValue?: string;
  draftKey?: string;
  disabled?: boolean;
  autoFocus?: boolean;
  focusKey?: unknown;
  wakes?: string;
  answers?: { name: string; handle: string; note?: string } | null;
  slash?: ComposerSlash | null;
  onCreatePoll?: (draft?: { question: string; options: string[] }) => void;
  edit?: { onCancel: () => void } | null;
  onEditLast?: () => boolean;
}

type Popover = "link" | "emoji" | "add" | "more" | "schedule" | "shortcuts";

interface SendOptions {
  confirmWider?: boolean;
  replacement?: string;
  roomConfirmed?: boolean;
  /** Skip reading the text as a command ("Send as a message"). */
  asText?: boolean;
}

let conversionSchema: Schema | null = null;
function schemaForConversion(): Schema {
  conversionSchema ??= getSchema(markdownEditorSchema({ hooks: NO_HOOKS, placeholder: "", codeBlockView: false }));
  return conversionSchema;
}

function readToolbarShown(): boolean {
  try {
    return window.localStorage.getItem(TOOLBAR_KEY) === "on";
  } catch {
    return false;
  }
}

function writeToolbarShown(shown: boolean): void {
  try {
    window.localStorage.setItem(TOOLBAR_KEY, shown ? "on" : "off");
  } catch {
    // Not remembered on this device.
  }
}

function nextFrame(run: () => void): void {
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(run);
  else setTimeout(run, 0);
}

function errorMessage(error: unknown): string {
  return error instanceof Error && error.message ? error.message : "That didn't work. Try again.";
}

/** The blocks of a plain text, for putting text into the editor as typed. */
function textContent(text: string): JSONContent {
  return {
    type: "doc",
    content: text.split("\n").map((line) => ({ type: "paragraph", content: line ? [{ type: "text", text: line }] : [] })),
  };
}

function ToolButton({
  icon,
  label,
  onClick,
  disabled,
  pressed,
  expanded,
  toggle,
}: {
  icon: AnyIconName;
  label: string;
  onClick: () => void;
  disabled?: boolean;
  pressed?: boolean;
  expanded?: boolean;
  toggle?: boolean;
}) {
  return (
    <IconButton
      icon={icon}
      label={label}
      size="sm"
      className="qv-composer__tool"
      disabled={disabled}
      aria-pressed={pressed}
      aria-expanded={expanded}
      data-popover-toggle={toggle ? "" : undefined}
      onMouseDown={(event) => event.preventDefault()}
      onClick={onClick}
    />
  );
}

function MenuEntry({ icon, label, title, onClick, disabled }: { icon: AnyIconName; label: string; title?: string; onClick: () => void; disabled?: boolean }) {
  return (
    <button type="button" role="menuitem" className="qv-menu__item qv-composer__menu-item" title={title} disabled={disabled} onClick={onClick}>
      <Icon name={icon} size={15} />
      <span>{label}</span>
    </button>
  );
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

export function Composer(props: ComposerProps) {
  const {
    placeholder = "Message",
    members = [],
    everyone,
    onSend,
    onSendFiles,
    onTyping,
    onSchedule,
    shareTarget,
    roomId,
    wakesAgentId,
    canAttach = false,
    maxFileBytes = 0,
    showHint = true,
    defaultValue = "",
    draftKey,
    disabled = false,
    autoFocus = false,
    focusKey,
    wakes,
    answers,
    slash,
    onCreatePoll,
    edit,
    onEditLast,
  } = props;
  const services = useComposerServices();
  const workspace = useOptionalWorkspace();
  const rooms = workspace?.rooms ?? NO_ROOMS;
  const editing = Boolean(edit);

  // ---------- the text ----------
  const [initial] = useState(() => {
    const text = defaultValue || (draftKey ? readDraft(draftKey) : "");
    const source = editing && text.trim() !== "" && !editorHoldsMarkdown(schemaForConversion(), text);
    return { text, source, content: text && !source ? (markdownToDoc(schemaForConversion(), text).toJSON() as JSONContent) : "" };
  });
  const sourceMode = initial.source;
  const [sourceText, setSourceText] = useState(initial.source ? initial.text : "");
  const [markdown, setMarkdown] = useState(initial.text);
  const [plain, setPlain] = useState(initial.text);

  // ---------- everything else ----------
  const [trigger, setTrigger] = useState<Trigger | null>(null);
  const [dismissedFrom, setDismissedFrom] = useState<number | null>(null);
  const [selected, setSelected] = useState(0);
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
  const [popover, setPopover] = useState<Popover | null>(null);
  const [clipKind, setClipKind] = useState<"audio" | "video" | null>(null);
  const [progress, setProgress] = useState<number | null>(null);
  const [toolbarShown, setToolbarShown] = useState(readToolbarShown);
  const [scheduledNote, setScheduledNote] = useState<string | null>(null);
  const [emojiData, setEmojiData] = useState<EmojiItem[] | null>(emojiDataNow);
  const [multiLine, setMultiLine] = useState(false);
  const [narrow, setNarrow] = useState(false);
  const [drag, setDrag] = useState<"drop" | "nodrop" | null>(null);
  const [removedPreviews, setRemovedPreviews] = useState<string[]>([]);
  const [links, setLinks] = useState<string[]>([]);

  const boxRef = useRef<HTMLDivElement>(null);
  const layerRef = useRef<HTMLDivElement>(null);
  const fileInputRef = useRef<HTMLInputElement>(null);
  const sourceRef = useRef<HTMLTextAreaElement>(null);
  const placeholderRef = useRef(placeholder);
  placeholderRef.current = placeholder;

  const setAttached = useCallback((next: AttachedNow) => {
    attachedRef.current = next;
    setAttachedState(next);
  }, []);

  const canAttachNow = Boolean(onSendFiles) && canAttach && !disabled;
  const refusal = attachRefusal(canAttach);
  const fileCount = attached.uploads.length + attached.shared.length;

  // The editor reads the composer through these hooks; they are renewed on every render.
  const hooksRef = useRef<ComposerHooks>(NO_HOOKS.current);
  const live = useRef({
    onDocChange: () => {},
    onSelection: () => {},
    onFocus: () => {},
    onBlur: () => {},
    onTransaction: (_transaction: Transaction) => {},
  });
  // What a send under way took from the box. The box stays editable meanwhile, so the sent range is
  // followed through every later change, and only it is cleared when the send succeeds.
  const sentRef = useRef<SentPart | null>(null);

  const extensions = useMemo(() => markdownEditorSchema({ hooks: hooksRef, placeholder: () => placeholderRef.current }), []);
  const editor = useEditor(
    {
      extensions,
      content: initial.content,
      editable: !disabled && !sourceMode,
      editorProps: {
        attributes: {
          class: "qv-composer__input qv-body qv-editor",
          role: "textbox",
          autocapitalize: "off",
          autocorrect: "off",
          "aria-multiline": "true",
          "aria-label": placeholder,
        },
      },
      shouldRerenderOnTransaction: false,
      onUpdate: () => live.current.onDocChange(),
      onSelectionUpdate: () => live.current.onSelection(),
      onFocus: () => live.current.onFocus(),
      onBlur: () => live.current.onBlur(),
      onTransaction: ({ transaction }) => live.current.onTransaction(transaction),
    },
    [],
  );

  const currentMarkdown = useCallback(
    () => (sourceMode ? sourceRef.current?.value ?? "" : editor ? editorToMarkdown(editor.getJSON()) : ""),
    [editor, sourceMode],
  );

  const focusEditor = useCallback(() => {
    if (sourceMode) sourceRef.current?.focus();
    else if (editor && !editor.isDestroyed) editor.commands.focus(undefined, { scrollIntoView: false });
  }, [editor, sourceMode]);

  // ---------- document changes ----------
  const measureMultiLine = useCallback(
    (text: string) => {
      if (!editor) return;
      if (text.trim() === "") {
        setMultiLine(false);
        return;
      }
      if (editor.state.doc.childCount > 1) {
        setMultiLine(true);
        return;
      }
      const dom = editor.view.dom;
      const style = window.getComputedStyle(dom);
      const padding = (parseFloat(style.paddingTop) || 0) + (parseFloat(style.paddingBottom) || 0);
      const lineHeight = parseFloat(style.lineHeight) || 24;
      if (dom.scrollHeight - padding > lineHeight * 1.5) setMultiLine(true);
    },
    [editor],
  );

  const lastMarkdown = useRef(markdown);
  live.current.onDocChange = () => {
    if (!editor) return;
    const md = editorToMarkdown(editor.getJSON());
    const text = editor.getText();
    // The room-mention question belongs to the text it was asked about.
    if (md !== lastMarkdown.current) {
      setConfirmRoom(null);
      setConfirmSchedule(null);
    }
    lastMarkdown.current = md;
    setMarkdown(md);
    setPlain(text);
    if (draftKey) writeDraft(draftKey, md);
    setTrigger(mentionTrigger(editor));
    setSelected(0);
    setScheduledNote(null);
    onTyping?.(editor.isFocused && text.trim() !== "");
    measureMultiLine(text);
  };
  live.current.onSelection = () => {
    if (editor) setTrigger(mentionTrigger(editor));
  };
  live.current.onFocus = () => {};
  live.current.onBlur = () => onTyping?.(false);
  live.current.onTransaction = (transaction) => {
    if (transaction.docChanged) sentRef.current?.mapping.appendMapping(transaction.mapping);
  };

  const onSourceChange = (text: string) => {
    if (text !== lastMarkdown.current) setConfirmRoom(null);
    lastMarkdown.current = text;
    setSourceText(text);
    setMarkdown(text);
    setPlain(text);
    setMultiLine(text.trim() !== "");
  };

  // Link addresses settle a moment after the text does.
  useEffect(() => {
    const timer = setTimeout(() => setLinks(linkPreviewUrls(markdown)), PREVIEW_DELAY_MS);
    return () => clearTimeout(timer);
  }, [markdown]);
  const previewUrls = useMemo(() => links.filter((url) => !removedPreviews.includes(url)), [links, removedPreviews]);
  const previews = useLinkPreviews(previewUrls);

  // ---------- editor settings that follow the props ----------
  useEffect(() => {
    if (!editor || editor.isDestroyed) return;
    editor.setEditable(!disabled && !sourceMode, false);
  }, [editor, disabled, sourceMode]);

  useEffect(() => {
    if (!editor || editor.isDestroyed) return;
    editor.view.dom.setAttribute("aria-label", placeholder);
    editor.view.dispatch(editor.state.tr.setMeta("addToHistory", false));
  }, [editor, placeholder]);

  const onTypingRef = useRef(onTyping);
  onTypingRef.current = onTyping;
  useEffect(() => () => onTypingRef.current?.(false), []);

  // ---------- focus ----------
  useEffect(() => {
    if (!autoFocus || disabled) return;
    nextFrame(() => {
      const target = sourceMode ? sourceRef.current : editor && !editor.isDestroyed ? editor.view.dom : null;
      if (!target) return;
      if (sourceMode) {
        target.focus();
      } else if (composerMayTakeFocus(target)) {
        editor?.commands.focus("end", { scrollIntoView: false });
      }
    });
  }, [autoFocus, focusKey, disabled, editor, sourceMode]);

  // ---------- narrow ----------
  useEffect(() => {
    const box = boxRef.current;
    if (!box || typeof ResizeObserver === "undefined") return undefined;
    const observer = new ResizeObserver((entries) => {
      const width = entries[0]?.contentRect.width ?? box.clientWidth;
      setNarrow(width > 0 && width < COMPOSER_NARROW_WIDTH);
    });
    observer.observe(box);
    return () => observer.disconnect();
  }, []);

  // ---------- attachments ----------
  const addUploads = useCallback(
    async (offered: readonly File[]) => {
      if (offered.length === 0) return;
      if (!canAttachNow) {
        setError(refusal);
        return;
      }
      const choice = chooseUploads(attachedRef.current, offered, maxFileBytes);
      const messages = [...choice.messages];
      if (choice.take.length > 0) {
        const { ok, failed } = await readFilesIntoMemory(choice.take);
        if (failed.length > 0) messages.push(unreadableFilesMessage(failed));
        const now = attachedRef.current;
        const room = Math.max(0, MAX_FILES_PER_MESSAGE - now.uploads.length - now.shared.length);
        setAttached({ uploads: [...now.uploads, ...ok.slice(0, room)], shared: now.shared });
      }
      setError(messages.length > 0 ? messages.join(" ") : null);
      focusEditor();
    },
    [canAttachNow, refusal, maxFileBytes, setAttached, focusEditor],
  );

  const addShared = useCallback(
    (records: readonly SharedFile[]) => {
      if (records.length === 0) return;
      const { shared, message } = chooseShared(attachedRef.current, records);
      if (message) {
        setError(message);
        return;
      }
      setAttached({ uploads: attachedRef.current.uploads, shared });
      setWider(null);
      focusEditor();
    },
    [setAttached, focusEditor],
  );

  // Files queued for this conversation by other views.
  const addSharedRef = useRef(addShared);
  addSharedRef.current = addShared;
  useEffect(() => {
    if (!shareTarget) return undefined;
    addSharedRef.current(takeSharedFiles(shareTarget));
    return onShareFiles((id) => {
      if (id === shareTarget) addSharedRef.current(takeSharedFiles(id));
    });
  }, [shareTarget]);

  // Files dropped anywhere on this composer's pane.
  const addUploadsRef = useRef(addUploads);
  addUploadsRef.current = addUploads;
  useEffect(() => {
    if (!canAttachNow) return undefined;
    const onDropped = (event: Event) => {
      const detail = (event as CustomEvent<FilesDroppedDetail>).detail;
      const box = boxRef.current;
      if (!detail || detail.taken || !box) return;
      let pane: HTMLElement | null = box.parentElement;
      while (pane && pane.getBoundingClientRect().height < window.innerHeight / 2) pane = pane.parentElement;
      if (!pane || !(detail.target instanceof Node) || !pane.contains(detail.target)) return;
      detail.taken = true;
      void addUploadsRef.current(detail.files);
    };
    window.addEventListener(FILES_DROPPED_EVENT, onDropped);
    return () => window.removeEventListener(FILES_DROPPED_EVENT, onDropped);
  }, [canAttachNow]);

  const pickServerFiles = async () => {
    setPopover(null);
    const picker = services.filePicker;
    if (!picker) return;
    if (!canAttachNow) {
      setError(refusal);
      return;
    }
    const room = MAX_FILES_PER_MESSAGE - attachedRef.current.uploads.length - attachedRef.current.shared.length;
    if (room <= 0) {
      setError(TOO_MANY_FILES_TEXT);
      return;
    }
    const picked = await picker.pick(room);
    if (!picked) return;
    addShared(picked.files);
    await addUploads(picked.uploads);
  };

  const openFileInput = () => {
    setPopover(null);
    if (!canAttachNow) {
      setError(refusal);
      return;
    }
    fileInputRef.current?.click();
  };

  // ---------- sending ----------
  const clearAll = useCallback(() => {
    if (sourceMode) onSourceChange("");
    else editor?.commands.clearContent(true);
    setRemovedPreviews([]);
    setLinks([]);
    setAttached({ uploads: [], shared: [] });
    setWider(null);
  }, [editor, sourceMode, setAttached]);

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

  const slashControlsRef = useRef<SlashControls | null>(null);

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
      setPopover(null);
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
      setPopover(null);
      setScheduledNote((services.scheduledWhen ?? scheduleWhenText)(when));
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      if (sentRef.current === part) sentRef.current = null;
      busyRef.current = false;
      setBusy(false);
      nextFrame(focusEditor);
    }
  };

  // ---------- suggestions ----------
  const shownTrigger = trigger && trigger.from !== dismissedFrom && !disabled ? trigger : null;
  useEffect(() => {
    if (shownTrigger?.kind !== "emoji" || emojiData) return;
    loadEmojiData().then(setEmojiData, () => undefined);
  }, [shownTrigger?.kind, emojiData]);

  const mentionItems: MentionEntry[] = useMemo(
    () => (shownTrigger?.kind === "mention" ? mentionEntries(members, shownTrigger.query, everyone) : []),
    [shownTrigger?.kind, shownTrigger?.query, members, everyone],
  );
  const roomItems = useMemo(
    () => (shownTrigger?.kind === "room" ? roomEntries(rooms, shownTrigger.query) : []),
    [shownTrigger?.kind, shownTrigger?.query, rooms],
  );
  const customEmoji = useCustomEmoji();
  // Custom emoji come first, so one wins a tie with a standard emoji.
  const emojiItems = useMemo(
    () =>
      shownTrigger?.kind === "emoji"
        ? searchEmoji([...customEmojiItems(customEmoji), ...(emojiData ?? [])], shownTrigger.query, SUGGESTIONS_SHOWN)
        : [],
    [shownTrigger?.kind, shownTrigger?.query, emojiData, customEmoji],
  );
  const itemCount =
    shownTrigger?.kind === "mention" ? mentionItems.length : shownTrigger?.kind === "room" ? roomItems.length : emojiItems.length;
  const listOpen = Boolean(shownTrigger) && itemCount > 0;

  const insertAtTrigger = (content: JSONContent[]) => {
    if (!editor || !shownTrigger) return;
    editor.chain().focus().insertContentAt({ from: shownTrigger.from, to: shownTrigger.to }, content).run();
  };

  const pick = (index: number) => {
    if (!shownTrigger) return;
    const at = Math.min(index, itemCount - 1);
    if (shownTrigger.kind === "mention") {
      const entry = mentionItems[at];
      if (!entry) return;
      insertAtTrigger([
        { type: "mention", attrs: { handle: entry.handle, kind: entry.kind, label: entry.kind === "human" ? entry.name : null } },
        { type: "text", text: " " },
      ]);
    } else if (shownTrigger.kind === "room") {
      const room = roomItems[at];
      if (!room) return;
      insertAtTrigger([{ type: "roomMention", attrs: { id: room.id, name: room.name, private: room.private } }, { type: "text", text: " " }]);
    } else {
      const item = emojiItems[at];
      if (!item) return;
      recordEmojiUse(item.emoji);
      insertAtTrigger([{ type: "text", text: item.url ? `${item.emoji} ` : withTone(item, readEmojiTone()) }]);
    }
  };

  const insertMentionSign = () => {
    setPopover(null);
    if (!editor || disabled) return;
    const { $from } = editor.state.selection;
    const before = $from.parent.textBetween(Math.max(0, $from.parentOffset - 1), $from.parentOffset, undefined, "\uFFFC");
    editor
      .chain()
      .focus()
      .insertContent(before && !/\s/.test(before) ? " @" : "@")
      .run();
  };

  // ---------- keys ----------
  const onEditorKey = (event: KeyboardEvent): boolean => {
    const mod = event.ctrlKey || event.metaKey;
    if (mod && !event.shiftKey && !event.altKey && event.key.toLowerCase() === "k") {
      event.stopPropagation();
      if (editor && !inCodeBlock(editor.state) && !editor.isActive("code")) setPopover("link");
      return true;
    }
    if (slash?.onKey && slashControlsRef.current && slash.onKey(event, slashControlsRef.current)) return true;
    if (edit && !listOpen && event.key === "Escape") {
      edit.onCancel();
      return true;
    }
    if (listOpen && shownTrigger) {
      switch (event.key) {
        case "ArrowDown":
          setSelected((n) => (n + 1) % itemCount);
          return true;
        case "ArrowUp":
          setSelected((n) => (n - 1 + itemCount) % itemCount);
          return true;
        case "Enter":
        case "Tab":
          pick(selected);
          return true;
        case "Escape":
          setDismissedFrom(shownTrigger.from);
          return true;
        default:
          break;
      }
    }
    if (event.key === "ArrowUp" && !mod && !event.shiftKey && !event.altKey && editor && onEditLast) {
      if (editor.state.doc.childCount <= 1 && editor.getText().trim() === "" && onEditLast()) return true;
    }
    return false;
  };

  hooksRef.current = {
    submit: () => {
      void sendRef.current();
      return true;
    },
    link: () => {
      setPopover("link");
      return true;
    },
    suggestionKey: onEditorKey,
    files: (files, pasted) => void addUploadsRef.current(pasted ? files.map((file, index) => namePastedImage(file, index)) : files),
    markdown: (text) => renderMarkdown(text),
  };

  // ---------- popovers ----------
  const closePopover = useCallback(() => {
    setPopover(null);
    focusEditor();
  }, [focusEditor]);

  useEscapeLayer(popover === "add" || popover === "more", closePopover);

  useEffect(() => {
    if (!popover || popover === "shortcuts") return undefined;
    const onDown = (event: MouseEvent) => {
      const target = event.target;
      if (!(target instanceof Element)) return;
      if (layerRef.current?.contains(target)) return;
      if (target.closest(".qv-modal-scrim, .qv-dt-pop, [data-popover-toggle]")) return;
      setPopover(null);
    };
    document.addEventListener("mousedown", onDown, true);
    return () => document.removeEventListener("mousedown", onDown, true);
  }, [popover]);

  const togglePopover = (which: Popover) => setPopover((current) => (current === which ? null : which));

  const toggleToolbar = () => {
    setPopover(null);
    setToolbarShown((shown) => {
      writeToolbarShown(!shown);
      return !shown;
    });
  };

  // ---------- slash commands ----------
  const slashControls: SlashControls = {
    text: plain,
    setText: (text) => {
      if (sourceMode) onSourceChange(text);
      else editor?.commands.setContent(textContent(text));
      focusEditor();
      if (!sourceMode) editor?.commands.focus("end");
    },
    clear: clearAll,
    sendAsText: () => void send({ asText: true }),
    focus: focusEditor,
    actions: {
      attach: () => {
        if (!canAttachNow) return refusal;
        if (services.filePicker) void pickServerFiles();
        else fileInputRef.current?.click();
        return undefined;
      },
      clip: (video) => {
        if (!canAttachNow) return refusal;
        if (!services.clipRecorder) return refusal;
        setClipKind(video ? "video" : "audio");
        return undefined;
      },
      poll: (args) => {
        if (!onCreatePoll) return POLLS_ELSEWHERE_TEXT;
        onCreatePoll(args ?? undefined);
        return undefined;
      },
    },
  };
  slashControlsRef.current = slashControls;

  // ---------- what sending would do ----------
  const text = markdown.trim();
  const agentsMentioned = useMemo(() => mentionedAgents(members, markdown), [members, markdown]);
  const anyoneMentioned = useMemo(() => mentionsAnyOf(markdown, members.map((m) => m.handle)), [members, markdown]);
  const showAnswers = Boolean(answers) && !wakes && !anyoneMentioned;
  const wakeList: string[] = editing
    ? []
    : wakes
      ? [wakes]
      : agentsMentioned.length > 0
        ? agentsMentioned.map((m) => m.name)
        : answers && !answers.note && text
          ? [answers.name]
          : [];
  const startsAgent = wakeList.length > 0;
  const recording = clipKind !== null;
  const nothingToSend = !text && fileCount === 0;
  const sendDisabled = nothingToSend || busy || disabled || recording;
  const inline = !editing && !multiLine && !recording && fileCount === 0 && confirmRoom === null && wider === null;
  const scheduleReason = fileCount > 0 ? "Files can't be scheduled. Send them now, or remove them to schedule the text." : !text ? "Write something to schedule." : null;
  const canSchedule = Boolean(onSchedule && services.schedulePopover);
  const clipTools = Boolean(services.clipRecorder) && !editing;
  const clipBlocked = !canAttachNow || recording || busy || fileCount > 0;
  const clipLabel = (kind: "voice" | "video") =>
    !canAttachNow ? (canAttach ? refusal : "Turn on file storage to send clips") : `Record a ${kind} clip`;

  const boxClasses = ["qv-composer__box"];
  if (canAttachNow) boxClasses.push("qv-composer__box--attachable");
  if (inline) boxClasses.push("qv-composer__box--inline");
  if (narrow) boxClasses.push("qv-composer__box--narrow");
  if (disabled) boxClasses.push("qv-composer__box--disabled");
  if (drag) boxClasses.push(`qv-composer__box--${drag}`);

  const onDragOver = (event: DragEvent) => {
    if (!Array.from(event.dataTransfer.types).includes("Files")) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = canAttachNow ? "copy" : "none";
    setDrag(canAttachNow ? "drop" : "nodrop");
  };
  const onDragLeave = (event: DragEvent) => {
    const next = event.relatedTarget;
    if (next instanceof Node && boxRef.current?.contains(next)) return;
    setDrag(null);
  };
  const onDrop = (event: DragEvent) => {
    const handled = event.defaultPrevented;
    setDrag(null);
    if (!Array.from(event.dataTransfer.types).includes("Files")) return;
    event.preventDefault();
    if (!handled) void addUploads(Array.from(event.dataTransfer.files));
  };

  // ---------- drawing ----------
  let suggestionList: ReactNode = null;
  if (listOpen && shownTrigger) {
    const at = Math.min(selected, itemCount - 1);
    suggestionList =
      shownTrigger.kind === "mention" ? (
        <MentionMenu members={mentionItems} selected={at} onPick={(entry) => pick(mentionItems.indexOf(entry))} />
      ) : shownTrigger.kind === "room" ? (
        <RoomMenu rooms={roomItems} selected={at} onPick={(room) => pick(roomItems.indexOf(room))} />
      ) : (
        <EmojiSuggest items={emojiItems} selected={at} tone={readEmojiTone()} onPick={(item) => pick(emojiItems.indexOf(item))} />
      );
  }

  const popoverLayer = (
    <div className="qv-composer__popovers" ref={layerRef}>
      {popover === "link" && editor ? <LinkPopover editor={editor} onClose={() => setPopover(null)} /> : null}
      {popover === "emoji" && services.emojiPicker
        ? services.emojiPicker({
            onPick: (emoji) => {
              editor?.chain().focus().insertContent(emoji.startsWith(":") ? `${emoji} ` : emoji).run();
              setPopover(null);
            },
            onClose: closePopover,
            canAddEmoji: canAttach,
            addEmojiOff: "File storage isn't set up. Ask a workspace owner.",
          })
        : null}
      {popover === "schedule" && services.schedulePopover
        ? services.schedulePopover({ onPick: (when) => void schedule(when), onClose: closePopover, busy })
        : null}
      {popover === "add" ? (
        <div className="qv-menu qv-composer__menu" role="menu" aria-label="Add" style={{ width: 240 }}>
          {onSendFiles ? (
            <MenuEntry icon="upload" label="Upload from your computer" title={canAttachNow ? "Send files from this computer" : refusal} onClick={openFileInput} />
          ) : null}
          {onSendFiles && services.filePicker ? (
            <MenuEntry
              icon="paperclip"
              label="Attach a file…"
              title={canAttachNow ? "Attach files already in Quorvane, or new ones" : refusal}
              onClick={() => void pickServerFiles()}
            />
          ) : null}
          {onCreatePoll ? (
            <MenuEntry
              icon="list-checks"
              label="Create a poll"
              onClick={() => {
                setPopover(null);
                onCreatePoll();
              }}
            />
          ) : null}
        </div>
      ) : null}
      {popover === "more" ? (
        <div className="qv-menu qv-composer__menu" role="menu" aria-label="More" style={{ width: 250 }}>
          {narrow && services.emojiPicker ? <MenuEntry icon="smile" label="Emoji" onClick={() => setPopover("emoji")} /> : null}
          {narrow ? <MenuEntry icon="at-sign" label="Mention someone" onClick={insertMentionSign} /> : null}
          {narrow && clipTools ? (
            <>
              <MenuEntry icon="mic" label={clipLabel("voice")} disabled={clipBlocked} onClick={() => { setPopover(null); setClipKind("audio"); }} />
              <MenuEntry icon="video" label={clipLabel("video")} disabled={clipBlocked} onClick={() => { setPopover(null); setClipKind("video"); }} />
            </>
          ) : null}
          <MenuEntry icon="keyboard" label="Keyboard shortcuts" onClick={() => setPopover("shortcuts")} />
          <MenuEntry icon="type" label={toolbarShown ? "Hide formatting" : "Show formatting"} onClick={toggleToolbar} />
          {canSchedule ? (
            <MenuEntry
              icon="calendar-clock"
              label="Schedule message…"
              title={scheduleReason ?? undefined}
              disabled={busy || disabled || scheduleReason !== null}
              onClick={() => setPopover("schedule")}
            />
          ) : null}
        </div>
      ) : null}
    </div>
  );

  const clipFile = attached.uploads.length === 1 && clipOf(attached.uploads[0]!) ? attached.uploads[0]! : null;

  return (
    <div className={editing ? "qv-composer qv-composer--edit" : "qv-composer"}>
      <div className="qv-composer__above">
        {suggestionList}
        {slash?.render ? slash.render(slashControls) : null}
        {popoverLayer}
        {popover === "shortcuts" ? <ShortcutsDialog onClose={closePopover} /> : null}
        {error ? (
          <p className="qv-field__error qv-composer__error" role="alert">
            {error}
          </p>
        ) : null}
      </div>

      <div
        ref={boxRef}
        className={boxClasses.join(" ")}
        onDragEnter={onDragOver}
        onDragOver={onDragOver}
        onDragLeave={onDragLeave}
        onDrop={onDrop}
      >
        {drag ? (
          <div className="qv-composer__dropnote" aria-hidden="true">
            <Icon name={drag === "drop" ? "paperclip" : "circle-slash"} size={16} />
            <span>{drag === "drop" ? "Drop to attach" : refusal}</span>
          </div>
        ) : null}
        {toolbarShown && !sourceMode ? <FormatToolbar editor={editor} onLink={() => setPopover("link")} disabled={disabled} languageBox={false} /> : null}
        {confirmRoom !== null ? (
          <div className="qv-composer__confirm" role="alertdialog" aria-label="Notify everyone?">
            <span>{roomMentionConfirmText(confirmRoom)}</span>
            <Button size="sm" onClick={() => void (confirmSchedule ? schedule(confirmSchedule, true) : send({ roomConfirmed: true }))}>
              {confirmSchedule ? "Schedule" : "Send"}
            </Button>
            <Button size="sm" variant="ghost" onClick={() => { setConfirmRoom(null); setConfirmSchedule(null); focusEditor(); }}>
              Cancel
            </Button>
          </div>
        ) : null}
        {wider !== null ? (
          <div className="qv-composer__confirm" role="alertdialog" aria-label="Share with more people?">
            <span>{wider}</span>
            <Button size="sm" onClick={() => void send({ confirmWider: true })}>
              Send
            </Button>
            <Button size="sm" variant="ghost" onClick={() => { setWider(null); focusEditor(); }}>
              Cancel
            </Button>
          </div>
        ) : null}
        {clipFile && services.clipPreview ? (
          <div className="qv-attach-chips">
            {services.clipPreview({
              file: clipFile,
              disabled: busy,
              onRemove: () => setAttached({ uploads: [], shared: [] }),
              onRerecord: () => {
                setAttached({ uploads: [], shared: [] });
                setClipKind(clipOf(clipFile)?.meta.kind === "video_clip" ? "video" : "audio");
              },
            })}
          </div>
        ) : (
          <AttachmentChips
            uploads={attached.uploads}
            shared={attached.shared}
            progress={progress}
            busy={busy}
            onRemoveUpload={(file) => setAttached({ uploads: attachedRef.current.uploads.filter((f) => f !== file), shared: attachedRef.current.shared })}
            onRemoveShared={(file) => setAttached({ uploads: attachedRef.current.uploads, shared: attachedRef.current.shared.filter((f) => f.id !== file.id) })}
            onOpenShared={services.filePicker ? (file) => services.filePicker?.preview(file) : undefined}
          />
        )}
        {recording && services.clipRecorder
          ? services.clipRecorder({
              kind: clipKind,
              maxUploadBytes: maxFileBytes,
              onCancel: () => {
                setClipKind(null);
                focusEditor();
              },
              onDone: (file) => {
                setAttached({ uploads: [file], shared: [] });
                setClipKind(null);
                focusEditor();
              },
            })
          : null}
        {!recording && previews.length > 0 ? (
          <div className="qv-composer__unfurls" aria-label="Link previews">
            {previews.map((preview) => (
              <LinkPreviewCard
                key={preview.url}
                preview={preview}
                compact
                onRemove={() => setRemovedPreviews((list) => (list.includes(preview.url) ? list : [...list, preview.url]))}
              />
            ))}
          </div>
        ) : null}
        <div className="qv-composer__editor" hidden={recording}>
          {sourceMode ? (
            <>
              <textarea
                ref={sourceRef}
                className="qv-composer__input qv-composer__source"
                aria-label={placeholder}
                placeholder={placeholder}
                value={sourceText}
                disabled={disabled}
                rows={Math.min(12, Math.max(3, sourceText.split("\n").length))}
                onChange={(event) => onSourceChange(event.target.value)}
                onKeyDown={(event) => {
                  if (event.key === "Enter" && !event.shiftKey) {
                    event.preventDefault();
                    void send();
                  } else if (event.key === "Escape" && edit) {
                    event.preventDefault();
                    edit.onCancel();
                  }
                }}
              />
              <p className="qv-composer__source-note">{SOURCE_NOTE}</p>
            </>
          ) : (
            <EditorContent editor={editor} />
          )}
        </div>
        <div className="qv-composer__bar">
          <div className="qv-composer__tools">
            {onSendFiles || onCreatePoll ? (
              <ToolButton
                icon="plus"
                label={onCreatePoll ? "Add a file or a poll" : "Add a file"}
                expanded={popover === "add"}
                toggle
                disabled={disabled}
                onClick={() => togglePopover("add")}
              />
            ) : null}
            {!sourceMode ? (
              <ToolButton icon="type" label={toolbarShown ? "Hide formatting" : "Show formatting"} pressed={toolbarShown} onClick={toggleToolbar} />
            ) : null}
            {!narrow && services.emojiPicker ? (
              <ToolButton icon="smile" label="Emoji" expanded={popover === "emoji"} toggle disabled={disabled} onClick={() => togglePopover("emoji")} />
            ) : null}
            {!narrow && !sourceMode ? <ToolButton icon="at-sign" label="Mention someone" disabled={disabled} onClick={insertMentionSign} /> : null}
            {!narrow && clipTools ? (
              <>
                <ToolButton icon="mic" label={clipLabel("voice")} disabled={clipBlocked} onClick={() => setClipKind("audio")} />
                <ToolButton icon="video" label={clipLabel("video")} disabled={clipBlocked} onClick={() => setClipKind("video")} />
              </>
            ) : null}
            <ToolButton icon="ellipsis" label="More" expanded={popover === "more"} toggle onClick={() => togglePopover("more")} />
            <input
              ref={fileInputRef}
              type="file"
              multiple
              hidden
              onChange={(event) => {
                const chosen = Array.from(event.target.files ?? []);
                event.target.value = "";
                void addUploads(chosen);
              }}
            />
          </div>
          <div className="qv-composer__actions">
            {!editing && showAnswers && answers ? (
              <span
                className={answers.note ? "qv-composer__answers qv-composer__answers--off" : "qv-composer__answers"}
                title={
                  answers.note
                    ? `@${answers.handle} answers here, but ${answers.note}: mention another agent`
                    : `@${answers.handle} answers here. Mention someone to send it to them instead`
                }
              >
                <Icon name="sparkle" size={13} />
                {showHint ? (
                  <span>
                    {` @${answers.handle} answers here`}
                    {answers.note ? ` · ${answers.note}` : ""}
                  </span>
                ) : null}
              </span>
            ) : !editing && startsAgent ? (
              <span className="qv-composer__wakes">{`${wakeList.join(" & ")} will start`}</span>
            ) : null}
            {editing ? (
              <div className="qv-composer__edit-actions">
                <Button variant="ghost" size="sm" onClick={() => edit?.onCancel()}>
                  Cancel
                </Button>
                <Button size="sm" disabled={!text || busy || disabled} aria-busy={busy || undefined} onClick={() => void send()}>
                  Save
                </Button>
              </div>
            ) : (
              <div className={["qv-send-group", startsAgent ? "qv-send-group--agent" : "", sendDisabled ? "qv-send-group--off" : ""].filter(Boolean).join(" ")}>
                <button
                  type="button"
                  className={startsAgent ? "qv-send qv-send--agent" : "qv-send"}
                  title={startsAgent ? "Send and start the agent" : "Send"}
                  aria-label={startsAgent ? "Send and start the agent" : "Send"}
                  aria-busy={busy || undefined}
                  disabled={sendDisabled}
                  onMouseDown={(event) => event.preventDefault()}
                  onClick={() => void send()}
                >
                  <SendGlyph launch={launch} />
                </button>
                {canSchedule ? (
                  <button
                    type="button"
                    className="qv-send__more"
                    title={scheduleReason ?? "Schedule for later"}
                    aria-label="Schedule for later"
                    aria-expanded={popover === "schedule"}
                    data-popover-toggle=""
                    disabled={busy || disabled || scheduleReason !== null}
                    onClick={() => togglePopover("schedule")}
                  >
                    <Icon name="chevron-down" size={14} />
                  </button>
                ) : null}
              </div>
            )}
          </div>
        </div>
      </div>

      {(roomId || wakesAgentId) && text ? (
        <AgentDisclosureNote
          agentIds={[...(wakesAgentId ? [wakesAgentId] : []), ...agentsMentioned.map((m) => m.id).filter((id) => id !== wakesAgentId)]}
          roomId={roomId ?? null}
        />
      ) : null}
      {scheduledNote ? (
        <p className="qv-composer__scheduled">
          <Icon name="calendar-check" size={14} />
          <span>{` Scheduled for ${scheduledNote}.`}</span>
          <button type="button" className="qv-linkbtn" onClick={() => window.dispatchEvent(new CustomEvent(OPEN_SCHEDULED_EVENT))}>
            See scheduled messages
          </button>
        </p>
      ) : null}
      {editing ? (
        <p className="qv-composer__edit-hint">
          <kbd className="qv-kbd">Enter</kbd> save · <kbd className="qv-kbd">Esc</kbd> cancel · <kbd className="qv-kbd">{shortcutLabel("Shift", "Enter")}</kbd> new line
        </p>
      ) : null}
    </div>
  );
}
