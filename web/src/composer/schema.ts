import { Extension, Node, markInputRule, type AnyExtension } from "@tiptap/core";
import { Placeholder } from "@tiptap/extensions";
import { keydownHandler } from "@tiptap/pm/keymap";
import type { Node as PMNode, Schema } from "@tiptap/pm/model";
import { DOMParser as PMDOMParser } from "@tiptap/pm/model";
import { Plugin, TextSelection, type EditorState, type Transaction } from "@tiptap/pm/state";
import { findWrapping } from "@tiptap/pm/transform";
import type { EditorView } from "@tiptap/pm/view";
import { StarterKit } from "@tiptap/starter-kit";
import { CodeBlockView } from "./CodeBlockView";
import { looksLikeMarkdown } from "./markdownOut";
import { triggerInText, type Trigger } from "./suggestions";

/*
 * The composer's editor: which nodes and marks exist, how rendered message
 * HTML reads back into them, the composer's keys, typed shortcuts, and what a
 * paste or a drop does.
 */

/** What the composer gives the editor; read through a reference so it can change without a new editor. */
export interface ComposerHooks {
  /** Sends; true when the key was taken. */
  submit(): boolean;
  /** Opens the link popover. */
  link(): boolean;
  /** The composer's own key handling, asked before the editor's chords. */
  suggestionKey(event: KeyboardEvent): boolean;
  /** Files pasted or dropped into the editor (`pasted` for the clipboard's, which may need names). */
  files(files: File[], pasted?: boolean): void;
  /** Markdown text as HTML to insert, or null to paste it as text. */
  markdown(text: string): string | null;
}

export interface HooksRef {
  current: ComposerHooks;
}

const HANDLE_PATTERN = /^[a-z0-9][a-z0-9_-]{0,31}$/;
const ROOM_NAME_PATTERN = /^[a-z0-9][a-z0-9-]{0,39}$/;

/** Stand-in for inline atoms (mentions, line breaks) in texts read before the caret. */
const ATOM_CHAR = "\uFFFC";

type MentionKind = "human" | "agent" | "room";

export interface MentionAttrs {
  handle: string;
  kind: MentionKind;
  label: string | null;
}

/** Reads a rendered mention (span.qv-mention); false when it isn't one. */
function parseMentionElement(element: HTMLElement): MentionAttrs | false {
  const text = (element.textContent ?? "").replace(/^@/, "").trim();
  const handle = (element.getAttribute("data-handle") ?? text).toLowerCase();
  if (!HANDLE_PATTERN.test(handle)) return false;
  const kind: MentionKind = element.classList.contains("qv-mention--agent")
    ? "agent"
    : element.classList.contains("qv-mention--room")
      ? "room"
      : "human";
  const label = kind === "human" && text.toLowerCase() !== handle ? text : null;
  return { handle, kind, label };
}

/** Attributes whose values come only from the node's own parse rule, never from same-named DOM attributes. */
const ruleOnly = (fallback: unknown) => ({ default: fallback, parseHTML: () => null, renderHTML: () => ({}) });

export const MentionNode = Node.create({
  name: "mention",
  group: "inline",
  inline: true,
  atom: true,
  selectable: false,

  addAttributes() {
    return { handle: ruleOnly(null), kind: ruleOnly("human"), label: ruleOnly(null) };
  },

  parseHTML() {
    return [
      // The bar of a rendered code block (its language and copy button) is not content.
      { tag: "div.qv-codeblock__bar", ignore: true },
      { tag: "span.qv-mention", priority: 60, getAttrs: (element) => parseMentionElement(element as HTMLElement) },
    ];
  },

  renderHTML({ node }) {
    const { handle, kind, label } = node.attrs as MentionAttrs;
    const className = kind === "agent" ? "qv-mention qv-mention--agent" : kind === "room" ? "qv-mention qv-mention--room" : "qv-mention";
    const attrs: Record<string, string> = { class: className, "data-handle": handle, contenteditable: "false" };
    if (kind === "room") {
      attrs.title = "Notifies everyone in this room";
      attrs["aria-label"] = `@${handle}: notifies everyone in this room`;
    }
    return ["span", attrs, `@${label || handle}`];
  },

  renderText({ node }) {
    return `@${node.attrs.handle}`;
  },
});

interface RoomMentionAttrs {
  id: string | null;
  name: string;
  private: boolean;
}

