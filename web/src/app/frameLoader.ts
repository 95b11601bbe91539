import { loadHuddles } from "../huddles/sessionLoader";
import { loadedOnce } from "./useLoaded";

/*
 * The workspace frame's chunk, loaded on first use. Apart from the screens' loaders (`lazyViews.ts`)
 * because the main window, which those load, asks for it too.
 */

/** The open workspace's frame: sidebar, conversations and composer; the huddles' session code comes along. */
export const workspaceFrameCode = loadedOnce(() => {
  void loadHuddles();
  return import("../workspace/WorkspaceFrame").then((module) => module.Sidebar);
});
