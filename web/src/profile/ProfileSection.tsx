import { useMemo, useState, type ReactNode } from "react";
import { LazyStatusDialog } from "./statusDialogLoader";
import { errorText } from "../api/errors";
import { serverLabel } from "../api/serverAddress";
import { useSession } from "../session/SessionProvider";
import { ConnectedAccounts } from "../integrations/ConnectedAccounts";
import { SectionHeading } from "../ai-tools/SectionHeading";
import { SettingsGroup, SettingsRow } from "../settings/blocks";
import type { SectionProps } from "../settings/sectionProps";
import { Avatar, Button, Field, Icon, SearchSelect, Select, TextArea, TextInput, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { computerZone, localTimeText, zoneLabel, zoneOptions } from "./localTime";
import { ownedAgents } from "./MemberCard";
import { PictureUpload } from "./PictureUpload";
import {
  ABOUT_LIMIT,
  NAME_LIMIT,
  PRONOUNS_LIMIT,
  PRONOUN_CHOICES,
  TITLE_LIMIT,
  changedFields,
  freePronouns,
  saveRequest,
  shownFields,
  type ProfileFields,
} from "./profileForm";
import { activeStatus, capitalized, statusUntilText } from "./status";
import { EmojiGlyph } from "../emoji/EmojiGlyph";
import "./profile.css";


const OTHER = "__other";

/** "Your profile": the status, the form, the photo, and how teammates see it. */
export function ProfileSection({ layout }: Pick<SectionProps, "layout">) {
  const { api, user, me, account, state, capabilities } = useWorkspace();
  const session = useSession();
  const toast = useToast();
  const stored: ProfileFields = {
    name: user.name || me.displayName || "",
    title: user.title ?? me.title ?? "",
    pronouns: user.pronouns ?? me.pronouns ?? "",
    timeZone: user.timeZone ?? me.timeZone ?? "",
    about: user.about ?? me.about ?? "",
  };
  const [edits, setEdits] = useState<Partial<ProfileFields>>({});
  const [otherPronouns, setOtherPronouns] = useState(() => freePronouns(stored.pronouns));
  const [saving, setSaving] = useState(false);
  const [statusOpen, setStatusOpen] = useState(false);
  const here = computerZone();
  const shown = shownFields(stored, edits, here);
  const request = saveRequest(stored, shown);
  const dirty = changedFields(stored, shown).length > 0;
  const zones = useMemo(() => zoneOptions(shown.timeZone), [shown.timeZone]);
  const narrow = layout.narrow;
  const isOwner = me.role === "owner";
  const status = activeStatus(me.status);

  const edit = (field: keyof ProfileFields, value: string) => setEdits((now) => ({ ...now, [field]: value }));

  const save = async () => {
    if (!request) return;
    setSaving(true);
    try {
      const answer = await api.updateMe({ ...request });
      if (answer) session.setMe(answer);
      setEdits({});
      setOtherPronouns(freePronouns(request.pronouns));
      toast("Profile saved");
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    } finally {
      setSaving(false);
    }
  };

  const clearStatus = async () => {
    try {
      const answer = await api.updateMe({ status: null });
      if (answer) session.setMe(answer);
      toast("Status cleared");
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  };

  const uploadPhoto = async (picture: Blob) => {
    await api.uploadPhoto(picture);
    await session.refreshMe();
    toast("Photo updated");
  };
  const removePhoto = () => {
    api.removePhoto().then(
      async () => {
        await session.refreshMe();
        toast("Photo removed");
      },
      (failure: unknown) => toast(errorText(failure), { tone: "danger" }),
    );
  };

  const pronounChoice = otherPronouns ? OTHER : shown.pronouns;
  const photoDisabled = capabilities.files
    ? null
    : isOwner
      ? "Photos need the workspace's file storage. Turn it on under Workspace › File storage."
      : "Photos need the workspace's file storage, which isn't on. A workspace owner can turn it on.";
  const photo = me.photoUrl ?? null;
  const zoneHint =
    !stored.timeZone && here && edits.timeZone === undefined
      ? "Taken from this computer. Save to show teammates your local time."
      : "Teammates see your local time on your profile.";
  const myAgents = ownedAgents(state.members, me.id);

  const photoBlock = (
    <div className="qv-profile__photo">
      <div className="qv-profile__label">Profile photo</div>
      <PictureUpload
        vertical
        label="photo"
        cropTitle="Frame your photo"
        hasPicture={Boolean(photo)}
        preview={<Avatar name={shown.name || "?"} handle={me.handle} photo={photo} size={narrow ? 96 : 168} />}
        disabledReason={photoDisabled}
        note={`For ${state.workspace.name} only. Each workspace keeps its own.`}
        onUpload={uploadPhoto}
        onRemove={removePhoto}
      />
    </div>
  );

  return (
    <div className="qv-profile">
      <SectionHeading
        title="Your profile"
        sub={`What teammates see when they open your profile. The same in every workspace on ${serverLabel(account.server)}, except your photo.`}
      />

      <SettingsGroup title="Status">
        <SettingsRow
          leading={<span className="qv-profile__glyph">{status?.emoji ? <EmojiGlyph emoji={status.emoji} /> : <Icon name="smile" size={18} />}</span>}
          title={status ? status.text || "Status set" : "What's your status?"}
          detail={
            status
              ? (() => {
                  const until = statusUntilText(status.expiresAt);
                  return until ? capitalized(until) : "Until you clear it";
                })()
              : "Teammates see it next to your name."
          }
          trailing={
            <span className="qv-profile__rowbuttons">
              {status ? (
                <Button variant="ghost" size="sm" onClick={() => void clearStatus()}>
                  Clear
                </Button>
              ) : null}
              <Button variant="secondary" size="sm" onClick={() => setStatusOpen(true)}>
                {status ? "Edit" : "Set a status"}
              </Button>
            </span>
          }
        />
      </SettingsGroup>

      <div className={narrow ? "qv-profile__main qv-profile__main--narrow" : "qv-profile__main"}>
        <SettingsGroup title="Edit profile">
          <div className={narrow ? "qv-profile__form qv-profile__form--stacked" : "qv-profile__form"}>
            {narrow ? photoBlock : null}
            <form
              className="qv-profile__fields"
              onSubmit={(event) => {
                event.preventDefault();
                void save();
              }}
            >
              <Field label="Full name" error={shown.name.trim() ? undefined : "Enter your name"}>
                <TextInput value={shown.name} maxLength={NAME_LIMIT} onChange={(event) => edit("name", event.target.value)} />
              </Field>
              <Field label="What you do" hint="A few words, e.g. Product designer. Agents read it too.">
                <TextInput value={shown.title} maxLength={TITLE_LIMIT} onChange={(event) => edit("title", event.target.value)} />
              </Field>
              <Field label="Pronouns">
                <Select
                  value={pronounChoice}
                  options={[
                    { value: "", label: "Not shown" },
                    ...PRONOUN_CHOICES.map((choice) => ({ value: choice, label: choice })),
                    { value: OTHER, label: "Something else…" },
                  ]}
                  onChange={(event) => {
                    const value = event.target.value;
                    setOtherPronouns(value === OTHER);
                    edit("pronouns", value === OTHER ? "" : value);
                  }}
                />
              </Field>
              {otherPronouns ? (
                <Field label="Your pronouns" hint="Up to 40 characters, e.g. xe/xem.">
                  <TextInput
                    autoFocus={edits.pronouns !== undefined}
                    placeholder="Your pronouns"
                    aria-label="Your pronouns"
                    maxLength={PRONOUNS_LIMIT}
                    value={shown.pronouns}
                    onChange={(event) => edit("pronouns", event.target.value)}
                  />
                </Field>
              ) : null}
              <Field label="Time zone" hint={zoneHint}>
                <SearchSelect
                  aria-label="Time zone"
                  placeholder="Search time zones"
                  options={zones}
                  value={shown.timeZone}
                  onChange={(event) => edit("timeZone", event.target.value)}
                />
              </Field>
              <Field label="About" hint={`${shown.about.length}/${ABOUT_LIMIT} · What you work on, how to reach you, anything teammates should know.`}>
                <TextArea rows={4} maxLength={ABOUT_LIMIT} value={shown.about} onChange={(event) => edit("about", event.target.value)} />
              </Field>
              <div className="qv-profile__actions">
                <Button type="submit" disabled={!request || saving}>
                  {saving ? "Saving…" : "Save changes"}
                </Button>
                {dirty ? (
                  <Button
                    variant="ghost"
                    onClick={() => {
                      setEdits({});
                      setOtherPronouns(freePronouns(stored.pronouns));
                    }}
                  >
                    Undo changes
                  </Button>
                ) : null}
              </div>
            </form>
            {narrow ? null : photoBlock}
          </div>
        </SettingsGroup>

        <SettingsGroup title="How teammates see you">
          <ProfilePreview fields={shown} handle={me.handle} photo={photo} agents={myAgents.map((a) => a.displayName)} status={status ? <StatusLine status={status} /> : null} />
          <p className="qv-profile__note">
            They open it from your name or photo in messages, @mentions and Members. Unsaved changes show here first.
          </p>
        </SettingsGroup>
      </div>

      <ConnectedAccounts />

      {statusOpen ? <LazyStatusDialog onClose={() => setStatusOpen(false)} /> : null}
    </div>
  );
}

function StatusLine({ status }: { status: { emoji: string; text: string; expiresAt: string | null } }) {
  return (
    <div className="qv-pcard__status">
      {status.emoji ? <EmojiGlyph emoji={status.emoji} /> : null}
      <span className="qv-pcard__status-text">{status.text || "Status set"}</span>
    </div>
  );
}

/** The person card as teammates will see it, drawn from the unsaved values. */
function ProfilePreview({ fields, handle, photo, agents, status }: { fields: ProfileFields; handle: string; photo: string | null; agents: string[]; status: ReactNode }) {
  const now = Date.now();
  const time = localTimeText(fields.timeZone, now);
  return (
    <div className="qv-pcard qv-pcard--static" aria-label="Your profile as teammates see it">
      <div className="qv-pcard__head">
        <Avatar name={fields.name || "Your name"} handle={handle} photo={photo} size={72} />
        <div className="qv-pcard__who">
          <div className="qv-pcard__name">{fields.name.trim() || "Your name"}</div>
          <div className="qv-pcard__handle">
            @{handle}
            {fields.pronouns.trim() ? ` · ${fields.pronouns.trim()}` : ""}
          </div>
        </div>
      </div>
      <div className="qv-pcard__body">
        {status}
        {fields.title.trim() ? <div className="qv-pcard__title">{fields.title.trim()}</div> : null}
        {time ? (
          <div className="qv-pcard__line">
            <Icon name="clock" size={14} />
            <span>
              {time} <span className="qv-pcard__zone">({zoneLabel(fields.timeZone, now)})</span>
            </span>
          </div>
        ) : null}
        {fields.about.trim() ? <p className="qv-pcard__about">{fields.about.trim()}</p> : null}
        {agents.length > 0 ? <div className="qv-pcard__label">Owns {agents.join(", ")}</div> : null}
      </div>
    </div>
  );
}
