/*
 * Views that load on first use, each as its own chunk. A loader can be called early (while the
 * person's data loads) and the view's drawing reuses the same request: `useLoaded` for the
 * workspace's window, `lazy()` for the others.
 */
import { workspaceFrameCode } from "./frameLoader";
import { loadedOnce } from "./useLoaded";

/** The open workspace's live data and window, which no screen before it needs; its frame comes along. */
export const workspaceWindowCode = loadedOnce(() => {
  void workspaceFrameCode.load();
  return import("./WorkspaceWindow").then((module) => module.default);
});

let onboarding: Promise<{ default: typeof import("../onboarding/Onboarding").Onboarding }> | null = null;

/** The first-run flow, shown before a workspace opens. */
export function loadOnboarding() {
  onboarding ??= import("../onboarding/Onboarding").then((module) => ({ default: module.Onboarding }));
  return onboarding;
}
