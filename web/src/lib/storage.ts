// Device storage as JSON, for the "quorvane.<name>.v<n>" keys of every area.

function sameShape(value: unknown, fallback: unknown): boolean {
  if (fallback === null || fallback === undefined) return true;
  if (Array.isArray(fallback)) return Array.isArray(value);
  if (typeof fallback === "object") return value !== null && typeof value === "object" && !Array.isArray(value);
  return typeof value === typeof fallback;
}

/**
 * The JSON stored under `key`, or `fallback` when nothing (or an empty text) is stored, the text
 * isn't JSON, storage can't be read, or the value isn't of the fallback's kind (an array for an
 * array, an object for an object, and so on) or fails `accept`. A value of the wrong shape must
 * never crash a view at start-up, where a reload would only crash it again.
 */
export function readStoredJson<T>(key: string, fallback: T, accept?: (value: unknown) => boolean): T {
  let text: string | null;
  try {
    text = window.localStorage.getItem(key);
  } catch {
    return fallback;
  }
  if (!text) return fallback;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return fallback;
  }
  if (!sameShape(value, fallback)) return fallback;
  if (accept && !accept(value)) return fallback;
  return value as T;
}

/** Stores the value's JSON text; a failing write (storage full or disabled) is ignored. */
export function writeStoredJson(key: string, value: unknown): void {
  try {
    window.localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // Nothing to do: the device simply won't remember it.
  }
}
