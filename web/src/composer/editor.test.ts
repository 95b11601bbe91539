// @vitest-environment jsdom
import { Editor } from "@tiptap/core";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { setMarkdownContext } from "../markdown";
import { editorToMarkdown } from "./markdownOut";
import { filterLanguages, languageButtonLabel, languageEntries } from "./CodeBlockView";
import { isAllowedLinkAddress, markdownEditorSchema, mentionTrigger, type ComposerHooks } from "./schema";
import { polyfillLayout, pressKey, typeText } from "./testEditor";

beforeAll(polyfillLayout);

let editor: Editor | null = null;
afterEach(() => {
  editor?.destroy();
  editor = null;
  setMarkdownContext(null);
});

function makeEditor(hooks: Partial<ComposerHooks> = {}): Editor {
  const ref = {
    current: {
      submit: () => true,
      link: () => true,
      suggestionKey: () => false,
      files: () => undefined,
      markdown: () => null,
      ...hooks,
    },
  };
  editor = new Editor({ element: document.createElement("div"), extensions: markdownEditorSchema({ hooks: ref, placeholder: "Message" }) });
  return editor;
}

const markdownOf = (e: Editor) => editorToMarkdown(e.getJSON());

describe("typed shortcuts", () => {
  it.each<[string, (e: Editor) => void, string]>([
    ["a dash and a blank at the start make a list", (e) => typeText(e, "- item"), "- item"],
    ["a number and a full stop make a numbered list from that number", (e) => typeText(e, "3. third"), "3. third"],
    [
      "Shift+Enter, a dash and a blank turn the second line into a list of its own",
      (e) => {
        typeText(e, "first");
        pressKey(e, "Enter", { shiftKey: true });
        typeText(e, "- second");
      },
      "first\n\n- second",
    ],
    [
      "a quote marker after a line break",
      (e) => {
        typeText(e, "intro");
        pressKey(e, "Enter", { shiftKey: true });
        typeText(e, "> quoted");
      },
      "intro\n\n> quoted",
    ],
    [
      "a fence with a language after a line break",
      (e) => {
        // Pasted rather than typed: typed, the third backtick already makes the block.
        typeText(e, "look:");
        pressKey(e, "Enter", { shiftKey: true });
        e.commands.insertContent("```ts");
        typeText(e, " code");
      },
      "look:\n\n```ts\ncode\n```",
    ],
    [
      "the third backtick after a line break makes a code block",
      (e) => {
        typeText(e, "look:");
        pressKey(e, "Enter", { shiftKey: true });
        typeText(e, "```code");
      },
      "look:\n\n```\ncode\n```",
    ],
    ["three backticks make a code block", (e) => typeText(e, "```x = 1"), "```\nx = 1\n```"],
    ["single tildes strike through", (e) => typeText(e, "so ~wrong~ indeed"), "so ~~wrong~~ indeed"],
    ["a tilde inside a word stays", (e) => typeText(e, "a~b~ c"), "a\\~b\\~ c"],
    ["double asterisks make bold", (e) => typeText(e, "**loud** ok"), "**loud** ok"],
  ])("%s", (_name, act, expected) => {
    const e = makeEditor();
    act(e);
    expect(markdownOf(e)).toBe(expected);
  });
});

describe("keys", () => {
  it("Enter sends outside lists and code, and makes a new item inside a list", () => {
    const submit = vi.fn(() => true);
    const e = makeEditor({ submit });
    typeText(e, "plain");
    pressKey(e, "Enter");
    expect(submit).toHaveBeenCalledTimes(1);

    e.commands.clearContent();
    typeText(e, "- one");
    pressKey(e, "Enter");
    typeText(e, "two");
    expect(submit).toHaveBeenCalledTimes(1);
    expect(markdownOf(e)).toBe("- one\n- two");
    pressKey(e, "Enter", { ctrlKey: true });
    expect(submit).toHaveBeenCalledTimes(2);
  });

  it("Shift+Enter is a new line inside a code block, not a way out of it", () => {
    const e = makeEditor();
    typeText(e, "```a");
    pressKey(e, "Enter", { shiftKey: true });
    typeText(e, "b");
    expect(markdownOf(e)).toBe("```\na\nb\n```");
  });

  it("asks the composer first, so an open list can take Enter", () => {
    const submit = vi.fn(() => true);
    const e = makeEditor({ submit, suggestionKey: (event) => event.key === "Enter" });
    typeText(e, "x");
    pressKey(e, "Enter");
    expect(submit).not.toHaveBeenCalled();
  });
});

