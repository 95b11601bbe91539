import { useEffect, useState } from "react";
import { Button, IconButton } from "../ui/Button";
import { Icon } from "../ui/Icon";
import { Modal } from "../ui/Modal";
import {
  dismissUpdate,
  formatDownloadSize,
  installUpdate,
  parseReleaseDate,
  restartToUpdate,
  shownUpdate,
  startBackgroundUpdates,
  useUpdateState,
  type UpdateInfo,
  type UpdateStatus,
} from "./updateStore";
import "./updates.css";

/** Downloaded ÷ total as a percentage (at most 100), or a fixed 35% while the total is unknown. */
function progressPercent(status: UpdateStatus): number {
  if (status.phase !== "downloading") return 0;
  if (!status.total) return 35;
  return Math.min(100, (status.downloaded / status.total) * 100);
}

export function ProgressBar({ status }: { status: UpdateStatus }) {
  return (
    <span className="up-bar" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(progressPercent(status))}>
      <span className="up-bar__fill" style={{ width: `${progressPercent(status)}%` }} />
    </span>
  );
}

export function ReleaseNotesDialog({ update, onClose }: { update: UpdateInfo; onClose: () => void }) {
  const date = parseReleaseDate(update.date);
  return (
    <Modal width={520} header={`What's new in Quorvane ${update.version}`} onClose={onClose}>
      {date ? <p className="up-notes__date">Released {date.toLocaleDateString()}</p> : null}
      <div className="up-notes">{update.notes}</div>
    </Modal>
  );
}

/** The update banner: alone in the app root, or docked in the sidebar's update region. */
export function UpdateNotice({ docked = false, rail = false }: { docked?: boolean; rail?: boolean }) {
  const { status, dismissed } = useUpdateState();
  const [notes, setNotes] = useState(false);
  useEffect(() => startBackgroundUpdates(), []);

  const update = shownUpdate(status);
  if (!update || update.version === dismissed) return null;
  const downloading = status.phase === "downloading";
  const ready = status.phase === "ready";
  const detail = downloading
    ? `Downloading… ${formatDownloadSize(status.downloaded, status.total)}`
    : ready
      ? "Restart Quorvane to start using it."
      : status.phase === "error"
        ? status.message
        : `You have ${update.current}.`;

  const classes = ["up-notice", docked ? "up-notice--docked" : "up-notice--alone"];
  if (rail) classes.push("up-notice--rail");
  return (
    <aside className={classes.join(" ")} role="status" aria-live="polite">
      <div className="up-notice__head">
        <span className="up-notice__icon">
          <Icon name={ready ? "refresh-cw" : "download"} size={16} />
        </span>
        <div className="up-notice__text">
          <div className="up-notice__title">
            {ready ? `Quorvane ${update.version} is installed` : `Quorvane ${update.version} is ready`}
          </div>
          <div className="up-notice__detail">{detail}</div>
        </div>
        {!downloading ? (
          <IconButton icon="x" label="Not now" size="sm" className="up-notice__close" onClick={() => dismissUpdate(update.version)} />
        ) : null}
      </div>
      {downloading ? <ProgressBar status={status} /> : null}
      {!downloading ? (
        <div className="up-notice__actions">
          {ready ? (
            <Button size="sm" onClick={restartToUpdate}>
              Restart to update
            </Button>
          ) : (
            <Button size="sm" onClick={() => void installUpdate()}>
              {status.phase === "error" ? "Try again" : "Update"}
            </Button>
          )}
          {update.notes ? (
            <Button variant="ghost" size="sm" onClick={() => setNotes(true)}>
              Release notes
            </Button>
          ) : null}
        </div>
      ) : null}
      {notes ? <ReleaseNotesDialog update={update} onClose={() => setNotes(false)} /> : null}
    </aside>
  );
}
