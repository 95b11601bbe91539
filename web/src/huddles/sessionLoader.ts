/* The huddle session's chunk, loaded on first use; the frame's loader starts it early. */

let huddles: Promise<{ default: typeof import("./HuddleProvider").HuddleSession }> | null = null;

/** The huddle session, which starts with the workspace (rings arrive on any screen). */
export function loadHuddles() {
  huddles ??= import("./HuddleProvider").then((module) => ({ default: module.HuddleSession }));
  return huddles;
}
