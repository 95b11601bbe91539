/* A shared file's discussion, versions and public links, beside the viewer or in the detail pane. */
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { ApiError } from "../api/request";
import { errorText } from "../api/errors";
import { onWorkspaceEvent } from "../api/events";
import { renderMarkdown } from "../markdown/render";
import { firstName, formatBytes, formatWhenToday } from "../lib/format";
import { openExternal } from "../lib/shell";
import { openSettings } from "../workspace/navigation";
import { Avatar, Button, ConfirmButton, Icon, IconButton, Modal, Tabs, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { MentionMenu } from "../composer/SuggestionMenus";
import { commentMentionAt, commentMentionEntries, insertCommentMention, type CommentMention } from "./commentMentions";
import type { FileRecord } from "./filesApi";
import { FileIcon } from "./FileIcon";
import { maySharePublicly } from "./access";
import { downloadUrl } from "./kinds";
import { DEFAULT_LINK_DAYS, endOfDayIn, sharePlace, type PublicLink } from "./linkWords";
import { LinkExpiryField, LinkMade, PrivateShareWarning, PublicLinkRow, useFileSharingApi, useLinksChanged } from "./publicLinks";

interface FileComment {
  id: string;
  authorId: string;
  createdAt: string;
  body: string;
  version: number;
  canDelete?: boolean;
}

export interface FileVersion {
  number: number;
  name: string;
  size: number;
  createdAt: string;
  createdBy: string;
  source: string;
  restoredFrom?: number | null;
  note?: string | null;
  current?: boolean;
  url?: string | null;
  deleted?: { by: string; at: string } | null;
  purged?: { by: string; at: string; reason: string } | null;
  canRestore?: boolean;
  canDelete?: boolean;
  canUndelete?: boolean;
  canPurge?: boolean;
}

interface FileEvent {
  id: string;
  kind: string;
  actorId: string;
  version?: number | null;
  at: string;
  reason?: string | null;
}

export interface VersionsRecord {
  current: number;
  canAddVersion: boolean;
  versions: FileVersion[];
  events: FileEvent[];
}

export type FilePanelTab = "discussion" | "versions" | "links";

/** Follows file.changed events of one file and one kind. */
function useFileChanged(fileId: string, what: string, reload: () => void): void {
  const latest = useRef(reload);
  latest.current = reload;
  useEffect(
    () =>
      onWorkspaceEvent((event) => {
        if (event.type === "file.changed" && event.fileId === fileId && event.what === what) latest.current();
      }),
    [fileId, what],
  );
}

/** "You", a first name, or the words for someone who left. */
function usePersonWords() {
  const ws = useWorkspace();
  return (id: string | null | undefined, you = "You", gone = "Someone who left") => {
    if (!id) return gone;
    if (id === ws.me.id) return you;
    const member = ws.member(id);
    return member ? firstName(member.displayName) : gone;
  };
}

function Discussion({ file }: { file: FileRecord }) {
  const ws = useWorkspace();
  const api = useFileSharingApi();
  const toast = useToast();
  const [comments, setComments] = useState<FileComment[] | null>(null);
  const [text, setText] = useState("");
  const [sending, setSending] = useState(false);
  const end = useRef<HTMLDivElement>(null);

  const load = useCallback(() => {
    api
      .comments(file.id)
      .then((answer) => setComments(answer.comments as FileComment[]))
      .catch((failure: unknown) => toast(errorText(failure), { tone: "danger" }));
  }, [api, file.id, toast]);
  useEffect(load, [load]);
  useFileChanged(file.id, "discussion", load);
  const count = comments?.length ?? 0;
  useEffect(() => {
    if (count) end.current?.scrollIntoView?.({ block: "end" });
  }, [count]);

  const send = () => {
    const body = text.trim();
    if (!body || sending) return;
    setSending(true);
    api
      .comment(file.id, body)
      .then((made) => {
        const comment = made as FileComment;
        setComments((now) => [...(now ?? []).filter((c) => c.id !== comment.id), comment]);
        setText("");
      })
      .catch((failure: unknown) => toast(errorText(failure), { tone: "danger" }))
      .finally(() => setSending(false));
  };
  // The mention being typed and the chosen entry; the menu shows while it has entries.
  const field = useRef<HTMLTextAreaElement>(null);
  const [mention, setMention] = useState<CommentMention | null>(null);
  const [chosen, setChosen] = useState(0);
  const closeTimer = useRef<number | undefined>(undefined);
  useEffect(() => () => window.clearTimeout(closeTimer.current), []);
  const conversation = file.roomId ? (ws.state.conversations.get(file.roomId) ?? ws.state.archived[file.roomId]) : undefined;
  const entries = mention ? commentMentionEntries(conversation, (id) => ws.member(id), ws.me.id, mention.query) : [];
  const menuOpen = entries.length > 0;
  const readMention = (value: string, caret: number | null) => {
    setMention(caret === null ? null : commentMentionAt(value, caret));
    setChosen(0);
  };
  const pickMention = (index: number) => {
    const entry = entries[index];
    if (!mention || !entry) return;
    const next = insertCommentMention(text, mention, entry.handle);
    setText(next.text);
    setMention(null);
    requestAnimationFrame(() => {
      const el = field.current;
      if (!el) return;
      el.focus();
      el.setSelectionRange(next.caret, next.caret);
    });
  };
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (menuOpen) {
      const at = Math.min(chosen, entries.length - 1);
      if (event.key === "ArrowDown" || event.key === "ArrowUp") {
        event.preventDefault();
        setChosen((at + (event.key === "ArrowDown" ? 1 : entries.length - 1)) % entries.length);
        return;
      }
      if ((event.key === "Enter" || event.key === "Tab") && !event.shiftKey && !event.nativeEvent.isComposing) {
        event.preventDefault();
        pickMention(at);
        return;
      }
      if (event.key === "Escape") {
        // Closes the menu only: the panel or viewer around it stays.
        event.preventDefault();
        event.stopPropagation();
        setMention(null);
        return;
      }
    }
    if (event.key === "Enter" && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      send();
    }
  };
  const current = file.version ?? 1;
  return (
    <div className="qv-filepanel__discussion">
      {comments === null ? (
        <p className="qv-bk-hint">Loading the discussion…</p>
      ) : comments.length === 0 ? (
        <p className="qv-bk-hint">No comments yet. Everyone who can open this file sees what's said here.</p>
      ) : (
        <ul className="qv-filepanel__comments">
          {comments.map((c) => {
            const author = ws.member(c.authorId);
            return (
              <li key={c.id} className="qv-filepanel__comment">
                <Avatar name={author?.displayName ?? "?"} handle={author?.handle} kind={author?.kind} size={26} memberId={author?.id} />
                <div className="qv-filepanel__commentbody">
                  <div>
                    <b>{c.authorId === ws.me.id ? "You" : (author?.displayName ?? "Someone who left")}</b>{" "}
                    <span className="qv-bk-hint">{formatWhenToday(c.createdAt)}</span>
                    {c.version !== current ? (
                      <span className="qv-bk-hint" title="The version it was written about">
                        {" "}
                        v{c.version}
                      </span>
                    ) : null}
                  </div>
                  <div className="qv-md" dangerouslySetInnerHTML={{ __html: renderMarkdown(c.body) }} />
                </div>
                {c.canDelete ? (
                  <IconButton
                    icon="trash-2"
                    label="Delete comment"
                    onClick={() =>
                      api
                        .removeComment(file.id, c.id)
                        .then(() => setComments((now) => (now ?? []).filter((x) => x.id !== c.id)))
                        .catch((failure: unknown) => toast(errorText(failure), { tone: "danger" }))
                    }
                  />
                ) : null}
              </li>
            );
          })}
        </ul>
      )}
      <div ref={end} />
      <div className="qv-filepanel__composer">
        {menuOpen ? (
          <div className="qv-filepanel__mentions">
            <MentionMenu members={entries} selected={Math.min(chosen, entries.length - 1)} onPick={(entry) => pickMention(entries.indexOf(entry))} showKeys={false} />
          </div>
        ) : null}
        <textarea
          ref={field}
          rows={2}
          maxLength={8000}
          placeholder="Comment on this file…"
          aria-label="Comment on this file"
          value={text}
          onChange={(event) => {
            setText(event.target.value);
            readMention(event.target.value, event.target.selectionStart);
          }}
          onSelect={(event) => {
            const el = event.currentTarget;
            if (el.selectionStart !== el.selectionEnd) setMention(null);
            else if (mention && el.selectionStart !== mention.to) readMention(el.value, el.selectionStart);
          }}
          onBlur={() => {
            window.clearTimeout(closeTimer.current);
            closeTimer.current = window.setTimeout(() => setMention(null), 120);
          }}
          onFocus={() => window.clearTimeout(closeTimer.current)}
          onKeyDown={onKeyDown}
        />
        <div className="qv-filepanel__composerfoot">
          <span className="qv-bk-hint">@ to mention someone here · Shift+Enter for a new line</span>
          <Button size="sm" disabled={!text.trim() || sending} onClick={send}>
            {sending ? "Sending…" : "Comment"}
          </Button>
        </div>
      </div>
    </div>
  );
}

