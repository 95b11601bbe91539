// @vitest-environment jsdom
import { getSchema } from "@tiptap/core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { loadCodeHighlighting, renderMarkdown, setMarkdownContext } from "../markdown";
import { editorHoldsMarkdown, markdownToDoc } from "./markdownIn";
import {
  editorToMarkdown,
  looksLikeMarkdown,
  unescapeCommandText,
  type DocMark,
  type DocNode,
} from "./markdownOut";
import { markdownEditorSchema, NO_HOOKS } from "./schema";

const schema = getSchema(markdownEditorSchema({ hooks: NO_HOOKS, placeholder: "", codeBlockView: false }));

const members: Record<string, { kind: "human" | "agent"; name: string }> = {
  maya: { kind: "human", name: "Maya Lind" },
  theo: { kind: "human", name: "theo" },
  "qa-lead": { kind: "agent", name: "QA Lead" },
  scout_bot: { kind: "agent", name: "Scout" },
};

beforeAll(async () => {
  await loadCodeHighlighting();
  setMarkdownContext({
    kindOf: (handle) => members[handle]?.kind,
    nameOf: (handle) => members[handle]?.name,
    meHandle: "maya",
    room: ({ id, name }) =>
      [
        { id: "r1", name: "general", private: false, joined: true },
        { id: "r2", name: "secret-plans", private: true, joined: true },
      ].find((room) => room.id === id || room.name === name),
  });
});

afterAll(() => setMarkdownContext(null));

// ---------- building documents ----------

const doc = (...content: DocNode[]): DocNode => ({ type: "doc", content });
const p = (...content: DocNode[]): DocNode => ({ type: "paragraph", content });
const t = (text: string, ...marks: (string | DocMark)[]): DocNode => ({
  type: "text",
  text,
  marks: marks.map((m) => (typeof m === "string" ? { type: m } : m)),
});
const link = (href: string): DocMark => ({ type: "link", attrs: { href } });
const br: DocNode = { type: "hardBreak" };
const li = (...content: DocNode[]): DocNode => ({ type: "listItem", content });
const ul = (...items: DocNode[]): DocNode => ({ type: "bulletList", content: items });
const ol = (start: number, ...items: DocNode[]): DocNode => ({ type: "orderedList", attrs: { start }, content: items });
const code = (text: string, language: string | null = null): DocNode => ({
  type: "codeBlock",
  attrs: { language },
  content: text ? [{ type: "text", text }] : [],
});
const mention = (handle: string, label: string | null = null, kind = "human"): DocNode => ({
  type: "mention",
  attrs: { handle, label, kind },
});

describe("editorToMarkdown", () => {
  it.each<[string, DocNode, string]>([
    ["plain text", doc(p(t("hello there"))), "hello there"],
    ["a trailing blank moves outside the closer", doc(p(t("hi ", "bold"), t("there"))), "**hi** there"],
    ["a leading blank moves before the opener", doc(p(t("say"), t(" hi", "italic"))), "say *hi*"],
    ["marks nest in a fixed order", doc(p(t("both", "italic", "bold"))), "***both***"],
    ["a mark continuing over the next piece stays open", doc(p(t("a ", "bold"), t("b", "bold", "italic"))), "**a *b***"],
    ["underline and strike", doc(p(t("u", "underline"), t(" and "), t("s", "strike"))), "<u>u</u> and ~~s~~"],
    ["blank text opens nothing", doc(p(t("a"), t(" ", "bold"), t("b"))), "a b"],
    ["a link whose text is its https address stays bare", doc(p(t("see "), t("https://example.com/a_b", link("https://example.com/a_b")))), "see https://example.com/a_b"],
    ["a bare domain link stays bare", doc(p(t("example.com", link("https://example.com")))), "example.com"],
    ["an e-mail link stays bare", doc(p(t("me@example.com", link("mailto:me@example.com")))), "me@example.com"],
    ["other link text is written with an encoded target", doc(p(t("the (docs)", link("https://x.dev/a b(c)")))), "[the (docs)](https://x.dev/a%20b%28c%29)"],
    ["bold inside a link", doc(p(t("a ", link("https://x.dev")), t("b", link("https://x.dev"), "bold"))), "[a **b**](https://x.dev)"],
    ["snake_case stays, lone underscores are escaped", doc(p(t("snake_case and _x_"))), "snake_case and \\_x\\_"],
    ["a typed list marker is escaped", doc(p(t("1. not a list"))), "1\\. not a list"],
    ["a typed heading marker is escaped", doc(p(t("# title"))), "\\# title"],
    ["a typed quote and dash are escaped", doc(p(t("> no"), br, t("- nor"), br, t("---"))), "\\> no\n\\- nor\n\\---"],
    ["formatting characters are escaped", doc(p(t("2 * 3 = `six` [ok] <b> ~x~ \\ &amp;"))), "2 \\* 3 = \\`six\\` \\[ok\\] \\<b> \\~x\\~ \\\\ \\&amp;"],
    ["a URL in text is not escaped", doc(p(t("at https://x.dev/a_*b_c now"))), "at https://x.dev/a_*b_c now"],
    ["line breaks close marks", doc(p(t("one", "bold"), br, t("two", "bold"))), "**one**\n**two**"],
    ["inline code is written unescaped with a long enough fence", doc(p(t("a `b` *c*", "code"))), "``a `b` *c*``"],
    ["code with three backticks gets a fence of four", doc(code("say ```hi```", "md")), "````md\nsay ```hi```\n````"],
    ["code keeps its text as is", doc(code("a_b *c*\n  indented\n")), "```\na_b *c*\n  indented\n```"],
    ["a nested list inside an ordered item is indented by three", doc(ol(1, li(p(t("top")), ul(li(p(t("inner"))))))), "1. top\n   - inner"],
    ["an ordered list keeps its start", doc(ol(3, li(p(t("c"))), li(p(t("d"))))), "3. c\n4. d"],
    ["a quote prefixes every line", doc({ type: "blockquote", content: [p(t("a"), br, t("b")), p(t("c"))] }), "> a\n> b\n>\n> c"],
    ["a person shown by name is written by handle", doc(p(t("hi "), mention("dname", "Display Name"), t(" there"))), "hi @dname there"],
    ["a room reference", doc(p(t("see "), { type: "roomMention", attrs: { id: "r1", name: "general" } })), "see #general"],
    ["empty paragraphs vanish and blocks are separated by a blank line", doc(p(), p(t("a")), p(), p(t("b")), p()), "a\n\nb"],
    ["a heading from foreign content", doc({ type: "heading", attrs: { level: 2 }, content: [t("Plan")] }), "## Plan"],
  ])("%s", (_name, input, expected) => {
    expect(editorToMarkdown(input)).toBe(expected);
  });
});

