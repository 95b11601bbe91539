// @vitest-environment jsdom
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import {
  escapeHtml,
  loadCodeHighlighting,
  parseMessageMarkdown,
  renderMarkdown,
  renderMarkdownNoMedia,
  setMarkdownContext,
  type RoomRef,
} from "./index";

const MEMBERS: Record<string, { kind: "human" | "agent"; name: string }> = {
  ann: { kind: "human", name: "Ann Lee" },
  me: { kind: "human", name: "Mia Park" },
  "qa-lead": { kind: "agent", name: "QA Lead" },
  room: { kind: "human", name: "Room Person" },
  "evil<x>": { kind: "human", name: "<b>Evil</b>" },
};

const ROOMS: RoomRef[] = [
  { id: "r-general", name: "general", private: false, joined: true },
  { id: "r-ops", name: "ops", private: true, joined: true },
  { id: "r-lobby", name: "lobby", private: false, joined: false },
  { id: "r-old", name: "renamed", private: false, joined: true },
];

function useWorkspaceContext() {
  setMarkdownContext({
    kindOf: (handle) => MEMBERS[handle]?.kind ?? null,
    nameOf: (handle) => MEMBERS[handle]?.name ?? null,
    meHandle: "me",
    room: ({ id, name }) => ROOMS.find((room) => room.id === id) ?? ROOMS.find((room) => room.name === name) ?? null,
  });
}

/** The rendered body as a detached element, to ask questions of the DOM rather than the text. */
function dom(html: string): HTMLElement {
  const div = document.createElement("div");
  div.innerHTML = html;
  return div;
}

function render(body: string, options?: Parameters<typeof renderMarkdown>[1]): HTMLElement {
  return dom(renderMarkdown(body, options));
}

beforeAll(async () => {
  await loadCodeHighlighting();
});

beforeEach(useWorkspaceContext);

describe("mentions", () => {
  it.each([
    // body, roomMention flag, expected class of the first mention (null: none), its data-handle, its text
    ["@room please look", true, "qv-mention qv-mention--room", "room", "@room"],
    ["@Everyone please look", true, "qv-mention qv-mention--room", "everyone", "@everyone"],
    ["@room please look", false, "qv-mention", "room", "@Room Person"],
    ["@here please look", false, null, null, null],
    ["foo@room please look", true, null, null, null],
    ["a/@channel", true, null, null, null],
    ["@roomy is not the room", true, null, null, null],
    ["@ann hi", false, "qv-mention", "ann", "@Ann Lee"],
    ["@ANN hi", false, "qv-mention", "ann", "@Ann Lee"],
    ["@me hi", false, "qv-mention qv-mention--me", "me", "@Mia Park"],
    ["ping @QA-Lead now", false, "qv-mention qv-mention--agent", "qa-lead", "@qa-lead"],
    ["foo@qa-lead", false, null, null, null],
    ["@@ann", false, null, null, null],
    ["@qa hi", false, null, null, null],
    ["**@ann**", false, "qv-mention", "ann", "@Ann Lee"],
  ])("%j (room-wide %s)", (body, roomMention, className, handle, text) => {
    const mention = render(body, { roomMention }).querySelector(".qv-mention");
    if (className === null) {
      expect(mention).toBeNull();
      return;
    }
    expect(mention?.className).toBe(className);
    expect(mention?.getAttribute("data-handle")).toBe(handle);
    expect(mention?.textContent).toBe(text);
  });

  it("marks people for profile cards but not agents", () => {
    const body = render("@ann and @qa-lead");
    expect(body.querySelector('[data-handle="ann"]')?.getAttribute("data-profile-handle")).toBe("ann");
    expect(body.querySelector('[data-handle="qa-lead"]')?.hasAttribute("data-profile-handle")).toBe(false);
  });

  it("labels a room-wide mention for assistive technology", () => {
    const mention = render("@all ship it", { roomMention: true }).querySelector(".qv-mention--room");
    expect(mention?.getAttribute("title")).toBe("Notifies everyone in this room");
    expect(mention?.getAttribute("aria-label")).toBe("@all: notifies everyone in this room");
  });

  it("recognises nothing before the context is set", () => {
    setMarkdownContext(null);
    expect(render("@ann in #general").querySelector(".qv-mention, .qv-room-ref")).toBeNull();
  });

  it("renders a display name as text, never as markup", () => {
    const mention = render("@evil").querySelector(".qv-mention");
    expect(mention).toBeNull(); // "<" is not a handle character
    setMarkdownContext({
      kindOf: () => "human",
      nameOf: () => "<img src=x onerror=alert(1)>",
      meHandle: "",
      room: () => null,
    });
    const body = render("@bob");
    expect(body.querySelector("img")).toBeNull();
    expect(body.textContent?.trim()).toBe("@<img src=x onerror=alert(1)>");
  });
});