const SOURCE_WORDS: Record<string, (who: string, v: FileVersion) => string> = {
  original: (who) => `Shared by ${who}`,
  agent: (who) => `Saved by ${who}`,
  restore: (who, v) => `${who} restored version ${v.restoredFrom ?? "?"}`,
};

const EVENT_WORDS: Record<string, (n: number | null | undefined) => string> = {
  version_added: (n) => `added version ${n}`,
  version_restored: (n) => `restored it as version ${n}`,
  version_deleted: (n) => `deleted version ${n}`,
  version_undeleted: (n) => `brought back version ${n}`,
  version_purged: (n) => `purged version ${n}`,
  link_created: (n) => `made a public link to version ${n}`,
  link_requested: (n) => `asked for a public link to version ${n}`,
  link_approved: (n) => `approved a public link to version ${n}`,
  link_declined: () => "declined a public link",
  link_revoked: () => "revoked a public link",
  link_regenerated: () => "gave a public link a new address",
};

const capital = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

export function Versions({ file }: { file: FileRecord }) {
  const api = useFileSharingApi();
  const toast = useToast();
  const who = usePersonWords();
  const [record, setRecord] = useState<VersionsRecord | null>(null);
  const [busy, setBusy] = useState(false);
  const [chosen, setChosen] = useState<File | null>(null);
  const [note, setNote] = useState("");
  const [purging, setPurging] = useState<FileVersion | null>(null);
  const [reason, setReason] = useState("");
  const picker = useRef<HTMLInputElement>(null);

  const load = useCallback(() => {
    api
      .versions(file.id)
      .then((answer) => setRecord(answer as VersionsRecord))
      .catch((failure: unknown) => toast(errorText(failure), { tone: "danger" }));
  }, [api, file.id, toast]);
  useEffect(load, [load]);
  useFileChanged(file.id, "versions", load);
  useLinksChanged((change) => change.fileId === file.id, load);

  const run = (call: () => Promise<unknown>, done: (answer: VersionsRecord) => string, after?: () => void) => {
    setBusy(true);
    call()
      .then((answer) => {
        const next = answer as VersionsRecord;
        setRecord(next);
        toast(done(next));
        after?.();
      })
      .catch((failure: unknown) => {
        toast(errorText(failure), { tone: "danger" });
        // Someone else changed the file meanwhile: show what it is now.
        if (failure instanceof ApiError && failure.status === 409) load();
      })
      .finally(() => setBusy(false));
  };

  if (!record) return <p className="qv-bk-hint">Loading versions…</p>;
  const current = record.current;
  const sourceLine = (v: FileVersion) => {
    const person = who(v.createdBy, "you", "someone who left");
    const words = SOURCE_WORDS[v.source]?.(person, v) ?? `Uploaded by ${person}`;
    return `${capital(words)} · ${formatWhenToday(v.createdAt)} · ${formatBytes(v.size)}`;
  };
  return (
    <div className="qv-filepanel__versions">
      <div className="qv-filepanel__versionshead">
        <span>
          <b>Version {current}</b> is what everyone sees.
        </span>
        {record.canAddVersion ? (
          <>
            <Button size="sm" variant="secondary" icon="upload" disabled={busy} onClick={() => picker.current?.click()}>
              Upload a new version
            </Button>
            <input
              ref={picker}
              type="file"
              hidden
              aria-label="Choose the new version"
              onChange={(event) => {
                setChosen(event.target.files?.[0] ?? null);
                event.target.value = "";
              }}
            />
          </>
        ) : (
          <span className="qv-bk-hint">Voice and video messages stay as they were recorded.</span>
        )}
      </div>
      {chosen ? (
        <div className="qv-filepanel__upload">
          <div>
            {chosen.name} · {formatBytes(chosen.size)}
          </div>
          <input
            type="text"
            maxLength={500}
            placeholder="What changed? (optional)"
            aria-label="What changed? (optional)"
            value={note}
            onChange={(event) => setNote(event.target.value)}
          />
          <div className="qv-filepanel__row">
            <Button size="sm" variant="secondary" disabled={busy} onClick={() => setChosen(null)}>
              Cancel
            </Button>
            <Button
              size="sm"
              disabled={busy}
              onClick={() =>
                run(
                  () => api.uploadVersion(file.id, chosen, current, note.trim()),
                  (next) => `Saved as version ${next.current}`,
                  () => {
                    setChosen(null);
                    setNote("");
                  },
                )
              }
            >
              {busy ? "Uploading…" : `Save as version ${current + 1}`}
            </Button>
          </div>
        </div>
      ) : null}
      <ul className="qv-filepanel__versionlist">
        {record.versions.map((v) => {
          const gone = Boolean(v.deleted || v.purged);
          return (
            <li key={v.number} className={gone ? "qv-filepanel__version qv-filepanel__version--gone" : "qv-filepanel__version"} aria-label={`Version ${v.number}`}>
              <div>
                <b>v{v.number}</b> {v.name} {v.current ? <span className="qv-pill">Current</span> : null}{" "}
                {v.source === "agent" ? <span className="qv-pill">Agent</span> : null}
              </div>
              <div className="qv-bk-hint">{sourceLine(v)}</div>
              {v.note ? <div>{v.note}</div> : null}
              {v.purged ? (
                <div className="qv-bk-hint">
                  Purged by {who(v.purged.by, "you", "someone who left")}, {formatWhenToday(v.purged.at)}: “{v.purged.reason}”
                </div>
              ) : v.deleted ? (
                <div className="qv-bk-hint">
                  Deleted by {who(v.deleted.by, "you", "someone who left")}, {formatWhenToday(v.deleted.at)}. Kept on record.
                </div>
              ) : null}
              <div className="qv-filepanel__row">
                {v.url ? (
                  <>
                    <Button size="sm" variant="ghost" disabled={busy} onClick={() => void openExternal(v.url!)}>
                      Open
                    </Button>
                    <Button size="sm" variant="ghost" disabled={busy} onClick={() => void openExternal(downloadUrl(v.url!))}>
                      Download
                    </Button>
                  </>
                ) : null}
                {v.canRestore ? (
                  <ConfirmButton
                    confirmLabel={`Make it version ${current + 1}`}
                    disabled={busy}
                    onConfirm={() => run(() => api.restore(file.id, v.number, current), (next) => `Restored as version ${next.current}`)}
                  >
                    Restore
                  </ConfirmButton>
                ) : null}
                {v.canDelete ? (
                  <ConfirmButton confirmLabel="Delete this version" disabled={busy} onConfirm={() => run(() => api.removeVersion(file.id, v.number), () => `Version ${v.number} deleted`)}>
                    Delete
                  </ConfirmButton>
                ) : null}
                {v.canUndelete ? (
                  <Button size="sm" variant="secondary" disabled={busy} onClick={() => run(() => api.undeleteVersion(file.id, v.number), () => `Version ${v.number} is back`)}>
                    Bring back
                  </Button>
                ) : null}
                {v.canPurge ? (
                  <Button
                    size="sm"
                    variant="secondary"
                    disabled={busy}
                    onClick={() => {
                      setReason("");
                      setPurging(v);
                    }}
                  >
                    Purge
                  </Button>
                ) : null}
              </div>
            </li>
          );
        })}
      </ul>
      {record.events.some((e) => EVENT_WORDS[e.kind]) ? (
        <details className="qv-filepanel__history">
          <summary>History</summary>
          <ul>
            {record.events
              .filter((e) => EVENT_WORDS[e.kind])
              .map((e) => (
                <li key={e.id}>
                  <Icon name={e.kind === "version_added" ? "upload" : e.kind.startsWith("link") ? "globe" : "history"} size={12} /> {capital(who(e.actorId))} {EVENT_WORDS[e.kind]!(e.version)} ·{" "}
                  {formatWhenToday(e.at)}
                  {e.reason && e.kind !== "version_restored" ? `: “${e.reason}”` : ""}
                </li>
              ))}
          </ul>
        </details>
      ) : null}
      {purging ? (
        <Modal inline width={480} header={`Purge version ${purging.number} of ${file.name}`} onClose={() => setPurging(null)}>
          <p>Its bytes are deleted from storage for good and public links to it stop working. The record stays, with your reason, for everyone who can open the file.</p>
          <textarea
            rows={3}
            maxLength={1000}
            autoFocus
            aria-label="Why it's being purged"
            placeholder="Why it's being purged"
            value={reason}
            onChange={(event) => setReason(event.target.value)}
          />
          <div className="qv-filepanel__row">
            <Button variant="secondary" onClick={() => setPurging(null)}>
              Cancel
            </Button>
            <Button
              variant="danger"
              disabled={busy || reason.trim().length < 4}
              onClick={() => {
                const n = purging.number;
                run(
                  () => api.purgeVersion(file.id, n, reason.trim()),
                  () => `Version ${n} purged`,
                  () => setPurging(null),
                );
              }}
            >
              {busy ? "Purging…" : "Purge for good"}
            </Button>
          </div>
        </Modal>
      ) : null}
    </div>
  );
}

