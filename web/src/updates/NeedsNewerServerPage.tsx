import { Icon, type AnyIconName } from "../ui/Icon";
import { PaneHeader } from "../ui/frames";
import { useWorkspace } from "../workspace/context";
import { ServerUpdateSteps, description } from "./ServerViews";
import { useServerVersion } from "./server";
import "./updates.css";

/** Stands in for a feature's view when the server doesn't have it. */
export function NeedsNewerServerPage({ feature, icon }: { feature: string; icon: AnyIconName }) {
  const ws = useWorkspace();
  const version = useServerVersion();
  const name = description(feature);
  return (
    <section className="qv-areapage up-needs" aria-label={name}>
      <PaneHeader glyph={<Icon name={icon} size={18} />} title={name} subtitle="Not on this server yet" />
      <div className="up-needs__body">
        <span className="up-needs__mark" aria-hidden="true">
          <Icon name="server" size={28} />
        </span>
        <h2>{name} needs a newer Quorvane server</h2>
        <p>
          {ws.state.workspace.name}'s server is older than this app
          {version ? ` (it runs Quorvane ${version})` : ""}, so it doesn't have {name} yet.
        </p>
        {ws.me.role === "owner" ? <ServerUpdateSteps /> : <p>Ask a workspace owner to update the server.</p>}
      </div>
    </section>
  );
}

