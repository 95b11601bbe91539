import { previewLines } from "./FilePreview";
import { highlight, loadHighlighter, previewKindLabel, tokensFromHtml } from "./highlight";

beforeAll(() => loadHighlighter());

const kinds = (text: string, language: string) => highlight(text, language).filter((t) => t.kind !== "none").map((t) => [t.kind, t.text]);

describe("highlight", () => {
  it.each([
    ["typescript", "const n = 42; // why", [["keyword", "const"], ["number", "42"], ["comment", "// why"]]],
    ["python", 'def f():\n    return "x"  # done', [["keyword", "def"], ["keyword", "return"], ["string", '"x"'], ["comment", "# done"]]],
    ["json", '{"name": "sync", "up": true, "n": -3}', [["key", '"name"'], ["string", '"sync"'], ["key", '"up"'], ["keyword", "true"], ["key", '"n"'], ["number", "-3"]]],
    ["sql", "SELECT id FROM runs -- all", [["keyword", "SELECT"], ["keyword", "FROM"], ["comment", "-- all"]]],
  ])("%s: %j", (language, text, expected) => {
    expect(kinds(text, language)).toEqual(expected);
  });

  it("keeps every character, in order, and merges plain runs", () => {
    const text = 'let a = "b <c> & d";\nlet e = 1;';
    const tokens = highlight(text, "javascript");
    expect(tokens.map((t) => t.text).join("")).toBe(text);
    for (let i = 1; i < tokens.length; i += 1) expect(tokens[i]!.kind === "none" && tokens[i - 1]!.kind === "none").toBe(false);
  });

  it.each([["cobol"], [""], [null]])("an unknown language (%j) gives the whole text as one plain token", (language) => {
    expect(highlight("MOVE A TO B.", language)).toEqual([{ kind: "none", text: "MOVE A TO B." }]);
  });

  it("maps aliases onto the grammars it has: toml reads as ini, r as python", () => {
    expect(kinds("[server]\nport = 8080", "toml")).toContainEqual(["number", "8080"]);
    expect(kinds("x <- TRUE # yes", "r")).toContainEqual(["comment", "# yes"]);
  });

  it("reads nested scopes by the innermost one that means something", () => {
    expect(tokensFromHtml('<span class="hljs-string">&quot;a<span class="hljs-subst">${b}</span>&quot;</span>', "javascript")).toEqual([{ kind: "string", text: '"a${b}"' }]);
  });

  it.each([
    ["code", "typescript", "TypeScript"],
    ["code", "hcl", "Terraform"],
    ["code", "elixir", "Elixir"],
    ["json", null, "JSON"],
    ["weird", null, "File"],
  ])("labels %s in %s as %s", (kind, language, label) => expect(previewKindLabel(kind, language)).toBe(label));
});

describe("the 40-line cut", () => {
  const lines = (n: number) => Array.from({ length: n }, (_, i) => `line ${i + 1}`).join("\n");
  it.each([
    [lines(10), true, 9],
    [lines(10), false, 10],
    [lines(60), false, 40],
    [lines(60), true, 40],
    ["only one", true, 1],
    [`${lines(3)}\n\n\n`, false, 3],
    ["a\r\nb\rc", false, 3],
  ])("%#: %i lines shown", (text, truncated, count) => expect(previewLines(text, truncated)).toHaveLength(count));
});
