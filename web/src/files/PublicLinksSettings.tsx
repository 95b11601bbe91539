/* The workspace's "Public links" settings section: the switch, the default length and every link. */
import { useCallback, useEffect, useState } from "react";
import { errorText } from "../api/errors";
import { firstName, formatWhenToday } from "../lib/format";
import { ownValue } from "../lib/outside";
import { SectionHeader, SettingsGroup, SettingsRow } from "../settings/blocks";
import { ConfirmButton, Icon, Select, Spinner, Toggle, useToast } from "../ui";
import { OnOffBadge, OwnersOnlyNote, ServiceErrorNote } from "../workspace-admin/services";
import { useWorkspace } from "../workspace/context";
import type { FileRecord } from "./filesApi";
import { filesApi } from "./filesApi";
import { ShareFileDialog } from "./ShareFileDialog";
import { plural, type PublicLink } from "./linkWords";
import type { LinksOverview } from "./readLinks";
import { PublicLinkRow, useFileSharingApi, useLinksChanged } from "./publicLinks";

const DEFAULT_DAY_CHOICES = [1, 7, 14, 30, 90];

/** The select's lengths: the workspace choices, plus the saved one when it is another number. */
function dayChoices(current: number): number[] {
  return DEFAULT_DAY_CHOICES.includes(current) || !Number.isFinite(current) || current <= 0 ? DEFAULT_DAY_CHOICES : [...DEFAULT_DAY_CHOICES, current].sort((a, b) => a - b);
}

const ACTIVITY_WORDS: Record<string, string> = {
  file_deleted: "deleted",
  file_purged: "purged",
  version_deleted: "deleted a version of",
  version_purged: "purged a version of",
  link_created: "made a public link to",
  link_approved: "approved a public link to",
  link_requested: "asked for a public link to",
  link_declined: "declined a public link to",
  link_revoked: "revoked a public link to",
  link_regenerated: "gave a new address to the public link to",
};

