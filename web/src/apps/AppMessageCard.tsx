import { useState } from "react";
import { choiceOf, countOf, idOf, textOrNull } from "../api/recordFields";
import type { Message } from "../api/types";
import { isRecord, numberOrAbsent, textOrAbsent, textsOf, withoutDirectionControls } from "../lib/outside";
import { renderMarkdown } from "../markdown/render";
import { Button, Icon, Select, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import type { Standing } from "./api";
import { AppGlyph } from "./AppGlyph";
import { useApps } from "./AppsProvider";
import { openApp } from "./requests";
import { appPersonName, plural } from "./words";
import "./apps.css";

interface MovePart {
  kind: "move" | "archive";
  status: string;
  requestId: string;
  requesterId: string;
  fromLabel: string;
  toLabel: string | null;
  people: number;
  lose: number;
  records: number;
  why?: string;
}

export interface AppCardPart {
  card: "publish_request" | "published" | "preview" | "move_request" | "archive_request";
  appId: string;
  appName: string;
  appIcon?: string;
  status?: string;
  number?: number;
  versionId?: string;
  requestId?: string;
  note?: string;
  externalHosts?: string[];
  decidedBy?: string;
  movedTo?: { label: string } | null;
  move?: MovePart;
}

/** What a publish request card says about its state. */
export function publishChip(part: Pick<AppCardPart, "status" | "number">): string {
  switch (part.status) {
    case "open":
      return "Waiting";
    case "published":
      return `Published as v${part.number ?? "?"}`;
    case "declined":
      return "Declined";
    default:
      return "Replaced";
  }
}

/** The standing sent with a decision: only publishing carries one, and "ask" is none. */
export function decisionStanding(action: "publish" | "decline", choice: "ask" | Standing): Standing | null {
  return action === "publish" && choice !== "ask" ? choice : null;
}

const CARDS = ["publish_request", "published", "preview", "move_request", "archive_request"] as const;

function readMove(value: unknown): MovePart | undefined {
  if (!isRecord(value)) return undefined;
  const kind = choiceOf(value.kind, ["move", "archive"] as const);
  const requestId = idOf(value.requestId);
  if (!kind || !requestId) return undefined;
  const move: MovePart = {
    kind,
    status: textOrAbsent(value.status) ?? "",
    requestId,
    requesterId: textOrAbsent(value.requesterId) ?? "",
    fromLabel: textOrAbsent(value.fromLabel) ?? "",
    toLabel: textOrNull(value.toLabel),
    people: countOf(value.people),
    lose: countOf(value.lose),
    records: countOf(value.records),
  };
  const why = textOrAbsent(value.why);
  if (why !== undefined) move.why = why;
  return move;
}

/** What a message carries of an app, each field of its type; nothing without an app's id, name and card. */
function readAppCardPart(value: unknown): AppCardPart | null {
  if (!isRecord(value)) return null;
  const appId = idOf(value.appId);
  const appName = textOrAbsent(value.appName);
  const card = choiceOf(value.card, CARDS);
  if (!appId || appName === undefined || !card) return null;
  const part: AppCardPart = { card, appId, appName: withoutDirectionControls(appName) };
  for (const key of ["appIcon", "status", "versionId", "requestId", "note", "decidedBy"] as const) {
    const text = textOrAbsent(value[key]);
    if (text !== undefined) part[key] = text;
  }
  const number = numberOrAbsent(value.number);
  if (number !== undefined) part.number = number;
  if (Array.isArray(value.externalHosts)) part.externalHosts = textsOf(value.externalHosts);
  if (value.movedTo === null) part.movedTo = null;
  else if (isRecord(value.movedTo) && typeof value.movedTo.label === "string") part.movedTo = { label: value.movedTo.label };
  const move = readMove(value.move);
  if (move) part.move = move;
  // A request's card without its request shows as a release card would.
  if ((card === "move_request" || card === "archive_request") && !move) return null;
  return part;
}

// Rows ask this at every drawing: each message's app part is read once.
const readParts = new WeakMap<Message, AppCardPart | null>();

function appPartOf(message: Message): AppCardPart | null {
  if (!readParts.has(message)) readParts.set(message, readAppCardPart(message.app));
  return readParts.get(message)!;
}

export function AppMessageCard({ message }: { message: Message }) {
  const part = appPartOf(message);
  if (!part) return null;
  return part.card === "move_request" || part.card === "archive_request" ? <RequestCard message={message} part={part} /> : <ReleaseCard message={message} part={part} />;
}

function ReleaseCard({ message, part }: { message: Message; part: AppCardPart }) {
  const ws = useWorkspace();
  const apps = useApps();
  const toast = useToast();
  const [next, setNext] = useState<"ask" | Standing>("ask");
  const [busy, setBusy] = useState(false);
  const app = apps.app(part.appId);
  const authorMember = ws.member(message.authorMemberId);
  const author = authorMember && !authorMember.hidden ? appPersonName(authorMember) : "An agent";
  const open = part.card === "publish_request" && part.status === "open";
  const decider = Boolean(open && app?.canManage);
  const lines = (part.note ?? "").split("\n").map((l) => l.trim()).filter(Boolean);
  const who = author === "An agent" ? "it" : author;

  const decide = async (action: "publish" | "decline") => {
    if (!part.requestId || busy) return;
    setBusy(true);
    try {
      await apps.api.decide(part.requestId, action, decisionStanding(action, next));
      toast(action === "publish" ? `${part.appName} is published` : "Declined");
      apps.refresh();
    } catch (failure) {
      toast(failure instanceof Error ? failure.message : String(failure), { tone: "danger" });
    } finally {
      setBusy(false);
    }
  };

  const head =
    part.card === "publish_request" ? `${author} asks to publish a new version` : part.card === "published" ? `v${part.number ?? "?"} is live` : "A preview of the draft";

  return (
    <div className={decider ? "qv-appcard is-waiting" : "qv-appcard"} aria-label={`${part.appName}: ${head}`} role="group">
      <div className="qv-appcard__head">
        <AppGlyph icon={part.appIcon} size={28} />
        <div>
          <strong>{part.appName}</strong>
          <div className="qv-appmuted">{head}</div>
        </div>
        {part.card === "publish_request" ? <span className="qv-appchip">{publishChip(part)}</span> : null}
      </div>
      {lines.length > 0 ? (
        <div className="qv-appcard__note">
          <div className="qv-body" dangerouslySetInnerHTML={{ __html: renderMarkdown(lines[0]!) }} />
          {lines.slice(1).map((line, i) => (
            <div key={i} className="qv-appcard__detail">
              <Icon name="database" size={12} /> {line}
            </div>
          ))}
        </div>
      ) : null}
      {open && part.externalHosts && part.externalHosts.length > 0 ? (
        <p className="qv-appcard__hosts">
          Its code mentions {part.externalHosts.join(", ")}. Apps can&apos;t reach other sites unless someone here allows it in the app&apos;s settings.
        </p>
      ) : null}
      {part.card === "publish_request" && (part.status === "published" || part.status === "declined") && part.decidedBy ? (
        <p className="qv-appmuted">
          {part.status === "published" ? "Published" : "Declined"} by {appPersonName(ws.member(part.decidedBy))}
        </p>
      ) : null}
      {part.card === "published" && part.decidedBy && part.decidedBy !== message.authorMemberId ? (
        <p className="qv-appmuted">Approved by {appPersonName(ws.member(part.decidedBy))}</p>
      ) : null}
      {part.movedTo ? <p className="qv-appmuted">Moved to {part.movedTo.label}</p> : null}
      {app ? (
        <div className="qv-appcard__actions">
          {open ? (
            <>
              <Button size="sm" variant="secondary" onClick={() => openApp({ appId: part.appId, versionId: part.versionId ?? null })}>
                Preview
              </Button>
              {decider ? (
                <>
                  <Button size="sm" disabled={busy} onClick={() => void decide("publish")}>
                    Publish
                  </Button>
                  <Button size="sm" variant="ghost" disabled={busy} onClick={() => void decide("decline")}>
                    Decline
                  </Button>
                  <Select
                    aria-label="Next time"
                    value={next}
                    options={[
                      { value: "ask", label: "Ask me every time" },
                      { value: "24h", label: `Let ${who} publish for 24 hours` },
                      { value: "always", label: `Let ${who} publish until I stop it` },
                    ]}
                    onChange={(e) => setNext(e.target.value as "ask" | Standing)}
                  />
                </>
              ) : null}
            </>
          ) : part.card === "preview" ? (
            <Button size="sm" variant="secondary" onClick={() => openApp({ appId: part.appId, draft: true })}>
              Open the preview
            </Button>
          ) : (
            <>
              <Button size="sm" variant="secondary" onClick={() => openApp({ appId: part.appId })}>
                Open
              </Button>
              <Button size="sm" variant="ghost" onClick={() => openApp({ appId: part.appId, panel: true })}>
                Beside the chat
              </Button>
            </>
          )}
        </div>
      ) : apps.loaded ? (
        <p className="qv-appmuted">You can&apos;t open this app.</p>
      ) : null}
    </div>
  );
}

/** The text of a move or archive request. */
function requestWords(part: AppCardPart): string {
  const move = part.move!;
  const name = part.appName;
  if (move.kind === "archive") {
    if (move.status === "open") return `Archive ${name}? It's live, so the ${move.people} who can open it won't any more. Nothing is deleted: a person restores it from its Settings.`;
    if (move.status === "done") return "Archived. Nothing is deleted: a person restores it from its Settings or the Apps directory's Archived list.";
    return "Not archived.";
  }
  const to = move.toLabel ?? "another conversation";
  switch (move.status) {
    case "open": {
      const what = move.records > 0 ? `its data (${plural(move.records, "record", "records")})` : "it";
      const lose = move.lose > 0 ? ` ${move.lose} who can open it now won't.` : "";
      return `Move ${name} from ${move.fromLabel} to ${to}? Everyone in ${to} (${plural(move.people, "person", "people")}) will be able to open it and see ${what}.${lose}`;
    }
    case "done":
      return `Moved from ${move.fromLabel} to ${to}, with its releases, data and approvals. Everyone there can open it.`;
    case "cancelled":
      return `Not moved: it stays in ${move.fromLabel}.`;
    default:
      return "Not moved: a newer request, or a move from its Settings, took its place.";
  }
}

function RequestCard({ message, part }: { message: Message; part: AppCardPart }) {
  const ws = useWorkspace();
  const apps = useApps();
  const toast = useToast();
  const [busy, setBusy] = useState(false);
  const move = part.move;
  if (!move) return null;
  const authorMember = ws.member(message.authorMemberId);
  const author = authorMember && !authorMember.hidden ? appPersonName(authorMember) : "An agent";
  const mine = move.requesterId === ws.me.id;
  const waitsForMe = move.status === "open" && mine;
  const chip =
    move.status === "open"
      ? mine
        ? "Waiting for you"
        : `Waiting for ${appPersonName(ws.member(move.requesterId))}`
      : move.status === "done"
        ? move.kind === "move"
          ? "Moved"
          : "Archived"
        : move.status === "cancelled"
          ? "Cancelled"
          : "Replaced";
  const decide = async (action: "confirm" | "cancel") => {
    if (busy) return;
    setBusy(true);
    try {
      await apps.api.decideMove(move.requestId, action);
      toast(action === "cancel" ? "Cancelled" : move.kind === "move" ? `${part.appName} moved to ${move.toLabel ?? ""}` : `${part.appName} is archived`);
      apps.refresh();
    } catch (failure) {
      toast(failure instanceof Error ? failure.message : String(failure), { tone: "danger" });
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className={waitsForMe ? "qv-appcard is-waiting" : "qv-appcard"} role="group" aria-label={`${part.appName}: ${author} asks to ${move.kind}`}>
      <div className="qv-appcard__head">
        <AppGlyph icon={part.appIcon} size={28} />
        <div>
          <strong>{part.appName}</strong>
          <div className="qv-appmuted">{move.kind === "move" ? `${author} asks to move it` : `${author} asks to archive it`}</div>
        </div>
        <span className="qv-appchip">{chip}</span>
      </div>
      <p>{requestWords(part)}</p>
      {move.why ? <blockquote className="qv-appcard__why">“{move.why}”</blockquote> : null}
      {waitsForMe ? (
        <div className="qv-appcard__actions">
          <Button size="sm" disabled={busy} onClick={() => void decide("confirm")}>
            {move.kind === "move" ? "Move" : "Archive it"}
          </Button>
          <Button size="sm" variant="ghost" disabled={busy} onClick={() => void decide("cancel")}>
            Cancel
          </Button>
        </div>
      ) : null}
    </div>
  );
}
