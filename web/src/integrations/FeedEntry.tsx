import type { ReactNode } from "react";
import { isBrandIcon, type AnyIconName } from "../ui";
import { ConnectionCountStatus, IntegrationEntry } from "./ConnectionEntry";
import { FEED_ABOUT } from "./feedGuides";
import { FEED_SERVICE_INFO, type FeedService, type FeedSource } from "./feeds";

/** A service whose events reach the workspace as a feed, with no connection of its own for agents. */
export function FeedEntry({ service, source, open, onToggle, panel }: { service: FeedService; source: FeedSource; open: boolean; onToggle: () => void; panel: () => ReactNode }) {
  return (
    <IntegrationEntry
      id={service}
      icon={isBrandIcon(FEED_SERVICE_INFO[service].glyph) ? (FEED_SERVICE_INFO[service].glyph as AnyIconName) : "plug-zap"}
      title={FEED_SERVICE_INFO[service].label}
      about={FEED_ABOUT[service]}
      status={<ConnectionCountStatus connections={[]} feed={source} />}
      open={open}
      onToggle={onToggle}
    >
      {panel}
    </IntegrationEntry>
  );
}
