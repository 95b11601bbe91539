import { useRef, useState } from "react";
import { IconButton, Toggle, useDismiss } from "../ui";
import { useTodos } from "./store";
import type { TodoNotifyPrefs } from "./types";

const CHOICES: { key: keyof TodoNotifyPrefs; label: string; detail: string }[] = [
  { key: "reminders", label: "Reminders and due dates", detail: "When a reminder fires, or a task comes due." },
  { key: "agents", label: "Agents that need you", detail: "Ready for review, blocked, a plan to approve, or it didn't finish." },
  { key: "assignments", label: "Assignments", detail: "Assigned to you, or changed while it's yours." },
  { key: "comments", label: "Comments", detail: "Someone commented on a task you share." },
];

/** The bell with this device's task notification choices. */
export function TodoNotifyChoices() {
  const { prefs, setPrefs } = useTodos();
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLSpanElement>(null);
  useDismiss(open, () => setOpen(false), anchor);
  return (
    <span ref={anchor} className="td-notify">
      <IconButton icon="bell" label="Task notifications" size="sm" aria-expanded={open} aria-haspopup="dialog" onClick={() => setOpen((now) => !now)} />
      {open ? (
        <div className="td-notify__pop qv-popover" role="dialog" aria-label="Task notifications">
          <p className="td-notify__head">Notify me on this device about</p>
          {CHOICES.map((choice) => (
            <Toggle
              key={choice.key}
              label={choice.label}
              detail={choice.detail}
              checked={prefs[choice.key]}
              onChange={(checked: boolean) => setPrefs({ ...prefs, [choice.key]: checked })}
            />
          ))}
        </div>
      ) : null}
    </span>
  );
}
