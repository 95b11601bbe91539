// The desktop host's web engine serves our pages from a custom scheme, where fetch() is refused
// while XMLHttpRequest works. Requests for the page's own files (sounds, portraits, data) go through
// XHR there so the rest of the interface can use fetch everywhere.

const OWN_SCHEME = "quorvane:";

function headersFromXhr(raw: string): Headers {
  const headers = new Headers();
  for (const line of raw.trim().split(/[\r\n]+/)) {
    const at = line.indexOf(":");
    if (at > 0) headers.append(line.slice(0, at).trim(), line.slice(at + 1).trim());
  }
  return headers;
}

function fetchViaXhr(url: string, init: RequestInit = {}): Promise<Response> {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    xhr.open(init.method ?? "GET", url);
    xhr.responseType = "arraybuffer";
    new Headers(init.headers).forEach((value, key) => xhr.setRequestHeader(key, value));
    const signal = init.signal;
    if (signal) {
      if (signal.aborted) {
        reject(new DOMException("The request was aborted.", "AbortError"));
        return;
      }
      signal.addEventListener("abort", () => xhr.abort(), { once: true });
    }
    xhr.onload = () =>
      resolve(
        new Response(xhr.status === 204 ? null : (xhr.response as ArrayBuffer), {
          status: xhr.status || 200,
          statusText: xhr.statusText,
          headers: headersFromXhr(xhr.getAllResponseHeaders()),
        }),
      );
    xhr.onerror = () => reject(new TypeError("Failed to fetch"));
    xhr.onabort = () => reject(new DOMException("The request was aborted.", "AbortError"));
    xhr.send((init.body as XMLHttpRequestBodyInit | null | undefined) ?? null);
  });
}

/** Routes same-origin fetches through XHR when the page runs on the host's own scheme. */
export function installOriginFetch(win: Window = window): void {
  if (win.location.protocol !== OWN_SCHEME) return;
  const original = win.fetch.bind(win);
  win.fetch = (input: RequestInfo | URL, init?: RequestInit) => {
    const url = new URL(input instanceof Request ? input.url : String(input), win.location.href);
    if (url.origin !== win.location.origin && url.protocol !== OWN_SCHEME) return original(input, init);
    if (input instanceof Request) {
      return fetchViaXhr(url.href, { method: input.method, headers: input.headers, signal: input.signal, ...init });
    }
    return fetchViaXhr(url.href, init);
  };
}