export interface ShareFileDialogProps {
  file: FileRecord;
  roomId: string | null | undefined;
  version: number;
  request?: PublicLink | null;
  inline?: boolean;
  onClose: () => void;
  onMade: (link: PublicLink) => void;
  /** The length new links start at, when the workspace's setting is known. */
  startDays?: number | null;
}

export function ShareFileDialog({ file, roomId, version, request, inline, onClose, onMade, startDays }: ShareFileDialogProps) {
  const ws = useWorkspace();
  const api = useFileSharingApi();
  const preset = request?.requestedDays ?? startDays ?? DEFAULT_LINK_DAYS;
  const [expiresAt, setExpiresAt] = useState(() => endOfDayIn(preset));
  const [allowDownload, setAllowDownload] = useState(Boolean(request?.allowDownload));
  const [confirmed, setConfirmed] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [made, setMade] = useState<PublicLink | null>(null);
  const conversation = roomId ? ws.state.conversations.get(roomId) : undefined;
  const place = sharePlace(conversation, (c) => ws.dmOthers(c));
  const agentName = request?.requestedByAgent ? ws.displayName(request.requestedByAgent) : "";
  const current = file.version ?? 1;

  const make = () => {
    setBusy(true);
    setError(null);
    const body: Record<string, unknown> = { expiresAt: expiresAt.toISOString(), allowDownload };
    if (place.private) body.confirmPrivate = confirmed;
    const call = request ? api.approve(request.id, body) : api.createFileLink(file.id, { ...body, version });
    call
      .then((answer) => {
        const link = answer as PublicLink;
        setMade(link);
        onMade(link);
      })
      .catch((failure: unknown) => setError(errorText(failure)))
      .finally(() => setBusy(false));
  };

  return (
    <Modal inline={inline} width={520} header={request ? `Approve ${agentName || "the agent"}'s request` : "Share publicly"} onClose={onClose}>
      {made ? (
        <LinkMade link={made} onDone={onClose} />
      ) : (
        <div className="qv-sharefile">
          <p>
            {request
              ? `${agentName || "An agent"} asks for a link anyone outside the workspace can open. Nothing is public until you approve.`
              : "Anyone with the link can see this file, without signing in. Nothing else about the workspace is shown."}
          </p>
          <div className="qv-sharefile__subject">
            <FileIcon file={file} size={28} />
            <div>
              <div>{file.name}</div>
              <div className="qv-bk-hint">
                Version {version}
                {version === current ? " (the current one)" : ` · the file is at version ${current} now`} · {formatBytes(file.size)}
              </div>
              {request?.requestReason ? <div className="qv-bk-hint">“{request.requestReason}”</div> : null}
            </div>
          </div>
          <LinkExpiryField value={expiresAt} onChange={setExpiresAt} preset={preset} />
          <label className="qv-sharefile__download">
            <input type="checkbox" role="switch" checked={allowDownload} onChange={(event) => setAllowDownload(event.target.checked)} /> Allow downloads
            <span className="qv-bk-hint">
              {" "}
              {allowDownload ? "People can save the file." : "People can look at it in their browser, without a Download button. What's on screen can still be captured."}
            </span>
          </label>
          {place.private ? <PrivateShareWarning place={place.text} checked={confirmed} onChange={setConfirmed} what="file" /> : null}
          <p className="qv-bk-hint">It's a snapshot: later versions don't change it, and deleting the file doesn't take it down. Revoke it here whenever you want.</p>
          {error ? (
            <p className="qv-form-error" role="alert">
              {error}
            </p>
          ) : null}
          <div className="qv-filepanel__row qv-filepanel__row--end">
            <Button variant="secondary" onClick={onClose}>
              Cancel
            </Button>
            <Button icon="globe" disabled={busy || (place.private && !confirmed)} onClick={make}>
              {busy ? "Making the link…" : request ? "Approve and make the link" : "Make the link"}
            </Button>
          </div>
        </div>
      )}
    </Modal>
  );
}

