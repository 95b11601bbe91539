/*
 * Views that load on first use, each as its own chunk. A loader is a plain function so a screen can
 * start the download early (while the person's data loads) and `lazy()` reuses the same request.
 */
import { loadWorkspaceFrame } from "./frameLoader";

let workspaceWindow: Promise<typeof import("./WorkspaceWindow")> | null = null;

/** The open workspace's live data and window, which no screen before it needs; its frame comes along. */
export function loadWorkspaceWindow() {
  workspaceWindow ??= import("./WorkspaceWindow");
  void loadWorkspaceFrame();
  return workspaceWindow;
}

let onboarding: Promise<{ default: typeof import("../onboarding/Onboarding").Onboarding }> | null = null;

/** The first-run flow, shown before a workspace opens. */
export function loadOnboarding() {
  onboarding ??= import("../onboarding/Onboarding").then((module) => ({ default: module.Onboarding }));
  return onboarding;
}
