import { useState } from "react";
import { errorText } from "../api/errors";
import { formatBytes } from "../lib/format";
import { Button, Modal } from "../ui";
import { useWorkspace } from "../workspace/context";
import type { FileRecord } from "./filesApi";
import { FileIcon } from "./FileIcon";
import { DEFAULT_LINK_DAYS, endOfDayIn, sharePlace, type PublicLink } from "./linkWords";
import { LinkExpiryField, LinkMade, PrivateShareWarning, useFileSharingApi } from "./publicLinks";
import "../blocks/blocks.css";
import "./links.css";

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
      .then((link) => {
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

