import { useEffect, useState } from "react";
import { formatAge } from "../lib/format";
import { Button } from "../ui/Button";
import { SettingsGroup, SettingsRow } from "../settings/blocks";
import { Spinner } from "../ui/status";
import { ProgressBar, ReleaseNotesDialog } from "./UpdateNotice";
import {
  checkForUpdates,
  formatDownloadSize,
  installUpdate,
  loadUpdateSetup,
  restartToUpdate,
  shownUpdate,
  useUpdateState,
  type UpdateStatus,
} from "./updateStore";
import "./updates.css";

function StatusText({ status }: { status: UpdateStatus }) {
  switch (status.phase) {
    case "off":
      return <>{status.reason}</>;
    case "checking":
      return (
        <>
          <Spinner /> Checking…
        </>
      );
    case "latest":
      return <>You have the latest version.</>;
    case "available":
      return <>Quorvane {status.update.version} is out.</>;
    case "downloading":
      return (
        <>
          Downloading {status.update.version}… {formatDownloadSize(status.downloaded, status.total)}
        </>
      );
    case "ready":
      return <>{status.update.version} is installed. Restart to use it.</>;
    case "error":
      return <>{status.message}</>;
    default:
      return <>Not checked yet.</>;
  }
}

/** The app's version and its updates, in the account's "Signed in" section. */
export function AboutThisApp() {
  const { setup, status, checkedAt } = useUpdateState();
  const [notes, setNotes] = useState(false);
  useEffect(() => {
    void loadUpdateSetup();
  }, []);
  const update = shownUpdate(status);
  const off = status.phase === "off";
  const channel = setup?.channel === "custom" ? "Custom update channel" : "Stable channel";

  const action =
    status.phase === "ready" ? (
      <Button size="sm" onClick={restartToUpdate}>
        Restart to update
      </Button>
    ) : status.phase === "available" ? (
      <Button size="sm" onClick={() => void installUpdate()}>
        Update to {status.update.version}
      </Button>
    ) : status.phase === "error" && status.update ? (
      <Button size="sm" onClick={() => void installUpdate()}>
        Try again
      </Button>
    ) : (
      <Button variant="secondary" size="sm" disabled={status.phase === "checking" || status.phase === "downloading"} onClick={() => void checkForUpdates()}>
        Check for updates
      </Button>
    );

  return (
    <SettingsGroup title="About this app">
      <SettingsRow
        icon="info"
        title={setup ? `Quorvane ${setup.version}` : "Quorvane"}
        detail={off ? <StatusText status={status} /> : channel + (checkedAt !== null ? ` · checked ${formatAge(checkedAt)}` : "")}
      />
      {!off ? (
        <SettingsRow
          icon={status.phase === "ready" ? "refresh-cw" : "download"}
          title="Updates"
          detail={
            <>
              <StatusText status={status} />
              {status.phase === "downloading" ? <ProgressBar status={status} /> : null}
            </>
          }
          trailing={
            <>
              {update?.notes ? (
                <Button variant="ghost" size="sm" onClick={() => setNotes(true)}>
                  Release notes
                </Button>
              ) : null}
              {action}
            </>
          }
        />
      ) : null}
      {notes && update ? <ReleaseNotesDialog update={update} onClose={() => setNotes(false)} /> : null}
    </SettingsGroup>
  );
}
