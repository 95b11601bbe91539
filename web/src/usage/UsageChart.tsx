import { useState, type KeyboardEvent } from "react";
import { useElementWidth } from "../ui";
import {
  barPath,
  CHART_BOTTOM,
  CHART_HEIGHT,
  CHART_LABEL_Y,
  CHART_LEFT,
  dayLabels,
  longDay,
  scaleTop,
  slotsFor,
  valueText,
  yOf,
  type ChartMetric,
} from "./chartScale";
import { formatSeconds, formatUsd } from "./format";
import type { UsageDay } from "./usageApi";

const valueOf = (metric: ChartMetric, day: UsageDay) => (metric === "cost" ? day.costUsd : metric === "runs" ? day.runs : day.seconds);
const TIP_MARGIN = 90;

/** The daily bars of one metric, with the largest day's value and a tip for the chosen day. */
export function UsageChart({ days, metric, label }: { days: readonly UsageDay[]; metric: ChartMetric; label: string }) {
  const [box, setBox] = useState<HTMLDivElement | null>(null);
  const width = useElementWidth(box, 640);
  const [selected, setSelected] = useState<number | null>(null);
  const values = days.map((d) => valueOf(metric, d));
  const largest = values.reduce((a, b) => Math.max(a, b), 0);
  const top = scaleTop(metric, largest);
  const { slot, bar } = slotsFor(width, days.length);
  const peak = largest > 0 ? values.indexOf(largest) : -1;
  const barX = (i: number) => CHART_LEFT + i * slot + (slot - bar) / 2;
  const labels = dayLabels(days.map((d) => d.day));

  const onKeyDown = (event: KeyboardEvent) => {
    if (days.length === 0) return;
    const last = days.length - 1;
    let next: number | null = null;
    if (event.key === "ArrowRight") next = Math.min(last, (selected ?? last) + 1);
    else if (event.key === "ArrowLeft") next = Math.max(0, (selected ?? last) - 1);
    else if (event.key === "Home") next = 0;
    else if (event.key === "End") next = last;
    else if (event.key === "Escape" && selected !== null) {
      setSelected(null);
      event.preventDefault();
      return;
    }
    if (next === null) return;
    event.preventDefault();
    setSelected(next);
  };

  const onPointerMove = (event: React.PointerEvent<SVGSVGElement>) => {
    const rect = event.currentTarget.getBoundingClientRect();
    const x = event.clientX - rect.left - CHART_LEFT;
    const index = Math.floor(x / slot);
    setSelected(index >= 0 && index < days.length ? index : null);
  };

  const chosen = selected !== null ? days[selected] : undefined;
  const peakAnchor = peak === days.length - 1 && slot < 40 ? "end" : peak === 0 && slot < 40 ? "start" : "middle";

  return (
    <div ref={setBox} className="us-chart">
      <svg
        className="us-chart__svg"
        width={width}
        height={CHART_HEIGHT}
        role="img"
        tabIndex={0}
        aria-label={`${label}, each day. Use the arrow keys for each day's numbers.`}
        onFocus={() => setSelected((s) => (s === null && days.length > 0 ? days.length - 1 : s))}
        onBlur={() => setSelected(null)}
        onKeyDown={onKeyDown}
        onPointerMove={onPointerMove}
        onPointerLeave={() => setSelected(null)}
      >
        {[0, top / 2, top].map((tick) => (
          <g key={tick} className="us-chart__grid">
            <line x1={CHART_LEFT} x2={width - 4} y1={yOf(tick, top)} y2={yOf(tick, top)} />
            <text x={36} y={yOf(tick, top) + 4} textAnchor="end">
              {valueText(metric, tick)}
            </text>
          </g>
        ))}
        {values.map((value, i) =>
          value > 0 ? (
            <path
              key={days[i]!.day}
              className={i === selected ? "us-chart__bar us-chart__bar--on" : "us-chart__bar"}
              d={barPath(barX(i), Math.min(yOf(value, top), CHART_BOTTOM - 1), bar)}
            />
          ) : null,
        )}
        {peak >= 0 ? (
          <text
            className="us-chart__peak"
            x={peakAnchor === "end" ? barX(peak) + bar : peakAnchor === "start" ? barX(peak) : barX(peak) + bar / 2}
            y={Math.min(yOf(largest, top), CHART_BOTTOM - 1) - 6}
            textAnchor={peakAnchor}
          >
            {valueText(metric, largest)}
          </text>
        ) : null}
        {labels.map((l) => (
          <text
            key={l.index}
            className="us-chart__day"
            x={l.anchor === "start" ? CHART_LEFT + l.index * slot : l.anchor === "end" ? CHART_LEFT + (l.index + 1) * slot : CHART_LEFT + (l.index + 0.5) * slot}
            y={CHART_LABEL_Y}
            textAnchor={l.anchor}
          >
            {l.text}
          </text>
        ))}
      </svg>
      {chosen ? (
        <div
          className="us-chart__tip"
          role="status"
          style={{ left: Math.max(TIP_MARGIN, Math.min(width - TIP_MARGIN, barX(selected!) + bar / 2)), top: Math.max(0, yOf(valueOf(metric, chosen), top) - 64) }}
        >
          <b>{valueText(metric, valueOf(metric, chosen))}</b>
          <span>{longDay(chosen.day)}</span>
          <span>
            {[`${chosen.runs} ${chosen.runs === 1 ? "run" : "runs"}`, formatSeconds(chosen.seconds), formatUsd(chosen.costUsd)].join(" · ")}
            {chosen.unpriced > 0 ? ` · ${chosen.unpriced} without a cost` : ""}
          </span>
        </div>
      ) : null}
    </div>
  );
}
