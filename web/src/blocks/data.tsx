/* Data blocks: charts, tables, tiles and bars. Drawn as inline SVG with d3's scales and shapes. */
import { scaleLinear } from "d3-scale";
import { arc as d3arc, area as d3area, line as d3line, pie as d3pie } from "d3-shape";
import { useState, type ReactNode } from "react";
import { useElementWidth } from "../ui";
import { extentOf } from "../lib/outside";
import { useWorkspace } from "../workspace/context";
import {
  barMax,
  colourOf,
  compareCells,
  comparisonChange,
  gaugeFraction,
  heatLead,
  heatLevel,
  lineRange,
  pointX,
  shortNumber,
  statusTone,
  type Series,
} from "./chartMath";
import { list, record, text, type MessageBlock } from "./model";

type Row = Record<string, unknown>;

const num = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : Number(value) || 0);
// A data block reads at most this many entries of any of its lists: a longer one can't be told apart
// on screen and would only cost the window its time.
const MOST = 1000;
const bounded = (value: unknown): unknown[] => list(value).slice(0, MOST);
const rows = (value: unknown): Row[] => bounded(value).map(record).filter((r): r is Row => Boolean(r));
const locale = (value: number) => value.toLocaleString();

function ChartFrame({
  title,
  summary,
  table,
  legend,
  children,
}: {
  title: string;
  summary: string;
  table: (string | number)[][];
  legend: { name: string; colour: string }[];
  children: ReactNode;
}) {
  const [asTable, setAsTable] = useState(false);
  return (
    <figure className="qv-bk-chart">
      <div className="qv-bk-chart__head">
        <span className="qv-bk-title">{title}</span>
        <button type="button" className="qv-bk-link" onClick={() => setAsTable(!asTable)}>
          {asTable ? "Show as chart" : "Show as table"}
        </button>
      </div>
      {asTable ? (
        <table className="qv-bk-table">
          <thead>
            <tr>
              {table[0]?.map((cell, i) => (
                <th key={i}>{cell}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {table.slice(1).map((row, r) => (
              <tr key={r}>
                {row.map((cell, i) => (
                  <td key={i} className={i > 0 ? "qv-bk-num" : undefined}>
                    {typeof cell === "number" ? locale(cell) : cell}
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      ) : (
        children
      )}
      {!asTable && legend.length > 1 ? (
        <div className="qv-bk-legend">
          {legend.map((entry, i) => (
            <span key={i}>
              <span className="qv-bk-legend__swatch" style={{ background: entry.colour }} />
              {entry.name}
            </span>
          ))}
        </div>
      ) : null}
      {summary ? <figcaption className="qv-sr-only">{summary}</figcaption> : null}
    </figure>
  );
}

function Bars({ kind, labels, series, width, yMax }: { kind: string; labels: string[]; series: Series[]; width: number; yMax?: number }) {
  const horizontal = kind === "bar" || kind === "stacked-bar";
  const stacked = kind.startsWith("stacked");
  const max = barMax(labels.length, series, stacked, yMax);
  const height = horizontal ? 26 * labels.length + 8 : 160;
  const left = horizontal ? Math.min(120, 0.3 * width) : 34;
  const top = 8;
  const bottom = horizontal ? 2 : 22;
  const plotW = width - left - 8;
  const plotH = height - top - bottom;
  const n = series.length || 1;
  const shapes: ReactNode[] = [];
  if (horizontal) {
    const x = scaleLinear().domain([0, max]).range([0, plotW]);
    labels.forEach((label, s) => {
      const y = top + 26 * s;
      shapes.push(
        <text key={`l${s}`} x={left - 8} y={y + 13} textAnchor="end" dominantBaseline="middle" className="qv-bk-axis">
          {label}
        </text>,
      );
      let offset = 0;
      series.forEach((one, k) => {
        const length = Math.max(1, x(Math.max(0, num(one.values[s]))));
        if (stacked) {
          shapes.push(<rect key={`${s}-${k}`} x={left + offset} y={y + 6} width={length} height={14} rx={3} fill={colourOf(k, one.tone)} />);
          offset += length;
        } else {
          shapes.push(<rect key={`${s}-${k}`} x={left} y={y + 6 + (14 / n) * k} width={length} height={14 / n} rx={2} fill={colourOf(k, one.tone)} />);
        }
      });
    });
  } else {
    const y = scaleLinear().domain([0, max]).range([top + plotH, top]);
    for (let i = 0; i < 4; i++) {
      const gy = top + (plotH * i) / 3;
      shapes.push(<line key={`g${i}`} x1={left} x2={left + plotW} y1={gy} y2={gy} className="qv-bk-grid" />);
      shapes.push(
        <text key={`gl${i}`} x={left - 6} y={gy} textAnchor="end" dominantBaseline="middle" className="qv-bk-axis">
          {shortNumber(max * (1 - i / 3))}
        </text>,
      );
    }
    const slot = plotW / Math.max(1, labels.length);
    const colW = Math.min(0.62 * slot, 36);
    const every = labels.length <= 12 ? 1 : Math.ceil(labels.length / 12);
    labels.forEach((label, s) => {
      const cx = left + slot * s + slot / 2;
      let base = top + plotH;
      series.forEach((one, k) => {
        const v = Math.max(0, num(one.values[s]));
        const h = Math.max(1, top + plotH - y(v));
        if (stacked) {
          shapes.push(<rect key={`${s}-${k}`} x={cx - colW / 2} y={base - h} width={colW} height={h} rx={3} fill={colourOf(k, one.tone)} />);
          base -= h;
        } else {
          const w = Math.max(colW / n - 2, 2);
          shapes.push(<rect key={`${s}-${k}`} x={cx - colW / 2 + (colW / n) * k} y={top + plotH - h} width={w} height={h} rx={2} fill={colourOf(k, one.tone)} />);
        }
      });
      if (s % every === 0) {
        shapes.push(
          <text key={`x${s}`} x={cx} y={height - 6} textAnchor="middle" className="qv-bk-axis">
            {label}
          </text>,
        );
      }
    });
  }
  return (
    <svg width={width} height={height} role="img" className="qv-bk-svg">
      {shapes}
    </svg>
  );
}

function Lines({ kind, labels, series, width, y }: { kind: string; labels: string[]; series: Series[]; width: number; y?: { min?: number; max?: number } }) {
  const height = 160;
  const left = 36;
  const right = width - 10;
  const top = 8;
  const bottom = height - 22;
  const [lo, hi] = lineRange(series, y);
  const sy = scaleLinear().domain([lo, hi]).range([bottom, top]);
  const every = Math.ceil(labels.length / Math.max(2, Math.floor((width - 36) / 60)));
  const shapes: ReactNode[] = [];
  for (let i = 0; i < 4; i++) {
    const gy = top + ((bottom - top) * i) / 3;
    shapes.push(<line key={`g${i}`} x1={left} x2={right} y1={gy} y2={gy} className="qv-bk-grid" />);
    shapes.push(
      <text key={`gl${i}`} x={left - 6} y={gy} textAnchor="end" dominantBaseline="middle" className="qv-bk-axis">
        {shortNumber(hi - ((hi - lo) * i) / 3)}
      </text>,
    );
  }
  labels.forEach((label, i) => {
    if (i % every !== 0) return;
    shapes.push(
      <text key={`x${i}`} x={pointX(i, labels.length, left, right)} y={154} textAnchor="middle" className="qv-bk-axis">
        {label}
      </text>,
    );
  });
  series.forEach((one, k) => {
    const points = labels.map((_, i) => [pointX(i, labels.length, left, right), sy(num(one.values[i]))] as [number, number]);
    const colour = colourOf(k, one.tone);
    const filled = kind === "area" || k === 0;
    if (filled) {
      const path = d3area().y0(bottom)(points);
      shapes.push(<path key={`a${k}`} d={path ?? ""} fill={colour} opacity={kind === "area" ? 0.18 : 0.08} />);
    }
    shapes.push(
      <path
        key={`l${k}`}
        d={d3line()(points) ?? ""}
        fill="none"
        stroke={colour}
        strokeWidth={2.2}
        strokeLinejoin="round"
        strokeDasharray={kind === "line" && k > 0 ? "5 4" : undefined}
      />,
    );
    const last = points[points.length - 1];
    if (last) shapes.push(<circle key={`d${k}`} cx={last[0]} cy={last[1]} r={3.5} fill={colour} />);
  });
  return (
    <svg width={width} height={height} role="img" className="qv-bk-svg">
      {shapes}
    </svg>
  );
}

function Pie({ values, donut, centre }: { values: number[]; donut: boolean; centre: string }) {
  const slices = d3pie<number>()
    .sort(null)
    .value((v) => Math.max(0, v))(values.some((v) => v > 0) ? values : values.map(() => 0));
  const maker = d3arc<{ startAngle: number; endAngle: number }>()
    .innerRadius(donut ? 42 : 0)
    .outerRadius(64);
  return (
    <svg viewBox="0 0 160 160" width={160} height={160} style={{ maxWidth: 170 }} role="img" className="qv-bk-svg qv-bk-svg--pie">
      <g transform="translate(80,80)">
        {slices.map((slice, i) => (
          <path
            key={i}
            d={maker({ startAngle: slice.startAngle, endAngle: Math.max(slice.startAngle, slice.endAngle - 0.0001) }) ?? ""}
            fill={colourOf(i)}
            stroke="var(--surface-raised, #fff)"
            strokeWidth={2}
          />
        ))}
      </g>
      {donut && centre ? (
        <text x={80} y={85} textAnchor="middle" fontWeight={600} fontSize={16}>
          {centre}
        </text>
      ) : null}
    </svg>
  );
}

function ChartBlock({ block }: { block: MessageBlock }) {
  const [box, setBox] = useState<HTMLDivElement | null>(null);
  const measured = useElementWidth(box, 0);
  const width = measured > 0 ? Math.max(220, Math.floor(measured)) : 420;
  const kind = text(block.kind) || "column";
  const labels = bounded(block.labels).map(text);
  const series: Series[] = rows(block.series).map((s) => ({ name: text(s.name), values: bounded(s.values).map(num), tone: typeof s.tone === "string" ? s.tone : undefined }));
  const unit = text(block.unit);
  const y = record(block.y) ?? undefined;
  let drawing: ReactNode;
  let table: (string | number)[][];
  let legend: { name: string; colour: string }[];
  if (kind === "pie" || kind === "donut") {
    const first = series[0] ?? { name: "", values: [] };
    const values = labels.map((_, i) => num(first.values[i]));
    const sum = values.reduce((a, b) => a + b, 0);
    drawing = <Pie values={values} donut={kind === "donut"} centre={unit === "%" ? "" : shortNumber(sum)} />;
    table = [["", first.name], ...labels.map((label, i) => [label, values[i]!])];
    legend = labels.map((label, i) => ({ name: `${label} ${locale(values[i]!)}${unit}`, colour: colourOf(i) }));
  } else {
    drawing =
      kind === "line" || kind === "area" ? (
        <Lines kind={kind} labels={labels} series={series} width={width} y={y ? { min: typeof y.min === "number" ? y.min : undefined, max: typeof y.max === "number" ? y.max : undefined } : undefined} />
      ) : (
        <Bars kind={kind} labels={labels} series={series} width={width} yMax={typeof y?.max === "number" ? y.max : undefined} />
      );
    table = [["", ...series.map((s) => s.name)], ...labels.map((label, i) => [label, ...series.map((s) => num(s.values[i]))])];
    legend = series.map((s, k) => ({ name: s.name, colour: colourOf(k, s.tone) }));
  }
  return (
    <div ref={setBox}>
      <ChartFrame title={text(block.title)} summary={text(block.summary)} table={table} legend={legend}>
        {drawing}
      </ChartFrame>
    </div>
  );
}

function Sparkline({ trend, colour }: { trend: number[]; colour: string }) {
  const [lo, hi] = extentOf(trend) ?? [0, 0];
  const sy = scaleLinear().domain([lo, hi === lo ? lo + 1 : hi]).range([23, 3]);
  const points = trend.map((v, i) => [pointX(i, trend.length, 0, 110), sy(v)] as [number, number]);
  return (
    <svg width={110} height={26} className="qv-bk-svg" aria-hidden="true">
      <path d={d3line()(points) ?? ""} fill="none" stroke={colour} strokeWidth={1.8} />
    </svg>
  );
}

function TableBlock({ block }: { block: MessageBlock }) {
  const ws = useWorkspace();
  const columns = rows(block.columns);
  const [sort, setSort] = useState<{ key: string; up: boolean } | null>(null);
  const [all, setAll] = useState(false);
  let data = rows(block.rows);
  if (sort) data = [...data].sort((a, b) => (sort.up ? 1 : -1) * compareCells(a[sort.key], b[sort.key]));
  const shown = all ? data : data.slice(0, 10);
  const align = (c: Row) => text(c.align) || (["number", "currency", "percent"].includes(text(c.format)) ? "right" : "left");
  const cell = (c: Row, value: unknown): ReactNode => {
    if (value === undefined || value === null) return "";
    const format = text(c.format);
    if (format === "person") return ws.displayName(text(value));
    if (typeof value === "number") {
      if (format === "percent") return `${locale(value)}%`;
      if (format === "currency") return value.toLocaleString(undefined, { style: "currency", currency: "USD", maximumFractionDigits: 0 });
      return locale(value);
    }
    if (format === "status") return <span className={`qv-bk-pill qv-bk-pill--${statusTone(text(value))}`}>{text(value)}</span>;
    return text(value);
  };
  return (
    <div className="qv-bk-tablewrap">
      {block.caption ? <div className="qv-bk-hint">{text(block.caption)}</div> : null}
      <table className="qv-bk-table">
        <thead>
          <tr>
            {columns.map((c) => {
              const key = text(c.key);
              const sorted = sort?.key === key;
              return (
                <th key={key} style={{ textAlign: align(c) as "left" | "right" }} aria-sort={sorted ? (sort!.up ? "ascending" : "descending") : undefined}>
                  {block.sortable ? (
                    <button type="button" className="qv-bk-th" onClick={() => setSort(sorted ? { key, up: !sort!.up } : { key, up: true })}>
                      {text(c.label)}
                      {sorted ? (sort!.up ? " ↑" : " ↓") : ""}
                    </button>
                  ) : (
                    text(c.label)
                  )}
                </th>
              );
            })}
          </tr>
        </thead>
        <tbody>
          {shown.map((row, r) => (
            <tr key={r}>
              {columns.map((c) => (
                <td key={text(c.key)} style={{ textAlign: align(c) as "left" | "right" }} className={align(c) === "right" ? "qv-bk-num" : undefined}>
                  {cell(c, row[text(c.key)])}
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
      {data.length > 10 ? (
        <div className="qv-bk-hint">
          {all ? data.length : 10} of {data.length}{" "}
          <button type="button" className="qv-bk-link" onClick={() => setAll(!all)}>
            {all ? "Show fewer" : "Show all"}
          </button>
        </div>
      ) : null}
    </div>
  );
}

function GaugeBlock({ block }: { block: MessageBlock }) {
  const value = num(block.value);
  const min = num(block.min);
  const max = block.max === undefined ? 100 : num(block.max);
  const fraction = gaugeFraction(value, min, max);
  const band = rows(block.bands).find((b) => num(b.to) >= value);
  const colour = band ? colourOf(0, band.tone) : "var(--bk-c5)";
  const label = text(block.label);
  const ring = d3arc<unknown>().innerRadius(68).outerRadius(80).cornerRadius(6);
  const start = -Math.PI / 2;
  return (
    <ChartFrame
      title={label}
      summary={text(block.summary) || `${label}: ${value}`}
      table={[["", "Value"], [label, value], ["Range", `${min} to ${max}`]]}
      legend={[]}
    >
      <svg viewBox="0 0 180 104" width={180} height={104} style={{ maxWidth: 200 }} role="meter" aria-valuenow={value} aria-valuemin={min} aria-valuemax={max} className="qv-bk-svg">
        <g transform="translate(90,94)">
          <path d={ring({ startAngle: start, endAngle: Math.PI / 2 } as never) ?? ""} fill="var(--surface-sunken, #eee)" />
          {fraction > 0 ? <path d={ring({ startAngle: start, endAngle: start + Math.PI * fraction } as never) ?? ""} fill={colour} /> : null}
        </g>
        <text x={90} y={80} textAnchor="middle" fontWeight={600} fontSize={20}>
          {locale(value)}
        </text>
      </svg>
    </ChartFrame>
  );
}

function HeatmapBlock({ block }: { block: MessageBlock }) {
  const days = rows(block.days)
    .map((d) => ({ date: text(d.date), value: num(d.value) }))
    .sort((a, b) => a.date.localeCompare(b.date));
  const max = Math.max(1, extentOf(days.map((d) => d.value))?.[1] ?? 0);
  const label = text(block.label);
  const lead = days[0] ? heatLead(days[0].date) : 0;
  return (
    <ChartFrame title={label} summary={`${label}: ${days.length} days, up to ${max} a day`} table={[["Day", "Value"], ...days.map((d) => [d.date, d.value])]} legend={[]}>
      <div className="qv-bk-heat">
        {Array.from({ length: lead }, (_, i) => (
          <span key={`h${i}`} className="qv-bk-heat__cell qv-bk-heat__cell--hidden" />
        ))}
        {days.map((d) => (
          <span key={d.date} className="qv-bk-heat__cell" title={`${d.date}: ${d.value}`} style={{ background: `var(--bk-heat${heatLevel(d.value, max)})` }} />
        ))}
      </div>
    </ChartFrame>
  );
}

const MONTH_DAY = new Intl.DateTimeFormat(undefined, { month: "short", day: "numeric", timeZone: "UTC" });
const DAY = 86_400_000;

function TimelineBlock({ block }: { block: MessageBlock }) {
  const items = rows(block.items).map((i): Row & { s: number; e: number } => ({ ...i, s: Date.parse(`${text(i.start)}T00:00:00Z`), e: Date.parse(`${text(i.end)}T00:00:00Z`) }));
  const valid = items.filter((i) => Number.isFinite(i.s) && Number.isFinite(i.e));
  if (valid.length === 0) return null;
  const first = extentOf(valid.map((i) => i.s))![0];
  const last = extentOf(valid.map((i) => i.e))![1] + DAY;
  const range = last - first;
  return (
    <div className="qv-bk-timeline">
      {block.title ? <div className="qv-bk-title">{text(block.title)}</div> : null}
      {valid.map((item, index) => (
        <div key={index} className="qv-bk-timeline__row">
          <span>{text(item.label)}</span>
          <span className="qv-bk-track">
            <span
              className="qv-bk-track__bar"
              title={`${text(item.start)} to ${text(item.end)}`}
              style={{
                left: `${((item.s - first) / range) * 100}%`,
                width: `${((item.e + DAY - item.s) / range) * 100}%`,
                background: colourOf(index, item.tone),
                opacity: item.state === "done" ? 0.55 : 1,
              }}
            />
          </span>
        </div>
      ))}
      <div className="qv-bk-timeline__axis qv-bk-hint">
        <span>{MONTH_DAY.format(first)}</span>
        <span>{MONTH_DAY.format(first + range / 2)}</span>
        <span>{MONTH_DAY.format(last - DAY)}</span>
      </div>
    </div>
  );
}

export const DATA_TYPES = new Set(["chart", "table", "gauge", "heatmap", "timeline", "stat", "progress", "leaderboard", "funnel", "comparison"]);

/** Draws a data block. */
export function DataBlock({ block }: { block: MessageBlock }): ReactNode {
  const ws = useWorkspace();
  switch (block.type) {
    case "chart":
      return <ChartBlock block={block} />;
    case "table":
      return <TableBlock block={block} />;
    case "gauge":
      return <GaugeBlock block={block} />;
    case "heatmap":
      return <HeatmapBlock block={block} />;
    case "timeline":
      return <TimelineBlock block={block} />;
    case "stat":
      return (
        <div className="qv-bk-stats">
          {rows(block.stats).map((stat, i) => {
            const delta = record(stat.delta);
            const good = delta ? text(delta.direction) === (text(delta.good) || "up") : true;
            const trend = bounded(stat.trend).map(num);
            const colour = stat.tone ? colourOf(0, stat.tone) : delta ? (good ? "var(--bk-success)" : "var(--bk-danger)") : "var(--bk-c1)";
            return (
              <div key={i} className="qv-bk-stat">
                <div className="qv-bk-hint">{text(stat.label)}</div>
                <div className="qv-bk-stat__value">
                  {text(stat.value)} {stat.unit ? <span className="qv-bk-hint">{text(stat.unit)}</span> : null}
                </div>
                {delta ? (
                  <div className={good ? "qv-bk-good" : "qv-bk-bad"}>
                    {delta.direction === "down" ? "▼" : "▲"} {text(delta.value)}
                  </div>
                ) : null}
                {trend.length >= 2 ? <Sparkline trend={trend} colour={colour} /> : null}
              </div>
            );
          })}
        </div>
      );
    case "progress":
      return (
        <div className="qv-bk-progress">
          {block.title ? <div className="qv-bk-title">{text(block.title)}</div> : null}
          {rows(block.items).map((item, i) => {
            const p = Math.min(100, Math.max(0, (num(item.value) / (item.max === undefined ? 100 : num(item.max) || 1)) * 100));
            return (
              <div key={i} className="qv-bk-meter" role="meter" aria-valuenow={Math.round(p)} aria-valuemin={0} aria-valuemax={100} aria-label={text(item.label)}>
                <span>{text(item.label)}</span>
                <span className="qv-bk-track">
                  <span className="qv-bk-track__bar" style={{ width: `${p}%`, background: colourOf(i, item.tone) }} />
                </span>
                <span className="qv-bk-num">{Math.round(p)}%</span>
              </div>
            );
          })}
        </div>
      );
    case "leaderboard": {
      const list2 = rows(block.rows).sort((a, b) => num(b.value) - num(a.value));
      const max = Math.max(1, ...list2.map((r) => num(r.value)));
      return (
        <div className="qv-bk-progress">
          {block.title ? <div className="qv-bk-title">{text(block.title)}</div> : null}
          {list2.map((row, i) => (
            <div key={i} className="qv-bk-meter">
              <span>
                <span className="qv-bk-hint">{i + 1}</span> {row.person ? ws.displayName(text(row.person)) : text(row.label)}
              </span>
              <span className="qv-bk-track">
                <span className="qv-bk-track__bar" style={{ width: `${(num(row.value) / max) * 100}%`, background: "var(--bk-c2)" }} />
              </span>
              <span className="qv-bk-num">
                {locale(num(row.value))}
                {block.unit ? ` ${text(block.unit)}` : ""}
              </span>
            </div>
          ))}
        </div>
      );
    }
    case "funnel": {
      const stages = rows(block.stages);
      const base = Math.max(1, num(stages[0]?.value));
      return (
        <div className="qv-bk-progress">
          {block.title ? <div className="qv-bk-title">{text(block.title)}</div> : null}
          {stages.map((stage, i) => (
            <div key={i} className="qv-bk-meter">
              <span>{text(stage.label)}</span>
              <span className="qv-bk-track">
                <span className="qv-bk-track__bar" style={{ width: `${Math.max(2, (num(stage.value) / base) * 100)}%`, opacity: 1 - 0.1 * i, background: "var(--bk-c1)" }} />
              </span>
              <span className="qv-bk-num">
                {locale(num(stage.value))}
                {i > 0 ? ` · ${Math.round((num(stage.value) / Math.max(num(stages[i - 1]!.value), 1)) * 100)}%` : ""}
              </span>
            </div>
          ))}
        </div>
      );
    }
    case "comparison":
      return (
        <div className="qv-bk-compare">
          {block.title ? <div className="qv-bk-title">{text(block.title)}</div> : null}
          {rows(block.items).map((item, i) => {
            const change = comparisonChange(num(item.before), num(item.after), text(item.good) || "up");
            const unit = item.unit ? ` ${text(item.unit)}` : "";
            return (
              <div key={i} className="qv-bk-compare__row">
                <span>{text(item.label)}</span>
                <span className="qv-bk-hint">
                  {locale(num(item.before))}
                  {unit}
                </span>
                <strong>
                  → {locale(num(item.after))}
                  {unit}
                </strong>
                <span className={change.good ? "qv-bk-good" : "qv-bk-bad"}>{change.text}</span>
              </div>
            );
          })}
        </div>
      );
    default:
      return null;
  }
}
