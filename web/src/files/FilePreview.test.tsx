import { describe, expect, it } from "vitest";
import { isPreviewCollapsed, setPreviewCollapsed } from "../lib/preferences";
import { previewLines } from "./FilePreview";

describe("file previews", () => {
  it("keeps 40 lines, drops a cut last line and trailing blank lines", () => {
    const ten = Array.from({ length: 10 }, (_, i) => `line ${i + 1}`).join("\n");
    expect(previewLines(ten, true)).toHaveLength(9);
    expect(previewLines(ten, false)).toHaveLength(10);
    expect(previewLines("only one", true)).toEqual(["only one"]);
    expect(previewLines(Array.from({ length: 60 }, () => "x").join("\r\n"), false)).toHaveLength(40);
    expect(previewLines("a\n\n\n", false)).toEqual(["a"]);
  });

  it("remembers the last 500 folded previews", () => {
    for (let i = 0; i < 501; i++) setPreviewCollapsed(`f${i}`, true);
    expect(isPreviewCollapsed("f0")).toBe(false);
    expect(isPreviewCollapsed("f1")).toBe(true);
    expect(isPreviewCollapsed("f500")).toBe(true);
    setPreviewCollapsed("f500", false);
    expect(isPreviewCollapsed("f500")).toBe(false);
  });
});
