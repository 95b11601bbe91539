import { Icon, type AnyIconName } from "../ui/Icon";
import { PaneHeader } from "../ui/frames";
import { useWorkspace } from "../workspace/context";
import { ServerUpdateSteps, description } from "./ServerViews";
import { useServerVersion } from "./server";
import { APP_VERSION, compareAppAndServer, serverIsCurrent } from "./versions";
import "./updates.css";

/** Stands in for a feature's view when the server doesn't have it. */
export function NeedsNewerServerPage({ feature, icon }: { feature: string; icon: AnyIconName }) {
  const ws = useWorkspace();
  const version = useServerVersion();
  const name = description(feature);
  const server = `${ws.state.workspace.name}'s server`;
  // Only a server known to be older is called older: one as new as this app, or newer, has the feature turned off.
  const older = compareAppAndServer(APP_VERSION, version).relation === "app-newer";
  const current = serverIsCurrent(version);
  return (
    <section className="qv-areapage up-needs" aria-label={name}>
      <PaneHeader glyph={<Icon name={icon} size={18} />} title={name} subtitle="Not on this server yet" />
      <div className="up-needs__body">
        <span className="up-needs__mark" aria-hidden="true">
          <Icon name="server" size={28} />
        </span>
        {current ? (
          <>
            <h2>{name} is off on this server</h2>
            <p>
              {server} runs Quorvane {version}, as new as this app or newer, but doesn't offer {name}. Whoever runs the
              server can turn it on.
            </p>
          </>
        ) : (
          <>
            <h2>{name} needs a newer Quorvane server</h2>
            <p>
              {older
                ? `${server} is older than this app (it runs Quorvane ${version}), so it doesn't have ${name} yet.`
                : `${server} doesn't have ${name} yet: it may be older than this app.`}
            </p>
            {ws.me.role === "owner" ? <ServerUpdateSteps /> : <p>Ask a workspace owner to update the server.</p>}
          </>
        )}
      </div>
    </section>
  );
}
