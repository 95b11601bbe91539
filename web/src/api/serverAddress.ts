/** The rules that turn typed text into a server address, and how an address is named to people. */

const HAS_SCHEME = /^https?:\/\//i;

/** Trims, drops trailing slashes and adds "https://" unless the text has an http(s) scheme. */
export function normalizeServerAddress(text: string): string {
  const trimmed = text.trim().replace(/\/+$/, "");
  return HAS_SCHEME.test(trimmed) ? trimmed : `https://${trimmed}`;
}

const LOCAL_HOST_START = /^(localhost|127\.0\.0\.1)(:\d+)?(\/|$)/i;

/** What the connect screen makes of typed text: the local dev server over http, everything else https. */
export function toServerAddress(text: string): string {
  const trimmed = text.trim();
  return LOCAL_HOST_START.test(trimmed) ? normalizeServerAddress(`http://${trimmed}`) : normalizeServerAddress(trimmed);
}

/** True for http://localhost or http://127.0.0.1, with an optional port and nothing more. */
export function isLocalDevServer(address: string): boolean {
  return /^http:\/\/(localhost|127\.0\.0\.1)(:\d+)?$/i.test(address);
}

/**
 * True when the address could name a server at all: an http(s) URL with a valid host. Spaces,
 * an impossible port, or a numeric address with a letter in it ("127.0.0.l") are typos, which
 * no server could answer.
 */
export function isServerAddress(address: string): boolean {
  if (/\s/.test(address)) return false;
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return false;
  }
  if ((url.protocol !== "http:" && url.protocol !== "https:") || !url.hostname) return false;
  const labels = url.hostname.split(".");
  const numeric = (label: string) => /^\d+$/.test(label);
  // A valid numeric address has been rewritten by the URL parser; one still left with three
  // numeric parts and a fourth that isn't is a mistyped one.
  if (labels.length === 4 && labels.slice(0, 3).every(numeric) && !numeric(labels[3]!)) return false;
  return true;
}

/** The address as named to people: without a lower-case "http://" or "https://". */
export function serverLabel(address: string): string {
  return address.replace(/^https?:\/\//, "");
}
