import { describe, expect, it } from "vitest";
import { codeHighlightingVersion, detectCodeLanguage, isCodeHighlightingReady, loadCodeHighlighting, onCodeHighlightingReady } from "./highlight";
import { renderMarkdown } from "./render";

// This file starts with the highlighter not loaded (each test file has its own modules).
describe("lazy highlighting", () => {
  it("renders plain code first, then highlights once the grammars have arrived", async () => {
    const body = "```python\ndef f():\n    return 1\n```";
    const before = renderMarkdown(body);
    expect(before).toContain("Python");
    expect(before).not.toContain("hljs-keyword");

    let told = 0;
    const stop = onCodeHighlightingReady(() => (told += 1));
    const version = codeHighlightingVersion();
    await loadCodeHighlighting();
    stop();

    expect(isCodeHighlightingReady()).toBe(true);
    expect(told).toBe(1);
    expect(codeHighlightingVersion()).toBe(version + 1);
    expect(renderMarkdown(body)).toContain("hljs-keyword");
  });

  it.each([
    ["x = 1", undefined],
    ["a".repeat(20_000), undefined],
    ["def hello(name):\n    print(f\"Hello {name}\")\n    return None", "Python"],
    ["just some words here, nothing more", undefined],
  ])("detects %j", async (code, label) => {
    await loadCodeHighlighting();
    expect(detectCodeLanguage(code)?.language.label).toBe(label);
  });
});
