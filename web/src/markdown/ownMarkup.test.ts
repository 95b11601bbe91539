// @vitest-environment jsdom
import { beforeAll, describe, expect, it } from "vitest";
import { loadCodeHighlighting, parseMessageMarkdown, setMarkdownContext } from "./index";
import { cleanOwnMarkup } from "./ownMarkup";
import { bodies } from "./render.fixture";
import { OWN_RULES, purify, sanitizeRendered } from "./sanitize";

// Bodies of every kind the renderer draws, and some it must not trust.
const BODIES = [
  ...new Set(bodies),
  "# Title\n## Sub\nText with **bold**, _em_, ~~gone~~ and `code`.",
  "1. one\n2. two\n   - nested\n   - list\n3. three",
  "- [x] done\n- [ ] not done",
  "> quoted\n> > twice",
  "| a | b |\n|---|:-:|\n| `x` | **y** |\n| [l](https://e.example/?a=1&b=2) | ok |",
  "[Deploys](#kb:deploys) and [new](#kb-new:On%20call) and [site](https://example.com \"It's a 'title' & more\")",
  "![pic](https://example.com/a.png \"A picture\") ![file](/api/files/f1/a.png)",
  "mail me: <mailto:a@example.com> or <https://example.com/a_b>",
  "Fish &amp; chips &copy; 2025 &#169; &nbsp;x \u00a0y 5 > 3 < 4 \"quoted\" 'single'",
  "line\r\nbreak",
  "<details>\n<summary>More</summary>\n\nHidden **text**\n\n</details>",
  "<u>under</u> <kbd>Ctrl</kbd> H<sub>2</sub>O <mark>m</mark> <br> text",
  "```\nplain <b>text</b>\n```\n\n```weird lang\nx\n```\n\n```python\nprint('hi')\n```",
  "@room and :party: with #general",
  "***\n\n---\n\nend",
  "text<details>inline</details>after",
  "<https://ok.example/x> [vb](vbscript:msgbox)",
  '<a href="javascript:alert(1)">x</a>',
  "<img src=x onerror=alert(1)>",
  "<svg><script>alert(1)</script></svg>",
];

// Markup that no renderer writes, handed to the cleaner directly.
const RAW = [
  '<a href="jav&#x61;script:alert(1)">x</a>',
  '<a href="javascript&#58;alert(1)">x</a>',
  '<a href=" https://example.com">x</a>',
  '<a href="https://example.com" target="_self" rel="opener">x</a>',
  '<a href="#kb:x" target="_blank">x</a>',
  '<svg><a href="https://example.com">x</a></svg>',
  '<svg viewbox="0 0 1 1"><rect x="1"></rect></svg>',
  '<rect x="1"></rect>',
  "<p>a<div>b</div></p>",
  "<p>a</p></p>",
  "<table><tr><td>x</td></tr></table>",
  "<table><tbody><tr><div>x</div></tr></tbody></table>",
  "<ul>text<li>x</li></ul>",
  "<ul><li>a<li>b</li></li></ul>",
  "<a href=\"https://a.example\"><a href=\"https://b.example\">x</a></a>",
  '<img src="https://example.com/a.png" onerror="alert(1)">',
  '<img src="blob:https://example.com/x">',
  '<span title="--&#62;">x</span>',
  '<span aria-label="javascript:alert(1)">x</span>',
  '<span data-handle="vbscript:x">x</span>',
  '<span class="qv-ok evil">x</span>',
  '<span class="qv-a  qv-b">x</span>',
  '<span class="qv-a" class="qv-b">x</span>',
  '<button type="submit">x</button>',
  '<span type="button">x</span>',
  "<br></br>",
  "<pre>\nx</pre>",
  "x &unknown; y",
  "x &#0; y",
  "<span>x\u0000y</span>",
  "<SPAN>x</SPAN>",
  '<span TITLE="x">x</span>',
  "<span>x</b>",
  "<!-- c --><span>x</span>",
  "<span>unclosed",
];

beforeAll(async () => {
  await loadCodeHighlighting();
  setMarkdownContext({
    kindOf: (handle) => (handle === "ann" ? "human" : handle === "reviewer" ? "agent" : null),
    nameOf: (handle) => (handle === "ann" ? "Ann <Lee> & \"co\"" : null),
    meHandle: "mia",
    room: ({ name }) => (name === "general" ? { id: "r1", name: "general", private: false, joined: true } : null),
  });
});

describe("the cleaner's quick road", () => {
  const cases = [...BODIES.map((body) => parseMessageMarkdown(body)), ...RAW];

  it.each(cases.map((html) => [html]))("answers %j as the full cleaner does", (html) => {
    expect(sanitizeRendered(html)).toBe(purify(html));
    expect(sanitizeRendered(html, true)).toBe(purify(html, true));
  });

  it("takes the renderer's typical bodies without the full cleaner", () => {
    for (const body of [...new Set(bodies)]) expect(cleanOwnMarkup(parseMessageMarkdown(body), OWN_RULES), body).not.toBeNull();
  });

  it.each([
    '<a href="jav&#x61;script:alert(1)">x</a>',
    '<svg><a href="https://example.com">x</a></svg>',
    '<img src="https://example.com/a.png" onerror="alert(1)">',
    "<p>a<div>b</div></p>",
    "<!-- c --><span>x</span>",
  ])("leaves %j to the full cleaner", (html) => {
    expect(cleanOwnMarkup(html, OWN_RULES)).toBeNull();
  });
});