describe("room references", () => {
  it.each([
    ["see #general", "r-general", "Room general", "#general"],
    ["see #General!", "r-general", "Room general", "#general"],
    ["(#general)", "r-general", "Room general", "#general"],
    ["#ops is private", "r-ops", "Private room ops", "ops"],
    ["try #lobby", "r-lobby", "Room lobby, not joined", "#lobby"],
    ["C# is a language", null, null, null],
    ["page#top", null, null, null],
    ["a/#b", null, null, null],
    ["q?x=#general", null, null, null],
    ["#general_x", null, null, null],
    ["#general-x", null, null, null],
    ["#nowhere", null, null, null],
  ])("%j", (body, roomId, label, text) => {
    const ref = render(body).querySelector(".qv-room-ref");
    if (roomId === null) {
      expect(ref).toBeNull();
      return;
    }
    expect(ref?.getAttribute("data-room-id")).toBe(roomId);
    expect(ref?.getAttribute("aria-label")).toBe(label);
    expect(ref?.getAttribute("role")).toBe("link");
    expect(ref?.getAttribute("tabindex")).toBe("0");
    expect(ref?.textContent).toBe(text);
  });

  it("keeps pointing at the room the message meant after a rename", () => {
    const ref = render("see #general", { rooms: [{ id: "r-old", name: "general" }] }).querySelector(".qv-room-ref");
    expect(ref?.getAttribute("data-room-id")).toBe("r-old");
    expect(ref?.textContent).toBe("#renamed");
  });

  it("forgets a render's rooms once it is done", () => {
    renderMarkdown("see #general", { rooms: [{ id: "r-old", name: "general" }] });
    expect(render("see #general").querySelector(".qv-room-ref")?.getAttribute("data-room-id")).toBe("r-general");
  });

  it("marks private rooms apart", () => {
    expect(render("#ops").querySelector(".qv-room-ref")?.className).toBe("qv-room-ref qv-room-ref--private");
  });
});

describe("bare links", () => {
  it.each([
    // body, expected href (null: no link), expected link text, expected text after the link
    ["see example.com.", "https://example.com", "example.com", "."],
    ["example.com/", "https://example.com/", "example.com/", ""],
    ["www.example.io/docs?q=1", "https://www.example.io/docs?q=1", "www.example.io/docs?q=1", ""],
    ["wiki.example.org/Foo_(bar)", "https://wiki.example.org/Foo_(bar)", "wiki.example.org/Foo_(bar)", ""],
    ["(see example.com/a)", "https://example.com/a", "example.com/a", ")"],
    ["example.com/page#top", "https://example.com/page", "example.com/page#top", ""],
    ["Example.COM", "https://example.com", "Example.COM", ""],
    ["news.bbc.co.uk, yes", "https://news.bbc.co.uk", "news.bbc.co.uk", ", yes"],
    ["notes.txt", null, null, null],
    ["example.zzz", null, null, null],
    ["example.company", null, null, null],
    ["-example.com", null, null, null],
  ])("%j", (body, href, text, after) => {
    const link = render(body).querySelector("a");
    if (href === null) {
      expect(link).toBeNull();
      return;
    }
    expect(link?.getAttribute("href")).toBe(href);
    expect(link?.textContent).toBe(text);
    expect(link?.nextSibling?.textContent ?? "").toBe(after);
  });

  it("leaves e-mail addresses and hosts inside URLs to their own rules", () => {
    const links = [...render("mail me@example.com or https://example.com/x").querySelectorAll("a")];
    expect(links.map((a) => a.getAttribute("href"))).toEqual(["mailto:me@example.com", "https://example.com/x"]);
  });

  it("does not nest a link inside a Markdown link", () => {
    const body = render("[example.com docs](https://example.org/docs)");
    expect(body.querySelectorAll("a")).toHaveLength(1);
    expect(body.querySelector("a")?.getAttribute("href")).toBe("https://example.org/docs");
  });
});

