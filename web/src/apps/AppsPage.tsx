import { AppsDirectory } from "./AppsDirectory";
import { AppView } from "./AppView";
import type { OpenAppTarget } from "./requests";
import "./apps.css";

/** The apps page: the app asked for, or the directory. */
export function AppsPage({ target, compact }: { target: OpenAppTarget | null; compact?: boolean }) {
  if (target?.appId) return <AppView key={target.appId} target={target} />;
  return <AppsDirectory compact={compact} />;
}
