import type { Editor } from "@tiptap/core";
import { Fragment, useEffect, useReducer } from "react";
import { Icon } from "../ui";
import { cleanLanguageInput, FORMAT_ITEMS, shortcutLabel } from "./formatting";

/** Re-renders whenever the editor's state changes (each transaction). */
export function useEditorTransactions(editor: Editor | null): void {
  const [, bump] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    if (!editor) return undefined;
    editor.on("transaction", bump);
    return () => {
      editor.off("transaction", bump);
    };
  }, [editor]);
}

export interface FormatToolbarProps {
  editor: Editor | null;
  onLink: () => void;
  disabled?: boolean;
  /** The code-block language box (the page editor shows it; the composer doesn't). */
  languageBox?: boolean;
}

/** The toolbar's sections: the marks and the link, the lists and Quote, then code. */
const SECTIONS: string[][] = [["bold", "italic", "underline", "strike"], ["ordered", "bullet", "quote"], ["code", "codeblock"]];

export function FormatToolbar({ editor, onLink, disabled = false, languageBox = true }: FormatToolbarProps) {
  useEditorTransactions(editor);
  const inCode = Boolean(editor?.isActive("codeBlock"));
  const inInlineCode = Boolean(editor?.isActive("code"));
  const linkChord = shortcutLabel("Mod", "K");
  const keepSelection = (event: { preventDefault(): void }) => event.preventDefault();

  return (
    <div className="qv-format" role="toolbar" aria-label="Formatting">
      {SECTIONS.map((keys, sectionIndex) => (
        <Fragment key={keys[0]}>
          {sectionIndex > 0 ? <span className="qv-format__sep" aria-hidden="true" /> : null}
          {FORMAT_ITEMS.filter((entry) => keys.includes(entry.key)).map((entry) => {
            const active = Boolean(editor && entry.isActive(editor));
            const chord = shortcutLabel(...entry.chord);
            return (
              <button
                key={entry.key}
                type="button"
                className={active ? "qv-format__button qv-format__button--on" : "qv-format__button"}
                aria-pressed={active}
                aria-label={`${entry.label} (${chord})`}
                title={`${entry.label}  ${chord}`}
                disabled={disabled || !editor || !entry.canRun(editor)}
                onMouseDown={keepSelection}
                onClick={() => editor && entry.run(editor)}
              >
                <Icon name={entry.icon} size={15} />
              </button>
            );
          })}
          {sectionIndex === 0 ? (
            <button
              type="button"
              className={editor?.isActive("link") ? "qv-format__button qv-format__button--on" : "qv-format__button"}
              aria-pressed={Boolean(editor?.isActive("link"))}
              aria-label={`Link (${linkChord})`}
              title={`Link  ${linkChord}`}
              disabled={disabled || !editor || inCode || inInlineCode}
              onMouseDown={keepSelection}
              onClick={onLink}
            >
              <Icon name="link" size={15} />
            </button>
          ) : null}
        </Fragment>
      ))}
      {languageBox && inCode && editor ? (
        <input
          className="qv-input qv-input--mono qv-format__language"
          aria-label="Code block language"
          placeholder="language"
          maxLength={24}
          disabled={disabled}
          value={(editor.getAttributes("codeBlock").language as string | null) ?? ""}
          onChange={(event) => {
            const language = cleanLanguageInput(event.target.value);
            editor.chain().updateAttributes("codeBlock", { language: language || null, autoLanguage: false }).run();
          }}
        />
      ) : null}
    </div>
  );
}
