import { useCallback, useEffect, useState } from "react";
import { firstName } from "../lib/format";
import { openSettings } from "../workspace/navigation";
import { Button } from "../ui";
import { useWorkspace } from "../workspace/context";
import type { FileRecord } from "./filesApi";
import { maySharePublicly } from "./access";
import type { PublicLink } from "./linkWords";
import { PublicLinkRow, useFileSharingApi, useLinksChanged } from "./publicLinks";
import { ShareFileDialog } from "./ShareFileDialog";
import "../blocks/blocks.css";
import "./links.css";

/** A file's public links, and the way to make one. */
export function Links({ file, roomId }: { file: FileRecord; roomId: string | null | undefined }) {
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
        if (live) setStartDays(answer.settings.defaultDays);
      })
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [api, owner]);
  const load = useCallback(() => {
    api
      .fileLinks(file.id)
      .then(setLinks)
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

