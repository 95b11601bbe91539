import { describe, expect, it } from "vitest";
import { CODE_LANGUAGES, findCodeLanguage } from "./languages";
import { linkPreviewUrls, suppressLinkPreviews, trimLink } from "./links";
import { markdownToPlainText } from "./text";

describe("markdownToPlainText", () => {
  it.each([
    ["**bold** [the docs](https://example.com) `npm test`", "bold the docs npm test"],
    ["before\n```ts\nconst x = 1;\n```\nafter", "before after"],
    ["# Title\n> quoted _text_\n| a | b |", "Title quoted text a b"],
    ["  spaced\n\n\tout  ", "spaced out"],
    ["", ""],
  ])("%j", (body, text) => {
    expect(markdownToPlainText(body)).toBe(text);
  });
});

describe("trimLink", () => {
  it.each([
    ["example.com", { url: "https://example.com/", text: "example.com" }],
    ["example.com.", { url: "https://example.com/", text: "example.com" }],
    ["example.com/a?!", { url: "https://example.com/a", text: "example.com/a" }],
    ['example.com/x"*_~', { url: "https://example.com/x", text: "example.com/x" }],
    ["example.com/a_(b)", { url: "https://example.com/a_(b)", text: "example.com/a_(b)" }],
    ["example.com/a)", { url: "https://example.com/a", text: "example.com/a" }],
    ["example.com/a)).", { url: "https://example.com/a", text: "example.com/a" }],
    ["HTTP://Example.com/Path#frag", { url: "http://example.com/Path", text: "HTTP://Example.com/Path#frag" }],
    ["https://example.com/p?q=1#x", { url: "https://example.com/p?q=1", text: "https://example.com/p?q=1#x" }],
    ["...", undefined],
    ["https://", undefined],
  ])("%j", (raw, expected) => {
    expect(trimLink(raw)).toEqual(expected);
  });
});

describe("linkPreviewUrls", () => {
  it.each([
    ["see https://a.example/x and example.com.", ["https://a.example/x", "https://example.com/"]],
    ["`https://code.example` and\n```\nhttps://fenced.example\n```\n<https://angle.example>", []],
    ["https://a.io/x https://a.io/x#top a.io/x", ["https://a.io/x"]],
    ["a.io b.io c.io d.io", ["https://a.io/", "https://b.io/", "https://c.io/"]],
    ["mail me@example.com", []],
    ["(https://p.example/x) here", ["https://p.example/x"]],
    ["'https://q.example/y'", ["https://q.example/y"]],
  ])("%j", (body, urls) => {
    expect(linkPreviewUrls(body)).toEqual(urls);
  });
});

describe("suppressLinkPreviews", () => {
  it.each([
    ["see https://a.example/x.", ["https://a.example/x"], "see <https://a.example/x>."],
    ["see example.com, ok", ["https://example.com/"], "see <https://example.com>, ok"],
    ["see example.com and other.io", ["https://other.io/"], "see example.com and <https://other.io>"],
    ["already <https://a.example/x>", ["https://a.example/x"], "already <https://a.example/x>"],
    ["[docs](https://a.example/x)", ["https://a.example/x"], "[docs](https://a.example/x)"],
    ["https://a.example/x#part", ["https://a.example/x"], "<https://a.example/x#part>"],
  ])("%j", (body, urls, expected) => {
    expect(suppressLinkPreviews(body, urls)).toBe(expected);
  });

  it("leaves a body whose previews were removed with no preview to offer", () => {
    const body = "look at example.com and https://b.example/page!";
    expect(linkPreviewUrls(suppressLinkPreviews(body, linkPreviewUrls(body)))).toEqual([]);
  });
});

describe("findCodeLanguage", () => {
  it.each([
    ["tsx", "ts"],
    [" TypeScript ", "ts"],
    ["golang", "go"],
    ["c++", "cpp"],
    ["C#", "csharp"],
    ["txt", ""],
    ["editorconfig", "toml"],
    ["", undefined],
    ["brainfuck", undefined],
  ])("%j", (name, id) => {
    expect(findCodeLanguage(name)?.id).toBe(id);
  });

  it("has the 24 languages with distinct names", () => {
    expect(CODE_LANGUAGES).toHaveLength(24);
    const names = CODE_LANGUAGES.flatMap((row) => [row.id, ...row.aliases]);
    expect(new Set(names).size).toBe(names.length);
  });
});