describe("custom emoji and person links", () => {
  it("keeps a time readable although its middle forms an emoji span", () => {
    const body = render("at 10:30:45 :party-parrot:");
    expect(body.textContent?.trim()).toBe("at 10:30:45 :party-parrot:");
    const names = [...body.querySelectorAll(".qv-emoji-custom")].map((e) => e.getAttribute("data-emoji"));
    expect(names).toEqual(["30", "party-parrot"]);
  });

  it.each([
    ["[Ann](member:ann)", "qv-mention qv-mention--person", "Ann Lee"],
    ["[Me](member:ME)", "qv-mention qv-mention--person qv-mention--self", "Mia Park"],
    ["[QA](member:qa-lead)", "qv-person", "QA Lead"],
    ["[Old \\[friend\\]](member:gone)", "qv-person", "Old [friend]"],
    ["[Zero\u200bwidth](member:gone)", "qv-person", "Zerowidth"],
  ])("%j", (body, className, text) => {
    const span = render(body).querySelector(".qv-mention, .qv-person");
    expect(span?.className).toBe(className);
    expect(span?.textContent).toBe(text);
    expect(render(body).textContent).not.toContain("member:");
  });

  it("makes people's person links buttons for profile cards", () => {
    const span = render("[Ann](member:ann)").querySelector(".qv-mention");
    expect(span?.getAttribute("role")).toBe("button");
    expect(span?.getAttribute("data-profile-handle")).toBe("ann");
  });
});

describe("code blocks", () => {
  function block(body: string) {
    const root = render(body);
    const wrap = root.querySelector(".qv-codeblock");
    return {
      language: wrap?.getAttribute("data-language"),
      label: root.querySelector(".qv-msgcode__lang")?.textContent,
      codeClass: root.querySelector("pre > code")?.className,
      highlighted: root.querySelectorAll("pre code span[class^='hljs-']").length > 0,
      code: root.querySelector("pre > code")?.textContent,
    };
  }

  it.each([
    ["```tsx\nconst a: number = 1;\n```", "ts", "TypeScript", "hljs language-tsx", true],
    ["```Python\ndef f():\n    return 1\n```", "python", "Python", "hljs language-Python", true],
    ["```c#\npublic class A { }\n```", "csharp", "C#", "hljs language-c#", true],
    ["```toml\n[server]\nport = 8080\n```", "toml", "TOML / INI", "hljs language-toml", true],
    ["```brainfuck\n++>+<-\n```", "brainfuck", "brainfuck", "hljs language-brainfuck", false],
    ["```\nshort block\n```", "", "Plain text", "hljs", false],
    ["```\nSELECT id, name FROM users WHERE age > 30 ORDER BY name;\n```", "", "SQL", "hljs", true],
    ["    indented code here", "", "Plain text", "hljs", false],
  ])("%j", (body, language, label, codeClass, highlighted) => {
    expect(block(body)).toMatchObject({ language, label, codeClass, highlighted });
  });

  it("escapes code in an unknown language and drops only the final line break", () => {
    const result = block('```weird" onclick="x\n<script>alert(1)</script>\n\n```');
    expect(result.code).toBe("<script>alert(1)</script>\n");
    expect(result.label).toBe('weird"');
    expect(result.codeClass).toBe("hljs");
  });

  it("has the copy button the page-wide handler looks for", () => {
    const button = render("```js\nx()\n```").querySelector("button");
    expect(button?.className).toBe("qv-codeblock__copy qv-msgcode__copy");
    expect(button?.getAttribute("type")).toBe("button");
    expect(button?.getAttribute("aria-label")).toBe("Copy code");
    expect(button?.textContent).toBe("Copy");
    expect(button?.querySelector("svg")?.getAttribute("aria-hidden")).toBe("true");
  });
});

