import { describe, expect, it } from "vitest";
import { cleanLanguageInput, normalizeLinkInput, shortcutLabelFor } from "./formatting";

describe("key chords", () => {
  it.each<[boolean, string[], string]>([
    [false, ["Mod", "B"], "Ctrl+B"],
    [true, ["Mod", "B"], "⌘B"],
    [false, ["Mod", "Alt", "Shift", "C"], "Ctrl+Alt+Shift+C"],
    [true, ["Shift", "Enter"], "⇧↩"],
    [false, ["Tab"], "TAB"],
  ])("mac %s: %j reads %s", (mac, keys, label) => {
    expect(shortcutLabelFor(mac, keys)).toBe(label);
  });
});

describe("typed link addresses", () => {
  it.each<[string, string | null]>([
    ["", null],
    ["   ", null],
    ["ftp://files.example.com", ""],
    ["javascript:alert(1)", ""],
    ["example.com/docs?a=1", "https://example.com/docs?a=1"],
    ["HTTP://Example.com", "HTTP://Example.com"],
    ["  https://x.dev  ", "https://x.dev"],
    ["mailto:me@example.com", "mailto:me@example.com"],
    ["me@example.com", "mailto:me@example.com"],
  ])("%j becomes %j", (typed, address) => {
    expect(normalizeLinkInput(typed)).toBe(address);
  });
});

describe("code language box", () => {
  it.each([
    ["C++", "c++"],
    ["Objective C", "objectivec"],
    [" C# ", "c#"],
    ["!!!", ""],
  ])("%j is stored as %j", (typed, stored) => {
    expect(cleanLanguageInput(typed)).toBe(stored);
  });
});
