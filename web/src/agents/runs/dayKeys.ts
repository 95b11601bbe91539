/* Days as keys ("2026-03-08") for pickers that choose a day, read in the person's own time zone. */

const pad = (n: number) => String(n).padStart(2, "0");

export function formatDateKey(date: Date): string {
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/** That local day at midnight, or undefined when a part is missing or zero. */
export function parseDateKey(key: string | null | undefined): Date | undefined {
  const found = /^(\d{4})-(\d{2})-(\d{2})$/.exec(key ?? "");
  if (!found) return undefined;
  const [year, month, day] = [Number(found[1]), Number(found[2]), Number(found[3])];
  if (!year || !month || !day) return undefined;
  const date = new Date(year, month - 1, day);
  return date.getMonth() === month - 1 ? date : undefined;
}

export function isoToDateKey(iso: string | null | undefined): string {
  if (!iso) return "";
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? "" : formatDateKey(date);
}

/** The last second of that local day (23:59:59), as an ISO time; null when the key doesn't parse. */
export function dateKeyToEndOfDay(key: string | null | undefined): string | null {
  const date = parseDateKey(key);
  if (!date) return null;
  date.setHours(23, 59, 59, 0);
  return date.toISOString();
}
