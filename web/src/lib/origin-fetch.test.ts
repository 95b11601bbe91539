import { afterEach, describe, expect, it, vi } from "vitest";
import { installOriginFetch } from "./origin-fetch";

function fakeWindow(href: string, fetchImpl: typeof fetch) {
  return { location: new URL(href), fetch: fetchImpl } as unknown as Window;
}

describe("installOriginFetch", () => {
  afterEach(() => vi.restoreAllMocks());

  it("leaves fetch alone outside the host's scheme", () => {
    const original = vi.fn() as unknown as typeof fetch;
    const win = fakeWindow("http://127.0.0.1:8790/", original);
    installOriginFetch(win);
    expect(win.fetch).toBe(original);
  });

  it("sends other origins to the real fetch and own files through XHR", async () => {
    const original = vi.fn(async () => new Response("remote")) as unknown as typeof fetch;
    const win = fakeWindow("quorvane://localhost/index.html", original);
    installOriginFetch(win);

    await win.fetch("https://example.test/api/me");
    expect(original).toHaveBeenCalledTimes(1);

    const opened: string[] = [];
    class FakeXhr {
      status = 200;
      statusText = "OK";
      response = new TextEncoder().encode("RIFF").buffer;
      responseType = "";
      onload: (() => void) | null = null;
      open(_method: string, url: string) {
        opened.push(url);
      }
      setRequestHeader() {}
      getAllResponseHeaders() {
        return "content-type: audio/x-wav\r\n";
      }
      send() {
        queueMicrotask(() => this.onload?.());
      }
    }
    vi.stubGlobal("XMLHttpRequest", FakeXhr);
    const response = await win.fetch("/sounds/message.wav");
    expect(opened).toEqual(["quorvane://localhost/sounds/message.wav"]);
    expect(response.headers.get("content-type")).toBe("audio/x-wav");
    expect(new TextDecoder().decode(await response.arrayBuffer())).toBe("RIFF");
    expect(original).toHaveBeenCalledTimes(1);
  });
});
