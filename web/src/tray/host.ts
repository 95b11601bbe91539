import * as bridge from "../lib/bridge";
import type { TrayAction, TrayNavigateTarget } from "./types";

/** Brings the main window up, optionally at a place; failures are ignored. */
export function openMain(target?: TrayNavigateTarget | null): void {
  bridge.invoke("tray_open_main", { target: target ?? null }).catch(() => {});
}

export function hidePanel(): void {
  bridge.invoke("tray_hide_panel").catch(() => {});
}

export function sizePanel(height: number): void {
  bridge.invoke("tray_size_panel", { height }).catch(() => {});
}

/** Hands a decision to the main window, which talks to the server. */
export function sendTrayAction(action: TrayAction): Promise<void> {
  return bridge.emitTo("main", "tray:action", action);
}

/** The host's failure as a sentence. */
export function failureText(cause: unknown): string {
  if (cause instanceof Error) return cause.message;
  return typeof cause === "string" && cause ? cause : "That didn't work.";
}
