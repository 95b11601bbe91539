import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { readMessage } from "../api/readMessages";
import { isPreviewCollapsed, setPreviewCollapsed } from "../lib/preferences";
import { WorkspaceContext, type WorkspaceValue } from "../workspace/context";
import { FilePreview, previewLines } from "./FilePreview";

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

  it("names a file whose name has direction controls as it is, in its card and its buttons", () => {
    const message = readMessage({
      id: "m1",
      roomId: "general",
      kind: "message",
      body: "",
      createdAt: "2026-01-01T00:00:00Z",
      attachments: [{ id: "f1", name: "invoice\u202Efdp.exe", contentType: "application/octet-stream", size: 10, url: "/api/files/f1" }],
    });
    const file = message!.attachments![0]!;
    const workspace = { account: { server: "http://q.test", token: "t" }, state: { workspace: { id: "w1" } } } as unknown as WorkspaceValue;
    render(
      <WorkspaceContext.Provider value={workspace}>
        <FilePreview file={file} onOpen={() => undefined} />
      </WorkspaceContext.Provider>,
    );
    expect(document.querySelector(".qv-preview__name")?.textContent).toBe("invoicefdp.exe");
    expect(screen.getByRole("button", { name: "Download invoicefdp.exe" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: /^(Hide|Show) the preview of invoicefdp\.exe$/ })).toBeInTheDocument();
  });
});
