import { useEffect, useRef, useState } from "react";
import { StageIcon } from "../blocks/StageIcon";
import { Button, IconButton } from "../ui";
import { dayNumber, dayWord, monthGrid, taskDays, taskStage, topLevelItems, weekLanes, type TaskItem } from "./taskModel";

const CALENDAR_LANES = 5;
const DAY_NAMES = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"];

function dayKey(day: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${day.getFullYear()}-${pad(day.getMonth() + 1)}-${pad(day.getDate())}`;
}

function dayOfKey(key: string): Date | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(key);
  return match ? new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3])) : null;
}

/** "<n> without a date isn't shown" / "aren't shown", or nothing. */
function undatedWords(count: number): string {
  if (count <= 0) return "";
  return `${count} without a date ${count === 1 ? "isn't" : "aren't"} shown`;
}

function DayAdder({ day, onAdd, onClose }: { day: Date; onAdd: (title: string) => Promise<boolean>; onClose: () => void }) {
  const [title, setTitle] = useState("");
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    field.current?.focus();
    field.current?.scrollIntoView?.({ block: "nearest" });
  }, []);
  const words = day.toLocaleDateString(undefined, { day: "numeric", month: "long" });
  return (
    <input
      ref={field}
      className="w1-input w1-dayadder"
      aria-label={`New task on ${words}`}
      placeholder="Task title"
      maxLength={500}
      value={title}
      onChange={(event) => setTitle(event.target.value)}
      onBlur={() => {
        if (!title.trim()) onClose();
      }}
      onKeyDown={(event) => {
        if (event.key === "Escape") {
          event.preventDefault();
          event.stopPropagation();
          onClose();
        } else if (event.key === "Enter") {
          event.preventDefault();
          const text = title.trim();
          if (!text) return onClose();
          setTitle("");
          void onAdd(text).then((ok) => {
            if (!ok) setTitle((now) => now || text);
            field.current?.focus();
          });
        }
      }}
    />
  );
}

export interface TaskCalendarProps {
  items: TaskItem[];
  openId: string | null;
  canAdd: boolean;
  adding: string | null;
  onAdding: (id: string | null) => void;
  onOpen: (id: string) => void;
  onAdd: (title: string, day: Date) => Promise<boolean>;
}

/** A month of weeks, Monday first, each dated task a bar from its start to its due day. */
export function TaskCalendar({ items, openId, canAdd, adding, onAdding, onOpen, onAdd }: TaskCalendarProps) {
  const now = Date.now();
  const [month, setMonth] = useState(() => {
    const d = new Date();
    return { year: d.getFullYear(), month: d.getMonth() };
  });
  const shown = topLevelItems(items).filter((i) => i.task.suggestion !== "pending");
  const undated = shown.filter((i) => i.task.status === "open" && !taskDays(i.task)).length;

  // An adder opened on a day of another month brings that month in.
  const addingDay = adding?.startsWith("day:") ? dayOfKey(adding.slice(4)) : null;
  useEffect(() => {
    if (addingDay && (addingDay.getFullYear() !== month.year || addingDay.getMonth() !== month.month)) {
      setMonth({ year: addingDay.getFullYear(), month: addingDay.getMonth() });
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps -- only a new day to add to moves the month
  }, [adding]);

  const step = (by: number) => setMonth((m) => ({ year: m.year + Math.floor((m.month + by) / 12), month: (((m.month + by) % 12) + 12) % 12 }));
  const title = new Date(month.year, month.month, 1).toLocaleDateString(undefined, { month: "long", year: "numeric" });
  const today = dayNumber(now);
  const weeks = monthGrid(month.year, month.month);

  return (
    <div className="w1-cal">
      <div className="w1-cal__head">
        <h3 className="w1-cal__month">{title}</h3>
        {undated ? <span className="w1-hint">{undatedWords(undated)}</span> : null}
        <span className="w1-cal__nav">
          <Button
            size="sm"
            variant="ghost"
            disabled={month.year === new Date(now).getFullYear() && month.month === new Date(now).getMonth()}
            onClick={() => setMonth({ year: new Date().getFullYear(), month: new Date().getMonth() })}
          >
            Today
          </Button>
          <IconButton icon="chevron-left" size="sm" label="Previous month" onClick={() => step(-1)} />
          <IconButton icon="chevron-right" size="sm" label="Next month" onClick={() => step(1)} />
        </span>
      </div>
      <div className="w1-cal__days" aria-hidden="true">
        {DAY_NAMES.map((d) => (
          <span key={d}>{d}</span>
        ))}
      </div>
      {weeks.map((week) => {
        const lanes = weekLanes(shown, week[0]!);
        const used = lanes.reduce((max, l) => Math.max(max, l.lane + 1), 0);
        const rows = Math.min(CALENDAR_LANES, Math.max(2, used));
        const hidden = lanes.filter((l) => l.lane >= CALENDAR_LANES).length;
        return (
          <div key={dayKey(week[0]!)} className="w1-week" style={{ gridTemplateRows: `26px repeat(${rows}, 24px) minmax(30px, auto)` }}>
            {week.map((day, column) => {
              const key = dayKey(day);
              const outside = day.getMonth() !== month.month;
              const isToday = dayNumber(day) === today;
              const words = day.toLocaleDateString(undefined, { day: "numeric", month: "long" });
              const open = adding === `day:${key}`;
              return (
                <div
                  key={key}
                  className={["w1-day", outside ? "w1-day--outside" : "", isToday ? "w1-day--today" : ""].join(" ").trim()}
                  style={{ gridColumn: column + 1, gridRow: `1 / span ${rows + 2}` }}
                  data-day={key}
                >
                  <span className="w1-day__number">{day.getDate()}</span>
                  {canAdd && !open ? (
                    <button type="button" className="w1-day__add" aria-label={`Add a task on ${words}`} title={`Add a task on ${words}`} onClick={() => onAdding(`day:${key}`)}>
                      +
                    </button>
                  ) : null}
                  {open ? <DayAdder day={day} onAdd={(text) => onAdd(text, day)} onClose={() => onAdding(null)} /> : null}
                </div>
              );
            })}
            {lanes
              .filter((l) => l.lane < CALENDAR_LANES)
              .map((l) => {
                const task = l.item.task;
                const stage = taskStage(task);
                const days = taskDays(task)!;
                const start = task.startAt ?? task.dueAt!;
                const end = task.dueAt ?? task.startAt!;
                const tip = days.from !== days.to ? `${task.title}, ${dayWord(start, now)} to ${dayWord(end, now)}` : task.title;
                return (
                  <button
                    key={task.id}
                    type="button"
                    className={[
                      "w1-bar",
                      `w1-bar--${stage}`,
                      l.before ? "w1-bar--before" : "",
                      l.after ? "w1-bar--after" : "",
                      task.id === openId ? "w1-bar--current" : "",
                    ]
                      .join(" ")
                      .trim()}
                    style={{ gridColumn: `${l.column + 1} / span ${l.span}`, gridRow: l.lane + 2 }}
                    title={tip}
                    aria-current={task.id === openId || undefined}
                    onClick={() => onOpen(task.id)}
                  >
                    {l.before ? null : <StageIcon stage={stage} size={11} />}
                    <span className="w1-bar__title">{task.title}</span>
                  </button>
                );
              })}
            {hidden ? (
              <span className="w1-week__more" style={{ gridColumn: "1 / span 7", gridRow: rows + 2 }}>
                +{hidden} more
              </span>
            ) : null}
          </div>
        );
      })}
    </div>
  );
}
