/* The detail pane of one file: who can open it, where it came from, and what can be done with it. */
import "./files.css";
import { useEffect, useState } from "react";
import { firstName, formatBytes, formatWhenToday } from "../lib/format";
import { openExternal } from "../lib/shell";
import { Avatar, Button, ConfirmButton, Icon, IconButton, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import type { FileAccess } from "./access";
import { FileIcon } from "./FileIcon";
import { FilePanel } from "./FilePanel";
import { maySharePublicly } from "./access";
import { useFileViewer } from "./FileViewerProvider";
import { hasFeature } from "../api/features";
import type { FilesApi, FileRecord } from "./filesApi";
import { FILE_KINDS, downloadUrl, fileKind, isTextLike, viewerKind } from "./kinds";
import { RESIZABLE_PANELS, useResizablePanel } from "../conversations/useResizablePanel";

const THUMB_TEXT_LIMIT = 262_144;

function Thumb({ file }: { file: FileRecord }) {
  const kind = viewerKind(file);
  const [lines, setLines] = useState<string[] | null>(null);
  const [failed, setFailed] = useState(false);
  const textual = isTextLike(kind) && file.size <= THUMB_TEXT_LIMIT;
  useEffect(() => {
    if (!textual) return;
    let live = true;
    setLines(null);
    fetch(file.url, { credentials: "omit", referrerPolicy: "no-referrer" })
      .then((r) => (r.ok ? r.text() : Promise.reject(new Error(String(r.status)))))
      .then((text) => {
        if (!live) return;
        if (text.slice(0, 4000).includes("\u0000")) setFailed(true);
        else setLines(text.split("\n").slice(0, 14));
      })
      .catch(() => live && setFailed(true));
    return () => {
      live = false;
    };
  }, [file.url, textual]);
  if ((kind === "image" || kind === "svg") && !failed) return <img src={file.url} alt="" referrerPolicy="no-referrer" onError={() => setFailed(true)} />;
  if (file.clip?.posterUrl && !failed) return <img src={file.clip.posterUrl} alt="" onError={() => setFailed(true)} />;
  if (textual && lines && !failed) return <pre>{lines.join("\n")}</pre>;
  return <FileIcon file={file} size={48} />;
}

export interface FileDetailProps {
  file: FileRecord;
  api: FilesApi;
  access: FileAccess;
  overlay: boolean;
  onClose: () => void;
  onOpen: () => void;
  onShow?: () => void;
  onDeleted: () => void;
}

export function FileDetail({ file, api, access, overlay, onClose, onOpen, onShow, onDeleted }: FileDetailProps) {
  const ws = useWorkspace();
  const toast = useToast();
  const sent = Boolean(file.messageId);
  const uploader = ws.member(file.uploadedBy);
  const kindLabel = FILE_KINDS[fileKind(file)].label;
  const when = sent ? (file.createdAt ? formatWhenToday(file.createdAt) : "") : "Uploading";
  let sentence: string;
  if (!sent) sentence = "It's still uploading: only you can see it until it's sent.";
  else if (access.scope === "private" || access.scope === "conversation") {
    sentence = `Shared in ${access.where}. It doesn't appear in anyone else's Files, search or agent context.`;
    if (access.scope === "private") sentence += " Only you and the agent in this chat can read it.";
  } else {
    const who = access.label === `Everyone in ${ws.state.workspace.name}` ? `anyone in ${ws.state.workspace.name}` : "everyone in it";
    sentence = `Shared in ${access.where}, so ${who} can open it, including people who join later.`;
  }
  const remove = () =>
    api
      .remove(file.id)
      .then(() => {
        toast("File deleted");
        onDeleted();
      })
      .catch((failure: unknown) => toast(failure instanceof Error ? failure.message : String(failure), { tone: "danger" }));
  const links = file.publicLinks ?? 0;
  const viewer = useFileViewer();
  const shareable = maySharePublicly(file, ws);
  const ownerId = uploader?.kind === "agent" ? (uploader.agent?.ownerMemberId ?? uploader.id) : file.uploadedBy;
  const onlyOwner = `Only ${firstName(ws.displayName(ownerId ?? "")) || "whoever shared it"} can share this outside the conversation.`;
  const spec = RESIZABLE_PANELS.fileDetail;
  const panel = useResizablePanel<HTMLElement>(spec.storageKey, spec.defaultWidth, overlay, spec.fromContainerEdge);
  return (
    <aside ref={panel.ref} className={overlay ? "qv-filedetail qv-filedetail--overlay" : "qv-filedetail"} aria-label={file.name} style={{ width: panel.width }}>
      <div {...panel.handle} aria-label="Resize the file panel" />
      <div className="qv-filedetail__body">
        <div className="qv-filedetail__head">
          <FileIcon file={file} size={36} />
          <div style={{ flex: 1, minWidth: 0 }}>
            <div className="qv-viewer__name" style={{ color: "var(--qv-text)" }}>
              {file.name}
            </div>
            <div className="qv-bk-hint">
              {kindLabel} · {formatBytes(file.size)} · {when}
            </div>
          </div>
          <IconButton icon="x" label="Close" onClick={onClose} />
        </div>
        <button type="button" className="qv-filedetail__thumb" aria-label={`Open ${file.name}`} onClick={onOpen}>
          <Thumb file={file} />
        </button>
        <div className="qv-filedetail__section">
          <h4>Who can open it</h4>
          <div>
            {access.scope !== "workspace" ? <Icon name="lock" size={12} /> : null} <b>{access.label}</b>
          </div>
          <p className="qv-bk-hint">{sentence}</p>
          <div style={{ display: "flex", gap: 2, flexWrap: "wrap" }}>
            {access.people.slice(0, 10).map((p) => (
              <Avatar key={p.id} name={p.displayName} handle={p.handle} size={22} memberId={p.id} />
            ))}
            {access.agents.slice(0, 6).map((a) => (
              <Avatar key={a.id} name={a.displayName} handle={a.handle} kind="agent" size={22} memberId={a.id} />
            ))}
          </div>
        </div>
        <div className="qv-filedetail__section">
          <h4>Agents</h4>
          <p className="qv-bk-hint">{access.agentsLine}</p>
        </div>
        <div className="qv-filedetail__section">
          <h4>Shared by</h4>
          {uploader ? (
            <div>
              <Avatar name={uploader.displayName} handle={uploader.handle} kind={uploader.kind} size={24} memberId={uploader.id} />{" "}
              {uploader.id === ws.me.id ? "You" : uploader.displayName}
              {uploader.kind === "agent" && uploader.agent?.ownerMemberId
                ? ` · made for ${uploader.agent.ownerMemberId === ws.me.id ? "you" : firstName(ws.displayName(uploader.agent.ownerMemberId))}`
                : ""}
            </div>
          ) : (
            <div className="qv-bk-hint">Someone who has left.</div>
          )}
        </div>
        {sent && hasFeature(ws.state.workspace, "files-share") ? (
          <div className="qv-filedetail__section">
            <h4>Discussion, versions and links</h4>
            <FilePanel file={file} roomId={file.roomId} inline />
          </div>
        ) : null}
        <div className="qv-filedetail__foot">
          {sent && onShow ? (
            <Button size="sm" variant="secondary" onClick={onShow}>
              Open in {access.scope === "workspace" ? access.short : "conversation"}
            </Button>
          ) : null}
          <Button
            size="sm"
            variant="secondary"
            icon="download"
            onClick={() => {
              void api.view(file.id).catch(() => undefined);
              void openExternal(downloadUrl(file.url));
            }}
          >
            Download
          </Button>
          {sent && viewer ? (
            <Button size="sm" variant="secondary" icon="share" disabled={!shareable} title={shareable ? undefined : onlyOwner} onClick={() => viewer.shareIn([file])}>
              Share in…
            </Button>
          ) : null}
          {file.canDelete ? (
            <ConfirmButton confirmLabel="Delete for everyone" onConfirm={() => void remove()} icon="trash-2">
              Delete
            </ConfirmButton>
          ) : null}
        </div>
        {sent && viewer && !shareable ? <p className="qv-bk-hint">{onlyOwner}</p> : null}
        {file.canDelete && links > 0 ? (
          <p className="qv-bk-hint">
            Deleting it doesn't take down its public {links === 1 ? "link: it shows" : "links: they show"} a snapshot until revoked or expired.
          </p>
        ) : null}
      </div>
    </aside>
  );
}
