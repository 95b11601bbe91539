import type { Dispatch, SetStateAction } from "react";
import { Button, IconButton } from "../ui";
import type { AppEntity, AppRecord } from "./api";
import { calendarDays, recordDay, recordTitle } from "./dataRules";
import "./apps.css";

/** A month of days, each with the records whose date field falls on it. */
export function DataCalendar({
  entity,
  records,
  calendarField,
  month,
  setMonth,
  toggleOpen,
}: {
  entity: AppEntity;
  records: AppRecord[];
  calendarField: string;
  month: { year: number; month: number };
  setMonth: Dispatch<SetStateAction<{ year: number; month: number }>>;
  toggleOpen: (id: string) => void;
}) {
  const title = (r: AppRecord) => recordTitle(r, entity);
  const days = calendarDays(month.year, month.month);
  const type = entity.fields[calendarField]!.type;
  const today = calendarDays(new Date().getFullYear(), new Date().getMonth()).find((d) => d === new Date().toLocaleDateString("en-CA"));
  const monthPrefix = `${month.year}-${String(month.month + 1).padStart(2, "0")}`;
  return (
    <div className="qv-datacal">
      <div className="qv-datacal__bar">
        <IconButton icon="chevron-left" label="Previous month" onClick={() => setMonth((m) => (m.month === 0 ? { year: m.year - 1, month: 11 } : { year: m.year, month: m.month - 1 }))} />
        <strong>{new Date(month.year, month.month, 1).toLocaleDateString("en-US", { month: "long", year: "numeric" })}</strong>
        <IconButton icon="chevron-right" label="Next month" onClick={() => setMonth((m) => (m.month === 11 ? { year: m.year + 1, month: 0 } : { year: m.year, month: m.month + 1 }))} />
        <Button size="sm" variant="ghost" onClick={() => setMonth({ year: new Date().getFullYear(), month: new Date().getMonth() })}>
          Today
        </Button>
      </div>
      <div className="qv-datacal__grid">
        {["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"].map((d) => (
          <div key={d} className="qv-datacal__wd">
            {d}
          </div>
        ))}
        {days.map((day) => {
          const list = records.filter((r) => recordDay(r.data[calendarField], type) === day);
          const classes = ["qv-datacal__day"];
          if (!day.startsWith(monthPrefix)) classes.push("is-out");
          if (day === today) classes.push("is-today");
          return (
            <div key={day} className={classes.join(" ")}>
              <span className="qv-datacal__n">{Number(day.slice(8))}</span>
              {list.slice(0, 3).map((r) => (
                <button key={r.id} type="button" className="qv-datacal__item" onClick={() => toggleOpen(r.id)}>
                  {title(r)}
                </button>
              ))}
              {list.length > 3 ? <span className="qv-appmuted">+{list.length - 3} more</span> : null}
            </div>
          );
        })}
      </div>
    </div>
  );
}
