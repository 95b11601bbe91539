import { Extension, type AnyExtension, type Editor } from "@tiptap/core";
import { Placeholder } from "@tiptap/extensions";
import { Plugin, Selection } from "@tiptap/pm/state";
import { EditorContent, useEditor } from "@tiptap/react";
import { StarterKit } from "@tiptap/starter-kit";
import { useEffect, useMemo, useRef, useState } from "react";
import { FormatToolbar, editorToMarkdown, isEditable, looksLikeMarkdown, LinkPopover, shortcutLabel } from "../composer";
import { useEditorTransactions } from "../composer/FormatToolbar";
import { isAllowedLinkAddress, MentionNode, parseHtml } from "../composer/schema";
import { renderMarkdown } from "../markdown";
import { Icon } from "../ui";
import { canEditAsRichText, restoreKnowledgeLinks } from "./text";
import "./knowledge.css";

const EDITOR_PLACEHOLDER = "Write the page. Link another with [[its title]].";
const NOT_RICH_TITLE = "This page has a table, an image or HTML, which only Markdown keeps";

export type EditorMode = "rich" | "markdown";

export interface KnowledgePageEditorProps {
  initial: string;
  placeholder?: string;
  onChange: (markdown: string) => void;
}

/** A plain text that reads as Markdown (or starts with a heading) goes in formatted. */
function pastesAsMarkdown(text: string): boolean {
  return looksLikeMarkdown(text) || /^#{1,4} /m.test(text);
}

function docKeys(openLink: { current: () => void }) {
  return Extension.create({
    name: "docKeys",
    addKeyboardShortcuts() {
      return {
        "Mod-k": () => {
          openLink.current();
          return true;
        },
        "Mod-Shift-x": () => this.editor.commands.toggleStrike(),
        "Mod-Alt-1": () => this.editor.commands.toggleHeading({ level: 1 }),
        "Mod-Alt-2": () => this.editor.commands.toggleHeading({ level: 2 }),
        "Mod-Alt-3": () => this.editor.commands.toggleHeading({ level: 3 }),
      };
    },
  });
}

const markdownPaste = Extension.create({
  name: "docPaste",
  addProseMirrorPlugins() {
    return [
      new Plugin({
        props: {
          handlePaste: (view, event) => {
            const data = event.clipboardData;
            if (!data) return false;
            const types = Array.from(data.types ?? []);
            if (types.length === 0 || types.includes("text/html")) return false;
            const text = data.getData("text/plain");
            if (!text || !pastesAsMarkdown(text)) return false;
            event.preventDefault();
            view.dispatch(view.state.tr.replaceSelection(parseHtml(view.state.schema, renderMarkdown(text), true)).scrollIntoView());
            return true;
          },
        },
      }),
    ];
  },
});

function pageExtensions(placeholder: string, openLink: { current: () => void }): AnyExtension[] {
  return [
    StarterKit.configure({
      heading: { levels: [1, 2, 3, 4] },
      dropcursor: false,
      link: {
        openOnClick: false,
        autolink: true,
        linkOnPaste: true,
        defaultProtocol: "https",
        isAllowedUri: (url, ctx) => isAllowedLinkAddress(url, ctx.defaultValidate),
        HTMLAttributes: { rel: "noopener noreferrer", target: null, class: null },
      },
      codeBlock: { languageClassPrefix: "language-", HTMLAttributes: { spellcheck: "false" } },
    }),
    MentionNode,
    docKeys(openLink),
    markdownPaste,
    Placeholder.configure({ placeholder, showOnlyWhenEditable: false }),
  ];
}

/** Whether the focus is in a field outside `own`: one the person went to while the editor was still opening. */
function focusedElsewhere(own: Element): boolean {
  const active = document.activeElement;
  return active !== null && !own.contains(active) && isEditable(active);
}

/**
 * Puts the caret at the end of the page once the editor is on screen, unless the person has
 * meanwhile gone into another field (the title beside it): on a busy machine the editor can open
 * after they have started typing there, and taking the focus then would put their words in the page.
 */
function focusEndWhenOpen(editor: Editor) {
  requestAnimationFrame(() => {
    if (editor.isDestroyed || focusedElsewhere(editor.view.dom)) return;
    const { state, view } = editor;
    view.dispatch(state.tr.setSelection(Selection.atEnd(state.doc)).scrollIntoView());
    view.focus();
  });
}