// ---------- the round trip ----------

/** What the editor holds: these come back from the editor as the same message. */
const HELD = [
  "Hello, world.",
  "**bold** and *italic* and ~~gone~~ and <u>under</u>",
  "***both*** at once, **bold with *italic* inside**",
  "snake_case, a_b_c and 2 * 3",
  "\\# not a heading and 1\\. not a list",
  "line one\nline two\nline three",
  "a `code span` and ``with ` inside``",
  "[the docs](https://docs.example.com/a%20b) and https://example.com/path?q=1 and example.org.",
  "write to me@example.com",
  "- one\n- two\n- three",
  "1. first\n2. second\n   - nested\n   - more\n3. third",
  "5. five\n6. six",
  "> quoted **bold**\n> second line",
  "```ts\nconst a = 1;\nconst b = `x`;\n```",
  "```\nplain\n\n  indented after a blank\n```",
  "````md\nuse ``` fences\n````",
  "hey @maya and @qa-lead, look at #general",
  "@scout_bot please check #secret-plans",
  "the [Maya Lind](member:maya) link",
  "text with <angle> & ampersand &amp; entity",
  "a\n\nb\n\nc",
  "emoji :tada: and :custom-one: here",
];

describe("round trip through the editor", () => {
  it.each(HELD)("%j renders the same after the editor", (markdown) => {
    expect(editorHoldsMarkdown(schema, markdown)).toBe(true);
  });

  it("writes what the mention menu would: a person link becomes @handle", () => {
    expect(editorToMarkdown(markdownToDoc(schema, "the [Maya Lind](member:maya) link").toJSON())).toBe("the @maya link");
  });

  it("keeps the code block's language and whether it was chosen", () => {
    const [chosen, auto] = markdownToDoc(schema, "```py\nx = 1\n```\n\n```\ny\n```").toJSON().content;
    expect(chosen.attrs).toMatchObject({ language: "py", autoLanguage: false });
    expect(auto.attrs).toMatchObject({ language: null, autoLanguage: true });
  });

  it.each([
    ["a table", "| a | b |\n| - | - |\n| 1 | 2 |"],
    ["a heading", "# Title\n\ntext"],
    ["a picture", "![chart](https://example.com/c.png)"],
    ["raw HTML", "<details><summary>more</summary>hidden</details>"],
    ["a task list", "- [ ] todo\n- [x] done"],
  ])("does not hold %s, so it is edited as source", (_name, markdown) => {
    expect(editorHoldsMarkdown(schema, markdown)).toBe(false);
  });
});

describe("pasted text and command lines", () => {
  it.each<[string, boolean]>([
    ["**bold**", true],
    ["a ~~strike~~", true],
    ["run `npm test`", true],
    ["```\ncode", true],
    ["  - item", true],
    ["2. second", true],
    ["> quote", true],
    ["[a](https://b.c)", true],
    ["plain words", false],
    ["2 * 3 = 6", false],
    ["-1 degrees", false],
    ["https://example.com/a_b", false],
  ])("looksLikeMarkdown(%j) is %s", (text, expected) => {
    expect(looksLikeMarkdown(text)).toBe(expected);
  });

  it("a command line reads as typed once unescaped", () => {
    const typed = "/remind me at 5. about #1 - the *plan* [soon] snake_case";
    const written = editorToMarkdown(doc(p(t(typed))));
    expect(written).not.toBe(typed);
    expect(unescapeCommandText(written)).toBe(typed);
  });

  it("renders the escaped text as the text typed", () => {
    const typed = "1. <b>x</b> * _y_ `z` ~w~ [v] \\ &amp; # h";
    const html = renderMarkdown(editorToMarkdown(doc(p(t(typed)))));
    const box = document.createElement("div");
    box.innerHTML = html;
    expect(box.textContent?.trim()).toBe(typed);
  });
});
