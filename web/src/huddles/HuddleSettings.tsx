import { useEffect, useMemo, useState } from "react";
import { errorText } from "../api/errors";
import { hasFeature } from "../api/features";
import { FlowFigure, SectionHeader, SettingsGroup, SettingsRow } from "../settings/blocks";
import type { SectionProps } from "../settings/sectionProps";
import { Button, Icon, Spinner, Toggle, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { OnOffBadge, OwnersOnlyNote, ServiceErrorNote } from "../workspace-admin/services";
import { huddlesApi } from "./api";
import "./meetings.css";
import type { HuddleSettingsRecord } from "./types";

export function huddlesStatusText(on: boolean, canTurnOn: boolean): string {
  if (on) return "People can talk live in rooms and direct messages.";
  return canTurnOn ? "Off. Turn them on here, once the server has LiveKit." : "Off. An owner can turn huddles on.";
}

/**
 * What the privacy note may promise. Nothing recorded or transcribed, and no agents, hold only
 * while the server offers neither notes nor agents in huddles.
 */
export function privacyLines(features: { notes: boolean; agents: boolean }): string[] {
  const lines = [
    features.notes
      ? "Audio goes between the apps and this server's media server (LiveKit). Nothing is recorded. Once someone turns notes on in a huddle, each voice goes to the workspace's voice provider to be written down, and stills of shared screens go to this server."
      : "Audio goes between the apps and this server's media server (LiveKit). It doesn't pass through Quorvane, and nothing is recorded or transcribed.",
  ];
  lines.push(
    features.agents
      ? "An agent someone adds to a huddle hears everyone in it, and can hand work over in the name of whoever added it."
      : "Agents aren't in huddles. They see the huddle's card and its chat, as in any conversation.",
  );
  return lines;
}

const withoutScheme = (url: string) => url.replace(/^wss?:\/\//, "");

/** The workspace's huddle settings: how a huddle connects, and the owners' switches. */
export function HuddleSettings(_props: SectionProps) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useMemo(() => huddlesApi(ws.account.server, ws.account.token, ws.state.workspace.id || null), [ws.account.server, ws.account.token, ws.state.workspace.id]);
  const owner = ws.me.role === "owner";
  const on = Boolean(ws.capabilities.huddles);
  const [settings, setSettings] = useState<HuddleSettingsRecord | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [checking, setChecking] = useState(false);

  const load = (active: () => boolean = () => true) =>
    api.settings().then(
      (answer) => {
        if (!active()) return;
        setSettings(answer);
        setError(null);
      },
      (failure) => {
        if (active()) setError(errorText(failure));
      },
    );

  useEffect(() => {
    if (!owner) return;
    let open = true;
    void load(() => open);
    return () => {
      open = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `load` is made at every render
  }, [api, owner]);

  const save = (patch: { enabled: boolean } | { linkGuests: boolean }, done: string) => {
    setSaving(true);
    api
      .saveSettings(patch)
      .then((answer) => {
        setSettings(answer);
        void ws.reload().catch(() => undefined);
        toast(done);
      })
      .catch((failure) => toast(errorText(failure), { tone: "danger" }))
      .finally(() => setSaving(false));
  };

  const notReady = Boolean(settings && !settings.serverReady);
  const unreachable = Boolean(settings && settings.serverReady && !settings.reachable);
  const state = on && (notReady || unreachable) ? "warn" : on ? "on" : "off";
  const caption = on ? (notReady ? "This server isn't set up for huddles yet." : unreachable ? "Huddles are on, but the media server didn't answer." : "Huddles are on. Nothing is recorded.") : "Huddles are off.";
  const privacy = privacyLines({ notes: hasFeature(ws.state.workspace, "huddle-notes"), agents: hasFeature(ws.state.workspace, "huddle-agents") });

  return (
    <div className="qv-huddlesettings">
      <SectionHeader
        title="Huddles"
        badge={<OnOffBadge on={on} />}
        sub="Live voice between people, in rooms and direct messages. Start one from the headphones in a conversation's header."
      />
      <FlowFigure
        label="How a huddle connects"
        state={state}
        caption={caption}
        nodes={[
          { icon: "users", label: "People in the room", detail: "From the app or a browser" },
          { icon: "server", label: "Media server", detail: settings?.url ? <code>{withoutScheme(settings.url)}</code> : "LiveKit, on this server" },
          { icon: "headphones", label: "The huddle", detail: "Voice, video, screens" },
        ]}
      />
      <div className="qv-huddlesettings__privacy">
        <Icon name="shield-check" size={16} />
        <div>
          {privacy.map((line) => (
            <p key={line}>{line}</p>
          ))}
        </div>
      </div>
      {owner ? (
        <>
          <SettingsGroup title="Media server">
            {error ? (
              <ServiceErrorNote message={error} />
            ) : !settings ? (
              <div className="wa-loading">
                <Spinner /> Loading…
              </div>
            ) : settings.serverReady ? (
              <SettingsRow
                title="Address"
                detail={
                  <>
                    <code>{settings.url}</code>
                    <span>{settings.reachable ? " The media server answered just now." : " The media server didn't answer."}</span>
                    {!settings.reachable && settings.problem ? <span className="qv-huddlesettings__problem">{settings.problem}</span> : null}
                  </>
                }
              />
            ) : (
              <SettingsRow
                title="This server isn't set up for huddles yet."
                detail={
                  <>
                    Its operator adds LiveKit: set LIVEKIT_URL, LIVEKIT_API_KEY and LIVEKIT_API_SECRET, and start the <code>huddles</code> profile (docs/self-hosting.md › Huddles).
                  </>
                }
              />
            )}
          </SettingsGroup>
          {settings && !error ? (
          <>
            {settings.linkGuests !== undefined ? (
              <SettingsGroup title="Guests from outside">
                <Toggle
                  label="Let people without an account join through a link"
                  detail="A scheduled huddle set to “Anyone with the link” can then be joined from a browser. Guests give their full name, wait until someone in the huddle lets them in, and only hear and see the people in it. Their name, and who let them in, are kept with the huddle's record and the audit log."
                  checked={settings.linkGuests}
                  disabled={saving || !on}
                  onChange={(checked: boolean) =>
                    save(
                      { linkGuests: checked },
                      checked ? "People without an account can now ask to join through a huddle's link." : "Links are for your workspace only. Anyone waiting was turned away, and guests in huddles were taken out.",
                    )
                  }
                />
              </SettingsGroup>
            ) : null}
            <div className="qv-huddlesettings__actions">
              {on ? (
                <Button variant="secondary" disabled={saving} onClick={() => save({ enabled: false }, "Huddles are off. Huddles under way have ended.")}>
                  Turn huddles off
                </Button>
              ) : (
                <Button disabled={saving || !settings.serverReady} onClick={() => save({ enabled: true }, "Huddles are on.")}>
                  Turn huddles on
                </Button>
              )}
              {settings.serverReady ? (
                <Button
                  variant="secondary"
                  disabled={checking}
                  onClick={() => {
                    setChecking(true);
                    void load().finally(() => setChecking(false));
                  }}
                >
                  {checking ? (
                    <>
                      <Spinner /> Checking…
                    </>
                  ) : (
                    "Check again"
                  )}
                </Button>
              ) : null}
            </div>
          </>
          ) : null}
        </>
      ) : (
        <>
          <SettingsGroup>
            <SettingsRow title={on ? "Huddles are on" : "Huddles are off"} detail={huddlesStatusText(on, false)} />
          </SettingsGroup>
          <OwnersOnlyNote />
        </>
      )}
    </div>
  );
}
