import { useRef, type ReactNode } from "react";
import type { Connection } from "../agents/connections";
import { Icon, type AnyIconName } from "../ui";
import { connectionCountStatus } from "./connectionDrafts";
import type { FeedSource } from "./feeds";
import "./connections.css";

/* One entry of the Connections list: its head with the state of what it holds, and a body built when first opened. */

/** A feed's state once it is set up; null before, when its connections say it instead. */
function feedStatus(source: FeedSource | undefined): string | null {
  if (!source?.ready) return null;
  if (source.lastError) return "Last event turned away";
  if (source.lastDeliveryAt) return "Connected";
  return "Waiting for first event";
}

export function ConnectionCountStatus({ connections, appVerified, feed }: { connections: readonly Connection[]; appVerified?: boolean; feed?: FeedSource }) {
  return <span className="qv-cn-status">{feedStatus(feed) ?? connectionCountStatus(connections, appVerified)}</span>;
}

export function IntegrationEntry({
  id,
  icon,
  title,
  about,
  status,
  open,
  onToggle,
  children,
}: {
  id: string;
  icon: AnyIconName;
  title: string;
  about: string;
  status?: ReactNode;
  open: boolean;
  onToggle: () => void;
  children: () => ReactNode;
}) {
  // Built when first opened and kept, so a half-typed form survives closing the entry.
  const built = useRef(false);
  if (open) built.current = true;
  const bodyId = `qv-cn-entry-${id}`;
  return (
    <article className={`qv-cn-entry${open ? " qv-cn-entry--open" : ""}`}>
      <button type="button" className="qv-cn-entry__head" aria-expanded={open} aria-controls={bodyId} onClick={onToggle}>
        <span className="qv-cn-entry__icon" aria-hidden="true">
          <Icon name={icon} size={20} />
        </span>
        <span className="qv-cn-entry__main">
          <span className="qv-cn-entry__title">{title}</span>
          <span className="qv-cn-entry__about">{about}</span>
        </span>
        {status}
        <Icon name={open ? "chevron-down" : "chevron-right"} size={16} />
      </button>
      <div id={bodyId} className="qv-cn-entry__body" hidden={!open} inert={!open}>
        {built.current ? children() : null}
      </div>
    </article>
  );
}