export function PublicLinksSettings() {
  const ws = useWorkspace();
  const api = useFileSharingApi();
  const toast = useToast();
  const owner = ws.me.role === "owner";
  const on = Boolean(ws.capabilities.publicLinks);
  const [overview, setOverview] = useState<LinksOverview | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [review, setReview] = useState<{ link: PublicLink; file: FileRecord } | null>(null);

  const load = useCallback(() => {
    if (!owner) return;
    api
      .overview()
      .then((answer) => {
        setOverview(answer);
        setError(null);
      })
      .catch((failure: unknown) => setError(errorText(failure)));
  }, [api, owner]);
  useEffect(load, [load]);
  useLinksChanged(() => true, load);

  const header = (
    <SectionHeader
      title="Public links"
      badge={<OnOffBadge on={overview ? overview.settings.enabled : on} />}
      sub="Links that let people outside the workspace see one file, or one thread, as it was when it was shared. Every link has an expiry and can be revoked; agents can only ask for one."
    />
  );
  if (!owner) {
    return (
      <div>
        {header}
        <SettingsGroup>
          <SettingsRow
            icon="globe"
            title={on ? "On in this workspace" : "Off in this workspace"}
            detail={on ? "Share a file or a thread publicly from the file's Public links tab, or a thread's globe button." : "A workspace owner can turn them on."}
          />
        </SettingsGroup>
        <OwnersOnlyNote />
      </div>
    );
  }

  const save = (enabled: boolean, defaultDays: number) => {
    setSaving(true);
    api
      .saveSettings(enabled, defaultDays)
      .then((answer) => {
        const next = answer;
        setOverview(next);
        if (enabled !== overview?.settings.enabled) toast(enabled ? "Public links are on" : "Public links are off: every link is paused");
        void ws.reload().catch(() => undefined);
      })
      .catch((failure: unknown) => toast(errorText(failure), { tone: "danger" }))
      .finally(() => setSaving(false));
  };

  const openReview = (link: PublicLink) => {
    if (!link.fileId) return;
    filesApi({ server: ws.account.server, token: ws.account.token, workspaceId: ws.state.workspace.id })
      .info(link.fileId)
      .then(({ file }) => setReview({ link, file }))
      .catch((failure: unknown) => toast(errorText(failure), { tone: "danger" }));
  };

  const activityTitle = "Recent file activity";
  if (!overview) {
    return (
      <div>
        {header}
        {error ? (
          <ServiceErrorNote message={error} />
        ) : (
          <p className="qv-bk-hint">
            <Spinner /> Loading…
          </p>
        )}
        <SettingsGroup title={activityTitle} />
      </div>
    );
  }
  const { settings } = overview;
  const working = overview.links.filter((l) => l.status === "active" || l.status === "pending");
  const others = overview.links.filter((l) => !(l.status === "active" || l.status === "pending")).slice(0, 20);
  const actor = (id: string) => (id === ws.me.id ? "You" : firstName(ws.displayName(id)) || "Someone");
  return (
    <div>
      {header}
      {error ? <ServiceErrorNote message={error} /> : null}
      {!settings.canSign ? <p className="qv-bk-hint">Public links are signed with the server's QUORVANE_SECRET_KEY. Set it on the server to use them.</p> : null}
      <SettingsGroup>
        <div className="sec-row">
          <Toggle
            label="Allow public links"
            detail={
              settings.enabled
                ? "On. Turning it off pauses every link at once; turning it back on brings back the ones that haven't expired or been revoked."
                : "Off. Nobody can make a public link, and links made before are paused."
            }
            checked={settings.enabled}
            disabled={saving || !settings.canSign}
            onChange={(checked) => save(checked, settings.defaultDays)}
          />
        </div>
        <SettingsRow
          icon="calendar"
          title="New links last"
          detail="What the confirm dialog starts with. People can pick from a day to a year."
          trailing={
            <Select
              aria-label="How long new links last"
              value={String(settings.defaultDays)}
              disabled={saving}
              options={dayChoices(settings.defaultDays).map((d) => ({ value: String(d), label: plural(d, "day") }))}
              onChange={(event) => save(settings.enabled, Number(event.target.value))}
            />
          }
        />
      </SettingsGroup>
      <SettingsGroup
        title={`Working links (${working.length})`}
        action={
          working.length > 0 ? (
            <ConfirmButton
              confirmLabel={`Revoke all ${working.length} for good`}
              onConfirm={() =>
                api
                  .revokeAll()
                  .then((answer) => {
                    const next = answer;
                    setOverview(next);
                    toast(`Revoked ${plural(next.revoked ?? 0, "link")}`);
                  })
                  .catch((failure: unknown) => toast(errorText(failure), { tone: "danger" }))
              }
            >
              Revoke all
            </ConfirmButton>
          ) : undefined
        }
      >
        {working.length ? (
          working.map((link) => <PublicLinkRow key={link.id} link={link} api={api} showName onChanged={load} onReview={openReview} />)
        ) : (
          <figure className="qv-linksfigure" aria-label="No working links">
            <div className="qv-linkrow qv-linkrow--dim" aria-hidden="true">
              <Icon name="globe" size={16} /> <span className="qv-linkrow__body">roadmap.pdf · Version 2</span> <span className="qv-pill">Revoke</span>
            </div>
            <div className="qv-linkrow qv-linkrow--dim" aria-hidden="true">
              <Icon name="message-square" size={16} /> <span className="qv-linkrow__body">Release notes · 6 messages</span> <span className="qv-pill">Revoke</span>
            </div>
            <figcaption className="qv-bk-hint">No working links. Nothing here can be seen from outside</figcaption>
          </figure>
        )}
      </SettingsGroup>
      {others.length ? (
        <SettingsGroup title="Expired and revoked">
          {others.map((link) => (
            <PublicLinkRow key={link.id} link={link} api={api} showName onChanged={load} />
          ))}
        </SettingsGroup>
      ) : null}
      <SettingsGroup title={activityTitle}>
        {overview.events.some((e) => ownValue(ACTIVITY_WORDS, e.kind)) ? (
          <ul className="qv-linksactivity">
            {overview.events
              .filter((e) => ownValue(ACTIVITY_WORDS, e.kind))
              .slice(0, 30)
              .map((e) => (
                <li key={e.id}>
                  {actor(e.actorId)} {ownValue(ACTIVITY_WORDS, e.kind)} <b>{e.fileName}</b>{" "}
                  <span className="qv-bk-hint">
                    {formatWhenToday(e.at)}
                    {e.reason ? ` · “${e.reason}”` : ""}
                  </span>
                </li>
              ))}
          </ul>
        ) : (
          <p className="qv-bk-hint">Nothing yet.</p>
        )}
      </SettingsGroup>
      {review ? (
        <ShareFileDialog
          file={review.file}
          roomId={review.file.roomId}
          version={review.link.version ?? review.file.version ?? 1}
          request={review.link}
          onClose={() => setReview(null)}
          onMade={load}
        />
      ) : null}
    </div>
  );
}
