import type { HuddleMediaView, VideoFeed } from "./media";
import type { HuddleRecord } from "./types";
import { firstName, type HuddleLookup } from "./words";

export type ScreenMode = { kind: "auto" } | { kind: "one"; sid: string } | { kind: "all" };

/** Which shared screens show big and which as thumbnails. */
export function pickScreenLayout(screens: VideoFeed[], mode: ScreenMode, order: string[]): { big: VideoFeed[]; small: VideoFeed[] } {
  if (screens.length < 2 || mode.kind === "all") return { big: screens, small: [] };
  let big = mode.kind === "one" ? screens.find((s) => s.sid === mode.sid) : undefined;
  if (!big) {
    const others = screens.filter((s) => !s.local);
    const pool = others.length ? others : screens;
    big = [...pool].sort((a, b) => order.indexOf(b.sid) - order.indexOf(a.sid))[0]!;
  }
  return { big: [big], small: screens.filter((s) => s !== big) };
}

/** Grid columns for the people and agent tiles. */
export function gridColumns(count: number, expanded: boolean): number {
  const n = Math.min(count, 9);
  if (n <= 1) return 1;
  if (expanded) {
    if (n === 2 || n === 4) return 2;
    if (n <= 6) return 3;
    return 4;
  }
  return n <= 4 ? 2 : 3;
}

type PersonState = "here" | "joining" | "ringing";

export interface StagePerson {
  id: string;
  name: string;
  state: PersonState;
  guest: "link" | "member" | null;
  guestId?: string;
  me: boolean;
}

/** The people on the stage: the user, the others, link guests, then those being rung. */
export function stagePeople(record: HuddleRecord, view: HuddleMediaView | null, lookup: HuddleLookup): StagePerson[] {
  const live = view?.phase === "live";
  const state = (id: string): PersonState => (live && !view!.present.includes(id) ? "joining" : "here");
  const people: StagePerson[] = [{ id: lookup.meId, name: lookup.displayName(lookup.meId), state: "here", guest: record.guests.includes(lookup.meId) ? "member" : null, me: true }];
  for (const { memberId } of record.participants) {
    if (memberId === lookup.meId || record.agents.some((a) => a.agentId === memberId)) continue;
    people.push({ id: memberId, name: lookup.displayName(memberId) || "Someone", state: state(memberId), guest: record.guests.includes(memberId) ? "member" : null, me: false });
  }
  for (const guest of record.webGuests) people.push({ id: guest.identity, name: guest.name, state: state(guest.identity), guest: "link", guestId: guest.id, me: false });
  const inCall = new Set(record.participants.map((p) => p.memberId));
  for (const id of record.ringing) if (!inCall.has(id) && id !== lookup.meId) people.push({ id, name: lookup.displayName(id), state: "ringing", guest: null, me: false });
  return people;
}

export interface StatusLine {
  tone: "plain" | "warn" | "error";
  text: string;
}

/** The huddle's status line, or null when all is well. */
export function huddleStatus(
  { view, rejoining, aloneLeft, record }: { view: HuddleMediaView | null; rejoining: boolean; aloneLeft: number | null; record: HuddleRecord | null },
  lookup: HuddleLookup,
): StatusLine | null {
  if (rejoining || view?.phase === "reconnecting") return { tone: "warn", text: "Reconnecting…" };
  if (!view || view.phase === "connecting") return { tone: "plain", text: "Connecting…" };
  if (aloneLeft !== null) return { tone: "warn", text: `You're the only one here. Leaving in ${aloneLeft} s.` };
  if (view.error) return { tone: "error", text: view.error };
  const rung = record?.ringing.filter((id) => !record.participants.some((p) => p.memberId === id)) ?? [];
  if (rung.length === 1) return { tone: "plain", text: `Ringing ${firstName(lookup.displayName(rung[0]))}…` };
  if (rung.length > 1) return { tone: "plain", text: `Ringing ${rung.length} people…` };
  if (record && record.participants.length <= 1) return { tone: "plain", text: "Waiting for others to join" };
  return null;
}

/** Keeps a stored window position inside the page. */
export function clampPosition(
  position: { right: number; bottom: number },
  size: { width: number; height: number },
  page: { width: number; height: number },
): { right: number; bottom: number } {
  const clamp = (value: number, max: number) => Math.min(Math.max(16, value), Math.max(16, max));
  return { right: clamp(position.right, page.width - size.width - 16), bottom: clamp(position.bottom, page.height - size.height - 16) };
}

export const POSITION_KEY = "quorvane.huddles.window.v1";

export function readPosition(innerHeight: number): { right: number; bottom: number } {
  try {
    const stored = JSON.parse(localStorage.getItem(POSITION_KEY) ?? "null") as { right?: unknown; bottom?: unknown } | null;
    if (stored && Number.isFinite(stored.right) && Number.isFinite(stored.bottom)) return { right: stored.right as number, bottom: stored.bottom as number };
  } catch {
    // A broken value counts as none.
  }
  return { right: 24, bottom: Math.max(16, innerHeight - 400 - 72) };
}
