import { useState } from "react";
import * as bridge from "../lib/bridge";
import { readPref, writePref } from "../lib/preferences";
import { isMac, isWindows } from "../lib/shell";
import { Toggle } from "../ui/forms";

const CLOSE_TO_TRAY_KEY = "quorvane.closeToTray.v1";

/** The stored choice; without one, on for macOS and Windows and off elsewhere. */
export function readCloseToTray(): boolean {
  const stored = readPref(CLOSE_TO_TRAY_KEY);
  if (stored === "on") return true;
  if (stored === "off") return false;
  return isMac || isWindows;
}

let trayThere: boolean | null = null;

/** Whether the desktop has a tray to keep the program in, as the host last said; null until it has. */
export function hasTray(): boolean | null {
  return trayThere;
}

/** Hands the host the choice; its answer says whether there is a tray at all. */
function tellHost(on: boolean): void {
  if (!bridge.inShell()) return;
  bridge.invoke<boolean | null>("tray_set_close_to_tray", { on }).then(
    (answer) => {
      if (typeof answer === "boolean") trayThere = answer;
    },
    () => {},
  );
}

export function setCloseToTray(on: boolean): void {
  writePref(CLOSE_TO_TRAY_KEY, on ? "on" : "off");
  tellHost(on);
}

/** Tells the host the stored choice; run once when the main window's page starts. */
export function syncCloseToTray(): void {
  tellHost(readCloseToTray());
}

/** The switch in "This device"; only inside the app. */
export function CloseToTrayToggle() {
  const [on, setOn] = useState(readCloseToTray);
  if (!bridge.inShell()) return null;
  const place = isMac ? "menu bar" : "system tray";
  // One row of the "Preferences" group it is drawn in.
  return (
    <Toggle
      label={`Keep Quorvane in the ${place} when you close its window`}
      detail={`Notifications and the ${place} panel keep working. Quit from the ${place} icon's menu.`}
      checked={on}
      onChange={(next) => {
        setOn(next);
        setCloseToTray(next);
      }}
    />
  );
}