describe("paste", () => {
  function paste(e: Editor, data: Record<string, string>, files: File[] = []) {
    const clipboardData = {
      types: Object.keys(data),
      files,
      getData: (type: string) => data[type] ?? "",
    };
    const event = new Event("paste", { bubbles: true, cancelable: true }) as ClipboardEvent;
    Object.defineProperty(event, "clipboardData", { value: clipboardData });
    e.view.dom.dispatchEvent(event);
  }

  it("pastes Markdown text as formatted text", () => {
    const e = makeEditor({ markdown: () => "<p><strong>bold</strong> move</p>" });
    paste(e, { "text/plain": "**bold** move" });
    expect(e.getJSON().content?.[0]?.content?.[0]?.marks).toEqual([{ type: "bold" }]);
  });

  it("keeps the HTML route when the clipboard has HTML", () => {
    const markdown = vi.fn(() => "<p>never</p>");
    const e = makeEditor({ markdown });
    paste(e, { "text/plain": "**bold**", "text/html": "<em>styled</em>" });
    expect(markdown).not.toHaveBeenCalled();
  });

  it("hands pasted files to the composer and inserts nothing", () => {
    const files = vi.fn();
    const e = makeEditor({ files });
    const picture = new File(["x"], "image.png", { type: "image/png" });
    paste(e, { Files: "" }, [picture]);
    expect(files).toHaveBeenCalledWith([picture], true);
    expect(e.getText()).toBe("");
  });
});

describe("link addresses the editor accepts", () => {
  it.each<[string, boolean]>([
    ["https://example.com", true],
    ["HTTP://example.com", true],
    ["mailto:me@example.com", true],
    ["example.com/path", true],
    ["javascript:alert(1)", false],
    ["data:text/html,hi", false],
    ["ftp://files.example.com", false],
  ])("%j: %s", (address, allowed) => {
    expect(isAllowedLinkAddress(address, (url) => /^https:\/\/[^\s/]+\.[^\s]+/.test(url))).toBe(allowed);
  });

  it("drops a pasted link to a script address but keeps its text", () => {
    const e = makeEditor();
    e.commands.insertContent('<a href="javascript:alert(1)">click</a> and <a href="https://ok.dev">ok</a>');
    expect(markdownOf(e)).toBe("click and [ok](https://ok.dev)");
  });
});

describe("suggestion triggers at the caret", () => {
  it.each<[string, string | null, string?]>([
    ["@", "mention", ""],
    ["hi @ma", "mention", "ma"],
    ["name@host", null],
    ["a#b", null],
    ["&#", null],
    ["(#gen", "room", "gen"],
    [":a", null],
    [":ab", "emoji", "ab"],
    ["x:ab", null],
    ["hello (:smi", "emoji", "smi"],
  ])("%j gives %s", (typed, kind, query) => {
    const e = makeEditor();
    typeText(e, typed);
    const trigger = mentionTrigger(e);
    expect(trigger?.kind ?? null).toBe(kind);
    if (trigger) {
      expect(trigger.query).toBe(query);
      expect(e.state.doc.textBetween(trigger.from, trigger.to)).toBe(typed.slice(typed.length - query!.length - 1));
    }
  });

  it("offers nothing inside code", () => {
    const e = makeEditor();
    typeText(e, "```@ma");
    expect(mentionTrigger(e)).toBeNull();
  });
});

describe("code-block languages", () => {
  it("labels the button by what is known", () => {
    expect(languageButtonLabel({ language: null, autoLanguage: true })).toEqual({ text: "Auto-detect", auto: false });
    expect(languageButtonLabel({ language: "ts", autoLanguage: true })).toEqual({ text: "TypeScript", auto: true });
    expect(languageButtonLabel({ language: "elm", autoLanguage: false })).toEqual({ text: "elm", auto: false });
    expect(languageButtonLabel({ language: null, autoLanguage: false })).toEqual({ text: "Plain text", auto: false });
  });

  it.each<[string, string[]]>([
    ["", ["Auto-detect", "Plain text", "TypeScript"]],
    ["py", ["Python"]],
    ["java", ["Java"]],
    ["scr", ["TypeScript", "JavaScript"]],
    ["zzz", []],
  ])("a search for %j keeps the best matches first", (query, leading) => {
    const found = filterLanguages(languageEntries({ language: null, autoLanguage: true }), query).map((entry) => entry.label);
    expect(found.slice(0, leading.length)).toEqual(leading);
    if (leading.length === 0) expect(found).toEqual([]);
  });
});
