import { Icon } from "../ui";
import { useWorkspace } from "../workspace/context";
import type { AppEntity, AppFilter, AppRecord } from "./api";
import { ValueShown } from "./AppDataFields";
import { fieldLabel, valueText } from "./dataRules";
import "./apps.css";

/** The records as rows of their first fields, in groups by a field when one is chosen. */
export function DataTable({
  entity,
  records,
  columns,
  groupBy,
  loading,
  filters,
  search,
  openId,
  toggleOpen,
}: {
  entity: AppEntity;
  records: AppRecord[];
  columns: string[];
  groupBy: string | null;
  loading: boolean;
  filters: AppFilter[];
  search: string;
  openId: string | null;
  toggleOpen: (id: string) => void;
}) {
  const ws = useWorkspace();
  const groupField = groupBy && entity.fields[groupBy] ? groupBy : null;
  const groups: [string, AppRecord[]][] = groupField
    ? [...records.reduce((map, r) => map.set(valueText(r.data[groupField], entity.fields[groupField], ws.member), [...(map.get(valueText(r.data[groupField], entity.fields[groupField], ws.member)) ?? []), r]), new Map<string, AppRecord[]>())]
    : [["", records]];
  return records.length === 0 && !loading ? (
    <p className="qv-appmuted">No records{filters.length > 0 || search ? " match" : " yet"}.</p>
  ) : (
    <table className="qv-datatable">
      <thead>
        <tr>
          {columns.map((n) => (
            <th key={n}>{fieldLabel(n, entity.fields[n])}</th>
          ))}
          <th aria-label="Comments">
            <Icon name="message-square" size={12} />
          </th>
        </tr>
      </thead>
      {groups.map(([label, rows]) => (
        <tbody key={label || "all"}>
          {groupField ? (
            <tr className="qv-datatable__group">
              <th colSpan={columns.length + 1}>
                {label} <span className="qv-appmuted">{rows.length}</span>
              </th>
            </tr>
          ) : null}
          {rows.map((r) => (
            <tr key={r.id} className={openId === r.id ? "is-open" : undefined} onClick={() => toggleOpen(r.id)}>
              {columns.map((n) => (
                <td key={n} className={entity.fields[n]!.type === "number" ? "qv-datanum" : undefined}>
                  <ValueShown value={r.data[n]} field={entity.fields[n]} />
                </td>
              ))}
              <td>{r.comments ?? 0}</td>
            </tr>
          ))}
        </tbody>
      ))}
    </table>
  );
}
