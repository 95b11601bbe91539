import { describe, expect, it } from "vitest";
import { foldDiff, lineDiff } from "./diff";
import { canEditAsRichText, findKnowledgePage, normalizeKnowledgeTags, parseKnowledgeHref, relativeDayWords, restoreKnowledgeLinks, rewriteKnowledgeLinks } from "./text";

describe("canEditAsRichText", () => {
  it.each([
    ["plain prose with **bold** and a [link](https://a.example)", true],
    ["| a | b |\n| --- | --- |\n| 1 | 2 |", false],
    ["```\n| a | b |\n| --- | --- |\n```", true],
    ["Some <u>underlined</u> words", true],
    ["A <span>tag</span>", false],
    ["An `<img>` in code", true],
    ["<!-- a comment -->", false],
    ["- [ ] a task", false],
    ["* [x] done", false],
    ["##### deep heading", false],
    ["#### fourth level", true],
    ["Text[^1]\n\n[^1]: the note", false],
    ["![a picture](https://a.example/p.png)", false],
  ])("%j → %s", (text, expected) => {
    expect(canEditAsRichText(text)).toBe(expected);
  });
});

describe("page links", () => {
  const pages = [
    { slug: "deploys", title: "How we deploy" },
    { slug: "how-we-deploy", title: "Old deploy notes" },
    { slug: "on-call", title: "On call" },
  ];

  it.each([
    ["[[Deploys]]", "[Deploys](#kb:deploys)"],
    ["[[ how we DEPLOY ]]", "[how we DEPLOY](#kb:deploys)"],
    // A slug match wins over another page's title.
    ["[[how-we-deploy]]", "[how-we-deploy](#kb:how-we-deploy)"],
    ["[[on-call|the rota]]", "[the rota](#kb:on-call)"],
    ["[[Rollback drill]]", "[Rollback drill](#kb-new:Rollback%20drill)"],
    ["`[[Deploys]]` stays", "`[[Deploys]]` stays"],
    ["```\n[[Deploys]]\n```\n[[Deploys]]", "```\n[[Deploys]]\n```\n[Deploys](#kb:deploys)"],
    ["[[a [b] c|x]] and [[\nno]]", "[[a [b] c|x]] and [[\nno]]"],
  ])("%j", (text, expected) => {
    expect(rewriteKnowledgeLinks(text, pages)).toBe(expected);
  });

  it("finds a page by slug first, then by title, else nothing", () => {
    expect(findKnowledgePage("  On Call ", pages)?.slug).toBe("on-call");
    expect(findKnowledgePage("nothing", pages)).toBeUndefined();
  });

  it("brings back links the serialiser escaped, with their labels", () => {
    expect(restoreKnowledgeLinks("See \\[\\[Deploys\\|the page\\]\\] and \\[a\\]")).toBe("See [[Deploys|the page]] and \\[a\\]");
  });

  it.each([
    ["#kb:deploys", { kind: "page", slug: "deploys" }],
    ["#kb-new:On%20call", { kind: "new", title: "On call" }],
    ["HTTPS://a.example", { kind: "web", url: "HTTPS://a.example" }],
    ["mailto:a@b.example", { kind: "web", url: "mailto:a@b.example" }],
    ["#top", null],
    ["javascript:alert(1)", null],
    [null, null],
  ])("parses %j", (address, expected) => {
    expect(parseKnowledgeHref(address)).toEqual(expected);
  });
});

describe("normalizeKnowledgeTags", () => {
  it.each([
    ["Ops, #On Call, ops", ["ops", "on-call"]],
    ["a,b,c,d,e,f,g,h,i,j,k", ["a", "b", "c", "d", "e", "f", "g", "h", "i", "j"]],
    ["x".repeat(40), ["x".repeat(32)]],
    [" , \n,", []],
  ])("%j", (typed, tags) => {
    expect(normalizeKnowledgeTags(typed)).toEqual(tags);
  });
});

describe("relativeDayWords", () => {
  const now = Date.UTC(2026, 0, 10, 12);
  it.each([
    [0, "today"],
    [1, "tomorrow"],
    [5, "in 5 days"],
    [-1, "yesterday"],
    [-12, "12 days ago"],
    [0.4, "today"],
  ])("%s days → %s", (days, words) => {
    expect(relativeDayWords(now + days * 86_400_000, now)).toBe(words);
  });
});

describe("lineDiff and foldDiff", () => {
  const lines = (n: number, prefix = "line") => Array.from({ length: n }, (_, i) => `${prefix} ${i + 1}`);

  it("finds nothing to show between identical texts", () => {
    const text = lines(5).join("\n");
    expect(lineDiff(text, text).every((l) => l.kind === "same")).toBe(true);
    expect(foldDiff(lineDiff(text, text))).toEqual([{ kind: "fold", count: 5 }]);
  });

  it("shows one change in 100 lines with two lines of context and a fold each side", () => {
    const before = lines(100);
    const after = [...before];
    after[49] = "changed";
    const folded = foldDiff(lineDiff(before.join("\n"), after.join("\n")));
    expect(folded).toEqual([
      { kind: "fold", count: 47 },
      { kind: "same", text: "line 48" },
      { kind: "same", text: "line 49" },
      { kind: "del", text: "line 50" },
      { kind: "add", text: "changed" },
      { kind: "same", text: "line 51" },
      { kind: "same", text: "line 52" },
      { kind: "fold", count: 48 },
    ]);
  });

  it("puts deletions first on a tie", () => {
    expect(lineDiff("a\nx\nb", "a\ny\nb").map((l) => `${l.kind}:${l.text}`)).toEqual(["same:a", "del:x", "add:y", "same:b"]);
    expect(lineDiff("x\ny", "y\nx").map((l) => `${l.kind}:${l.text}`)).toEqual(["del:x", "same:y", "add:x"]);
  });

  it("shows texts too large to align as a plain replacement", () => {
    const diff = lineDiff(lines(3000, "old").join("\n"), lines(3000, "new").join("\n"));
    expect(diff).toHaveLength(6000);
    expect(diff.slice(0, 3000).every((l) => l.kind === "del")).toBe(true);
    expect(diff.slice(3000).every((l) => l.kind === "add")).toBe(true);
  });

  it("keeps a short run of unchanged lines whole", () => {
    const folded = foldDiff(lineDiff("a\nb\nc\nd\ne\nf", "A\nb\nc\nd\ne\nF"));
    expect(folded.filter((l) => l.kind === "fold")).toEqual([]);
  });
});
