/** What the account sections say about this computer and this app. */
import { useEffect, useState } from "react";
import { invoke, inShell } from "../../lib/bridge";

export function osName(agent: string = navigator.userAgent): "macOS" | "Windows" | "Linux" {
  if (/Macintosh|Mac OS X/.test(agent)) return "macOS";
  if (agent.includes("Windows")) return "Windows";
  return "Linux";
}

/** Where the person allows notifications on this computer. */
export function notificationSettingsPlace(desktop: boolean = inShell(), os = osName()): string {
  if (!desktop) return "your browser's site settings";
  if (os === "macOS") return "System Settings › Notifications";
  if (os === "Windows") return "Settings › System › Notifications";
  return "your desktop's notification settings";
}

let version: Promise<string | null> | null = null;

/** The app's version as the desktop app reports it; null in a browser or until known. */
export function useAppVersion(): string | null {
  const [value, setValue] = useState<string | null>(null);
  useEffect(() => {
    if (!inShell()) return;
    version ??= invoke<string>("app_version").then(
      (v) => (typeof v === "string" && v ? v : null),
      () => null,
    );
    let live = true;
    void version.then((v) => live && setValue(v));
    return () => {
      live = false;
    };
  }, []);
  return value;
}