function Links({ file, roomId }: { file: FileRecord; roomId: string | null | undefined }) {
  const ws = useWorkspace();
  const api = useFileSharingApi();
  const [links, setLinks] = useState<PublicLink[] | null>(null);
  const [dialog, setDialog] = useState<{ request: PublicLink | null } | null>(null);
  const [startDays, setStartDays] = useState<number | null>(null);
  const owner = ws.me.role === "owner";
  // Only owners can read the workspace's length for new links; everyone else starts at a week.
  useEffect(() => {
    if (!owner) return;
    let live = true;
    api
      .overview()
      .then((answer) => {
        const days = (answer as { settings?: { defaultDays?: number } }).settings?.defaultDays;
        if (live && typeof days === "number" && days > 0) setStartDays(days);
      })
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [api, owner]);
  const load = useCallback(() => {
    api
      .fileLinks(file.id)
      .then((list) => setLinks(Array.isArray(list) ? (list as PublicLink[]) : []))
      .catch(() => setLinks((now) => now ?? []));
  }, [api, file.id]);
  useEffect(load, [load]);
  useLinksChanged((change) => change.fileId === file.id || change.fileId === null, load);

  if (!ws.capabilities.publicLinks) {
    return (
      <div className="qv-filepanel__links">
        <p>
          <b>Public links are off in this workspace.</b> Turn them on to share a file with people outside it.
        </p>
        {ws.me.role === "owner" ? (
          <Button size="sm" variant="secondary" onClick={() => openSettings({ tab: "workspace", workspaceSection: "links" })}>
            Public link settings
          </Button>
        ) : (
          <p className="qv-bk-hint">A workspace owner can turn them on.</p>
        )}
      </div>
    );
  }
  const version = file.version ?? 1;
  const may = maySharePublicly(file, ws);
  const uploader = firstName(ws.displayName(file.uploadedBy ?? "")) || "whoever shared it";
  const shown = (links ?? []).filter((l) => l.status !== "declined");
  return (
    <div className="qv-filepanel__links">
      <div className="qv-filepanel__row">
        <span>
          Share <b>version {version}</b> with people outside the workspace.
        </span>
        <Button size="sm" icon="globe" disabled={!may} title={may ? undefined : `Only ${uploader} can share a file from a private conversation.`} onClick={() => setDialog({ request: null })}>
          Share publicly
        </Button>
      </div>
      {!may ? <p className="qv-bk-hint">Only {uploader} can share a file from a private conversation.</p> : null}
      {links === null ? (
        <p className="qv-bk-hint">Loading links…</p>
      ) : shown.length === 0 ? (
        <p className="qv-bk-hint">No public links. Nobody outside the workspace can see this file.</p>
      ) : (
        shown.map((link) => (
          <PublicLinkRow key={link.id} link={link} api={api} onChanged={load} onReview={(request) => setDialog({ request })} />
        ))
      )}
      {dialog ? (
        <ShareFileDialog
          inline
          file={file}
          roomId={roomId}
          version={dialog.request?.version ?? version}
          request={dialog.request}
          startDays={startDays}
          onClose={() => setDialog(null)}
          onMade={load}
        />
      ) : null}
    </div>
  );
}

export interface FilePanelProps {
  file: FileRecord;
  roomId: string | null | undefined;
  tab?: FilePanelTab;
  inline?: boolean;
}

export function FilePanel({ file, roomId, tab = "discussion", inline }: FilePanelProps) {
  const [shown, setShown] = useState<FilePanelTab>(tab);
  useEffect(() => setShown(tab), [file.id, tab]);
  const version = file.version ?? 1;
  return (
    <section className={inline ? "qv-filepanel qv-filepanel--inline" : "qv-filepanel"} aria-label={`${file.name}: discussion, versions and links`}>
      <Tabs
        value={shown}
        onChange={(id) => setShown(id as FilePanelTab)}
        tabs={[
          { id: "discussion", label: <>Discussion{file.comments ? <span className="qv-filepanel__count"> {file.comments}</span> : null}</> },
          { id: "versions", label: <>Versions{version >= 2 ? <span className="qv-filepanel__count"> {version}</span> : null}</> },
          {
            id: "links",
            label: (
              <>
                Public links
                {file.publicLinks ? (
                  <span className="qv-filepanel__dot" title="Shared publicly" aria-label="Shared publicly">
                    {" "}
                    ●
                  </span>
                ) : null}
              </>
            ),
          },
        ]}
      />
      <div className="qv-filepanel__body" role="tabpanel">
        {shown === "discussion" ? <Discussion key={file.id} file={file} /> : shown === "versions" ? <Versions key={file.id} file={file} /> : <Links key={file.id} file={file} roomId={roomId} />}
      </div>
    </section>
  );
}
