import { answerOf, choiceOf, countOf, idOf, numberOrNull, textNullOrAbsent } from "../api/recordFields";
import { booleanOrAbsent, isRecord, listOf, numberOrAbsent, textOrAbsent, withoutDirectionControls } from "../lib/outside";
import type { PublicLink } from "./linkWords";

/*
 * Public links and the workspace's links overview, as the server sends them: read once where they
 * enter (the sharing client). A link without an id, a kind or a status this interface knows is left
 * out; any other field of the wrong type is absent. Its name is shown without direction controls.
 */

const LINK_TEXTS = ["url", "expiresAt", "fileId", "threadRootId", "createdBy", "requestedByAgent", "requestReason", "revokedAt", "decidedBy", "revokedBy", "contentType"] as const;
const LINK_COUNTS = ["version", "messageCount", "fileCount", "views", "size"] as const;
const LINK_FLAGS = ["paused", "allowDownload", "sourceDeleted", "canDecide", "canManage"] as const;

function readPublicLink(value: unknown): PublicLink | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  const kind = choiceOf(value.kind, ["file", "thread"] as const);
  const status = choiceOf(value.status, ["pending", "active", "expired", "declined", "revoked"] as const);
  if (!id || !kind || !status) return null;
  const link: PublicLink = { id, kind, status };
  for (const key of LINK_TEXTS) {
    const text = textNullOrAbsent(value[key]);
    if (text !== undefined) link[key] = text;
  }
  for (const key of LINK_COUNTS) {
    const number = numberOrAbsent(value[key]);
    if (number !== undefined) link[key] = number;
  }
  for (const key of LINK_FLAGS) {
    const flag = booleanOrAbsent(value[key]);
    if (flag !== undefined) link[key] = flag;
  }
  const name = textNullOrAbsent(value.name);
  if (name !== undefined) link.name = name === null ? null : withoutDirectionControls(name);
  if (value.requestedDays === null || numberOrAbsent(value.requestedDays) !== undefined) link.requestedDays = numberOrNull(value.requestedDays);
  const createdAt = textOrAbsent(value.createdAt);
  if (createdAt !== undefined) link.createdAt = createdAt;
  return link;
}

/** The links of a list that can be read; the others are left out and told once. */
export function readPublicLinks(value: unknown): PublicLink[] {
  return listOf(value, readPublicLink, "a public link");
}

/** The link a call answers with; a call whose answer can't be read fails with a sentence saying so. */
export function publicLinkAnswer(value: unknown): PublicLink {
  return answerOf(value, readPublicLink, "a public link");
}

type LinkEvent = { id: string; kind: string; actorId: string; fileName: string; at: string; reason?: string | null };

export interface LinksOverview {
  settings: { enabled: boolean; defaultDays: number; canSign: boolean };
  links: PublicLink[];
  events: LinkEvent[];
  revoked?: number;
}

function readLinkEvent(value: unknown): LinkEvent | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  const kind = textOrAbsent(value.kind);
  if (!id || kind === undefined) return null;
  const event: LinkEvent = {
    id,
    kind,
    actorId: textOrAbsent(value.actorId) ?? "",
    fileName: withoutDirectionControls(textOrAbsent(value.fileName) ?? ""),
    at: textOrAbsent(value.at) ?? "",
  };
  const reason = textNullOrAbsent(value.reason);
  if (reason !== undefined) event.reason = reason;
  return event;
}

/** The workspace's links, their settings and what was done to them; what can't be read is off, none or left out. */
export function readLinksOverview(value: unknown): LinksOverview {
  const answer = isRecord(value) ? value : {};
  const settings = isRecord(answer.settings) ? answer.settings : {};
  const days = numberOrAbsent(settings.defaultDays);
  const overview: LinksOverview = {
    settings: { enabled: settings.enabled === true, defaultDays: days !== undefined && days > 0 ? days : 7, canSign: settings.canSign === true },
    links: readPublicLinks(answer.links),
    events: listOf(answer.events, readLinkEvent, "a public link's event"),
  };
  if (numberOrAbsent(answer.revoked) !== undefined) overview.revoked = countOf(answer.revoked);
  return overview;
}
