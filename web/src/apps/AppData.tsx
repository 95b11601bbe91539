import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { errorText } from "../api/errors";
import { onAppEvent } from "../api/events";
import { numberOrAbsent, ownValue } from "../lib/outside";
import { Button, ConfirmButton, IconButton, Select, Spinner, TextInput, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { readSchema, type App, type AppEnv, type AppFilter, type AppRecord, type SavedView } from "./api";
import { AppRecordPanel } from "./AppRecordPanel";
import { useApps } from "./AppsProvider";
import { DataBoard } from "./DataBoard";
import { DataCalendar } from "./DataCalendar";
import { DataTable } from "./DataTable";
import { OPERATOR_WORDS, RECORDS_RELOAD_MS, SEARCH_DELAY_MS, TABLE_LIMIT, WIDE_LIMIT, boardDrop, canBoard, canCalendar, fieldLabel, fieldsOfType, isEmptyTest, valueText } from "./dataRules";
import { FilterForm } from "./FilterForm";
import { plural } from "./words";
import "./apps.css";

type Kind = "table" | "board" | "calendar";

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
  // Null while the server hasn't said how many there are.
  const [total, setTotal] = useState<number | null>(0);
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
            setTotal(numberOrAbsent(answer.total) ?? null);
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
  const toggleOpen = (id: string) => setOpenId((now) => (now === id ? null : id));

  let body: ReactNode;
  if (kind === "board" && boardField) {
    body = <DataBoard entity={entity} records={records} boardField={boardField} editable={editable} dragging={dragging} setDragging={setDragging} drop={drop} toggleOpen={toggleOpen} />;
  } else if (kind === "calendar" && calendarField) {
    body = <DataCalendar entity={entity} records={records} calendarField={calendarField} month={month} setMonth={setMonth} toggleOpen={toggleOpen} />;
  } else {
    body = <DataTable entity={entity} records={records} columns={columns} groupBy={groupBy} loading={loading} filters={filters} search={search} openId={openId} toggleOpen={toggleOpen} />;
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
          {loading ? <Spinner size={12} /> : null} {total === null ? null : plural(total, "record", "records")}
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
