import { Icon } from "../ui";
import { NavItem } from "../workspace/navBlocks";
import { AppGlyph } from "./AppGlyph";
import { useAppsOptional } from "./AppsProvider";
import { openApp } from "./requests";
import "./apps.css";

/** The sidebar's Apps entry with its count, then one entry per pinned app. */
export function AppsNavItem({ rail }: { rail?: boolean }) {
  const apps = useAppsOptional();
  const list = apps?.apps ?? [];
  const waiting = list.filter((a) => a.pendingRequestId && a.canManage).length;
  const active = apps?.active;
  const count = rail ? null : waiting > 0 ? <span className="ap-navcount ap-navcount--gold">{waiting}</span> : list.length > 0 ? <span className="df-navcount">{list.length}</span> : null;
  return (
    <>
      <NavItem
        rail={rail}
        glyph={<Icon name="layout-dashboard" size={15} />}
        label="Apps"
        title="Apps you can open"
        active={active?.page === "directory"}
        trailing={count}
        onClick={() => openApp({ appId: null })}
      />
      {list
        .filter((a) => a.pinned)
        .map((app) => (
          <NavItem
            key={app.id}
            rail={rail}
            glyph={
              <span className="ap-navicon">
                <AppGlyph icon={app.icon} size={17} />
              </span>
            }
            label={app.name}
            title={app.name}
            active={active?.page === "app" && active.appId === app.id}
            onClick={() => openApp({ appId: app.id })}
          />
        ))}
    </>
  );
}
