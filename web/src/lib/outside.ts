/*
 * Reading what comes from outside (the server, relays, apps, link previews): its tables are looked up
 * by own keys only, so a key like "__proto__" or "constructor" finds nothing rather than a member
 * every object has, and its texts are what they say they are.
 */

/** The table's own entry for a key from outside; undefined for anything else. */
export function ownValue<T>(table: Readonly<Record<string, T>>, key: unknown): T | undefined {
  return typeof key === "string" && Object.hasOwn(table, key) ? table[key] : undefined;
}

/** Sets the table's own entry for a key from outside, "__proto__" included, never its prototype. */
export function setOwn<T>(table: Record<string, T>, key: string, value: T): void {
  Object.defineProperty(table, key, { value, enumerable: true, writable: true, configurable: true });
}

/** The list it should be, or an empty one for anything that isn't a list. */
export function list<T = unknown>(value: unknown): T[] {
  return Array.isArray(value) ? (value as T[]) : [];
}

/**
 * The fields of a record from outside other than `known`, as fields of a new object's own ("__proto__"
 * included), or of `into`: what areas read for themselves, still to be read warily where they are used.
 * A reader of many records builds its known fields first and hands them as `into`, since an object
 * spread and then given further fields is many times slower to make.
 */
export function fieldsBeyond<T extends Record<string, unknown> = Record<string, unknown>>(
  record: Record<string, unknown>,
  known: ReadonlySet<string>,
  into: T = {} as T,
): T {
  const out: Record<string, unknown> = into;
  for (const key of Object.keys(record)) {
    if (known.has(key)) continue;
    if (key === "__proto__") setOwn(out, key, record[key]);
    else out[key] = record[key];
  }
  return into;
}

/** A plain object from outside (not a list, not null), whose fields are still to be read. */
export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A finite number, or undefined for anything else (text that looks like a number included). */
export function numberOrAbsent(value: unknown): number | undefined {
  return typeof value === "number" && Number.isFinite(value) ? value : undefined;
}

/** A boolean, or undefined for anything else. */
export function booleanOrAbsent(value: unknown): boolean | undefined {
  return typeof value === "boolean" ? value : undefined;
}

/** The texts of a list, leaving out whatever isn't text; empty for anything that isn't a list. */
export function textsOf(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : [];
}

const toldUnreadable = new Set<string>();

/**
 * Says once per kind of record, on the console's error channel, that an item from outside was left
 * out: it is for whoever looks into it, not for the person using the app.
 */
function reportUnreadable(what: string): void {
  if (toldUnreadable.has(what)) return;
  toldUnreadable.add(what);
  console.error(`Quorvane left out ${what} it couldn't read.`);
}

/**
 * The items of a list from outside that `read` can make sense of; each one it can't (null or
 * undefined back) is dropped and told once for `what` ("a member", "a file"…).
 */
export function listOf<T>(value: unknown, read: (item: unknown) => T | null | undefined, what: string): T[] {
  if (!Array.isArray(value)) return [];
  const out: T[] = [];
  for (const item of value) {
    const readItem = read(item);
    if (readItem === null || readItem === undefined) reportUnreadable(what);
    else out.push(readItem);
  }
  return out;
}

/** A text, or undefined for anything that isn't one. */
export function textOrAbsent(value: unknown): string | undefined {
  return typeof value === "string" ? value : undefined;
}

/** The smallest and largest of the numbers, without spreading them as arguments (a long list would overflow the stack). */
export function extentOf(values: Iterable<number>): [number, number] | null {
  let low = Infinity;
  let high = -Infinity;
  for (const value of values) {
    if (value < low) low = value;
    if (value > high) high = value;
  }
  return low <= high ? [low, high] : null;
}

// Characters that change the direction of the text around them: they can make a name read as another
// ("invoice\u202Efdp.exe" shows as "invoiceexe.pdf").
const DIRECTION_CONTROLS = /[\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069]/g;

/** A name as shown: without direction controls. */
export function withoutDirectionControls(name: string): string {
  return name.replace(DIRECTION_CONTROLS, "");
}

/**
 * A picture's address from outside, as an `<img src>` or a style's `url()` may take it: http(s), or
 * a path on the server itself ("/…", never "//…", which is another host). Anything else (javascript:,
 * data:, a backslash that a browser reads as a slash, a quote that would end a style's url) is undefined.
 */
export function pictureAddress(value: unknown): string | undefined {
  if (typeof value !== "string") return undefined;
  // Browsers drop tabs and line breaks inside an address and spaces and controls around it.
  // eslint-disable-next-line no-control-regex -- control characters are what the address loses
  const address = value.replace(/[\t\n\r]/g, "").replace(/^[\u0000-\u0020]+|[\u0000-\u0020]+$/g, "");
  // eslint-disable-next-line no-control-regex -- nor may any be left inside it
  if (/["\\<>\u0000-\u001f\u007f]/.test(address)) return undefined;
  if (/^https?:\/\/[^/]/i.test(address)) return address;
  return address.startsWith("/") && !address.startsWith("//") ? address : undefined;
}
