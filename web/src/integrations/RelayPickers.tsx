import { hasFeature } from "../api/features";
import { Icon } from "../ui";
import { useWorkspace } from "../workspace/context";
import { RELAY_EVENTS, RELAY_PERMISSIONS, eventBlocked, toggleEvent, type RelayEvent, type RelayPermission } from "./relays";
import "./relays.css";

/* The permission and event pickers of a relay, shared by its dialogs and its panel. */

export const messageOf = (failure: unknown) => (failure instanceof Error && failure.message ? failure.message : "That didn't work. Try again.");

export function RelayPermissionPicker({
  value,
  offered,
  onChange,
  disabled,
}: {
  value: readonly RelayPermission[];
  offered?: readonly RelayPermission[];
  onChange: (next: RelayPermission[]) => void;
  disabled?: boolean;
}) {
  const ws = useWorkspace();
  const shown = RELAY_PERMISSIONS.filter((p) => (!p.feature || hasFeature(ws, p.feature)) && (!offered || offered.includes(p.id)));
  return (
    <div role="group" aria-label="Permissions" className="qv-bt-perms">
      {shown.map((p) => {
        const on = value.includes(p.id);
        return (
          <button
            key={p.id}
            type="button"
            className={on ? "qv-bt-perms__item qv-bt-perms__item--on" : "qv-bt-perms__item"}
            aria-pressed={on}
            disabled={disabled}
            onClick={() => onChange(on ? value.filter((x) => x !== p.id) : RELAY_PERMISSIONS.map((x) => x.id).filter((id) => id === p.id || value.includes(id)))}
          >
            <span className="qv-bt-perms__box" aria-hidden="true">
              {on ? <Icon name="check" size={12} /> : null}
            </span>
            <strong>{p.label}</strong>
            <span className="qv-bt-perms__detail">{p.detail}</span>
          </button>
        );
      })}
    </div>
  );
}

/** The event buttons, each disabled while its permission is missing (unless already on). */
export function RelayEventPicker({ events, permissions, onChange }: { events: readonly RelayEvent[]; permissions: readonly RelayPermission[]; onChange: (next: RelayEvent[]) => void }) {
  const ws = useWorkspace();
  return (
    <div role="group" aria-label="What it sends to the webhook" className="qv-bt-events">
      <span className="qv-bt-events__label">Sends it</span>
      {RELAY_EVENTS.filter((e) => !e.feature || hasFeature(ws, e.feature)).map((e) => {
        const on = events.includes(e.id);
        const blocked = eventBlocked(e.id, permissions);
        return (
          <button
            key={e.id}
            type="button"
            className={on ? "qv-bt-events__item qv-bt-events__item--on" : "qv-bt-events__item"}
            aria-pressed={on}
            disabled={Boolean(blocked) && !on}
            title={blocked ?? e.detail}
            onClick={() => onChange(toggleEvent(events, e.id))}
          >
            {e.label}
          </button>
        );
      })}
    </div>
  );
}
