import { useState } from "react";
import { SERVER_FEATURES } from "../api/features";
import { openExternal } from "../lib/shell";
import { Button, IconButton } from "../ui/Button";
import { CodeBlock } from "../ui/CodeBlock";
import { Icon, type AnyIconName } from "../ui/Icon";
import { Modal } from "../ui/Modal";
import { NavItem } from "../workspace/navBlocks";
import { useWorkspace } from "../workspace/context";
import { UpdateNotice } from "./UpdateNotice";
import {
  SERVER_UPDATE_COMMAND,
  findDesktopDownload,
  missingFeatures,
  readVersionNotice,
  selfHostingGuideLink,
  useServerVersion,
  writeVersionNotice,
} from "./server";
import { checkForUpdates, getUpdateState, installUpdate, loadUpdateSetup, shownUpdate, startBackgroundUpdates, useUpdateState } from "./updateStore";
import { APP_VERSION, compareAppAndServer, isPatchDifference, noticeKey, serverIsCurrent } from "./versions";
import { useEffect } from "react";
import "./updates.css";

const NO_DOWNLOAD = "No download for this computer yet. Ask whoever runs your Quorvane server.";
const NOT_OUT_YET = "No newer app is out for this computer yet. Try again later.";

export function ServerUpdateSteps() {
  return (
    <div className="up-steps">
      <p>To update, run this in the server's folder (where its docker-compose.yml is):</p>
      <CodeBlock lines={[SERVER_UPDATE_COMMAND]} />
      <Button variant="ghost" size="sm" icon="external-link" onClick={() => void openExternal(selfHostingGuideLink).catch(() => {})}>
        Self-hosting guide
      </Button>
    </div>
  );
}

export function description(feature: string): string {
  return SERVER_FEATURES[feature] ?? feature;
}

/** The muted sidebar entry of an area the server lacks. */
export function NeedsNewerServerEntry({
  rail,
  icon,
  feature,
  active,
  onOpen,
}: {
  rail?: boolean;
  icon: AnyIconName;
  feature: string;
  active?: boolean;
  onOpen?: () => void;
}) {
  // A server as new as this app or newer has the feature turned off: updating it would not bring it.
  const current = serverIsCurrent(useServerVersion());
  if (!onOpen) return null;
  const name = description(feature);
  return (
    <div className="up-entry">
      <NavItem
        rail={rail}
        muted
        active={active}
        glyph={<Icon name={icon} size={15} />}
        label={name}
        trailing={rail ? undefined : <span className="up-entry__hint">{current ? "Off" : "Update"}</span>}
        title={current ? `${name} is off on this server` : `${name} needs a newer Quorvane server`}
        onClick={onOpen}
      />
    </div>
  );
}

/** Tops the workspace overview for owners when the server lacks features this app has. */
export function ServerUpdateCard() {
  const ws = useWorkspace();
  const version = useServerVersion();
  const missing = missingFeatures(ws.state.workspace);
  // What a server as new as this app lacks is turned off there; no update of it adds that.
  if (ws.me.role !== "owner" || missing.length === 0 || serverIsCurrent(version)) return null;
  return (
    <section className="up-card" aria-label="Server update available">
      <h3>
        Server update available{version ? <span className="up-card__version">Runs {version}</span> : null}
      </h3>
      <p>This app can do more than {ws.state.workspace.name}'s server. Updating it adds:</p>
      <ul>
        {missing.map((id) => (
          <li key={id}>{description(id)}</li>
        ))}
      </ul>
      <ServerUpdateSteps />
    </section>
  );
}

