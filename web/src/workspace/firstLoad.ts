import type { ApiClient } from "../api/client";
import { hasFeature, type FeatureHolder } from "../api/features";
import { readWorkspaceMemory } from "./frameRules";

/*
 * A workspace's first lists are asked for as soon as its account is known: with the sign-in's
 * answer, or beside a stored account's check at start, rather than once the workspace's window has
 * been drawn (which in the host's engine takes longer than the server takes to answer). The
 * workspace takes what was asked when it first loads, rather than asking again: once, for the same
 * server, token and workspace, and only while fresh. What it took may predate its event stream, so
 * it loads those lists again once the stream is up.
 */

/** What was asked ahead is asked again after this long: the workspace may have changed meanwhile. */
export const AHEAD_FRESH_MS = 10_000;

/** Who the answers are for: the account's server and token, and the workspace chosen (null: the server's choice). */
export interface AheadFor {
  server: string;
  token: string;
  workspaceId: string | null;
}

type Lists = ReturnType<typeof askLists>;

export interface WorkspaceAhead {
  /** The workspace, its members, open conversations and gateways, in that order. */
  lists: Lists;
  /** The archived rooms, when the workspace was known to keep them. */
  archived: Promise<unknown> | null;
  /** The messages and runs of the room last open on this device. */
  room: { id: string; answer: Promise<[unknown, unknown]> } | null;
}

/** Answers asked ahead for one account and workspace: taken once, by the same, while fresh. */
export class AheadSlot<T> {
  private held: { target: AheadFor; askedAt: number; answers: T } | null = null;

  hold(target: AheadFor, answers: T, now = Date.now()): void {
    this.held = { target, askedAt: now, answers };
  }

  take(target: AheadFor, now = Date.now()): T | null {
    const found = this.held;
    this.held = null;
    if (!found || now - found.askedAt > AHEAD_FRESH_MS) return null;
    const same = found.target.server === target.server && found.target.token === target.token && found.target.workspaceId === target.workspaceId;
    return same ? found.answers : null;
  }
}

const workspaceAhead = new AheadSlot<WorkspaceAhead>();

/** The lists the first load needs, asked together. */
export function askLists(api: ApiClient) {
  return Promise.all([api.workspace(), api.members(), api.conversations(), api.gateways()]);
}

/** The first room's messages and runs, asked together. */
export function askRoom(api: ApiClient, id: string): Promise<[unknown, unknown]> {
  return Promise.all([api.messages(id), api.runs(id)]);
}

// A failure is the taker's to handle; one nobody takes is dropped quietly.
function quiet<T extends Promise<unknown>>(asked: T): T {
  asked.catch(() => {});
  return asked;
}

/**
 * Asks for the workspace's first lists now. `workspace` is what is known of it so far (its
 * features decide whether the archived rooms are asked along); without a workspace id the server
 * chooses, and the room last open is not known.
 */
export function askWorkspaceAhead(api: ApiClient, target: AheadFor, workspace?: FeatureHolder | null, now = Date.now()): void {
  try {
    const last = target.workspaceId ? readWorkspaceMemory(target.server, target.workspaceId).last : null;
    workspaceAhead.hold(
      target,
      {
        lists: quiet(askLists(api)),
        archived: hasFeature(workspace, "room-archive") ? quiet(api.archivedConversations()) : null,
        room: last ? { id: last, answer: quiet(askRoom(api, last)) } : null,
      },
      now,
    );
  } catch {
    // Only a head start: the workspace asks for itself what could not be asked here.
  }
}

/** What was asked ahead for `target`, once; null when nothing fresh was asked for it. */
export function takeWorkspaceAhead(target: AheadFor, now = Date.now()): WorkspaceAhead | null {
  return workspaceAhead.take(target, now);
}
