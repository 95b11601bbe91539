import "./composer.css";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { clipOf } from "../lib/clipRecord";
import { namePastedImage } from "../conversations/attachments";
import { linkPreviewUrls, renderMarkdown, type RoomRef } from "../markdown";
import { Button, Icon } from "../ui";
import { useOptionalWorkspace } from "../workspace/context";
import { attachRefusal } from "./attachments";
import { AttachmentChips } from "./AttachmentChips";
import { ComposerEditor, textContent, useComposerEditor } from "./ComposerEditor";
import { ComposerPopovers, ComposerTools, useComposerMenus, type ClipTools } from "./ComposerMenus";
import { FormatToolbar } from "./FormatToolbar";
import { shortcutLabel } from "./formatting";
import { ShortcutsDialog } from "./LinkPopover";
import { useLinkPreviews, LinkPreviewCard } from "./linkPreviews";
import { AgentDisclosureNote } from "./people";
import { inCodeBlock, mentionTrigger } from "./schema";
import { SendGlyph } from "./SendGlyph";
import { useSendPath, type SendFiles } from "./sendPath";
import { useComposerServices, type ComposerSlash, type SlashControls } from "./services";
import {
  mentionedAgents,
  mentionsAnyOf,
  roomMentionConfirmText,
  type MentionCandidate,
  type RoomMentionInfo,
} from "./suggestions";
import { useAttachments } from "./useAttachments";
import { useSuggestions } from "./useSuggestions";

/*
 * The message composer: its editor (`ComposerEditor`), its send path (`sendPath`), its menus
 * (`ComposerMenus`), the suggestion lists and the files it takes, put together in one box.
 */

const COMPOSER_NARROW_WIDTH = 500;
const PREVIEW_DELAY_MS = 450;
const OPEN_SCHEDULED_EVENT = "quorvane:open-scheduled";
const POLLS_ELSEWHERE_TEXT = "Polls are for rooms and direct messages.";
const NO_ROOMS: readonly RoomRef[] = [];

