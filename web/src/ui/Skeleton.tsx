import { useEffect, useState, type CSSProperties } from "react";

/** Line widths of a row's text, as fractions of the row; 0 means no second line. */
const skeletonLineWidths: ReadonlyArray<readonly [number, number]> = [
  [0.86, 0.52],
  [0.64, 0],
  [0.92, 0.38],
  [0.48, 0],
  [0.78, 0.6],
  [0.58, 0],
];

/** Name-bar widths in pixels. */
const skeletonNameWidths: readonly number[] = [112, 86, 132, 98, 120, 76];

/** Quick loads never flash placeholders: nothing shows for this long. */
const SKELETON_DELAY_MS = 150;

function barWidth(width: number): string {
  return width <= 1 ? `${Math.round(width * 1000) / 10}%` : `${width}px`;
}

function Bar({ width, height, style }: { width: number; height?: number; style?: CSSProperties }) {
  return <span className="sk-bar qv-skeleton" style={{ width: barWidth(width), height, ...style }} />;
}

function Row({ index }: { index: number }) {
  const [first, second] = skeletonLineWidths[index % 6];
  return (
    <li className="sk-row">
      <span className="sk-avatar qv-skeleton" />
      <span className="sk-row__body">
        <span className="sk-row__head">
          <Bar width={skeletonNameWidths[index % 6]} height={11} />
          <Bar width={34} height={9} />
        </span>
        <Bar width={first} />
        {second > 0 ? <Bar width={second} /> : null}
      </span>
    </li>
  );
}

function Card({ index }: { index: number }) {
  return (
    <li className="sk-card">
      <span className="sk-card__head">
        <Bar width={index % 2 === 1 ? 96 : 128} height={11} />
        <Bar width={52} height={9} />
      </span>
      <Row index={index} />
      <span className="sk-card__replies">
        <Row index={index + 1} />
      </span>
    </li>
  );
}

function Item({ index, shape }: { index: number; shape: string }) {
  const [first, second] = skeletonLineWidths[index % 6];
  return (
    <li className="sk-item">
      <span className={`sk-mark sk-mark--${shape} qv-skeleton`} />
      <span className="sk-item__body">
        <Bar width={Math.max(0.36, first)} />
        <Bar width={second || 0.3} />
      </span>
    </li>
  );
}

export interface SkeletonProps {
  shape?: "row" | "card" | (string & {});
  count?: number;
  label?: string;
}

/** Loading placeholders that wait 150 ms before they show. */
export function Skeleton({ shape = "row", count, label = "Loading" }: SkeletonProps) {
  const [visible, setVisible] = useState(false);
  useEffect(() => {
    const timer = setTimeout(() => setVisible(true), SKELETON_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);
  const total = count ?? (shape === "card" ? 3 : 6);
  const items = visible ? Array.from({ length: total }, (_, i) => i) : [];
  return (
    <ul className={`sk-list sk-list--${shape}`} role="status" aria-busy="true" aria-label={label}>
      {items.map((i) =>
        shape === "row" ? <Row key={i} index={i} /> : shape === "card" ? <Card key={i} index={i} /> : <Item key={i} index={i} shape={shape} />,
      )}
    </ul>
  );
}
