/** Strips what browsers ignore inside a URL attribute (white space and control characters). */
function compact(url: string): string {
  // eslint-disable-next-line no-control-regex
  return url.replace(/[\u0000-\u0020\u007f-\u00a0\u1680\u180e\u2000-\u2029\u205f\u3000\ufeff]/g, "");
}

/** Links open outside only for http, https and mailto. */
export function isSafeLinkUrl(url: string): boolean {
  return /^(?:https?:\/\/|mailto:)/i.test(compact(url));
}

/** Pictures and media load only from http(s), blob: or the server's own file addresses. */
export function isSafeMediaUrl(url: string): boolean {
  return /^(?:https?:\/\/|blob:|\/api\/files\/)/i.test(compact(url));
}