export interface ComposerProps {
  placeholder?: string;
  members?: readonly MentionCandidate[];
  everyone?: RoomMentionInfo | null;
  /** Sends a text-only message; resolving to false keeps the text. */
  onSend?: (markdown: string) => Promise<unknown>;
  /** Sends uploads and/or shared files with the text; false keeps everything. */
  onSendFiles?: SendFiles;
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

export function ComposerBody(props: ComposerProps) {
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
  const {
    editor,
    sourceMode,
    sourceText,
    sourceRef,
    markdown,
    plain,
    multiLine,
    hooksRef,
    reactions,
    currentMarkdown,
    focusEditor,
    onSourceChange,
  } = useComposerEditor({ placeholder, defaultValue, draftKey, editing, disabled, autoFocus, focusKey, onTyping });

  // ---------- everything else ----------
  const [clipKind, setClipKind] = useState<"audio" | "video" | null>(null);
  const [narrow, setNarrow] = useState(false);
  const [removedPreviews, setRemovedPreviews] = useState<string[]>([]);
  const [links, setLinks] = useState<string[]>([]);

  const boxRef = useRef<HTMLDivElement>(null);
  const slashControlsRef = useRef<SlashControls | null>(null);

  const menus = useComposerMenus({ editor, disabled, focusEditor });
  const { popover, setPopover, closePopover, togglePopover, toolbarShown } = menus;
  const hidePopover = useCallback(() => setPopover(null), [setPopover]);

  // ---------- sending ----------
  const clearPreviews = useCallback(() => {
    setRemovedPreviews([]);
    setLinks([]);
  }, []);
  const {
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
  } = useSendPath({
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
    scheduledWhen: services.scheduledWhen,
    hidePopover,
  });

  const canAttachNow = Boolean(onSendFiles) && canAttach && !disabled;
  const refusal = attachRefusal(canAttach);

  // ---------- attachments ----------
  const { fileInputRef, addUploads, addUploadsRef, pickServerFiles, openFileInput, drag, onDragOver, onDragLeave, onDrop } = useAttachments({
    canAttachNow,
    refusal,
    maxFileBytes,
    attachedRef,
    setAttached,
    setError,
    setWider,
    focusEditor,
    shareTarget,
    boxRef,
    filePicker: services.filePicker,
    hidePopover,
  });

  // ---------- suggestions ----------
  const suggestions = useSuggestions({ editor, disabled, members, everyone, rooms });
  const { setTrigger, setSelected, listOpen } = suggestions;

  // ---------- document changes ----------
  reactions.current = {
    docChanged: (changed, differs) => {
      // The room-mention question belongs to the text it was asked about.
      if (differs) {
        setConfirmRoom(null);
        setConfirmSchedule(null);
      }
      setTrigger(mentionTrigger(changed));
      setSelected(0);
      setScheduledNote(null);
    },
    selectionChanged: (changed) => setTrigger(mentionTrigger(changed)),
    sourceChanged: (differs) => {
      if (differs) setConfirmRoom(null);
    },
    transaction: (transaction) => {
      if (transaction.docChanged) sentRef.current?.mapping.appendMapping(transaction.mapping);
    },
  };

  // Link addresses settle a moment after the text does.
  useEffect(() => {
    const timer = setTimeout(() => setLinks(linkPreviewUrls(markdown)), PREVIEW_DELAY_MS);
    return () => clearTimeout(timer);
  }, [markdown]);
  const previewUrls = useMemo(() => links.filter((url) => !removedPreviews.includes(url)), [links, removedPreviews]);
  const previews = useLinkPreviews(previewUrls);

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

  // ---------- keys ----------
  const onEditorKey = (event: KeyboardEvent): boolean => {
    const mod = event.ctrlKey || event.metaKey;
    // Ctrl+K links the selected text; with nothing selected it is the frame's search.
    if (mod && !event.shiftKey && !event.altKey && event.key.toLowerCase() === "k" && editor && !editor.state.selection.empty) {
      event.stopPropagation();
      if (!inCodeBlock(editor.state) && !editor.isActive("code")) setPopover("link");
      return true;
    }
    if (slash?.onKey && slashControlsRef.current && slash.onKey(event, slashControlsRef.current)) return true;
    if (edit && !listOpen && event.key === "Escape") {
      edit.onCancel();
      return true;
    }
    if (suggestions.onListKey(event)) return true;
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
  const handles = useMemo(() => members.map((m) => m.handle), [members]);
  const anyoneMentioned = useMemo(() => mentionsAnyOf(markdown, handles), [handles, markdown]);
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
  const clips: ClipTools = {
    shown: Boolean(services.clipRecorder) && !editing,
    blocked: !canAttachNow || recording || busy || fileCount > 0,
    label: (kind) => (!canAttachNow ? (canAttach ? refusal : "Turn on file storage to send clips") : `Record a ${kind} clip`),
    record: setClipKind,
  };

  const boxClasses = ["qv-composer__box"];
  if (canAttachNow) boxClasses.push("qv-composer__box--attachable");
  if (inline) boxClasses.push("qv-composer__box--inline");
  if (narrow) boxClasses.push("qv-composer__box--narrow");
  if (disabled) boxClasses.push("qv-composer__box--disabled");
  if (drag) boxClasses.push(`qv-composer__box--${drag}`);

  // ---------- drawing ----------
  const popoverLayer = (
    <ComposerPopovers
      menus={menus}
      editor={editor}
      disabled={disabled}
      busy={busy}
      narrow={narrow}
      canAttach={canAttach}
      canAttachNow={canAttachNow}
      refusal={refusal}
      canUpload={Boolean(onSendFiles)}
      clips={clips}
      canSchedule={canSchedule}
      scheduleReason={scheduleReason}
      onSchedule={(when) => void schedule(when)}
      onUploadFromComputer={openFileInput}
      onAttachServerFile={() => void pickServerFiles()}
      onCreatePoll={onCreatePoll ? () => onCreatePoll() : undefined}
    />
  );

  const clipFile = attached.uploads.length === 1 && clipOf(attached.uploads[0]!) ? attached.uploads[0]! : null;

  return (
    <div className={editing ? "qv-composer qv-composer--edit" : "qv-composer"}>
      <div className="qv-composer__above">
        {suggestions.list}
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
        <ComposerEditor
          editor={editor}
          sourceMode={sourceMode}
          sourceText={sourceText}
          sourceRef={sourceRef}
          onSourceChange={onSourceChange}
          placeholder={placeholder}
          disabled={disabled}
          hidden={recording}
          onSend={() => void send()}
          onCancel={edit ? () => edit.onCancel() : undefined}
        />
        <div className="qv-composer__bar">
          <div className="qv-composer__tools">
            <ComposerTools
              menus={menus}
              disabled={disabled}
              narrow={narrow}
              sourceMode={sourceMode}
              addLabel={onSendFiles || onCreatePoll ? (onCreatePoll ? "Add a file or a poll" : "Add a file") : null}
              clips={clips}
            />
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