describe("blocks", () => {
  it("draws tables without alignment, with inline Markdown in cells", () => {
    const body = render("| a | b |\n|:--|--:|\n| **1** | `2` |");
    const table = body.querySelector(".qv-table-wrap > table");
    expect(table?.querySelectorAll("thead th")).toHaveLength(2);
    expect(table?.querySelector("tbody td strong")?.textContent).toBe("1");
    expect(table?.querySelector("tbody td code")?.textContent).toBe("2");
    expect(table?.querySelector("[align]")).toBeNull();
  });

  it("renders single line breaks as breaks", () => {
    expect(renderMarkdown("one\ntwo")).toBe("<p>one<br>two</p>\n");
  });

  it("draws task list boxes as marks, not inputs", () => {
    const body = render("- [x] done\n- [ ] open");
    expect(body.querySelector("input")).toBeNull();
    expect(body.querySelectorAll(".qv-taskbox")).toHaveLength(2);
    expect(body.querySelector(".qv-taskbox--done")?.getAttribute("aria-label")).toBe("Done");
  });
});

describe("author HTML", () => {
  it.each([
    ["<u>under</u> and <KBD>Ctrl</KBD>", ["u", "kbd"], "under and Ctrl"],
    ["H<sub>2</sub>O <sup>2</sup> <mark>m</mark> <s>x</s>", ["sub", "sup", "mark", "s"], "H2O 2 m x"],
    ["<details>\n<summary>More</summary>\n\nHidden **text**\n\n</details>", ["details", "summary", "strong"], null],
    // The stray closing tag is a kept tag without its opening one: it closes nothing.
    ['<u class="qv-mention">x</u>', [], '<u class="qv-mention">x'],
    ["<div>\nhello\n</div>", [], "<div>hello</div>"],
    ["<!-- hidden --> shown", [], "<!-- hidden --> shown"],
  ])("%j", (body, kept, text) => {
    const root = render(body);
    const tags = [...root.querySelectorAll("*")].map((e) => e.tagName.toLowerCase()).filter((t) => !["p", "br"].includes(t));
    expect(tags).toEqual(kept);
    if (text !== null) expect(root.textContent?.replace(/\n/g, "")).toBe(text);
  });
});

