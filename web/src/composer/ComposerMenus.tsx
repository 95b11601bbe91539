import "./composer.css";
import type { Editor } from "@tiptap/core";
import { useCallback, useEffect, useRef, useState } from "react";
import { Icon, IconButton, useEscapeLayer, type AnyIconName } from "../ui";
import { LinkPopover } from "./LinkPopover";
import { useComposerServices } from "./services";

/*
 * The composer's menus: the tool buttons under the text, and the popovers they open above it (a
 * link, emoji, "Add", "More", scheduling, the keyboard shortcuts).
 */

const TOOLBAR_KEY = "quorvane.composer.toolbar.v1";

export type Popover = "link" | "emoji" | "add" | "more" | "schedule" | "shortcuts";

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

/** The open popover, the formatting bar's switch, and the "@" tool. */
export function useComposerMenus({ editor, disabled, focusEditor }: { editor: Editor | null; disabled: boolean; focusEditor: () => void }) {
  const [popover, setPopover] = useState<Popover | null>(null);
  const [toolbarShown, setToolbarShown] = useState(readToolbarShown);
  const layerRef = useRef<HTMLDivElement>(null);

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

  return { popover, setPopover, layerRef, closePopover, togglePopover, toolbarShown, toggleToolbar, insertMentionSign };
}

export type ComposerMenuState = ReturnType<typeof useComposerMenus>;

/** Recording clips, as the tools and the "More" menu offer it. */
export interface ClipTools {
  /** Whether clips are offered at all. */
  shown: boolean;
  blocked: boolean;
  label: (kind: "voice" | "video") => string;
  record: (kind: "audio" | "video") => void;
}

/** The popovers above the box. */
export function ComposerPopovers({
  menus,
  editor,
  disabled,
  busy,
  narrow,
  canAttach,
  canAttachNow,
  refusal,
  canUpload,
  clips,
  canSchedule,
  scheduleReason,
  onSchedule,
  onUploadFromComputer,
  onAttachServerFile,
  onCreatePoll,
}: {
  menus: ComposerMenuState;
  editor: Editor | null;
  disabled: boolean;
  busy: boolean;
  narrow: boolean;
  canAttach: boolean;
  canAttachNow: boolean;
  refusal: string;
  /** Whether this composer sends files. */
  canUpload: boolean;
  clips: ClipTools;
  canSchedule: boolean;
  scheduleReason: string | null;
  onSchedule: (when: Date) => void;
  onUploadFromComputer: () => void;
  onAttachServerFile: () => void;
  onCreatePoll?: () => void;
}) {
  const services = useComposerServices();
  const { popover, setPopover, layerRef, closePopover, toolbarShown, toggleToolbar, insertMentionSign } = menus;
  return (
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
        ? services.schedulePopover({ onPick: (when) => onSchedule(when), onClose: closePopover, busy })
        : null}
      {popover === "add" ? (
        <div className="qv-menu qv-composer__menu" role="menu" aria-label="Add" style={{ width: 240 }}>
          {canUpload ? (
            <MenuEntry icon="upload" label="Upload from your computer" title={canAttachNow ? "Send files from this computer" : refusal} onClick={onUploadFromComputer} />
          ) : null}
          {canUpload && services.filePicker ? (
            <MenuEntry
              icon="paperclip"
              label="Attach a file…"
              title={canAttachNow ? "Attach files already in Quorvane, or new ones" : refusal}
              onClick={onAttachServerFile}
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
          {narrow && clips.shown ? (
            <>
              <MenuEntry icon="mic" label={clips.label("voice")} disabled={clips.blocked} onClick={() => { setPopover(null); clips.record("audio"); }} />
              <MenuEntry icon="video" label={clips.label("video")} disabled={clips.blocked} onClick={() => { setPopover(null); clips.record("video"); }} />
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
}

/** The tool buttons at the start of the box's bar. */
export function ComposerTools({
  menus,
  disabled,
  narrow,
  sourceMode,
  addLabel,
  clips,
}: {
  menus: ComposerMenuState;
  disabled: boolean;
  narrow: boolean;
  sourceMode: boolean;
  /** The "+" button's label, when it has something to add. */
  addLabel: string | null;
  clips: ClipTools;
}) {
  const services = useComposerServices();
  const { popover, togglePopover, toolbarShown, toggleToolbar, insertMentionSign } = menus;
  return (
    <>
      {addLabel !== null ? (
        <ToolButton icon="plus" label={addLabel} expanded={popover === "add"} toggle disabled={disabled} onClick={() => togglePopover("add")} />
      ) : null}
      {!sourceMode ? (
        <ToolButton icon="type" label={toolbarShown ? "Hide formatting" : "Show formatting"} pressed={toolbarShown} onClick={toggleToolbar} />
      ) : null}
      {!narrow && services.emojiPicker ? (
        <ToolButton icon="smile" label="Emoji" expanded={popover === "emoji"} toggle disabled={disabled} onClick={() => togglePopover("emoji")} />
      ) : null}
      {!narrow && !sourceMode ? <ToolButton icon="at-sign" label="Mention someone" disabled={disabled} onClick={insertMentionSign} /> : null}
      {!narrow && clips.shown ? (
        <>
          <ToolButton icon="mic" label={clips.label("voice")} disabled={clips.blocked} onClick={() => clips.record("audio")} />
          <ToolButton icon="video" label={clips.label("video")} disabled={clips.blocked} onClick={() => clips.record("video")} />
        </>
      ) : null}
      <ToolButton icon="ellipsis" label="More" expanded={popover === "more"} toggle onClick={() => togglePopover("more")} />
    </>
  );
}
