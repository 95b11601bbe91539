import { useState } from "react";
import { inShell } from "../../lib/bridge";
import { NOTIFY_KINDS, readSoundPrefs, setToastsEnabled, toastsEnabled, writeSoundPrefs, type NotifyKind, type SoundPrefs } from "../../lib/preferences";
import { openNotificationSettings, showSystemNotification } from "../../lib/shell";
import { Button, Icon, Select, Toggle, type AnyIconName } from "../../ui";
import { playNotificationSound } from "../../workspace/notify";
import { SectionHeader, SettingsGroup, SettingsRow } from "../blocks";
import { notificationSettingsPlace, osName } from "./platform";
import { SOUND_WHEN, soundWhen, withSoundWhen, type SoundWhen } from "./soundChoices";
import "./account.css";

const KIND_ROWS: Readonly<Record<NotifyKind, { title: string; detail: string; icon: AnyIconName }>> = {
  message: { title: "Messages", detail: "Rooms set to every message, and threads you follow.", icon: "message-square" },
  mention: { title: "Mentions and direct messages", detail: "Someone @mentions you or writes to you directly.", icon: "at-sign" },
  agent: { title: "Agents answering you", detail: "An agent replies to your request, or starts on it.", icon: "agent" },
  needsYou: { title: "Waiting on you", detail: "Approvals, permission asks, to-dos and budgets: the most insistent sound.", icon: "hand" },
  error: { title: "Something went wrong", detail: "A request of yours failed, or a to-do didn't get done.", icon: "circle-alert" },
};

/** The test notification leads back to this section, not to whichever account section was last. */
const TEST_TARGET = { kind: "settings", tab: "account", accountPart: "notifications" } as const;

export function NotificationSettings() {
  const [toasts, setToasts] = useState(toastsEnabled);
  const [prefs, setPrefs] = useState<SoundPrefs>(readSoundPrefs);
  const [test, setTest] = useState<"none" | "shown" | "refused">("none");
  const place = notificationSettingsPlace();
  const os = osName();

  const change = (next: SoundPrefs) => {
    setPrefs(next);
    writeSoundPrefs(next);
  };

  const sendTest = async () => {
    const shown = await showSystemNotification("Quorvane", "Notifications work on this device. Click to come back here.", { target: TEST_TARGET });
    setTest(shown ? "shown" : "refused");
  };

  const testDetail =
    test === "none"
      ? `The first one asks your permission. Turned off? Allow Quorvane in ${place}.`
      : test === "shown"
        ? `Sent. Nothing appeared? Allow Quorvane in ${place}.`
        : "This device doesn't allow Quorvane's notifications.";

  return (
    <div className="acct">
      <SectionHeader
        title="Notifications"
        sub="What Quorvane tells you about on this computer, and how it sounds. Each room's menu sets what it notifies you about."
      />
      <SettingsGroup>
        <Toggle
          label="Desktop notifications"
          detail="Mentions, direct messages, threads you follow, and what agents need from you. Each room's menu sets what it notifies you about."
          checked={toasts}
          onChange={(on) => {
            setToasts(on);
            setToastsEnabled(on);
          }}
        />
        {toasts ? (
          <SettingsRow
            icon="bell"
            title="Check they show"
            detail={testDetail}
            trailing={
              <span className="acct__buttons">
                <Button variant="secondary" size="sm" icon="bell" onClick={() => void sendTest()}>
                  Send a test
                </Button>
                {inShell() && (os === "macOS" || os === "Windows") ? (
                  <Button variant="secondary" size="sm" icon="external-link" onClick={openNotificationSettings}>
                    Open settings
                  </Button>
                ) : null}
              </span>
            }
          />
        ) : null}
      </SettingsGroup>
      <SettingsGroup>
        <Toggle
          label="Sounds"
          detail="Quorvane's own sounds, one for each kind below, as loud as other apps' alerts. Quiet while do not disturb (/dnd) is on."
          checked={prefs.sounds}
          onChange={(sounds) => change({ ...prefs, sounds })}
        />
        {prefs.sounds ? (
          <>
            <SettingsRow
              icon="volume-2"
              title="Volume"
              trailing={
                <input
                  type="range"
                  className="acct__volume"
                  min={0.05}
                  max={1}
                  step={0.05}
                  aria-label="Sound volume"
                  value={prefs.volume}
                  onChange={(event) => change({ ...prefs, volume: Number(event.target.value) })}
                  onPointerUp={(event) => void playNotificationSound("message", Number((event.target as HTMLInputElement).value))}
                />
              }
            />
            {NOTIFY_KINDS.map((kind) => {
              const row = KIND_ROWS[kind];
              const when = soundWhen(prefs, kind);
              const lower = row.title.toLowerCase();
              return (
                <div key={kind} className={when === "off" ? "sec-row acct__kind acct__kind--off" : "sec-row acct__kind"}>
                  <button
                    type="button"
                    className={kind === "needsYou" ? "acct__play acct__play--gold" : "acct__play"}
                    aria-label={`Play the ${lower} sound`}
                    onClick={() => void playNotificationSound(kind, prefs.volume)}
                  >
                    <Icon name="play" size={13} />
                  </button>
                  <span className="sec-row__main">
                    <span className="sec-row__title">{row.title}</span>
                    <span className="sec-row__detail">{row.detail}</span>
                  </span>
                  <span className="sec-row__trail">
                    <Select
                      aria-label={`When ${lower} make a sound`}
                      value={when}
                      options={SOUND_WHEN.map((w) => ({ value: w.id, label: w.label }))}
                      onChange={(event) => change(withSoundWhen(prefs, kind, event.target.value as SoundWhen))}
                    />
                  </span>
                </div>
              );
            })}
          </>
        ) : null}
      </SettingsGroup>
    </div>
  );
}
