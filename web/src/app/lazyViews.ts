/*
 * Views that load on first use, each as its own chunk. A loader is a plain function so a screen can
 * start the download early (while the person's data loads) and `lazy()` reuses the same request.
 */
import { loadWorkspaceFrame } from "./frameLoader";
import { loadedOnce } from "./useLoaded";

/** The open workspace's live data and window, which no screen before it needs; its frame comes along. */
export const workspaceWindowCode = loadedOnce(() => {
  void loadWorkspaceFrame();
  return import("./WorkspaceWindow");
});

/** Starts loading the open workspace's window. */
export const loadWorkspaceWindow = () => workspaceWindowCode.load();

let onboarding: Promise<{ default: typeof import("../onboarding/Onboarding").Onboarding }> | null = null;

/** The first-run flow, shown before a workspace opens. */
export function loadOnboarding() {
  onboarding ??= import("../onboarding/Onboarding").then((module) => ({ default: module.Onboarding }));
  return onboarding;
}
