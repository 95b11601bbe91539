/*
 * Views that load on first use, each as its own chunk. A loader is a plain function so a screen can
 * start the download early (while the person's data loads) and `lazy()` reuses the same request.
 */

let workspaceWindow: Promise<typeof import("./WorkspaceWindow")> | null = null;

/** The open workspace's live data and window, which no screen before it needs; its frame comes along. */
export function loadWorkspaceWindow() {
  workspaceWindow ??= import("./WorkspaceWindow");
  void loadWorkspaceFrame();
  return workspaceWindow;
}

let workspaceFrame: Promise<{ default: typeof import("../workspace/WorkspaceFrame").Sidebar }> | null = null;

/** The open workspace's frame: sidebar, conversations and composer. */
export function loadWorkspaceFrame() {
  workspaceFrame ??= import("../workspace/WorkspaceFrame").then((module) => ({ default: module.Sidebar }));
  void loadHuddles();
  return workspaceFrame;
}

let huddles: Promise<{ default: typeof import("../huddles/HuddleProvider").HuddleSession }> | null = null;

/** The huddle session, which starts with the workspace (rings arrive on any screen). */
export function loadHuddles() {
  huddles ??= import("../huddles/HuddleProvider").then((module) => ({ default: module.HuddleSession }));
  return huddles;
}

let onboarding: Promise<{ default: typeof import("../onboarding/Onboarding").Onboarding }> | null = null;

/** The first-run flow, shown before a workspace opens. */
export function loadOnboarding() {
  onboarding ??= import("../onboarding/Onboarding").then((module) => ({ default: module.Onboarding }));
  return onboarding;
}
