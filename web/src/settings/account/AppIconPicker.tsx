import { useEffect, useState } from "react";
import { APP_ICONS, type AppIconId } from "../../assets/icons";
import { invoke, inShell } from "../../lib/bridge";
import { SettingsRow } from "../blocks";
import { osName } from "./platform";
import "./account.css";

function iconDetail(os = osName()): string {
  if (os === "macOS") return "Shows in the Dock while Quorvane is open.";
  if (os === "Windows") return "Shows on Quorvane's window, taskbar button and tray icon.";
  return "Shows on Quorvane's window and tray icon.";
}

const known = (name: unknown): name is AppIconId => APP_ICONS.some((icon) => icon.id === name);

/** The app-icon row of "This device"; only inside the desktop app. */
export function AppIconPicker() {
  const [chosen, setChosen] = useState<AppIconId>("signal");
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!inShell()) return;
    let live = true;
    invoke<string>("app_icon").then(
      (name) => live && known(name) && setChosen(name),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);

  if (!inShell()) return null;

  const choose = (id: AppIconId) => {
    if (id === chosen) return;
    const before = chosen;
    setChosen(id);
    setError(null);
    invoke("set_app_icon", { name: id }).catch((failure: unknown) => {
      setChosen(before);
      setError(failure instanceof Error ? failure.message : String(failure));
    });
  };

  return (
    <SettingsRow
      className="acct__icon"
      icon="image"
      title="App icon"
      detail={error ?? iconDetail()}
      trailing={
        <span role="radiogroup" aria-label="App icon" className="acct__icons">
          {APP_ICONS.map((icon) => (
            <button
              key={icon.id}
              type="button"
              role="radio"
              aria-checked={icon.id === chosen}
              title={icon.id === "signal" ? "Signal, the default" : icon.label}
              className={icon.id === chosen ? "acct__iconpick acct__iconpick--on" : "acct__iconpick"}
              onClick={() => choose(icon.id)}
            >
              <img src={icon.src} width={52} height={52} alt="" />
              <span>{icon.label}</span>
            </button>
          ))}
        </span>
      }
    />
  );
}
