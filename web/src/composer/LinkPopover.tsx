import type { Editor } from "@tiptap/core";
import { useEffect, useRef, useState, type FormEvent } from "react";
import { Button, Modal, useEscapeLayer } from "../ui";
import { LINK_EMPTY_TEXT, LINK_SCHEME_TEXT, normalizeLinkInput, shortcutLabel, SHORTCUT_ROWS } from "./formatting";

/** Adds a link over the selection, or edits the link the caret is in. */
export function LinkPopover({ editor, onClose }: { editor: Editor; onClose: () => void }) {
  const [start] = useState(() => {
    const editing = editor.isActive("link");
    if (editing) editor.chain().extendMarkRange("link").run();
    const { from, to } = editor.state.selection;
    return {
      editing,
      href: editing ? String(editor.getAttributes("link").href ?? "") : "",
      text: editor.state.doc.textBetween(from, to, " "),
    };
  });
  const [text, setText] = useState(start.text);
  const [href, setHref] = useState(start.href);
  const [error, setError] = useState<string | null>(null);
  const linkRef = useRef<HTMLInputElement>(null);

  useEffect(() => linkRef.current?.focus(), []);

  const close = () => {
    onClose();
    editor.commands.focus();
  };
  useEscapeLayer(true, close);

  const save = (event: FormEvent) => {
    event.preventDefault();
    const address = normalizeLinkInput(href);
    if (address === null) {
      setError(LINK_EMPTY_TEXT);
      return;
    }
    if (address === "") {
      setError(LINK_SCHEME_TEXT);
      return;
    }
    const shown = text.trim() || href.trim();
    const { from, to } = editor.state.selection;
    editor
      .chain()
      .focus()
      .insertContentAt({ from, to }, { type: "text", text: shown, marks: [{ type: "link", attrs: { href: address } }] })
      .unsetMark("link")
      .run();
    onClose();
  };

  const remove = () => {
    editor.chain().focus().extendMarkRange("link").unsetLink().run();
    onClose();
  };

  return (
    <form className="qv-popover qv-link-pop" aria-label={start.editing ? "Edit link" : "Add a link"} onSubmit={save}>
      <label className="qv-link-pop__field">
        <span>Text</span>
        <input className="qv-input" placeholder="What it says" value={text} onChange={(event) => setText(event.target.value)} />
      </label>
      <label className="qv-link-pop__field">
        <span>Link</span>
        <input
          ref={linkRef}
          className={error ? "qv-input qv-input--invalid" : "qv-input"}
          placeholder="https://"
          inputMode="url"
          value={href}
          aria-invalid={error ? true : undefined}
          onChange={(event) => {
            setHref(event.target.value);
            setError(null);
          }}
        />
      </label>
      {error ? <p className="qv-field__error">{error}</p> : null}
      <div className="qv-link-pop__actions">
        {start.editing ? (
          <Button variant="ghost" size="sm" className="qv-link-pop__remove" onClick={remove}>
            Remove link
          </Button>
        ) : null}
        <Button variant="ghost" size="sm" onClick={close}>
          Cancel
        </Button>
        <Button size="sm" type="submit">
          Save
        </Button>
      </div>
    </form>
  );
}

const EXTRA_ROWS: { label: string; keys: string }[] = [
  { label: "Mention someone", keys: "@" },
  { label: "Emoji", keys: ":name" },
];

const SLASH_ROWS: { label: string; keys: string }[] = [
  { label: "Run a command (/todo, /remind, /catchup…)", keys: "/" },
  { label: "Every command you can use here", keys: "/help" },
  { label: "Send a message that starts with /", keys: "//" },
];

export function ShortcutsDialog({ onClose }: { onClose: () => void }) {
  const rows = [...SHORTCUT_ROWS.map((row) => ({ label: row.label, keys: shortcutLabel(...row.chord) })), ...EXTRA_ROWS];
  return (
    <Modal header="Keyboard shortcuts" width={420} onClose={onClose}>
      <ul className="qv-shortcuts">
        {rows.map((row) => (
          <li key={row.label} className="qv-shortcuts__row">
            <span>{row.label}</span>
            <kbd className="qv-kbd">{row.keys}</kbd>
          </li>
        ))}
        <li className="qv-shortcuts__group">Slash commands</li>
        {SLASH_ROWS.map((row) => (
          <li key={row.label} className="qv-shortcuts__row">
            <span>{row.label}</span>
            <kbd className="qv-kbd">{row.keys}</kbd>
          </li>
        ))}
      </ul>
    </Modal>
  );
}
