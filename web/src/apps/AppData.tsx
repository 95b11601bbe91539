import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { onAppEvent } from "../api/events";
import { ownValue } from "../lib/outside";
import { DateTimePicker, DayPicker } from "../schedule/Pickers";
import { Avatar, Button, ConfirmButton, Icon, IconButton, Select, Spinner, TextArea, TextInput, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { readSchema, type App, type AppEntity, type AppEnv, type AppField, type AppFilter, type AppRecord, type SavedView } from "./api";
import { useApps } from "./AppsProvider";
import {
  OPERATOR_WORDS,
  RECORDS_RELOAD_MS,
  SEARCH_DELAY_MS,
  TABLE_LIMIT,
  WIDE_LIMIT,
  boardDrop,
  calendarDays,
  canBoard,
  canCalendar,
  changedFields,
  editorValue,
  fieldLabel,
  fieldsOfType,
  filterToAdd,
  isEmptyTest,
  optionTone,
  recordDay,
  recordTitle,
  safeLink,
  valueText,
} from "./dataRules";
import { appMoment, appPersonName, plural } from "./words";

type Kind = "table" | "board" | "calendar";

const errorText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

function ValueShown({ value, field }: { value: unknown; field: AppField | undefined }) {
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
function FieldEditor({ name, field, value, onChange, compact = false }: { name: string; field: AppField; value: unknown; onChange: (v: unknown) => void; compact?: boolean }) {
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

function AppRecordPanel({
  app,
  env,
  entityName,
  entity,
  recordId,
  editable,
  onClose,
  onChanged,
}: {
  app: App;
  env: AppEnv;
  entityName: string;
  entity: AppEntity;
  recordId: string;
  editable: boolean;
  onClose: () => void;
  onChanged: () => void;
}) {
  const ws = useWorkspace();
  const { api } = useApps();
  const toast = useToast();
  const [record, setRecord] = useState<AppRecord | null>(null);
  const [comments, setComments] = useState<{ id: string; authorId: string; body: string; at: string }[]>([]);
  const [edits, setEdits] = useState<Record<string, unknown>>({});
  const [reply, setReply] = useState("");
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let current = true;
    setRecord(null);
    api.comments(app.id, env, recordId).then(
      (answer) => {
        if (!current) return;
        setRecord(answer.record);
        setComments(answer.comments);
        setEdits(Object.fromEntries(Object.entries(entity.fields).map(([name, field]) => [name, editorValue(answer.record.data[name], field)])));
      },
      (failure: unknown) => current && toast(errorText(failure), { tone: "danger" }),
    );
    return () => {
      current = false;
    };
  }, [api, app.id, env, recordId, entity, toast]);

  let changes: Record<string, unknown> = {};
  let invalid: string | null = null;
  if (record) {
    try {
      changes = changedFields(entity, record, edits);
    } catch (failure) {
      invalid = errorText(failure);
    }
  }

  const save = async () => {
    if (!record || busy || Object.keys(changes).length === 0) return;
    setBusy(true);
    try {
      const saved = await api.updateRecord(app.id, env, record.id, changes);
      setRecord(saved);
      toast("Saved");
      onChanged();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    } finally {
      setBusy(false);
    }
  };

  const remove = async () => {
    if (!record) return;
    try {
      await api.deleteRecord(app.id, env, record.id);
      onChanged();
      onClose();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  };

  const comment = async () => {
    const body = reply.trim();
    if (!record || !body) return;
    try {
      const added = await api.comment(app.id, env, record.id, body);
      setComments((now) => [...now, added]);
      setReply("");
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  };

  return (
    <aside className="qv-recordpanel" aria-label="Record">
      <header className="qv-recordpanel__head">
        <div>
          <div className="qv-appmuted">{entity.label ?? fieldLabel(entityName, undefined)}</div>
          <h3>{record ? recordTitle(record, entity) : "…"}</h3>
        </div>
        <IconButton icon="x" label="Close" onClick={onClose} />
      </header>
      {record ? (
        <>
          <div className="qv-recordpanel__fields">
            {Object.entries(entity.fields).map(([name, field]) => (
              <div key={name} className="qv-recordpanel__field">
                <span className="qv-recordpanel__label">
                  {fieldLabel(name, field)}
                  {field.required ? " · required" : ""}
                </span>
                {editable ? <FieldEditor name={name} field={field} value={edits[name]} onChange={(v) => setEdits((now) => ({ ...now, [name]: v }))} /> : <ValueShown value={record.data[name]} field={field} />}
              </div>
            ))}
          </div>
          <p className="qv-appmuted">
            Added by {appPersonName(ws.member(record.createdBy))} {appMoment(record.createdAt)} · changed by {appPersonName(ws.member(record.updatedBy))} {appMoment(record.updatedAt)}
          </p>
          {invalid ? <p className="qv-apperror">{invalid}</p> : null}
          {editable ? (
            <div className="qv-recordpanel__actions">
              <Button size="sm" disabled={busy || Boolean(invalid) || Object.keys(changes).length === 0} onClick={() => void save()}>
                Save changes
              </Button>
              <ConfirmButton confirmLabel="Delete this record" onConfirm={() => void remove()}>
                Delete
              </ConfirmButton>
            </div>
          ) : (
            <p className="qv-appmuted">Agents keep these records: people read them here.</p>
          )}
          <h4>Discussion</h4>
          {comments.length === 0 ? <p className="qv-appmuted">No comments yet.</p> : null}
          <ul className="qv-recordpanel__comments">
            {comments.map((c) => {
              const author = ws.member(c.authorId);
              return (
                <li key={c.id}>
                  <Avatar name={author?.displayName ?? "Someone"} handle={author?.handle} kind={author?.kind} memberId={c.authorId} size={24} />
                  <div>
                    <strong>{appPersonName(author)}</strong> <span className="qv-appmuted">{appMoment(c.at)}</span>
                    <p>{c.body}</p>
                  </div>
                </li>
              );
            })}
          </ul>
          <TextArea rows={2} maxLength={4000} aria-label="Add a comment" placeholder="Add a comment" value={reply} onChange={(e) => setReply(e.target.value)} />
          <Button size="sm" variant="secondary" disabled={!reply.trim()} onClick={() => void comment()}>
            Comment
          </Button>
        </>
      ) : (
        <Spinner size={16} />
      )}
    </aside>
  );
}

function FilterForm({ entity, onAdd, onCancel }: { entity: AppEntity; onAdd: (filter: AppFilter | null) => void; onCancel: () => void }) {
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

export function AppData({ app, initialRecord }: { app: App; initialRecord: { entity: string; id: string } | null }) {
  const ws = useWorkspace();
  const { api } = useApps();
  const toast = useToast();
  const [env, setEnv] = useState<AppEnv>(app.live ? "live" : "preview");
  const rawSchema = env === "live" ? app.schema : app.draftSchema;
  const schema = useMemo(() => readSchema(rawSchema), [rawSchema]);
  const entityNames = Object.keys(schema.entities);
  const [entityName, setEntityName] = useState(initialRecord?.entity ?? entityNames[0] ?? "");
  const shownEntity = schema.entities[entityName] ? entityName : (entityNames[0] ?? "");
  const entity = schema.entities[shownEntity];
  const [kind, setKind] = useState<Kind>("table");
  const [filters, setFilters] = useState<AppFilter[]>([]);
  const [groupBy, setGroupBy] = useState<string | null>(null);
  const [dateField, setDateField] = useState<string | null>(null);
  const [searchText, setSearchText] = useState("");
  const [search, setSearch] = useState("");
  const [views, setViews] = useState<SavedView[]>([]);
  const [counts, setCounts] = useState<Record<string, number>>({});
  const [viewId, setViewId] = useState("");
  const [records, setRecords] = useState<AppRecord[]>([]);
  const [total, setTotal] = useState(0);
  const [next, setNext] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const [openId, setOpenId] = useState<string | null>(initialRecord?.id ?? null);
  const [filtering, setFiltering] = useState(false);
  const [naming, setNaming] = useState<string | null>(null);
  const [month, setMonth] = useState(() => ({ year: new Date().getFullYear(), month: new Date().getMonth() }));
  const [dragging, setDragging] = useState<string | null>(null);
  const loadNumber = useRef(0);

  useEffect(() => {
    if (initialRecord) {
      setEntityName(initialRecord.entity);
      setOpenId(initialRecord.id);
    }
  }, [initialRecord]);

  const editable = Boolean(entity && entity.peopleCanEdit !== false && !app.archivedAt);
  const boardField = kind === "board" ? (groupBy && entity?.fields[groupBy]?.type === "select" ? groupBy : (fieldsOfType(entity, "select")[0]?.[0] ?? null)) : null;
  const calendarField = dateField && entity?.fields[dateField] ? dateField : (fieldsOfType(entity, "date", "datetime")[0]?.[0] ?? null);

  const loadData = useCallback(() => {
    api.data(app.id).then(
      (answer) => {
        setViews(answer.views ?? []);
        setCounts(answer.counts?.[env] ?? {});
      },
      () => undefined,
    );
  }, [api, app.id, env]);

  const loadRecords = useCallback(
    (cursor: string | null = null) => {
      if (!shownEntity) return;
      const number = cursor ? loadNumber.current : ++loadNumber.current;
      setLoading(true);
      const sort = kind === "calendar" && calendarField ? [{ field: calendarField, dir: "asc" as const }] : undefined;
      api
        .records(app.id, { env, entity: shownEntity, filter: filters, ...(search ? { search } : {}), limit: kind === "table" ? TABLE_LIMIT : WIDE_LIMIT, cursor, ...(sort ? { sort } : {}) })
        .then(
          (answer) => {
            if (number !== loadNumber.current) return;
            setRecords((now) => (cursor ? [...now, ...answer.records] : answer.records));
            setTotal(answer.total);
            setNext(answer.nextCursor);
            setLoading(false);
          },
          (failure: unknown) => {
            if (number !== loadNumber.current) return;
            setLoading(false);
            toast(errorText(failure), { tone: "danger" });
          },
        );
    },
    [api, app.id, env, shownEntity, filters, search, kind, calendarField, toast],
  );

  useEffect(() => loadData(), [loadData]);
  useEffect(() => loadRecords(), [loadRecords]);

  useEffect(() => {
    const timer = setTimeout(() => setSearch(searchText.trim()), SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [searchText]);

  const live = useRef({ loadRecords, loadData, shownEntity, env });
  live.current = { loadRecords, loadData, shownEntity, env };
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    let entities = new Set<string>();
    const stop = onAppEvent((event) => {
      const e = event as { type: string; appId?: unknown; env?: unknown; entity?: unknown };
      if (e.type !== "app.records.changed" || e.appId !== app.id || e.env !== live.current.env) return;
      if (typeof e.entity === "string") entities.add(e.entity);
      if (timer) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        if (entities.has(live.current.shownEntity)) live.current.loadRecords();
        live.current.loadData();
        entities = new Set();
      }, RECORDS_RELOAD_MS);
    });
    return () => {
      if (timer) clearTimeout(timer);
      stop();
    };
  }, [app.id]);

  const chooseEntity = (name: string) => {
    setEntityName(name);
    setFilters([]);
    setGroupBy(null);
    setViewId("");
  };

  const chooseView = (id: string) => {
    setViewId(id);
    const view = views.find((v) => v.id === id);
    if (!view) return;
    setEntityName(view.entity);
    setKind(view.kind);
    setFilters(view.config?.filter ?? []);
    setGroupBy(view.config?.groupBy ?? null);
    setDateField(view.config?.dateField ?? null);
  };

  const addRecord = async () => {
    if (!entity) return;
    try {
      const data = entity.titleField ? { [entity.titleField]: "New record" } : {};
      const added = await api.addRecord(app.id, env, shownEntity, data);
      setOpenId(added.id);
      loadRecords();
      loadData();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  };

  const drop = async (recordId: string, column: string | null) => {
    setDragging(null);
    const record = records.find((r) => r.id === recordId);
    if (!record || !boardField || !editable) return;
    const change = boardDrop(record, boardField, column);
    if (!change) return;
    setRecords((now) => now.map((r) => (r.id === recordId ? { ...r, data: { ...r.data, ...change } } : r)));
    try {
      await api.updateRecord(app.id, env, recordId, change);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
      loadRecords();
    }
  };

  const saveView = async (name: string) => {
    const view: SavedView = { ...(viewId ? { id: viewId } : {}), entity: shownEntity, name, kind, config: { filter: filters, groupBy, dateField } };
    try {
      const saved = await api.saveView(app.id, view);
      setNaming(null);
      setViewId(saved.id ?? "");
      toast(`Saved “${name}”`);
      loadData();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  };

  if (!entity) {
    return (
      <div className="qv-appdata qv-appdata--empty">
        <p>{env === "live" ? "The live release keeps no data." : "The draft keeps no data yet."}</p>
        {app.live ? (
          <Button size="sm" variant="secondary" onClick={() => setEnv(env === "live" ? "preview" : "live")}>
            {env === "live" ? "Look at the preview" : "Look at the live data"}
          </Button>
        ) : null}
      </div>
    );
  }

  const fieldNames = Object.keys(entity.fields);
  const columns = fieldNames.slice(0, 8);
  const title = (r: AppRecord) => recordTitle(r, entity);
  const toggleOpen = (id: string) => setOpenId((now) => (now === id ? null : id));

  let body: ReactNode;
  if (kind === "board" && boardField) {
    const options = entity.fields[boardField]?.options ?? [];
    const lanes: (string | null)[] = [...options];
    if (records.some((r) => r.data[boardField] === null || r.data[boardField] === undefined || r.data[boardField] === "")) lanes.push(null);
    const extra = fieldNames.filter((n) => n !== boardField && ["person", "date", "datetime"].includes(entity.fields[n]!.type)).slice(0, 2);
    body = (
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
  } else if (kind === "calendar" && calendarField) {
    const days = calendarDays(month.year, month.month);
    const type = entity.fields[calendarField]!.type;
    const today = calendarDays(new Date().getFullYear(), new Date().getMonth()).find((d) => d === new Date().toLocaleDateString("en-CA"));
    const monthPrefix = `${month.year}-${String(month.month + 1).padStart(2, "0")}`;
    body = (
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
  } else {
    const groupField = groupBy && entity.fields[groupBy] ? groupBy : null;
    const groups: [string, AppRecord[]][] = groupField
      ? [...records.reduce((map, r) => map.set(valueText(r.data[groupField], entity.fields[groupField], ws.member), [...(map.get(valueText(r.data[groupField], entity.fields[groupField], ws.member)) ?? []), r]), new Map<string, AppRecord[]>())]
      : [["", records]];
    body =
      records.length === 0 && !loading ? (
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

  const groupOptions =
    kind === "board"
      ? fieldsOfType(entity, "select").map(([n, f]) => ({ value: n, label: `Group by ${fieldLabel(n, f).toLowerCase()}` }))
      : [{ value: "", label: "No grouping" }, ...fieldsOfType(entity, "select", "person", "boolean", "text").map(([n, f]) => ({ value: n, label: `Group by ${fieldLabel(n, f).toLowerCase()}` }))];
  const dateFields = fieldsOfType(entity, "date", "datetime");

  return (
    <div className="qv-appdata">
      <div className="qv-appdata__tools">
        <Select
          aria-label="Records"
          value={shownEntity}
          options={entityNames.map((n) => ({ value: n, label: `${schema.entities[n]!.label ?? fieldLabel(n, undefined)} · ${ownValue(counts, n) ?? 0}` }))}
          onChange={(e) => chooseEntity(e.target.value)}
        />
        {app.live ? (
          <div role="radiogroup" aria-label="Which data" className="qv-appseg">
            {(["live", "preview"] as const).map((e) => (
              <button key={e} type="button" role="radio" aria-checked={env === e} className={env === e ? "is-on" : undefined} onClick={() => setEnv(e)}>
                {e === "live" ? "Live" : "Preview"}
              </button>
            ))}
          </div>
        ) : null}
        <div role="radiogroup" aria-label="Show as" className="qv-appseg">
          {(
            [
              ["table", "Table", true, ""],
              ["board", "Board", canBoard(entity), "Needs a select field"],
              ["calendar", "Calendar", canCalendar(entity), "Needs a date field"],
            ] as const
          ).map(([k, label, ok, why]) => (
            <button key={k} type="button" role="radio" aria-checked={kind === k} disabled={!ok} title={ok ? undefined : why} className={kind === k ? "is-on" : undefined} onClick={() => setKind(k)}>
              {label}
            </button>
          ))}
        </div>
        <TextInput aria-label="Search records" placeholder="Search records" value={searchText} onChange={(e) => setSearchText(e.target.value)} />
        {views.length > 0 ? (
          <Select aria-label="Saved views" placeholder="Saved views" value={viewId} options={views.filter((v) => v.id).map((v) => ({ value: v.id!, label: v.name }))} onChange={(e) => chooseView(e.target.value)} />
        ) : null}
        {editable ? (
          <Button size="sm" icon="plus" onClick={() => void addRecord()}>
            New
          </Button>
        ) : null}
      </div>
      <div className="qv-appdata__filters">
        {filters.map((f, i) => (
          <span key={i} className="qv-datafilter">
            {fieldLabel(f.field, entity.fields[f.field])} {ownValue(OPERATOR_WORDS, f.op)}
            {isEmptyTest(f.op) ? null : ` ${valueText(f.value, entity.fields[f.field], ws.member)}`}
            <IconButton icon="x" size="sm" label="Remove this filter" onClick={() => setFilters((now) => now.filter((_, j) => j !== i))} />
          </span>
        ))}
        {filtering ? (
          <FilterForm
            entity={entity}
            onCancel={() => setFiltering(false)}
            onAdd={(filter) => {
              setFiltering(false);
              if (filter) setFilters((now) => [...now, filter]);
            }}
          />
        ) : (
          <Button size="sm" variant="ghost" icon="plus" onClick={() => setFiltering(true)}>
            Filter
          </Button>
        )}
        {kind !== "calendar" ? (
          <Select aria-label="Group by" value={kind === "board" ? (boardField ?? "") : (groupBy ?? "")} options={groupOptions} onChange={(e) => setGroupBy(e.target.value || null)} />
        ) : dateFields.length > 1 ? (
          <Select aria-label="Date field" value={calendarField ?? ""} options={dateFields.map(([n, f]) => ({ value: n, label: `By ${fieldLabel(n, f).toLowerCase()}` }))} onChange={(e) => setDateField(e.target.value)} />
        ) : null}
        {naming !== null ? (
          <span className="qv-appsettings__row">
            <TextInput aria-label="View name" maxLength={60} autoFocus value={naming} onChange={(e) => setNaming(e.target.value)} />
            <Button size="sm" disabled={!naming.trim()} onClick={() => void saveView(naming.trim())}>
              Save
            </Button>
            <Button size="sm" variant="ghost" onClick={() => setNaming(null)}>
              Cancel
            </Button>
          </span>
        ) : (
          <Button size="sm" variant="ghost" icon="bookmark" onClick={() => setNaming("")}>
            Save view
          </Button>
        )}
        {viewId ? (
          <ConfirmButton
            confirmLabel="Delete this view"
            onConfirm={() =>
              void api.deleteView(app.id, viewId).then(
                () => {
                  setViewId("");
                  loadData();
                },
                (failure: unknown) => toast(errorText(failure), { tone: "danger" }),
              )
            }
          >
            Delete view
          </ConfirmButton>
        ) : null}
        <span className="qv-appmuted qv-appdata__count">
          {loading ? <Spinner size={12} /> : null} {plural(total, "record", "records")}
        </span>
      </div>
      <div className="qv-appdata__main">
        <div className="qv-appdata__view">
          {body}
          {kind === "table" && next ? (
            <Button size="sm" variant="secondary" onClick={() => loadRecords(next)}>
              Show more
            </Button>
          ) : null}
        </div>
        {openId ? (
          <AppRecordPanel
            key={openId}
            app={app}
            env={env}
            entityName={shownEntity}
            entity={entity}
            recordId={openId}
            editable={editable}
            onClose={() => setOpenId(null)}
            onChanged={() => {
              loadRecords();
              loadData();
            }}
          />
        ) : null}
      </div>
    </div>
  );
}
