// @vitest-environment jsdom
import { beforeAll, describe, expect, it } from "vitest";
import { isSafeMediaUrl, loadCodeHighlighting, renderMarkdown, renderMessageBody, setMarkdownContext } from "./index";

beforeAll(async () => {
  setMarkdownContext({ kindOf: () => null, nameOf: () => null, meHandle: "me", room: ({ name }) => (name === "general" ? { id: "r1", name, private: false, joined: true } : null) });
  await loadCodeHighlighting();
});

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
    const img = new DOMParser().parseFromString(renderMarkdown(`![x](<${src}>)`), "text/html").querySelector("img");
    expect(img?.getAttribute("src") ?? null).toBe(safe ? src : null);
  });
});

describe("message bodies kept per message", () => {
  it("keeps a message's rendering until its body or what the rendering read changes", () => {
    const knows = (general: boolean) =>
      setMarkdownContext({ kindOf: () => null, nameOf: () => null, meHandle: "me", room: ({ name }) => (general && name === "general" ? { id: "r1", name, private: false, joined: true } : null) });
    const linked = (html: string) => html.includes('data-room-id="r1"');
    knows(true);
    expect(linked(renderMessageBody("k1", "see #general", undefined, [1]))).toBe(true);
    knows(false);
    expect(linked(renderMessageBody("k1", "see #general", undefined, [1]))).toBe(true); // kept
    expect(linked(renderMessageBody("k2", "see #general", undefined, [1]))).toBe(false); // another message
    expect(linked(renderMessageBody("k1", "see #general", undefined, [2]))).toBe(false); // the context moved on
    knows(true);
    expect(linked(renderMessageBody("k1", "see #general now", undefined, [2]))).toBe(true); // edited
    expect(renderMessageBody("k1", "see #general now", { roomMention: true }, [2])).toBe(renderMarkdown("see #general now", { roomMention: true }));
  });
});
