import { useState } from "react";
import { errorText } from "../api/errors";
import { PictureUpload } from "../profile/PictureUpload";
import { SectionHeader, SettingsGroup, SettingsRow } from "../settings/blocks";
import type { SectionProps } from "../settings/sectionProps";
import { Badge, Button, Field, Spinner, TextArea, TextInput, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { serverHost, WORKSPACE_ABOUT_MAX, WORKSPACE_NAME_MAX } from "./adminRules";
import { mailSummary, OnOffBadge, storageSummary } from "./services";
import { WorkspaceLogo } from "./WorkspaceLogo";
import { hasFeature } from "../api/features";
import { huddlesStatusText } from "../huddles/HuddleSettings";
import { memorySettingsOf, memorySummaryLine } from "../memory/MemorySettingsSection";
import { transcriptionModeText } from "../speech/labels";
import { voiceCallsStatusText } from "../voice/VoiceSettings";
import { ServerUpdateCard } from "../updates/ServerViews";
import "./workspace-admin.css";

function ProfileForm({ onClose }: { onClose: () => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const workspace = ws.state.workspace;
  const [name, setName] = useState(workspace.name);
  const [about, setAbout] = useState(workspace.description ?? "");
  const [saving, setSaving] = useState(false);
  const filesOn = ws.capabilities.files;

  const save = async () => {
    if (!name.trim() || saving) return;
    if (name.trim() === workspace.name.trim() && about.trim() === (workspace.description ?? "").trim()) {
      onClose();
      return;
    }
    setSaving(true);
    try {
      await ws.api.updateWorkspace({ name: name.trim(), description: about.trim() });
      toast("Workspace profile saved");
      onClose();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
      setSaving(false);
    }
  };

  return (
    <>
      <SectionHeader title="Workspace profile" sub="What people see in the sidebar, the switcher and on invite links." />
      <form
        className="wa-profile"
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        <PictureUpload
          preview={<WorkspaceLogo id={workspace.id} name={name} logo={workspace.logoUrl} size={64} />}
          hasPicture={Boolean(workspace.logoUrl)}
          label="logo"
          cropTitle="Workspace logo"
          note="Shown in everyone's sidebar, the workspace switcher and on invite links."
          disabledReason={filesOn ? null : "Turn on File storage to upload a logo. Until then it shows these initials."}
          onUpload={async (picture) => {
            await ws.api.uploadLogo(picture);
            toast("Logo updated");
          }}
          onRemove={() =>
            void ws.api.removeLogo().then(
              () => toast("Logo removed"),
              (failure: unknown) => toast(errorText(failure), { tone: "danger" }),
            )
          }
        />
        <Field label="Name" error={name.trim() ? null : "Enter a name"}>
          <TextInput autoFocus maxLength={WORKSPACE_NAME_MAX} value={name} invalid={!name.trim()} onChange={(e) => setName(e.target.value)} />
        </Field>
        <Field label="What it's for" hint={`${about.length}/${WORKSPACE_ABOUT_MAX} · One or two lines. People see it when you invite them.`}>
          <TextArea rows={2} maxLength={WORKSPACE_ABOUT_MAX} value={about} onChange={(e) => setAbout(e.target.value)} />
        </Field>
        <div className="wa-profile__foot">
          <Button variant="ghost" onClick={onClose} disabled={saving}>
            Cancel
          </Button>
          <Button type="submit" disabled={!name.trim() || saving}>
            {saving ? (
              <>
                <Spinner /> Saving…
              </>
            ) : (
              "Save"
            )}
          </Button>
        </div>
      </form>
    </>
  );
}

/** The workspace at a glance: its profile, counts and the state of its services. */
export function WorkspaceOverview({ services, go, onNavigate }: SectionProps) {
  const ws = useWorkspace();
  const [editing, setEditing] = useState(false);
  const workspace = ws.state.workspace;
  const isOwner = ws.me.role === "owner";
  const caps = ws.capabilities;
  if (editing) return <ProfileForm onClose={() => setEditing(false)} />;
  const gateways = Object.values(ws.state.gateways);
  const online = gateways.filter((g) => g.online).length;
  return (
    <>
      <ServerUpdateCard />
      <section className="wa-hero" aria-label="Workspace profile">
        <WorkspaceLogo id={workspace.id} name={workspace.name} logo={workspace.logoUrl} size={64} />
        <div className="wa-hero__main">
          <h2 className="wa-hero__name">{workspace.name}</h2>
          {workspace.description ? (
            <p className="wa-hero__about">{workspace.description}</p>
          ) : isOwner ? (
            <p className="wa-hero__about wa-hero__about--empty">Add a line about what this workspace is for.</p>
          ) : null}
          <p className="wa-hero__server">On {serverHost(ws.account.server)}</p>
        </div>
        <div className="wa-hero__actions">
          {isOwner ? (
            <Button variant="secondary" size="sm" icon="pencil" onClick={() => setEditing(true)}>
              Edit
            </Button>
          ) : null}
          <Button size="sm" icon="user-plus" onClick={() => go("invitations")}>
            Invite people
          </Button>
        </div>
      </section>
      <div className="wa-glance">
        <button type="button" className="wa-glance__item" onClick={() => go("members")}>
          <b>{ws.people.length}</b> {ws.people.length === 1 ? "person" : "people"}
        </button>
        <button type="button" className="wa-glance__item" onClick={() => onNavigate({ tab: "agents" })}>
          <b>{ws.agents.length}</b> {ws.agents.length === 1 ? "agent" : "agents"}
        </button>
        <button type="button" className="wa-glance__item" onClick={() => onNavigate({ tab: "computers" })}>
          <b>{gateways.length}</b> {gateways.length === 1 ? "computer" : "computers"}
          {online > 0 ? ` · ${online} online` : ""}
        </button>
      </div>
      <SettingsGroup title="Services">
        <SettingsRow icon="hard-drive" title="File storage" detail={storageSummary(services, caps.files)} trailing={<OnOffBadge on={caps.files} />} onClick={() => go("storage")} />
        <SettingsRow icon="mail" title="Email" detail={mailSummary(services, caps.mail)} trailing={<OnOffBadge on={caps.mail} />} onClick={() => go("email")} />
        <SettingsRow
          icon="captions"
          title="Transcription"
          detail={transcriptionModeText(services, caps.transcription)}
          trailing={caps.transcription === "off" ? <Badge tone="outline">On device</Badge> : <Badge tone="ok">Cloud</Badge>}
          onClick={() => go("transcription")}
        />
        {hasFeature(ws, "agent-memory") ? (
          <SettingsRow icon="brain" title="Memory" detail={memorySummaryLine(services)} trailing={<MemoryBadge services={services} />} onClick={() => go("memory")} />
        ) : null}
        {hasFeature(ws, "voice") ? (
          <SettingsRow
            icon="phone"
            title="Voice calls"
            detail={voiceCallsStatusText(Boolean(caps.voice), isOwner)}
            trailing={<OnOffBadge on={Boolean(caps.voice)} />}
            onClick={() => go("voice")}
          />
        ) : null}
        {hasFeature(ws, "huddles") ? (
          <SettingsRow
            icon="headphones"
            title="Huddles"
            detail={huddlesStatusText(Boolean(caps.huddles), isOwner)}
            trailing={<OnOffBadge on={Boolean(caps.huddles)} />}
            onClick={() => go("huddles")}
          />
        ) : null}
      </SettingsGroup>
      {!isOwner ? <p className="wa-owners">Owners change the workspace profile, invite codes and services.</p> : null}
    </>
  );
}

/** The Memory row's badge: who writes the summaries of where agents have been. */
function MemoryBadge({ services }: { services: Parameters<typeof memorySummaryLine>[0] }) {
  const summaries = memorySettingsOf(services.settings).summaries;
  if (summaries === "model") return <Badge tone="ok">Model</Badge>;
  if (summaries === "off") return <Badge tone="outline">No summaries</Badge>;
  return <Badge tone="ok">Agents</Badge>;
}
