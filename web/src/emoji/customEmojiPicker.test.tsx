import { render, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ApiClient } from "../api/client";
import { CustomEmojiSync } from "./customEmoji";
import { EmojiPicker } from "./EmojiPicker";

/* Custom emoji the server lists are drawn as pictures only from an address a picture may have. */

afterEach(() => vi.restoreAllMocks());

describe("custom emoji in the picker", () => {
  it("draws the ones at http(s) or server addresses and none at a javascript: or data: address", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const listed = [
      { id: "e1", name: "party", url: "http://q.test/api/files/e1" },
      { id: "e2", name: "evil", url: "javascript:alert(document.domain)" },
      { id: "e3", name: "inline", url: "data:image/svg+xml,<svg onload=alert(1)>" },
      { id: "e4", name: "local", url: "/api/files/e4" },
    ];
    const api = { customEmoji: vi.fn(() => Promise.resolve(listed)) } as unknown as ApiClient;
    const { container } = render(
      <>
        <CustomEmojiSync api={api} />
        <EmojiPicker onPick={() => undefined} onClose={() => undefined} canAddEmoji={false} addEmojiOff="" autoFocus={false} />
      </>,
    );
    await waitFor(() => expect(container.querySelectorAll(".qv-emoji-picker img").length).toBeGreaterThan(0));
    const sources = [...container.querySelectorAll(".qv-emoji-picker img")].map((img) => img.getAttribute("src"));
    expect(sources.sort()).toEqual(["/api/files/e4", "http://q.test/api/files/e1"]);
  });
});
