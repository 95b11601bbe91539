/* The profile form's fields, what counts as a change, and how edits live beside the stored record. */

export const PRONOUN_CHOICES = ["she/her", "he/him", "they/them", "she/they", "he/they"] as const;
export const NAME_LIMIT = 80;
export const TITLE_LIMIT = 80;
export const PRONOUNS_LIMIT = 40;
export const ABOUT_LIMIT = 500;

export interface ProfileFields {
  name: string;
  title: string;
  pronouns: string;
  timeZone: string;
  about: string;
}

const FIELD_NAMES: readonly (keyof ProfileFields)[] = ["name", "title", "pronouns", "timeZone", "about"];

/** Pronouns typed freely rather than chosen from the list. */
export function freePronouns(pronouns: string): boolean {
  return pronouns !== "" && !(PRONOUN_CHOICES as readonly string[]).includes(pronouns);
}

/**
 * What the form shows: each edited field as typed, the others as stored, so a record that changes
 * underneath (another device, a status from the menu) moves the untouched fields only. An empty
 * stored zone shows this computer's.
 */
export function shownFields(stored: ProfileFields, edits: Partial<ProfileFields>, computerZone: string): ProfileFields {
  const shown = { ...stored, ...edits };
  if (edits.timeZone === undefined && !stored.timeZone) shown.timeZone = computerZone;
  return shown;
}

/** The fields that differ from the stored ones after trimming. */
export function changedFields(stored: ProfileFields, shown: ProfileFields): (keyof ProfileFields)[] {
  return FIELD_NAMES.filter((field) => shown[field].trim() !== stored[field].trim());
}

/** Whether the form may be saved, and what it sends. */
export function saveRequest(stored: ProfileFields, shown: ProfileFields): ProfileFields | null {
  if (!shown.name.trim() || changedFields(stored, shown).length === 0) return null;
  return {
    name: shown.name.trim(),
    title: shown.title.trim(),
    pronouns: shown.pronouns.trim(),
    about: shown.about.trim(),
    timeZone: shown.timeZone,
  };
}