function RichEditor({ initial, placeholder, onChange }: Required<KnowledgePageEditorProps>) {
  const [linkOpen, setLinkOpen] = useState(false);
  const openLink = useRef(() => setLinkOpen(true));
  const changeRef = useRef(onChange);
  changeRef.current = onChange;
  const extensions = useMemo(() => pageExtensions(placeholder, openLink), [placeholder]);
  const editor = useEditor(
    {
      extensions,
      content: initial.trim() ? renderMarkdown(initial) : "",
      onCreate: ({ editor: created }) => focusEndWhenOpen(created),
      editorProps: {
        attributes: {
          class: "qv-body qv-editor kb-editor__doc",
          role: "textbox",
          "aria-multiline": "true",
          "aria-label": placeholder,
        },
        handleKeyDown: (_view, event) => {
          // The window's own Ctrl/Cmd+K stays quiet while the link pop-up opens here.
          if ((event.ctrlKey || event.metaKey) && !event.shiftKey && event.key.toLowerCase() === "k") event.stopPropagation();
          return false;
        },
      },
      shouldRerenderOnTransaction: false,
      onUpdate: ({ editor: current }) => changeRef.current(restoreKnowledgeLinks(editorToMarkdown(current.getJSON()))),
    },
    [],
  );
  return (
    <div className="kb-editor__rich">
      <div className="kb-editor__tools">
        <HeadingBar editor={editor} />
        <button
          type="button"
          className="qv-format__button"
          aria-label="Divider"
          title="Divider"
          disabled={!editor}
          onMouseDown={(event) => event.preventDefault()}
          onClick={() => editor?.chain().focus().setHorizontalRule().run()}
        >
          <Icon name="minus" size={15} />
        </button>
        <FormatToolbar editor={editor} onLink={() => setLinkOpen(true)} />
      </div>
      {linkOpen && editor ? (
        <div className="kb-editor__popover">
          <LinkPopover editor={editor} onClose={() => setLinkOpen(false)} />
        </div>
      ) : null}
      <EditorContent editor={editor} />
    </div>
  );
}

function HeadingBar({ editor }: { editor: Editor | null }) {
  useEditorTransactions(editor);
  return (
    <div className="qv-format kb-editor__headings" role="toolbar" aria-label="Headings">
      {([1, 2, 3] as const).map((level) => {
        const keys = shortcutLabel("Mod", "Alt", String(level));
        const active = Boolean(editor?.isActive("heading", { level }));
        return (
          <button
            key={level}
            type="button"
            className={active ? "qv-format__button qv-format__button--on" : "qv-format__button"}
            aria-pressed={active}
            aria-label={`Heading ${level} (${keys})`}
            title={`Heading ${level}  ${keys}`}
            disabled={!editor}
            onMouseDown={(event) => event.preventDefault()}
            onClick={() => editor?.chain().focus().toggleHeading({ level }).run()}
          >
            <Icon name={`heading-${level}`} size={15} />
          </button>
        );
      })}
    </div>
  );
}

/** A page's text: formatted while nothing would be lost that way, else Markdown. */
export function KnowledgePageEditor({ initial, placeholder = EDITOR_PLACEHOLDER, onChange }: KnowledgePageEditorProps) {
  const [text, setText] = useState(initial);
  const [mode, setMode] = useState<EditorMode>(() => (canEditAsRichText(initial) ? "rich" : "markdown"));
  const [richKey, setRichKey] = useState(0);
  const eligible = canEditAsRichText(text);

  useEffect(() => {
    if (mode === "rich" && !eligible) setMode("markdown");
  }, [mode, eligible]);

  const change = (next: string) => {
    setText(next);
    onChange(next);
  };

  return (
    <div className="kb-editor">
      <div className="kb-editor__modes">
        <div className="kb-editor__switch" role="group" aria-label="Edit as">
          <button
            type="button"
            aria-pressed={mode === "rich"}
            className={mode === "rich" ? "kb-editor__mode kb-editor__mode--on" : "kb-editor__mode"}
            disabled={!eligible}
            title={eligible ? "Edit with formatting" : NOT_RICH_TITLE}
            onClick={() => {
              if (mode === "rich") return;
              setRichKey((n) => n + 1);
              setMode("rich");
            }}
          >
            Rich text
          </button>
          <button
            type="button"
            aria-pressed={mode === "markdown"}
            className={mode === "markdown" ? "kb-editor__mode kb-editor__mode--on" : "kb-editor__mode"}
            onClick={() => setMode("markdown")}
          >
            Markdown
          </button>
        </div>
        {!eligible ? <span className="kb-editor__note">Tables, images and HTML are kept as Markdown.</span> : null}
      </div>
      {mode === "rich" && eligible ? (
        <RichEditor key={richKey} initial={text} placeholder={placeholder} onChange={change} />
      ) : (
        <textarea
          className="qv-input kb-editor__markdown"
          spellCheck
          aria-label="Page text, in Markdown"
          placeholder={placeholder}
          value={text}
          rows={16}
          onChange={(event) => change(event.target.value)}
        />
      )}
    </div>
  );
}
