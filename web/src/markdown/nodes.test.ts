import { beforeAll, describe, expect, it } from "vitest";
import { bodies, useBenchContext } from "./render.fixture";
import { isSafeMediaUrl, loadCodeHighlighting, renderMarkdown, renderMarkdownNodes, renderMessageBody } from "./index";

beforeAll(async () => {
  useBenchContext();
  await loadCodeHighlighting();
});

const markupOf = (nodes: DocumentFragment) => {
  const div = document.createElement("div");
  div.append(nodes.cloneNode(true));
  return div.innerHTML;
};

describe("picture addresses", () => {
  it.each([
    ["/api/files/f1/shot.png", true],
    ["/api/files/./f1/../f2/shot.png", true],
    ["https://example.com/a.png", true],
    ["/api/files/../../api/auth/session", false],
    ["/api/files/..", false],
    ["/api/files/%2e%2e/%2E%2E/api/auth/session", false],
    ["/API/FILES/../api/auth/session", false],
    ["/api/files/..\\..\\api/auth/session", false],
    ["/api/files/f1/../../../api/auth/session", false],
    ["//evil.example/api/files/a.png", false],
    ["/api/auth/session", false],
  ])("%s is %s once its segments are resolved", (src, safe) => {
    expect(isSafeMediaUrl(src)).toBe(safe);
    // (Markdown reads a backslash as an escape; the address itself is judged above.)
    if (src.includes("\\")) return;
    for (const html of [renderMarkdown(`![x](<${src}>)`), markupOf(renderMarkdownNodes(`![x](<${src}>)`).nodes)]) {
      const img = new DOMParser().parseFromString(html, "text/html").querySelector("img");
      expect(img?.getAttribute("src") ?? null).toBe(safe ? src : null);
    }
  });
});

describe("bodies as nodes", () => {
  it.each([
    ...new Set(bodies),
    "<img src=x onerror=alert(1)> <a href=\"javascript:alert(1)\">x</a>",
    "![pic](https://example.com/a.png) and [a link](https://example.com)",
  ])("match the sanitised markup: %j", (body) => {
    const { nodes } = renderMarkdownNodes(body);
    expect(nodes.ownerDocument).toBe(document);
    expect(markupOf(nodes)).toBe(renderMarkdown(body));
  });

  it.each([
    ["", true],
    ["   \n ", true],
    ["hi", false],
  ])("tells an empty body (%j) apart", (body, empty) => {
    expect(renderMarkdownNodes(body).empty).toBe(empty);
  });

  it("keeps a message's rendering until its body, options or context change", () => {
    const rooms = [{ id: "r1", name: "general" }];
    const first = renderMessageBody("m1", "hello #general", { rooms }, [1]);
    expect(renderMessageBody("m1", "hello #general", { rooms }, [1])).toBe(first);
    const edited = renderMessageBody("m1", "hello again", { rooms }, [1]);
    expect(edited).not.toBe(first);
    expect(markupOf(edited.nodes)).toBe(renderMarkdown("hello again", { rooms }));
    expect(renderMessageBody("m1", "hello again", { rooms }, [2])).not.toBe(edited);
    expect(renderMessageBody("m1", "hello again", { rooms: [...rooms] }, [2])).not.toBe(edited);
    expect(renderMessageBody("m2", "hello again", { rooms }, [2])).not.toBe(renderMessageBody("m1", "hello again", { rooms }, [2]));
  });
});
