import { useCallback, useEffect, useRef, useState } from "react";
import { ApiError } from "../api/request";
import { errorText } from "../api/errors";
import { firstName, formatBytes, formatWhenToday } from "../lib/format";
import { openExternal } from "../lib/shell";
import { Button, ConfirmButton, Icon, Modal, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import type { FileRecord, FileVersion, VersionsRecord } from "./filesApi";
import { downloadUrl } from "./kinds";
import { useFileSharingApi, useLinksChanged } from "./publicLinks";
import { useFileChanged } from "./useFileChanged";
import "../blocks/blocks.css";
import "./links.css";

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
      .then(setRecord)
      .catch((failure: unknown) => toast(errorText(failure), { tone: "danger" }));
  }, [api, file.id, toast]);
  useEffect(load, [load]);
  useFileChanged(file.id, "versions", load);
  useLinksChanged((change) => change.fileId === file.id, load);

  const run = (call: () => Promise<VersionsRecord>, done: (answer: VersionsRecord) => string, after?: () => void) => {
    setBusy(true);
    call()
      .then((next) => {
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

