import type { Member } from "../api/types";
import type { AppEntity, AppField, AppFilter, AppRecord } from "./api";
import { appPersonName } from "./words";

/** Rules of the data views that need no screen. */

export const OPERATOR_WORDS: Readonly<Record<AppFilter["op"], string>> = {
  eq: "is",
  ne: "is not",
  contains: "contains",
  gt: "more than",
  lt: "less than",
  empty: "is empty",
  not_empty: "isn't empty",
};

export const SEARCH_DELAY_MS = 250;
export const RECORDS_RELOAD_MS = 300;
export const TABLE_LIMIT = 100;
export const WIDE_LIMIT = 500;

export function fieldLabel(name: string, field: AppField | undefined): string {
  if (field?.label) return field.label;
  const spaced = name.replace(/_/g, " ");
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

export function recordTitle(record: Pick<AppRecord, "data" | "key">, entity: AppEntity): string {
  const titleField = entity.titleField ?? Object.entries(entity.fields).find(([, f]) => f.type === "text")?.[0];
  const value = titleField ? record.data[titleField] : undefined;
  if (typeof value === "string" && value.trim()) return value;
  return record.key || "Untitled";
}

const dayFormat = new Intl.DateTimeFormat("en-US", { month: "short", day: "numeric", year: "numeric" });
const timeFormat = new Intl.DateTimeFormat("en-US", { hour: "numeric", minute: "2-digit" });

/** A value as text. */
export function valueText(value: unknown, field: AppField | undefined, member: (id: string) => Member | undefined): string {
  if (value === null || value === undefined || value === "") return "—";
  switch (field?.type) {
    case "person":
      return appPersonName(typeof value === "string" ? member(value) : undefined);
    case "boolean":
      return value ? "Yes" : "No";
    case "date": {
      const at = typeof value === "string" ? new Date(`${value.slice(0, 10)}T12:00:00`) : null;
      return at && !Number.isNaN(at.getTime()) ? dayFormat.format(at) : String(value);
    }
    case "datetime": {
      const at = typeof value === "string" ? new Date(value) : null;
      return at && !Number.isNaN(at.getTime()) ? `${dayFormat.format(at)}, ${timeFormat.format(at)}` : String(value);
    }
    case "multi_select":
      return Array.isArray(value) ? value.join(", ") : String(value);
    case "number":
      return typeof value === "number" ? value.toLocaleString() : String(value);
    case "json":
      return JSON.stringify(value);
    default:
      return typeof value === "object" ? JSON.stringify(value) : String(value);
  }
}

/** Only http(s) addresses become links. */
export function safeLink(value: unknown): string | null {
  if (typeof value !== "string") return null;
  try {
    const url = new URL(value);
    return url.protocol === "http:" || url.protocol === "https:" ? url.href : null;
  } catch {
    return null;
  }
}

/** The colour slot of a select option: its index (0 when not an option) modulo 8, plus 1. */
export function optionTone(field: AppField | undefined, value: unknown): number {
  const at = (field?.options ?? []).indexOf(String(value));
  return (Math.max(0, at) % 8) + 1;
}

export const fieldsOfType = (entity: AppEntity | undefined, ...types: AppField["type"][]) =>
  Object.entries(entity?.fields ?? {}).filter(([, f]) => types.includes(f.type));

export function canBoard(entity: AppEntity | undefined): boolean {
  return fieldsOfType(entity, "select").length > 0;
}

export function canCalendar(entity: AppEntity | undefined): boolean {
  return fieldsOfType(entity, "date", "datetime").length > 0;
}

const EMPTY_TESTS = new Set<AppFilter["op"]>(["empty", "not_empty"]);

/** The filter a form adds, or null: a value test with an empty value adds nothing. */
export function filterToAdd(field: string, op: AppFilter["op"], value: unknown): AppFilter | null {
  if (!field) return null;
  if (EMPTY_TESTS.has(op)) return { field, op };
  if (value === null || value === undefined || (typeof value === "string" && value.trim() === "")) return null;
  return { field, op, value };
}

export function isEmptyTest(op: AppFilter["op"]): boolean {
  return EMPTY_TESTS.has(op);
}

/** The change a board drop makes, or null when the card stays in its column. */
export function boardDrop(record: AppRecord, groupField: string, column: string | null): Record<string, unknown> | null {
  const now = record.data[groupField] ?? null;
  const next = column ?? null;
  if ((now === "" ? null : now) === next) return null;
  return { [groupField]: next };
}

function localDay(at: Date): string {
  return `${at.getFullYear()}-${String(at.getMonth() + 1).padStart(2, "0")}-${String(at.getDate()).padStart(2, "0")}`;
}

/** The 42 days shown for a month, from the Monday on or before its 1st. */
export function calendarDays(year: number, month: number): string[] {
  const first = new Date(year, month, 1, 12);
  const back = (first.getDay() + 6) % 7;
  const days: string[] = [];
  for (let i = 0; i < 42; i++) days.push(localDay(new Date(year, month, 1 - back + i, 12)));
  return days;
}

/** The day a record falls on: a date's first 10 characters, a datetime's local day. */
export function recordDay(value: unknown, type: AppField["type"]): string | null {
  if (typeof value !== "string" || !value) return null;
  if (type === "date") return value.slice(0, 10);
  const at = new Date(value);
  return Number.isNaN(at.getTime()) ? null : localDay(at);
}

/** A field's value as its editor holds it: JSON as indented text. */
export function editorValue(value: unknown, field: AppField): unknown {
  if (field.type === "json") return value === null || value === undefined ? "" : JSON.stringify(value, null, 2);
  return value ?? null;
}

/** The fields an edit changed, with JSON text turned into its value (blank is null). Throws on bad JSON. */
export function changedFields(entity: AppEntity, record: AppRecord, edits: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [name, edited] of Object.entries(edits)) {
    const field = entity.fields[name];
    if (!field) continue;
    let value = edited;
    if (field.type === "json") {
      const text = typeof edited === "string" ? edited.trim() : "";
      try {
        value = text === "" ? null : JSON.parse(text);
      } catch {
        throw new Error(`${fieldLabel(name, field)} isn't valid JSON.`);
      }
    } else if (field.type === "number") {
      value = edited === "" || edited === null ? null : Number(edited);
    }
    if (JSON.stringify(value ?? null) !== JSON.stringify(record.data[name] ?? null)) out[name] = value;
  }
  return out;
}
