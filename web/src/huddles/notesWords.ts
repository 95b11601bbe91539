/* What a huddle's notes state reads as, and the rules for reading the notes. */

import { useEffect, useRef, useState } from "react";
import { ApiError } from "../api/request";
import type { HuddlesApi } from "./api";
import type { HuddleNotesState, NotesLine, NotesSuggestion } from "./types";
import { firstName } from "./words";

export interface NotesWho {
  meId: string;
  displayName: (id: string) => string;
}

/** "your app", "<first name>'s app" or "an app". */
function notesApp(notes: Pick<HuddleNotesState, "by">, who: NotesWho): string {
  if (!notes.by) return "an app";
  if (notes.by === who.meId) return "your app";
  const name = who.displayName(notes.by);
  return name ? `${firstName(name)}'s app` : "an app";
}

export interface NotesNotice {
  text: string;
  tone: "on" | "paused";
}

export function notesStatusNotice(notes: HuddleNotesState | null, who: NotesWho): NotesNotice | null {
  if (!notes || notes.status === "off") return null;
  if (notes.status === "paused") {
    const name = notes.by === who.meId ? "you" : notes.by && who.displayName(notes.by) ? firstName(who.displayName(notes.by)) : "an app";
    return { text: `Notes are paused: ${name} left the huddle.`, tone: "paused" };
  }
  return { text: `Notes are on, taken by ${notesApp(notes, who)}: who says what, and what shared screens show.`, tone: "on" };
}

export function notesButtonLabel(notes: HuddleNotesState | null, paneOpen: boolean): string {
  if (!notes || notes.status === "off") return "Take notes: who says what, and what shared screens show";
  if (paneOpen) return "Hide the notes";
  if (notes.status === "paused") return "The notes, paused";
  return "The notes so far";
}

export const lineCount = (n: number) => `${n} ${n === 1 ? "line" : "lines"}`;

export function notesSubtitle(notes: HuddleNotesState, who: NotesWho): string {
  const lead = notes.status === "off" ? "Off · " : notes.status === "paused" ? "Paused · " : `Taken by ${notesApp(notes, who)} · `;
  return lead + lineCount(notes.lines);
}

/** Lines merged by id, in ascending order. */
function mergeNotesLines(have: NotesLine[], more: NotesLine[]): NotesLine[] {
  const byId = new Map(have.map((l) => [l.id, l]));
  for (const line of more) byId.set(line.id, line);
  return [...byId.values()].sort((a, b) => a.id - b.id);
}

/** Per line, its latest accepted correction. */
export function acceptedFixes(suggestions: NotesSuggestion[]): Map<number, NotesSuggestion> {
  const out = new Map<number, NotesSuggestion>();
  for (const s of suggestions) {
    if (s.status !== "accepted" || s.lineId === null) continue;
    const before = out.get(s.lineId);
    if (!before || (s.decidedAt ?? "") >= (before.decidedAt ?? "")) out.set(s.lineId, s);
  }
  return out;
}

const NOTES_MISSING = "Notes weren't taken in this huddle.";
const READ_PAGES = 20;
const READ_EVERY_MS = 5000;

export interface NotesReading {
  body: string;
  writtenAt: string | null;
  suggestions: NotesSuggestion[];
  lines: NotesLine[];
  loaded: boolean;
  error: string | null;
}

const EMPTY: NotesReading = { body: "", writtenAt: null, suggestions: [], lines: [], loaded: false, error: null };

/** Reads a huddle's notes: on mount, when their version changes, and every 5 s while live. */
export function useNotesReader(api: Pick<HuddlesApi, "notes">, huddleId: string, version: number, live: boolean): NotesReading & { reload: () => void } {
  const [state, setState] = useState<NotesReading>(EMPTY);
  const cursor = useRef(0);
  const running = useRef(false);
  const again = useRef(false);
  const alive = useRef(true);
  const apiRef = useRef(api);
  apiRef.current = api;

  const load = useRef<() => Promise<void>>(async () => undefined);
  load.current = async () => {
    if (running.current) {
      again.current = true;
      return;
    }
    running.current = true;
    try {
      do {
        again.current = false;
        for (let page = 0; page < READ_PAGES; page++) {
          let read;
          try {
            read = await apiRef.current.notes(huddleId, cursor.current);
          } catch (failure) {
            if (!alive.current) return;
            const error = failure instanceof ApiError && failure.status === 404 ? NOTES_MISSING : failure instanceof Error ? failure.message : String(failure);
            setState((now) => ({ ...now, loaded: true, error }));
            break;
          }
          if (!alive.current) return;
          const last = read.lines[read.lines.length - 1];
          if (last) cursor.current = last.id;
          setState((now) => ({ body: read.body, writtenAt: read.writtenAt, suggestions: read.suggestions, lines: mergeNotesLines(now.lines, read.lines), loaded: true, error: null }));
          if (!read.more) break;
        }
      } while (again.current && alive.current);
    } finally {
      running.current = false;
    }
  };

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  useEffect(() => {
    void load.current();
  }, [huddleId, version]);
  useEffect(() => {
    if (!live) return;
    const timer = setInterval(() => void load.current(), READ_EVERY_MS);
    return () => clearInterval(timer);
  }, [live]);
  return { ...state, reload: () => void load.current() };
}
