import { Button, ConfirmButton } from "../ui";
import { useWorkspace } from "../workspace/context";
import type { App, AppRelease } from "./api";
import { useApps } from "./AppsProvider";
import { useOneAtATime } from "./useAppActions";
import { appMoment, appPersonName, plural } from "./words";

const RELEASE_STATUS_WORDS: Readonly<Record<AppRelease["status"], string>> = {
  live: "Live",
  candidate: "Waiting for you",
  retired: "Earlier release",
  declined: "Declined",
  withdrawn: "Replaced",
  draft: "Draft",
};

function size(bytes: number | undefined): string {
  const n = bytes ?? 0;
  if (n < 1024) return `${n} B`;
  if (n < 1024 * 1024) return `${(n / 1024).toFixed(1)} KB`;
  return `${(n / 1024 / 1024).toFixed(1)} MB`;
}

export function AppVersions({ app, onPreview, onChanged }: { app: App; onPreview: (versionId: string) => void; onChanged: () => void }) {
  const ws = useWorkspace();
  const { api } = useApps();
  const { busy, run } = useOneAtATime(onChanged);
  const manager = Boolean(app.canManage);
  const archived = Boolean(app.archivedAt);
  const releases = (app.versions ?? []).filter((r) => manager || r.status !== "withdrawn");
  return (
    <div className="qv-appversions">
      <div className="qv-appsection__head">
        <h3>Versions</h3>
        {manager && app.draftChanged && !archived ? (
          <Button size="sm" disabled={busy} onClick={() => void run(() => api.publish(app.id), "Published")}>
            Publish the draft
          </Button>
        ) : null}
      </div>
      {releases.length === 0 ? (
        <p className="qv-appmuted">Nothing published yet. The first release appears here when someone publishes the draft.</p>
      ) : (
        <ul className="qv-appversions__list">
          {releases.map((release) => {
            const open = release.status === "candidate" && Boolean(app.pendingRequestId);
            const who = release.publishedBy ?? release.createdBy;
            return (
              <li key={release.id} className={open ? "qv-appversion is-waiting" : "qv-appversion"}>
                <div className="qv-appversion__line">
                  <strong>{release.number ? `v${release.number}` : "—"}</strong>
                  <span className={`qv-appchip qv-appchip--${release.status}`}>{RELEASE_STATUS_WORDS[release.status]}</span>
                  {release.restoredFrom ? <span className="qv-appmuted">Rolled back to v{release.restoredFrom}</span> : null}
                  <span className="qv-appmuted">
                    {appPersonName(ws.member(who))} · {appMoment(release.publishedAt ?? release.createdAt)}
                  </span>
                </div>
                {release.note ? <p className="qv-appversion__note">{release.note}</p> : null}
                <p className="qv-appmuted">
                  {plural(release.files ?? 0, "file", "files")} · {size(release.size)}
                </p>
                <div className="qv-appversion__actions">
                  {release.status !== "declined" && release.status !== "withdrawn" ? (
                    <Button size="sm" variant="secondary" onClick={() => onPreview(release.id)}>
                      Preview
                    </Button>
                  ) : null}
                  {open && manager ? (
                    <>
                      <Button size="sm" disabled={busy} onClick={() => void run(() => api.decide(app.pendingRequestId!, "publish"), `${app.name} is published`)}>
                        Publish
                      </Button>
                      <Button size="sm" variant="ghost" disabled={busy} onClick={() => void run(() => api.decide(app.pendingRequestId!, "decline"), "Declined")}>
                        Decline
                      </Button>
                    </>
                  ) : null}
                  {release.status === "retired" && manager && !archived ? (
                    <ConfirmButton disabled={busy} confirmLabel={`Bring back v${release.number}`} onConfirm={() => void run(() => api.rollback(app.id, release.id), `v${release.number} is live again`)}>
                      Roll back
                    </ConfirmButton>
                  ) : null}
                </div>
              </li>
            );
          })}
        </ul>
      )}
      {app.live ? <p className="qv-appmuted">Rolling back changes the app, not its data: records keep any fields later releases added.</p> : null}
      <h3>History</h3>
      <ul className="qv-apphistory">
        {(app.activity ?? []).map((line) => (
          <li key={line.id}>
            <strong>{appPersonName(ws.member(line.actorId))}</strong> {line.text} <span className="qv-appmuted">{appMoment(line.at)}</span>
          </li>
        ))}
      </ul>
    </div>
  );
}