function parseRoomElement(element: HTMLElement): RoomMentionAttrs | false {
  const name = (element.textContent ?? "").replace(/^#/, "").trim().toLowerCase();
  if (!ROOM_NAME_PATTERN.test(name)) return false;
  return {
    id: element.getAttribute("data-room-id"),
    name,
    private: element.classList.contains("qv-room-ref--private"),
  };
}

const RoomMentionNode = Node.create({
  name: "roomMention",
  group: "inline",
  inline: true,
  atom: true,
  selectable: false,

  addAttributes() {
    return { id: ruleOnly(null), name: ruleOnly(null), private: ruleOnly(false) };
  },

  parseHTML() {
    return [{ tag: "span.qv-room-ref", priority: 60, getAttrs: (element) => parseRoomElement(element as HTMLElement) }];
  },

  renderHTML({ node }) {
    const { id, name } = node.attrs as RoomMentionAttrs;
    const isPrivate = Boolean(node.attrs.private);
    const attrs = {
      class: isPrivate ? "qv-room-ref qv-room-ref--private" : "qv-room-ref",
      "data-room-id": id ?? "",
      contenteditable: "false",
    };
    return isPrivate ? ["span", attrs, name] : ["span", attrs, ["span", { class: "qv-room-ref__hash" }, "#"], name];
  },

  renderText({ node }) {
    return `#${node.attrs.name}`;
  },
});

/** Whether a code block's language was detected (true) or chosen (false). */
const codeBlockAutoLanguage = (withView: boolean) =>
  Extension.create({
    name: "codeBlockAutoLanguage",

    addGlobalAttributes() {
      return [
        {
          types: ["codeBlock"],
          attributes: {
            autoLanguage: {
              default: true,
              rendered: false,
              parseHTML: (element: HTMLElement) => {
                const named = (el: Element | null | undefined) =>
                  Boolean(el && [...el.classList].some((name) => name.startsWith("language-")));
                return !(named(element) || named(element.querySelector("code")));
              },
            },
          },
        },
      ];
    },

    addProseMirrorPlugins() {
      if (!withView) return [];
      return [
        new Plugin({
          props: {
            nodeViews: {
              codeBlock: (node, view, getPos) => new CodeBlockView(node, view, getPos as () => number | undefined),
            },
          },
        }),
      ];
    },
  });

// ---------------------------------------------------------------------------------------
// Where the caret is

export function inCodeBlock(state: EditorState): boolean {
  return state.selection.$from.parent.type.name === "codeBlock";
}

function inListItem(state: EditorState): boolean {
  const { $from } = state.selection;
  for (let depth = $from.depth; depth > 0; depth -= 1) {
    if ($from.node(depth).type.name === "listItem") return true;
  }
  return false;
}

/** The text of a block before an offset; line breaks as "\n", other inline atoms as one stand-in character. */
function textBeforeIn(block: PMNode, offset: number): string {
  return block.textBetween(0, offset, undefined, (leaf) => (leaf.type.name === "hardBreak" ? "\n" : ATOM_CHAR));
}

// ---------------------------------------------------------------------------------------
// Keys

function composerKeys(hooks: HooksRef) {
  return Extension.create({
    name: "composerKeys",
    priority: 1000,

    addProseMirrorPlugins() {
      const editor = this.editor;
      const chords = keydownHandler({
        Enter: (state) => (inCodeBlock(state) || inListItem(state) ? false : hooks.current.submit()),
        "Mod-Enter": () => hooks.current.submit(),
        "Mod-k": (state) => !state.selection.empty && hooks.current.link(),
        "Mod-Shift-x": () => editor.chain().focus().toggleStrike().run(),
        "Mod-Shift-9": () => editor.chain().focus().toggleBlockquote().run(),
        "Mod-Shift-c": () => editor.chain().focus().toggleCode().run(),
        "Mod-Alt-Shift-c": () => editor.chain().focus().toggleCodeBlock().run(),
        "Shift-Enter": (state, dispatch) => {
          if (!inCodeBlock(state)) return false;
          dispatch?.(state.tr.insertText("\n").scrollIntoView());
          return true;
        },
      });
      return [
        new Plugin({
          props: {
            handleKeyDown: (view, event) => hooks.current.suggestionKey(event) || chords(view, event),
            handleDOMEvents: {
              // The editor would mark every Escape handled; it keeps only one the composer takes
              // (a suggestion list, the slash menu, an edit), so the rest reach the Escape layers.
              keydown: (_view, event) => {
                if (event.key !== "Escape") return false;
                if (hooks.current.suggestionKey(event)) event.preventDefault();
                return true;
              },
            },
          },
        }),
      ];
    },
  });
}

// ---------------------------------------------------------------------------------------
// Typed shortcuts

const LINE_MARKER = /\n[ \t]*(?:(-|\+|\*)|(\d+)\.|(>)|```([A-Za-z0-9+#._-]*))$/;

/** Removes a line break and what follows it up to the caret, and splits the block there. */
function splitAtBreak(state: EditorState, breakPos: number, caret: number): { tr: Transaction; inside: number } {
  const tr = state.tr.delete(breakPos, caret);
  tr.split(breakPos);
  const inside = breakPos + 2;
  tr.setSelection(TextSelection.create(tr.doc, inside));
  return { tr, inside };
}

function wrapAt(tr: Transaction, pos: number, typeName: string, attrs?: Record<string, unknown>): boolean {
  const type = tr.doc.type.schema.nodes[typeName];
  const range = type ? tr.doc.resolve(pos).blockRange() : null;
  const wrapping = range && findWrapping(range, type!, attrs);
  if (!range || !wrapping) return false;
  tr.wrap(range, wrapping);
  return true;
}

function toCodeBlock(tr: Transaction, pos: number, language: string): boolean {
  const type = tr.doc.type.schema.nodes.codeBlock;
  if (!type) return false;
  tr.setBlockType(pos, pos, type, { language: language || null, autoLanguage: !language });
  return true;
}

/** A blank typed after "<line break>- " and its kin turns the new line into a list, quote or code block. */
function lineStartMarker(view: EditorView, from: number, text: string): boolean {
  if (!/^\s$/.test(text)) return false;
  const $from = view.state.doc.resolve(from);
  const match = LINE_MARKER.exec(textBeforeIn($from.parent, $from.parentOffset));
  if (!match) return false;
  const breakPos = $from.start() + match.index;
  const { tr, inside } = splitAtBreak(view.state, breakPos, from);
  const [, bullet, number, quote, fenceLanguage] = match;
  const done = bullet
    ? wrapAt(tr, inside, "bulletList")
    : number
      ? wrapAt(tr, inside, "orderedList", { start: Number(number) })
      : quote
        ? wrapAt(tr, inside, "blockquote")
        : toCodeBlock(tr, inside, fenceLanguage ?? "");
  if (!done) return false;
  view.dispatch(tr.scrollIntoView());
  return true;
}

/** The third backtick of "```" makes a code block. */
function backtickFence(view: EditorView, from: number, text: string): boolean {
  if (text !== "`") return false;
  const { state } = view;
  const $from = state.doc.resolve(from);
  const before = textBeforeIn($from.parent, $from.parentOffset);
  const codeBlock = state.schema.nodes.codeBlock;
  if (!codeBlock) return false;
  if (before === "``") {
    const parent = $from.node(-1);
    if (!parent.canReplaceWith($from.index(-1), $from.indexAfter(-1), codeBlock)) return false;
    const tr = state.tr.delete(from - 2, from);
    toCodeBlock(tr, from - 2, "");
    view.dispatch(tr.scrollIntoView());
    return true;
  }
  if (before.endsWith("\n``")) {
    const breakPos = $from.start() + before.length - 3;
    const { tr, inside } = splitAtBreak(state, breakPos, from);
    toCodeBlock(tr, inside, "");
    view.dispatch(tr.scrollIntoView());
    return true;
  }
  return false;
}

/** Single tildes around text, at the start or after white space: struck through. */
const SINGLE_TILDE = /(?:^|\s)(~(?![\s~])([^~]*[^~\s])~)$/;

function composerInputRules() {
  return Extension.create({
    name: "composerInputRules",
    priority: 1000,

    addInputRules() {
      const strike = this.editor.schema.marks.strike;
      return strike ? [markInputRule({ find: SINGLE_TILDE, type: strike })] : [];
    },

    addProseMirrorPlugins() {
      return [
        new Plugin({
          props: {
            handleTextInput: (view, from, to, text) => {
              if (from !== to) return false;
              if (view.state.doc.resolve(from).parent.type.name !== "paragraph") return false;
              return lineStartMarker(view, from, text) || backtickFence(view, from, text);
            },
          },
        }),
      ];
    },
  });
}

// ---------------------------------------------------------------------------------------
// Paste and drop

/** Parses HTML (rendered message Markdown) into content of the schema. */
export function parseHtml(schema: Schema, html: string, asSlice: true): ReturnType<PMDOMParser["parseSlice"]>;
export function parseHtml(schema: Schema, html: string, asSlice?: false): PMNode;
export function parseHtml(schema: Schema, html: string, asSlice = false) {
  const container = document.createElement("div");
  container.innerHTML = html;
  const parser = PMDOMParser.fromSchema(schema);
  return asSlice ? parser.parseSlice(container) : parser.parse(container);
}

function pasteAndDrop(hooks: HooksRef) {
  return Extension.create({
    name: "composerPaste",

    addProseMirrorPlugins() {
      return [
        new Plugin({
          props: {
            handlePaste: (view, event) => {
              const data = event.clipboardData;
              if (!data) return false;
              const files = Array.from(data.files ?? []);
              if (files.length > 0) {
                hooks.current.files(files, true);
                return true;
              }
              if (inCodeBlock(view.state) || Array.from(data.types ?? []).includes("text/html")) return false;
              const text = data.getData("text/plain");
              if (!text || !looksLikeMarkdown(text)) return false;
              const html = hooks.current.markdown(text);
              if (html === null) return false;
              view.dispatch(view.state.tr.replaceSelection(parseHtml(view.state.schema, html, true)).scrollIntoView());
              return true;
            },
            handleDrop: (_view, event) => {
              const files = Array.from(event.dataTransfer?.files ?? []);
              if (files.length === 0) return false;
              event.preventDefault();
              hooks.current.files(files);
              return true;
            },
          },
        }),
      ];
    },
  });
}

// ---------------------------------------------------------------------------------------
// The extension list

/** Links may only point at http(s) and mailto addresses, or at an address without a scheme (read as https). */
export function isAllowedLinkAddress(url: string, defaultValidate: (url: string) => boolean): boolean {
  const address = url.trim();
  if (/^(?:https?|mailto):/i.test(address)) return true;
  if (/^[a-z][a-z0-9+.-]*:/i.test(address)) return false;
  return defaultValidate(`https://${address}`);
}

export interface SchemaOptions {
  hooks: HooksRef;
  placeholder: string | (() => string);
  /** The composer's code-block view with its language chooser (off for conversion alone). */
  codeBlockView?: boolean;
}

export function markdownEditorSchema({ hooks, placeholder, codeBlockView = true }: SchemaOptions): AnyExtension[] {
  return [
    StarterKit.configure({
      heading: false,
      horizontalRule: false,
      dropcursor: false,
      trailingNode: false,
      link: {
        openOnClick: false,
        autolink: true,
        linkOnPaste: true,
        defaultProtocol: "https",
        // mailto is one of the link finder's own schemes; registering it again with every editor
        // would only make the finder complain that it is already set up.
        isAllowedUri: (url, ctx) => isAllowedLinkAddress(url, ctx.defaultValidate),
        HTMLAttributes: { rel: "noopener noreferrer", target: null, class: null },
      },
      codeBlock: { languageClassPrefix: "language-", HTMLAttributes: { spellcheck: "false" } },
    }),
    codeBlockAutoLanguage(codeBlockView),
    MentionNode,
    RoomMentionNode,
    composerKeys(hooks),
    composerInputRules(),
    pasteAndDrop(hooks),
    Placeholder.configure({
      placeholder: typeof placeholder === "function" ? () => placeholder() : placeholder,
      showOnlyWhenEditable: false,
    }),
  ];
}

/** Hooks that do nothing: for editors used only to convert text. */
export const NO_HOOKS: HooksRef = {
  current: {
    submit: () => false,
    link: () => false,
    suggestionKey: () => false,
    files: () => undefined,
    markdown: () => null,
  },
};

/** The suggestion trigger at the caret, or null (a selection, or a caret in code, has none). */
export function mentionTrigger(editor: { state: EditorState }): Trigger | null {
  const { selection } = editor.state;
  if (!selection.empty || inCodeBlock(editor.state)) return null;
  const { $from } = selection;
  const marks = editor.state.storedMarks ?? $from.marks();
  if (marks.some((mark) => mark.type.name === "code")) return null;
  return triggerInText(textBeforeIn($from.parent, $from.parentOffset), $from.pos);
}