/** The app-versus-server notice in the sidebar's update region. */
export function VersionNotice({ rail = false }: { rail?: boolean }) {
  const ws = useWorkspace();
  const { status } = useUpdateState();
  const [closed, setClosed] = useState<string | null>(null);
  const [working, setWorking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [howTo, setHowTo] = useState(false);
  useEffect(() => startBackgroundUpdates(), []);

  if (shownUpdate(status)) return <UpdateNotice docked rail={rail} />;

  const workspace = ws.state.workspace;
  const server = workspace.serverVersion || null;
  const result = compareAppAndServer(APP_VERSION, server);
  const oldServer = result.relation === "unknown" && !server && missingFeatures(workspace).length > 0;
  if (result.relation !== "app-older" && result.relation !== "app-newer" && !oldServer) return null;
  const key = noticeKey(result, APP_VERSION, server);
  const patch = isPatchDifference(result);
  if (key === closed || (patch && readVersionNotice() === key)) return null;

  const close = () => {
    if (patch) writeVersionNotice(key);
    setClosed(key);
  };
  const owner = ws.me.role === "owner";
  const classes = ["up-notice", "up-notice--docked", "up-notice--version"];
  if (!patch) classes.push("up-notice--strong");
  if (rail) classes.push("up-notice--rail");
  const closeButton = (
    <IconButton icon="x" label={patch ? "Not for this version" : "Later"} size="sm" className="up-notice__close" onClick={close} />
  );

  if (result.relation === "app-older") {
    const update = async () => {
      setWorking(true);
      setError(null);
      try {
        const setup = await loadUpdateSetup();
        if (setup && !setup.development) {
          await checkForUpdates();
          // A found update replaces this notice with its own; anything else is said here.
          const checked = getUpdateState().status;
          if (checked.phase === "available") await installUpdate();
          else if (checked.phase === "error" && !checked.update) setError(`Couldn't check for updates: ${checked.message}`);
          else if (checked.phase === "latest") setError(NOT_OUT_YET);
          else if (checked.phase === "off") setError(checked.reason);
        } else {
          const download = await findDesktopDownload(setup?.platform ?? null);
          if (download) await openExternal(download.url);
          else setError(NO_DOWNLOAD);
        }
      } catch (cause) {
        setError(cause instanceof Error ? cause.message : String(cause));
      } finally {
        setWorking(false);
      }
    };
    return (
      <aside className={classes.join(" ")} role="status" aria-live="polite">
        <div className="up-notice__head">
          <span className="up-notice__icon">
            <Icon name="download" size={16} />
          </span>
          <div className="up-notice__text">
            <div className="up-notice__title">Quorvane {result.server} is available</div>
            <div className="up-notice__detail">{error ?? `Installed: ${result.app} · Server: ${result.server}`}</div>
          </div>
          {closeButton}
        </div>
        <div className="up-notice__actions">
          <Button size="sm" disabled={working} onClick={() => void update()}>
            {working ? "Checking…" : "Update"}
          </Button>
        </div>
      </aside>
    );
  }

  const runs = result.relation === "app-newer" ? `runs ${result.server}` : "runs an older Quorvane";
  return (
    <aside className={classes.join(" ")} role="status" aria-live="polite">
      <div className="up-notice__head">
        <span className="up-notice__icon">
          <Icon name="server" size={16} />
        </span>
        <div className="up-notice__text">
          <div className="up-notice__title">{workspace.name}'s server needs an update</div>
          <div className="up-notice__detail">
            {workspace.name}'s server {runs}, this app is {APP_VERSION}.
            {owner ? "" : " Ask a workspace owner to update the server."}
          </div>
        </div>
        {closeButton}
      </div>
      {owner ? (
        <div className="up-notice__actions">
          <Button variant="secondary" size="sm" onClick={() => setHowTo(true)}>
            How to update
          </Button>
        </div>
      ) : null}
      {howTo ? (
        <Modal width={520} header={`Update ${workspace.name}'s server`} onClose={() => setHowTo(false)}>
          <p>
            The server {runs} and this app is {APP_VERSION}. Quorvane's server and apps ship together, so update the server
            to match.
          </p>
          <ServerUpdateSteps />
        </Modal>
      ) : null}
    </aside>
  );
}
