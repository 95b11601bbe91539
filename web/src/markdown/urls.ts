/** Strips what browsers ignore inside a URL attribute (white space and control characters). */
function compact(url: string): string {
  // eslint-disable-next-line no-control-regex -- control characters are what it strips
  return url.replace(/[\u0000-\u0020\u007f-\u00a0\u1680\u180e\u2000-\u2029\u205f\u3000\ufeff]/g, "");
}

/** Links open outside only for http, https and mailto. */
export function isSafeLinkUrl(url: string): boolean {
  return /^(?:https?:\/\/|mailto:)/i.test(compact(url));
}

/** A knowledge page link ("#kb:<slug>" or "#kb-new:<title>", URL-encoded): kept on anchors, never navigated. */
export function isKnowledgeAddress(url: string): boolean {
  return /^#kb(?:-new)?:(?:[A-Za-z0-9\-_.!~*'()]|%[0-9A-Fa-f]{2})*$/.test(url);
}

const FILES_BASE = "http://files.invalid";

/**
 * Pictures and media load only from http(s), blob: or the server's own file addresses. A file
 * address is judged after its "." and ".." segments (also written %2e or with backslashes) are
 * resolved, as the engine will: /api/files/../../api/auth/session is /api/auth/session.
 */
export function isSafeMediaUrl(url: string): boolean {
  const address = compact(url);
  if (/^(?:https?:\/\/|blob:)/i.test(address)) return true;
  if (!/^\/api\/files\//i.test(address)) return false;
  try {
    const resolved = new URL(address, FILES_BASE);
    return resolved.origin === FILES_BASE && /^\/api\/files\/./i.test(resolved.pathname);
  } catch {
    return false;
  }
}
