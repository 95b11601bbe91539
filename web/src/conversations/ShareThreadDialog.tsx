/* Publishing a thread as a read-only public page, frozen when the link is made. */
import { useCallback, useEffect, useState } from "react";
import { errorText } from "../api/errors";
import { renderMarkdown } from "../markdown/render";
import { formatBytes, formatWhenToday } from "../lib/format";
import { Avatar, Button, Modal, Spinner } from "../ui";
import { useWorkspace } from "../workspace/context";
import { DEFAULT_LINK_DAYS, endOfDayIn, sharePlace, type PublicLink } from "../files/linkWords";
import { LinkExpiryField, LinkMade, PrivateShareWarning, PublicLinkRow, useFileSharingApi, useLinksChanged } from "../files/publicLinks";

export interface ThreadPreview {
  title: string;
  messages: { author: string; agent?: boolean; at: string; body: string; poll?: string[]; files?: { id: string; name: string; size: number }[] }[];
  omitted?: number;
  lastMessageId: string;
  private?: boolean;
}

/** "1 of 3 files included…", or the note that nothing goes along unticked. */
export function includedFilesText(ticked: number, all: number): string {
  if (ticked === 0) return "Files aren't included unless you tick them.";
  return `${ticked} of ${all} ${all === 1 ? "file" : "files"} included. People can open and save them.`;
}

export interface ShareThreadDialogProps {
  rootId: string;
  roomId: string;
  onClose: () => void;
}

export function ShareThreadDialog({ rootId, roomId, onClose }: ShareThreadDialogProps) {
  const ws = useWorkspace();
  const api = useFileSharingApi();
  const on = Boolean(ws.capabilities.publicLinks);
  const [preview, setPreview] = useState<ThreadPreview | null>(null);
  const [previewError, setPreviewError] = useState<string | null>(null);
  const [links, setLinks] = useState<PublicLink[]>([]);
  const [ticked, setTicked] = useState<Set<string>>(() => new Set());
  const [expiresAt, setExpiresAt] = useState(() => endOfDayIn(DEFAULT_LINK_DAYS));
  const [confirmed, setConfirmed] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [made, setMade] = useState<PublicLink | null>(null);

  const loadLinks = useCallback(() => {
    api
      .threadLinks(rootId)
      .then(setLinks)
      .catch(() => undefined);
  }, [api, rootId]);

  useEffect(() => {
    if (!on) return;
    let live = true;
    api
      .threadPreview(rootId)
      .then((answer) => live && setPreview(answer as ThreadPreview))
      .catch((failure: unknown) => live && setPreviewError(errorText(failure)));
    loadLinks();
    return () => {
      live = false;
    };
  }, [api, rootId, on, loadLinks]);

  useLinksChanged((change) => change.threadRootId === rootId, loadLinks);

  const title = "Share this thread publicly";
  if (!on) {
    return (
      <Modal header={title} width={600} onClose={onClose}>
        <p>
          <b>Public links are off in this workspace.</b> A workspace owner can turn them on in Settings → Workspace → Public links.
        </p>
      </Modal>
    );
  }

  const conversation = ws.state.conversations.get(roomId);
  const place = sharePlace(conversation, (c) => ws.dmOthers(c));
  const isPrivate = preview ? Boolean(preview.private) : place.private;
  const files = preview ? preview.messages.flatMap((m) => m.files ?? []) : [];
  const canMake = Boolean(preview) && !busy && (!isPrivate || confirmed);

  const make = () => {
    if (!preview || !canMake) return;
    setBusy(true);
    setError(null);
    const body: Record<string, unknown> = {
      expiresAt: expiresAt.toISOString(),
      fileIds: files.filter((f) => ticked.has(f.id)).map((f) => f.id),
      lastMessageId: preview.lastMessageId,
    };
    if (isPrivate) body.confirmPrivate = confirmed;
    api
      .createThreadLink(rootId, body)
      .then((link) => {
        setMade(link);
        loadLinks();
      })
      .catch((failure: unknown) => setError(errorText(failure)))
      .finally(() => setBusy(false));
  };

  const active = links.filter((l) => l.status === "active");
  return (
    <Modal header={title} width={600} onClose={onClose}>
      {made ? (
        <LinkMade link={made} onDone={onClose} />
      ) : (
        <div className="qv-sharethread">
          <p>
            Anyone with the link can read this thread as it is now, without signing in. People show by name only; nothing else about the workspace is shown. Later replies
            aren't added.
            {!preview && !previewError ? (
              <span>
                {" "}
                Preparing the preview… <Spinner size={12} />
              </span>
            ) : null}
          </p>
          {previewError ? (
            <p className="qv-form-error" role="alert">
              {previewError}
            </p>
          ) : null}
          {preview ? (
            <section className="qv-sharethread__preview" aria-label="What the public page will show">
              <h4>{preview.title}</h4>
              {preview.messages.map((m, i) => (
                <div key={i} className="qv-sharethread__message">
                  <Avatar name={m.author} kind={m.agent ? "agent" : "human"} size={24} />
                  <div className="qv-sharethread__text">
                    <div>
                      <b>{m.author}</b> <span className="qv-bk-hint">{formatWhenToday(m.at)}</span>
                    </div>
                    <div className="qv-md" dangerouslySetInnerHTML={{ __html: renderMarkdown(m.body) }} />
                    {(m.poll ?? []).map((option, j) => (
                      <div key={j}>• {option}</div>
                    ))}
                    {(m.files ?? []).map((f) => (
                      <label key={f.id} className="qv-sharethread__file">
                        <input
                          type="checkbox"
                          checked={ticked.has(f.id)}
                          onChange={(event) =>
                            setTicked((now) => {
                              const next = new Set(now);
                              if (event.target.checked) next.add(f.id);
                              else next.delete(f.id);
                              return next;
                            })
                          }
                        />{" "}
                        {f.name} · {formatBytes(f.size)}
                      </label>
                    ))}
                  </div>
                </div>
              ))}
              {preview.omitted ? (
                <p className="qv-bk-hint">
                  {preview.omitted} {preview.omitted === 1 ? "system line" : "system lines and cards"} left out.
                </p>
              ) : null}
            </section>
          ) : null}
          {files.length > 0 ? <p className="qv-bk-hint">{includedFilesText(files.filter((f) => ticked.has(f.id)).length, files.length)}</p> : null}
          <LinkExpiryField value={expiresAt} onChange={setExpiresAt} preset={DEFAULT_LINK_DAYS} />
          {isPrivate ? <PrivateShareWarning place={place.text} checked={confirmed} onChange={setConfirmed} what="thread" /> : null}
          {error ? (
            <p className="qv-form-error" role="alert">
              {error}
            </p>
          ) : null}
          <div className="qv-sharethread__actions">
            <Button variant="secondary" onClick={onClose}>
              Cancel
            </Button>
            <Button icon="globe" disabled={!canMake} onClick={make}>
              {busy ? "Making the link…" : "Make the link"}
            </Button>
          </div>
          {active.length > 0 ? (
            <section aria-label="Links to this thread">
              <h4>Links to this thread</h4>
              {active.map((link) => (
                <PublicLinkRow key={link.id} link={link} api={api} onChanged={loadLinks} />
              ))}
            </section>
          ) : null}
        </div>
      )}
    </Modal>
  );
}
