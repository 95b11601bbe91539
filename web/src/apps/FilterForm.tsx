import { useState } from "react";
import { Button, Select } from "../ui";
import type { AppEntity, AppFilter } from "./api";
import { FieldEditor } from "./AppDataFields";
import { OPERATOR_WORDS, fieldLabel, filterToAdd, isEmptyTest } from "./dataRules";
import "./apps.css";

export function FilterForm({ entity, onAdd, onCancel }: { entity: AppEntity; onAdd: (filter: AppFilter | null) => void; onCancel: () => void }) {
  const names = Object.keys(entity.fields);
  const [field, setField] = useState(names[0] ?? "");
  const [op, setOp] = useState<AppFilter["op"]>("eq");
  const [value, setValue] = useState<unknown>("");
  const definition = entity.fields[field];
  return (
    <div className="qv-datafilterform" role="group" aria-label="Filter">
      <Select aria-label="Field" value={field} options={names.map((n) => ({ value: n, label: fieldLabel(n, entity.fields[n]) }))} onChange={(e) => { setField(e.target.value); setOp("eq"); setValue(""); }} />
      <Select aria-label="Condition" value={op} options={(Object.keys(OPERATOR_WORDS) as AppFilter["op"][]).map((o) => ({ value: o, label: OPERATOR_WORDS[o] }))} onChange={(e) => setOp(e.target.value as AppFilter["op"])} />
      {definition && !isEmptyTest(op) ? <FieldEditor compact name={field} field={definition} value={value} onChange={setValue} /> : null}
      <Button size="sm" onClick={() => onAdd(filterToAdd(field, op, value))}>
        Add
      </Button>
      <Button size="sm" variant="ghost" onClick={onCancel}>
        Cancel
      </Button>
    </div>
  );
}