describe("hostile input", () => {
  const HOSTILE = [
    "<script>alert(1)</script>",
    "<img src=x onerror=alert(1)>",
    '<a href="javascript:alert(1)">x</a>',
    "[click](javascript:alert(1))",
    "[click](JaVaScRiPt:alert(1))",
    "[click](java\tscript:alert(1))",
    "[click](data:text/html,<script>alert(1)</script>)",
    "<https://ok.example/x> [vb](vbscript:msgbox)",
    "![pic](data:image/svg+xml,<svg onload=alert(1)>)",
    "![pic](javascript:alert(1))",
    '<p style="position:fixed;inset:0">cover</p>',
    '<span style="color:red">x</span>',
    '<form action="https://evil.example"><input name="password"><button>Go</button></form>',
    '<iframe src="https://evil.example"></iframe>',
    '<object data="x.swf"></object><embed src="x.swf">',
    '<svg><script>alert(1)</script></svg>',
    '<svg onload="alert(1)"><circle r="9"/></svg>',
    '<math><mi xlink:href="javascript:alert(1)">x</mi></math>',
    '<span class="qv-mention" data-handle="ann" data-profile-handle="ann">Ann</span>',
    '<span class="qv-room-ref" data-room-id="r-general" role="link">general</span>',
    '<button class="qv-codeblock__copy">Copy</button>',
    '<a id="root" name="root">x</a><div id="root"></div>',
    '<u onclick="alert(1)">x</u> <u/onmouseover=alert(1)>y</u>',
    "<details open ontoggle=alert(1)><summary>x</summary></details>",
    "<kbd><img src=x onerror=alert(1)></kbd>",
    "<sub><<script>script>alert(1)<</script>/script></sub>",
    "[a](https://ok.example \"title\" onmouseover=\"alert(1)\")",
    "**<img src=x onerror=alert(1)>**",
    "| <img src=x onerror=alert(1)> |\n|-|\n| <script>x</script> |",
    "- <iframe src=x>",
    "> <style>body{display:none}</style>",
    "```\n</code></pre><img src=x onerror=alert(1)>\n```",
    "`</code><img src=x onerror=alert(1)>`",
    "<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\"></noscript>",
    '<template><img src=x onerror=alert(1)></template>',
    "<base href=\"https://evil.example/\"><link rel=stylesheet href=x><meta http-equiv=refresh content=0>",
    // Look-alikes of knowledge links are dropped like any other fragment or scheme.
    "[x](#KB:deploys)",
    "[x](#kbx:deploys)",
    "[x](#kb:java%20script:alert(1)\"onmouseover=alert(1))",
    "[x](#kb: deploys)",
    "[x](#top)",
    '<a href="#kb:deploys">x</a>',
    "[x](kb:deploys)",
  ];

  function assertHarmless(root: HTMLElement) {
    for (const element of root.querySelectorAll("*")) {
      for (const attr of element.getAttributeNames()) {
        expect(attr.startsWith("on"), `${element.tagName} ${attr}`).toBe(false);
        expect(["style", "id", "name", "action", "formaction", "xlink:href", "srcdoc"]).not.toContain(attr);
      }
      const tag = element.tagName.toLowerCase();
      expect(["script", "style", "form", "input", "iframe", "object", "embed", "math", "base", "link", "meta", "template", "noscript", "textarea", "select"]).not.toContain(tag);
    }
    for (const a of root.querySelectorAll("a")) expect(a.getAttribute("href")).toMatch(/^(https?:\/\/|mailto:)/i);
    for (const img of root.querySelectorAll("img")) expect(img.getAttribute("src")).toMatch(/^(https?:\/\/|blob:|\/api\/files\/)/i);
    // Markup that page-wide handlers act on only ever comes from the renderer itself.
    expect(root.querySelector("[data-room-id], [data-handle], [data-profile-handle], [data-relay-id], .qv-codeblock__copy:not(.qv-msgcode__copy), .qv-mention, .qv-room-ref")).toBeNull();
  }

  it.each([
    ["[Deploys](#kb:deploys)", "#kb:deploys"],
    ["[On call](#kb-new:On%20call)", "#kb-new:On%20call"],
  ])("keeps the knowledge address of %j, without a new window", (body, href) => {
    const anchor = render(body).querySelector("a")!;
    expect(anchor.getAttribute("href")).toBe(href);
    expect(anchor.hasAttribute("target")).toBe(false);
  });

  it.each(HOSTILE)("%j", (body) => {
    assertHarmless(render(body));
    assertHarmless(dom(renderMarkdownNoMedia(body)));
  });

  it("keeps the page's own handlers untouched by hostile bodies", () => {
    const page = document.createElement("div");
    document.body.append(page);
    const acted: string[] = [];
    page.addEventListener("click", (event) => {
      const target = (event.target as Element).closest("[data-room-id], [data-profile-handle], [data-relay-id]");
      if (target) acted.push(target.outerHTML);
    });
    page.innerHTML = HOSTILE.map((body) => renderMarkdown(body)).join("");
    for (const element of page.querySelectorAll("*")) element.dispatchEvent(new MouseEvent("click", { bubbles: true }));
    expect(acted).toEqual([]);
    page.remove();
  });

  it("lets the renderer's own markup through untouched", () => {
    const html = parseMessageMarkdown("@ann in #general, see example.com");
    expect(renderMarkdown("@ann in #general, see example.com")).toBe(html);
  });
});

describe("renderMarkdownNoMedia", () => {
  it.each([
    ["before ![pic](https://example.com/a.png) after", "before  after"],
    ["before <img src=https://example.com/a.png> after", "before <img src=https://example.com/a.png> after"],
  ])("drops media but keeps the text around it: %j", (body, text) => {
    const root = dom(renderMarkdownNoMedia(body));
    expect(root.querySelector("img, svg, video, audio, iframe")).toBeNull();
    expect(root.textContent?.trim()).toBe(text);
  });

  it("ignores room-wide mentions and drops the copy icon", () => {
    const root = dom(renderMarkdownNoMedia("@room\n```js\nx\n```"));
    expect(root.querySelector(".qv-mention--room")).toBeNull();
    expect(root.querySelector("svg")).toBeNull();
    expect(root.querySelector(".qv-msgcode__copy")?.textContent).toBe("Copy");
  });

  it("keeps pictures in full messages", () => {
    expect(render("![pic](https://example.com/a.png)").querySelector("img")?.getAttribute("loading")).toBe("lazy");
  });
});

describe("escapeHtml", () => {
  it("writes numeric references", () => {
    expect(escapeHtml(`<a href="x">'&'</a>`)).toBe("&#60;a href=&#34;x&#34;&#62;&#39;&#38;&#39;&#60;/a&#62;");
  });
});
