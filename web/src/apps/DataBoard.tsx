import { Icon } from "../ui";
import type { AppEntity, AppRecord } from "./api";
import { ValueShown } from "./AppDataFields";
import { optionTone, recordTitle } from "./dataRules";
import "./apps.css";

/** The records as cards in one lane per option of a select field; a card dragged to another lane takes its value. */
export function DataBoard({
  entity,
  records,
  boardField,
  editable,
  dragging,
  setDragging,
  drop,
  toggleOpen,
}: {
  entity: AppEntity;
  records: AppRecord[];
  boardField: string;
  editable: boolean;
  dragging: string | null;
  setDragging: (id: string | null) => void;
  drop: (recordId: string, column: string | null) => Promise<void>;
  toggleOpen: (id: string) => void;
}) {
  const fieldNames = Object.keys(entity.fields);
  const title = (r: AppRecord) => recordTitle(r, entity);
  const options = entity.fields[boardField]?.options ?? [];
  const lanes: (string | null)[] = [...options];
  if (records.some((r) => r.data[boardField] === null || r.data[boardField] === undefined || r.data[boardField] === "")) lanes.push(null);
  const extra = fieldNames.filter((n) => n !== boardField && ["person", "date", "datetime"].includes(entity.fields[n]!.type)).slice(0, 2);
  return (
    <div className="qv-databoard">
      {lanes.map((lane) => {
        const cards = records.filter((r) => (lane === null ? r.data[boardField] == null || r.data[boardField] === "" : r.data[boardField] === lane));
        return (
          <section
            key={lane ?? "\u0000none"}
            className="qv-databoard__lane"
            aria-label={lane ?? "No value"}
            onDragOver={(e) => {
              if (dragging) e.preventDefault();
            }}
            onDrop={(e) => {
              e.preventDefault();
              const id = e.dataTransfer.getData("text/plain") || dragging;
              if (id) void drop(id, lane);
            }}
          >
            <h4>
              <span className="qv-datachip__dot" style={{ background: `var(--dv-s${optionTone(entity.fields[boardField], lane)})` }} />
              {lane ?? "No value"} <span className="qv-appmuted">{cards.length}</span>
            </h4>
            {cards.map((r) => (
              <button
                key={r.id}
                type="button"
                className="qv-databoard__card"
                draggable={editable}
                onDragStart={(e) => {
                  e.dataTransfer.setData("text/plain", r.id);
                  setDragging(r.id);
                }}
                onDragEnd={() => setDragging(null)}
                onClick={() => toggleOpen(r.id)}
              >
                <strong>{title(r)}</strong>
                {extra.map((n) => (
                  <span key={n} className="qv-appmuted">
                    <ValueShown value={r.data[n]} field={entity.fields[n]} />
                  </span>
                ))}
                {r.comments ? (
                  <span className="qv-appmuted">
                    <Icon name="message-square" size={12} /> {r.comments}
                  </span>
                ) : null}
              </button>
            ))}
          </section>
        );
      })}
    </div>
  );
}
