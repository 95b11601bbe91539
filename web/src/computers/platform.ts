import * as bridge from "../lib/bridge";
import { isWindows } from "../lib/shell";

/** Where the page runs, read through one object so flows can be tried as on Windows. */
export const platform = {
  inShell: (): boolean => bridge.inShell(),
  isWindows: (): boolean => isWindows,
};

/** WSL computers are offered only in the app on Windows. */
export function wslAvailable(): boolean {
  return platform.inShell() && platform.isWindows();
}
