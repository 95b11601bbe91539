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
