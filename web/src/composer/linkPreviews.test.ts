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

describe("link preview answers of the wrong shape", () => {
  const odd = { html: "<b>x</b>" };
  it.each<[string, unknown, Record<string, unknown>]>([
    ["a title, site name and description that are objects", { title: odd, siteName: [1], description: 5 }, { url: "https://a/" }],
    ["a title that is text beside parts that aren't", { title: "Kept", siteName: odd, description: odd }, { url: "https://a/", title: "Kept" }],
    ["pictures that aren't web addresses", { title: "T", image: "javascript:alert(1)", icon: odd }, { url: "https://a/", title: "T" }],
    ["flags that aren't true and a colour that isn't one", { title: "T", imageLarge: "yes", imageOnly: 1, color: "red; background: url(x)" }, { url: "https://a/", title: "T" }],
    ["a whole answer that is sound", { title: "T", siteName: "S", description: "D", image: "https://p/i.png", imageLarge: true, color: "#2f6a9b" }, { url: "https://a/", title: "T", siteName: "S", description: "D", image: "https://p/i.png", imageLarge: true, color: "#2f6a9b" }],
  ])("%s", async (_name, preview, expected) => {
    const source: PreviewSource = { server: "http://one", fetch: async () => ({ preview }) };
    requestLinkPreviews(source, ["https://a/"], () => undefined);
    await settle();
    expect(requestLinkPreviews(source, ["https://a/"], () => undefined)).toEqual([expected]);
  });

  it.each([["a preview that is a list", { preview: [1] }], ["a preview that is text", { preview: "x" }], ["an answer that is null", null]])("%s is no preview", async (_name, answer) => {
    const source: PreviewSource = { server: "http://one", fetch: async () => answer };
    requestLinkPreviews(source, ["https://a/"], () => undefined);
    await settle();
    expect(requestLinkPreviews(source, ["https://a/"], () => undefined)).toEqual([]);
  });
});
