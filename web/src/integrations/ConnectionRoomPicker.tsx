import type { ConnectionsOverview } from "../agents/connections";
import { Icon } from "../ui";
import "./connections.css";

export function ConnectionRoomPicker({
  legend,
  rooms,
  chosen,
  onChange,
}: {
  legend: string;
  rooms: ConnectionsOverview["rooms"];
  chosen: readonly string[];
  onChange: (ids: string[]) => void;
}) {
  return (
    <fieldset className="qv-cn-rooms">
      <legend>{legend}</legend>
      {rooms.map((room) => {
        const on = chosen.includes(room.id);
        return (
          <label key={room.id} className={`qv-cn-rooms__room${on ? " qv-cn-rooms__room--on" : ""}`}>
            <input type="checkbox" checked={on} onChange={() => onChange(on ? chosen.filter((id) => id !== room.id) : [...chosen, room.id])} />
            <Icon name={room.private ? "lock" : "hash"} size={14} /> {room.name}
            {on ? <Icon name="check" size={14} /> : null}
          </label>
        );
      })}
    </fieldset>
  );
}
