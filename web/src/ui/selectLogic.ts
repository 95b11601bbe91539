// The pure rules behind the select controls: options, enabled moves, type-ahead, search.

export interface SelectOption {
  value: string;
  label: string;
  hint?: string;
  disabled?: boolean;
}

export type OptionInput = string | SelectOption;

export function normalizeOptions(options: readonly OptionInput[]): SelectOption[] {
  return options.map((option) => (typeof option === "string" ? { value: option, label: option } : option));
}

export function firstEnabled(options: SelectOption[]): number | null {
  const at = options.findIndex((o) => !o.disabled);
  return at >= 0 ? at : null;
}

export function lastEnabled(options: SelectOption[]): number | null {
  for (let i = options.length - 1; i >= 0; i--) if (!options[i].disabled) return i;
  return null;
}

/** The next enabled option in a direction, staying put at the ends. */
export function stepEnabled(options: SelectOption[], from: number | null, direction: 1 | -1): number | null {
  if (from === null) return direction === 1 ? firstEnabled(options) : lastEnabled(options);
  for (let i = from + direction; i >= 0 && i < options.length; i += direction) {
    if (!options[i].disabled) return i;
  }
  return from;
}

const TYPEAHEAD_PAUSE_MS = 700;

export interface TypeAhead {
  text: string;
  at: number;
}

/** Adds a typed character: within the pause it extends the search text, else starts a new one. */
export function extendTypeAhead(previous: TypeAhead | null, char: string, now: number): TypeAhead {
  const fresh = !previous || now - previous.at >= TYPEAHEAD_PAUSE_MS;
  return { text: (fresh ? "" : previous.text) + char.toLowerCase(), at: now };
}

/**
 * The first enabled option whose label starts with `text`, walking once round from `start`
 * (one further for a single character, so repeating a letter moves on).
 */
export function findTypeAhead(options: SelectOption[], text: string, start: number | null): number | null {
  if (!options.length || !text) return null;
  const from = Math.max(0, start ?? 0) + (text.length === 1 ? 1 : 0);
  for (let step = 0; step < options.length; step++) {
    const i = (from + step) % options.length;
    const option = options[i];
    if (!option.disabled && option.label.toLowerCase().startsWith(text)) return i;
  }
  return null;
}

/** Keeps the options whose label holds every word of the search, "_" and "/" counting as spaces. */
export function filterOptions(options: SelectOption[], search: string): SelectOption[] {
  const words = search.toLowerCase().split(/\s+/).filter(Boolean);
  if (!words.length) return options;
  return options.filter((option) => {
    const label = option.label.toLowerCase().replace(/[_/]/g, " ");
    return words.every((word) => label.includes(word));
  });
}

export function isPrintableKey(event: { key: string; ctrlKey: boolean; metaKey: boolean; altKey: boolean }): boolean {
  return event.key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey;
}

/** What a changed select hands to `onChange`, shaped like a native change event. */
export interface SelectChange {
  target: { value: string };
  currentTarget: { value: string };
}

export function changeEvent(value: string): SelectChange {
  return { target: { value }, currentTarget: { value } };
}
