import type { ReactNode } from "react";
import type { Connection, ConnectionTemplate } from "../agents/connections";
import { ConnectionCountStatus, IntegrationEntry } from "./ConnectionEntry";
import type { ConnectionGroupOf } from "./ConnectionGroup";
import { connectionIcon, draftFromTemplate } from "./connectionDrafts";
import { FEED_ABOUT } from "./feedGuides";
import type { FeedService, FeedSource } from "./feeds";
import "./connections.css";

/** A ready-made integration: its connections for agents and, for a service that also sends events, its feed first. */
export function TemplateEntry({
  template: t,
  list,
  service,
  source,
  open,
  onToggle,
  feedPanel,
  group,
}: {
  template: ConnectionTemplate;
  list: Connection[];
  service: FeedService | null;
  source: FeedSource | undefined;
  open: boolean;
  onToggle: () => void;
  feedPanel: (service: FeedService) => ReactNode;
  group: ConnectionGroupOf;
}) {
  const key = `t:${t.id}`;
  return (
    <IntegrationEntry
      id={t.id}
      icon={connectionIcon({ template: t.id, kind: t.kind, transport: t.transport, url: t.url })}
      title={t.label}
      about={service ? FEED_ABOUT[service] : t.description}
      status={<ConnectionCountStatus connections={list} feed={source} />}
      open={open}
      onToggle={onToggle}
    >
      {() =>
        service ? (
          <>
            {feedPanel(service)}
            <section className="qv-cn-block">
              <h4>Agents' {t.label} tools</h4>
              {group(key, list, () => draftFromTemplate(t), `Connect another ${t.label}`, "Not connected. A workspace owner connects it.")}
            </section>
          </>
        ) : (
          group(key, list, () => draftFromTemplate(t), `Connect another ${t.label}`, "Not connected. A workspace owner connects it.")
        )
      }
    </IntegrationEntry>
  );
}
