import { lazy, Suspense, useMemo, type ReactNode } from "react";
import type { Message } from "../api/types";
import { MessageServicesContext, useMessageServices } from "../conversations/host";
import { useAppsOptional } from "./AppsProvider";

/*
 * What the frame holds of the apps area on its first screen: the lazily loaded views and the
 * message part that draws app cards. The views themselves come in their own chunk when first shown.
 */

export const LazyAppsPage = lazy(() => import("./AppsPage").then((m) => ({ default: m.AppsPage })));
export const LazyAppPanel = lazy(() => import("./AppView").then((m) => ({ default: m.AppPanel })));
export const LazyRoomApps = lazy(() => import("./AppsDirectory").then((m) => ({ default: m.RoomApps })));
export const LazyRoomAppsButton = lazy(() => import("./AppsDirectory").then((m) => ({ default: m.RoomAppsButton })));
const LazyAppMessageCard = lazy(() => import("./AppMessageCard").then((m) => ({ default: m.AppMessageCard })));

const appCard = (message: Message) => (
  <Suspense fallback={null}>
    <LazyAppMessageCard message={message} />
  </Suspense>
);

/** Gives message rows the app cards while the workspace offers apps. */
export function AppMessageParts({ children }: { children: ReactNode }) {
  const outer = useMessageServices();
  const apps = useAppsOptional();
  const enabled = Boolean(apps?.enabled);
  const value = useMemo(() => (enabled ? { ...outer, parts: { ...outer.parts, appCard } } : outer), [outer, enabled]);
  return <MessageServicesContext.Provider value={value}>{children}</MessageServicesContext.Provider>;
}
