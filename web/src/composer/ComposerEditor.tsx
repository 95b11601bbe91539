import "./composer.css";
import { getSchema, type Editor, type JSONContent } from "@tiptap/core";
import type { Schema } from "@tiptap/pm/model";
import type { Transaction } from "@tiptap/pm/state";
import { EditorContent, useEditor } from "@tiptap/react";
import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from "react";
import { composerMayTakeFocus } from "./composerFocus";
import { readDraft, writeDraft } from "./drafts";
import { editorHoldsMarkdown, markdownToDoc } from "./markdownIn";
import { editorToMarkdown } from "./markdownOut";
import { markdownEditorSchema, NO_HOOKS, type ComposerHooks } from "./schema";

/*
 * The composer's editor: the text it holds (rich, or its Markdown source when the editor can't show
 * it), the editor that holds it, and what follows its changes.
 */

const SOURCE_NOTE = "This message has formatting the editor can't show, so you're editing its Markdown.";

let conversionSchema: Schema | null = null;
function schemaForConversion(): Schema {
  conversionSchema ??= getSchema(markdownEditorSchema({ hooks: NO_HOOKS, placeholder: "", codeBlockView: false }));
  return conversionSchema;
}

export function nextFrame(run: () => void): void {
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(run);
  else setTimeout(run, 0);
}

/** The blocks of a plain text, for putting text into the editor as typed. */
export function textContent(text: string): JSONContent {
  return {
    type: "doc",
    content: text.split("\n").map((line) => ({ type: "paragraph", content: line ? [{ type: "text", text: line }] : [] })),
  };
}

/** What the rest of the composer does when the text changes; renewed on every render. */
export interface EditorReactions {
  /** The editor's document changed; `differs` when its Markdown did. */
  docChanged: (editor: Editor, differs: boolean) => void;
  selectionChanged: (editor: Editor) => void;
  /** The source text changed; `differs` when it isn't the Markdown last seen. */
  sourceChanged: (differs: boolean) => void;
  transaction: (transaction: Transaction) => void;
}

const NO_REACTIONS: EditorReactions = {
  docChanged: () => {},
  selectionChanged: () => {},
  sourceChanged: () => {},
  transaction: () => {},
};

export interface ComposerEditorOptions {
  placeholder: string;
  defaultValue: string;
  draftKey?: string;
  editing: boolean;
  disabled: boolean;
  autoFocus: boolean;
  focusKey: unknown;
  onTyping?: (typing: boolean) => void;
}

export function useComposerEditor({ placeholder, defaultValue, draftKey, editing, disabled, autoFocus, focusKey, onTyping }: ComposerEditorOptions) {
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
  const [multiLine, setMultiLine] = useState(false);

  const sourceRef = useRef<HTMLTextAreaElement>(null);
  const placeholderRef = useRef(placeholder);
  placeholderRef.current = placeholder;

  // The editor reads the composer through these hooks; they are renewed on every render.
  const hooksRef = useRef<ComposerHooks>(NO_HOOKS.current);
  const live = useRef({
    onDocChange: () => {},
    onSelection: () => {},
    onFocus: () => {},
    onBlur: () => {},
    onTransaction: (_transaction: Transaction) => {},
  });
  const reactions = useRef<EditorReactions>(NO_REACTIONS);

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
    const differs = md !== lastMarkdown.current;
    lastMarkdown.current = md;
    setMarkdown(md);
    setPlain(text);
    if (draftKey) writeDraft(draftKey, md);
    reactions.current.docChanged(editor, differs);
    onTyping?.(editor.isFocused && text.trim() !== "");
    measureMultiLine(text);
  };
  live.current.onSelection = () => {
    if (editor) reactions.current.selectionChanged(editor);
  };
  live.current.onFocus = () => {};
  live.current.onBlur = () => onTyping?.(false);
  live.current.onTransaction = (transaction) => reactions.current.transaction(transaction);

  const onSourceChange = useCallback((text: string) => {
    reactions.current.sourceChanged(text !== lastMarkdown.current);
    lastMarkdown.current = text;
    setSourceText(text);
    setMarkdown(text);
    setPlain(text);
    setMultiLine(text.trim() !== "");
  }, []);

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

  return {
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
  };
}

/** The editor, or the Markdown source with its note. */
export function ComposerEditor({
  editor,
  sourceMode,
  sourceText,
  sourceRef,
  onSourceChange,
  placeholder,
  disabled,
  hidden,
  onSend,
  onCancel,
}: {
  editor: Editor | null;
  sourceMode: boolean;
  sourceText: string;
  sourceRef: RefObject<HTMLTextAreaElement | null>;
  onSourceChange: (text: string) => void;
  placeholder: string;
  disabled: boolean;
  hidden: boolean;
  onSend: () => void;
  /** Cancels an edit (Escape). */
  onCancel?: () => void;
}) {
  return (
    <div className="qv-composer__editor" hidden={hidden}>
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
                onSend();
              } else if (event.key === "Escape" && onCancel) {
                event.preventDefault();
                onCancel();
              }
            }}
          />
          <p className="qv-composer__source-note">{SOURCE_NOTE}</p>
        </>
      ) : (
        <EditorContent editor={editor} />
      )}
    </div>
  );
}
