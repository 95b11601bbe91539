import { loadHuddles } from "../huddles/sessionLoader";

/*
 * The workspace frame's chunk, loaded on first use. Apart from the screens' loaders (`lazyViews.ts`)
 * because the main window, which those load, asks for it too.
 */

let workspaceFrame: Promise<{ default: typeof import("../workspace/WorkspaceFrame").Sidebar }> | null = null;

/** The open workspace's frame: sidebar, conversations and composer. */
export function loadWorkspaceFrame() {
  workspaceFrame ??= import("../workspace/WorkspaceFrame").then((module) => ({ default: module.Sidebar }));
  void loadHuddles();
  return workspaceFrame;
}
