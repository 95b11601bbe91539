import { DateTimePicker, DayPicker } from "../schedule/Pickers";
import { Avatar, Select, TextArea, TextInput } from "../ui";
import { useWorkspace } from "../workspace/context";
import type { AppField } from "./api";
import { fieldLabel, optionTone, safeLink, valueText } from "./dataRules";
import { appPersonName } from "./words";
import "./apps.css";

export function ValueShown({ value, field }: { value: unknown; field: AppField | undefined }) {
  const ws = useWorkspace();
  if (value === null || value === undefined || value === "") return <span className="qv-appmuted">—</span>;
  switch (field?.type) {
    case "select":
      return (
        <span className="qv-datachip">
          <span className="qv-datachip__dot" style={{ background: `var(--dv-s${optionTone(field, value)})` }} />
          {String(value)}
        </span>
      );
    case "multi_select":
      return (
        <>
          {(Array.isArray(value) ? value : [value]).map((v) => (
            <span key={String(v)} className="qv-datachip">
              <span className="qv-datachip__dot" style={{ background: `var(--dv-s${optionTone(field, v)})` }} />
              {String(v)}
            </span>
          ))}
        </>
      );
    case "person": {
      const member = typeof value === "string" ? ws.member(value) : undefined;
      return (
        <span className="qv-dataperson">
          {member ? <Avatar name={member.displayName} handle={member.handle} kind={member.kind} memberId={member.id} size={18} /> : null}
          {appPersonName(member)}
        </span>
      );
    }
    case "url": {
      const href = safeLink(value);
      return href ? (
        <a href={href} target="_blank" rel="noreferrer noopener">
          {href.replace(/^https?:\/\//, "")}
        </a>
      ) : (
        <span>{String(value)}</span>
      );
    }
    case "number":
      return <span className="qv-datanum">{valueText(value, field, ws.member)}</span>;
    default:
      return <span>{valueText(value, field, (id) => ws.member(id))}</span>;
  }
}

/** An editor for one field; `compact` is the filter form's one-line version. */
export function FieldEditor({ name, field, value, onChange, compact = false }: { name: string; field: AppField; value: unknown; onChange: (v: unknown) => void; compact?: boolean }) {
  const ws = useWorkspace();
  const label = fieldLabel(name, field);
  switch (field.type) {
    case "select":
      return <Select aria-label={label} value={typeof value === "string" ? value : ""} options={[{ value: "", label: "—" }, ...(field.options ?? []).map((o) => ({ value: o, label: o }))]} onChange={(e) => onChange(e.target.value || null)} />;
    case "multi_select": {
      if (compact) return <Select aria-label={label} value={typeof value === "string" ? value : ""} options={[{ value: "", label: "—" }, ...(field.options ?? []).map((o) => ({ value: o, label: o }))]} onChange={(e) => onChange(e.target.value || null)} />;
      const list = Array.isArray(value) ? (value as string[]) : [];
      return (
        <div role="group" aria-label={label} className="qv-datachips">
          {(field.options ?? []).map((o) => (
            <button key={o} type="button" aria-pressed={list.includes(o)} className={list.includes(o) ? "qv-datachip is-on" : "qv-datachip"} onClick={() => onChange(list.includes(o) ? list.filter((x) => x !== o) : [...list, o])}>
              {o}
            </button>
          ))}
        </div>
      );
    }
    case "boolean":
      return (
        <Select
          aria-label={label}
          value={value === true ? "yes" : value === false ? "no" : ""}
          options={[{ value: "", label: "—" }, { value: "yes", label: "Yes" }, { value: "no", label: "No" }]}
          onChange={(e) => onChange(e.target.value === "yes" ? true : e.target.value === "no" ? false : null)}
        />
      );
    case "person":
      return (
        <Select
          aria-label={label}
          value={typeof value === "string" ? value : ""}
          options={[
            { value: "", label: "Nobody" },
            ...[...ws.people, ...ws.agents].filter((m) => !m.hidden && !m.removedAt).map((m) => ({ value: m.id, label: m.kind === "agent" ? `@${m.handle}` : m.displayName })),
          ]}
          onChange={(e) => onChange(e.target.value || null)}
        />
      );
    case "date": {
      const day = typeof value === "string" && value ? new Date(`${value.slice(0, 10)}T12:00:00`) : null;
      return (
        <DayPicker
          aria-label={label}
          value={day && !Number.isNaN(day.getTime()) ? day : null}
          onChange={(d) => onChange(`${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`)}
        />
      );
    }
    case "datetime": {
      const at = typeof value === "string" && value ? new Date(value) : null;
      return <DateTimePicker aria-label={label} value={at && !Number.isNaN(at.getTime()) ? at : null} onChange={(d) => onChange(d.toISOString())} />;
    }
    case "long_text":
    case "json":
      if (compact) return <TextInput aria-label={label} value={typeof value === "string" ? value : ""} onChange={(e) => onChange(e.target.value)} />;
      return <TextArea aria-label={label} rows={3} value={typeof value === "string" ? value : ""} onChange={(e) => onChange(e.target.value)} />;
    case "number":
      return <TextInput aria-label={label} inputMode="decimal" value={value === null || value === undefined ? "" : String(value)} onChange={(e) => onChange(e.target.value)} />;
    default:
      return <TextInput aria-label={label} value={typeof value === "string" ? value : value == null ? "" : String(value)} onChange={(e) => onChange(e.target.value)} />;
  }
}
