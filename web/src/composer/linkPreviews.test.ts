import { beforeEach, describe, expect, it, vi } from "vitest";
import { clearLinkPreviewCache, requestLinkPreviews, type PreviewSource } from "./linkPreviews";

const settle = () => new Promise((done) => setTimeout(done, 0));

beforeEach(clearLinkPreviewCache);

describe("link preview requests", () => {
  it("ask once per server and address, and answer the loaded previews in order", async () => {
    const fetch = vi.fn(async (url: string) => ({ preview: { url: "https://canonical/", title: `T ${url}` } }));
    const source: PreviewSource = { server: "http://one", fetch };
    const settled = vi.fn();
    expect(requestLinkPreviews(source, ["https://a/", "https://b/"], settled)).toEqual([]);
    requestLinkPreviews(source, ["https://a/"], settled);
    await settle();
    expect(fetch).toHaveBeenCalledTimes(2);
    expect(settled).toHaveBeenCalledTimes(2);
    const previews = requestLinkPreviews(source, ["https://b/", "https://a/"], settled);
    expect(previews.map((p) => [p.url, p.title])).toEqual([
      ["https://b/", "T https://b/"],
      ["https://a/", "T https://a/"],
    ]);
    requestLinkPreviews({ server: "http://two", fetch }, ["https://a/"], settled);
    expect(fetch).toHaveBeenCalledTimes(3);
  });

  it("remember a failure or an empty answer and never ask again", async () => {
    const fetch = vi.fn().mockRejectedValueOnce(new Error("down")).mockResolvedValueOnce({});
    const source: PreviewSource = { server: "http://one", fetch };
    requestLinkPreviews(source, ["https://a/", "https://b/"], () => undefined);
    await settle();
    expect(requestLinkPreviews(source, ["https://a/", "https://b/"], () => undefined)).toEqual([]);
    expect(fetch).toHaveBeenCalledTimes(2);
  });
});
