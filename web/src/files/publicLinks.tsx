/* The public-link pieces the file and thread share dialogs, the file panel and the settings section share. */
import { useEffect, useId, useMemo, useRef, useState } from "react";
import "./links.css";
import { errorText } from "../api/errors";
import { onWorkspaceEvent } from "../api/events";
import { firstName, formatWhenToday } from "../lib/format";
import { copyText, openExternal } from "../lib/shell";
import { DayPicker } from "../schedule/Pickers";
import { Button, ConfirmButton, Icon, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { fileSharingApi, type FileSharingApi } from "./filesApi";
import {
  EXPIRY_PRESETS,
  endOfDayIn,
  endOfThatDay,
  expiryChoice,
  lastDayText,
  linkExpiryText,
  linkStatusWord,
  plural,
  type PublicLink,
} from "./linkWords";

export function useFileSharingApi(): FileSharingApi {
  const ws = useWorkspace();
  return useMemo(
    () => fileSharingApi({ server: ws.account.server, token: ws.account.token, workspaceId: ws.state.workspace.id }),
    [ws.account.server, ws.account.token, ws.state.workspace.id],
  );
}

export interface LinksChange {
  fileId: string | null;
  threadRootId: string | null;
}

/** Runs `reload` on every links.changed event that passes the filter. */
export function useLinksChanged(filter: (change: LinksChange) => boolean, reload: () => void): void {
  const latest = useRef({ filter, reload });
  latest.current = { filter, reload };
  useEffect(
    () =>
      onWorkspaceEvent((event) => {
        if (event.type !== "links.changed") return;
        const change: LinksChange = {
          fileId: typeof event.fileId === "string" ? event.fileId : null,
          threadRootId: typeof event.threadRootId === "string" ? event.threadRootId : null,
        };
        if (latest.current.filter(change)) latest.current.reload();
      }),
    [],
  );
}

export interface LinkExpiryFieldProps {
  value: Date;
  onChange: (end: Date) => void;
  /** The length in days the field starts on. */
  preset?: number | null;
}

export function LinkExpiryField({ value, onChange, preset }: LinkExpiryFieldProps) {
  const [choice, setChoice] = useState<number | "pick">(() => expiryChoice(preset));
  const labelId = useId();
  return (
    <div className="qv-linkexpiry">
      <div className="qv-linkexpiry__label" id={labelId}>
        Works until
      </div>
      <div className="qv-linkexpiry__choices" role="group" aria-label="How long the link works">
        {EXPIRY_PRESETS.map((days) => (
          <Button
            key={days}
            size="sm"
            variant={choice === days ? "primary" : "secondary"}
            aria-pressed={choice === days}
            onClick={() => {
              setChoice(days);
              onChange(endOfDayIn(days));
            }}
          >
            {plural(days, "day")}
          </Button>
        ))}
        <Button size="sm" variant={choice === "pick" ? "primary" : "secondary"} aria-pressed={choice === "pick"} onClick={() => setChoice("pick")}>
          Pick a day
        </Button>
      </div>
      {choice === "pick" ? (
        <DayPicker aria-label="Last day the link works" value={value} min={endOfDayIn(1)} max={endOfDayIn(365)} onChange={(day) => onChange(endOfThatDay(day))} />
      ) : null}
      <div className="qv-bk-hint">{lastDayText(value)}</div>
    </div>
  );
}

export function PrivateShareWarning({ place, checked, onChange, what }: { place: string; checked: boolean; onChange: (checked: boolean) => void; what: string }) {
  return (
    <div className="qv-privateshare" role="group" aria-label="This is private">
      <div className="qv-privateshare__head">
        <Icon name="lock" size={14} /> This {what} is from {place}
      </div>
      <p className="qv-bk-hint">Only the people there can see it now. A public link lets anyone who gets the link see it, without signing in.</p>
      <label className="qv-privateshare__confirm">
        <input type="checkbox" checked={checked} onChange={(event) => onChange(event.target.checked)} /> I understand: make it public anyway.
      </label>
    </div>
  );
}

export function LinkMade({ link, onDone }: { link: PublicLink; onDone: () => void }) {
  const [copied, setCopied] = useState<string | null>(null);
  const end = link.expiresAt ? formatWhenToday(link.expiresAt) : "it's revoked";
  return (
    <div className="qv-linkmade">
      <p>Anyone with this link can see it until {end}.</p>
      <div className="qv-linkmade__url">
        <input readOnly value={link.url ?? ""} aria-label="The public link" onFocus={(event) => event.target.select()} />
        <Button
          size="sm"
          variant="secondary"
          icon="copy"
          onClick={() => void copyText(link.url ?? "").then((ok) => setCopied(ok ? "Link copied" : "Couldn't copy the link"))}
        >
          Copy
        </Button>
        <Button size="sm" variant="secondary" icon="external-link" onClick={() => link.url && void openExternal(link.url)}>
          Open
        </Button>
      </div>
      {copied ? (
        <p className="qv-bk-hint" role="status">
          {copied}
        </p>
      ) : null}
      <div className="qv-linkmade__foot">
        <Button onClick={onDone}>Done</Button>
      </div>
    </div>
  );
}

export interface PublicLinkRowProps {
  link: PublicLink;
  api: FileSharingApi;
  onChanged: (link: PublicLink) => void;
  onReview?: (link: PublicLink) => void;
  showName?: boolean;
}

function linkTitle(link: PublicLink, showName: boolean, me: string, nameOf: (id: string) => string): string {
  if (showName && link.name) return link.name;
  if (link.status === "pending") return `${link.requestedByAgent ? nameOf(link.requestedByAgent) || "An agent" : "An agent"} asks to share it`;
  if (link.createdBy) return `Made by ${link.createdBy === me ? "you" : firstName(nameOf(link.createdBy)) || "someone"}`;
  return "Public link";
}

function linkMeta(link: PublicLink, showName: boolean, me: string, nameOf: (id: string) => string, now: number = Date.now()): string {
  const parts: string[] = [];
  if (link.kind === "file") parts.push(`Version ${link.version ?? 1}`);
  else {
    let text = plural(link.messageCount ?? 0, "message");
    if (link.fileCount) text += `, ${plural(link.fileCount, "file")}`;
    parts.push(text);
  }
  if (link.kind === "file") parts.push(link.allowDownload ? "downloads on" : "downloads off");
  if (link.status !== "pending") parts.push(plural(link.views ?? 0, "view"));
  if (link.status === "active") parts.push(linkExpiryText(link.expiresAt, now));
  if (link.status === "revoked" && link.revokedAt) parts.push(`revoked ${formatWhenToday(link.revokedAt)}`);
  let text = parts.join(" · ");
  if (showName && link.createdBy) text += ` · by ${link.createdBy === me ? "you" : firstName(nameOf(link.createdBy)) || "someone"}`;
  return text;
}

export function PublicLinkRow({ link, api, onChanged, onReview, showName = false }: PublicLinkRowProps) {
  const ws = useWorkspace();
  const toast = useToast();
  const [busy, setBusy] = useState(false);
  const nameOf = (id: string) => ws.displayName(id);
  const active = link.status === "active";
  const working = active && !link.paused;
  const dim = link.status === "expired" || link.status === "declined" || link.status === "revoked";
  const run = (call: () => Promise<PublicLink>, done: string) => {
    setBusy(true);
    call()
      .then((answer) => {
        toast(done);
        onChanged(answer);
      })
      .catch((failure: unknown) => toast(errorText(failure), { tone: "danger" }))
      .finally(() => setBusy(false));
  };
  const classes = ["qv-linkrow"];
  if (working) classes.push("qv-linkrow--working");
  if (dim) classes.push("qv-linkrow--dim");
  return (
    <div className={classes.join(" ")} aria-busy={busy || undefined}>
      <Icon name={link.kind === "thread" ? "message-square" : "globe"} size={16} />
      <div className="qv-linkrow__body">
        <div className="qv-linkrow__title">
          {linkTitle(link, showName, ws.me.id, nameOf)} <span className={`qv-pill qv-linkrow__status qv-linkrow__status--${link.status}`}>{linkStatusWord(link)}</span>
        </div>
        <div className="qv-bk-hint">{linkMeta(link, showName, ws.me.id, nameOf)}</div>
        {link.status === "pending" && link.requestReason ? <div className="qv-bk-hint">“{link.requestReason}”</div> : null}
        {active && link.paused ? <div className="qv-bk-hint">Public links are off in this workspace, so it's paused. It works again if they're turned back on.</div> : null}
        {active && link.sourceDeleted ? <div className="qv-bk-hint">The file was deleted. This snapshot still works until it's revoked or expires.</div> : null}
        {active && link.url ? (
          <div className="qv-linkrow__url">
            <code>{link.url}</code>
            <Button
              size="sm"
              variant="ghost"
              icon="copy"
              onClick={() => void copyText(link.url!).then((ok) => toast(ok ? "Link copied" : "Couldn't copy the link", ok ? undefined : { tone: "danger" }))}
            >
              Copy link
            </Button>
            <Button size="sm" variant="ghost" icon="external-link" onClick={() => void openExternal(link.url!)}>
              Open
            </Button>
          </div>
        ) : null}
      </div>
      <div className="qv-linkrow__actions">
        {link.status === "pending" && link.canDecide ? (
          <>
            {onReview ? (
              <Button size="sm" disabled={busy} onClick={() => onReview(link)}>
                Review
              </Button>
            ) : null}
            <Button size="sm" variant="secondary" disabled={busy} onClick={() => run(() => api.decline(link.id), "Declined")}>
              Decline
            </Button>
          </>
        ) : null}
        {active && link.canManage && link.url ? (
          <ConfirmButton confirmLabel="The old address stops working" disabled={busy} onConfirm={() => run(() => api.regenerate(link.id), "New address made")}>
            New address
          </ConfirmButton>
        ) : null}
        {active && link.canManage ? (
          <ConfirmButton confirmLabel="Revoke for everyone" disabled={busy} onConfirm={() => run(() => api.revoke(link.id), "Link revoked")}>
            Revoke
          </ConfirmButton>
        ) : null}
      </div>
    </div>
  );
}
