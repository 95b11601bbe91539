// The room icon set: 83 two-tone drawings on a 24 by 24 grid in the current colour.
// Each has a pale background shape, solid foreground shapes and, for some, strokes
// in one shared style. New icons go at the end: the first 25 are the basic set.
import type { ReactNode } from "react";

const PALE = 0.35;

function Bg({ d }: { d: string }) {
  return <path d={d} opacity={PALE} />;
}
function BgRect({ x, y, w, h, r }: { x: number; y: number; w: number; h: number; r: number }) {
  return <rect x={x} y={y} width={w} height={h} rx={r} opacity={PALE} />;
}
function BgCircle({ cx = 12, cy = 12, r = 9.5 }: { cx?: number; cy?: number; r?: number }) {
  return <circle cx={cx} cy={cy} r={r} opacity={PALE} />;
}
/** The rounded square most glyph-style icons sit on. */
function Tile() {
  return <rect x={2.5} y={2.5} width={19} height={19} rx={5.5} opacity={PALE} />;
}
function Fg({ d }: { d: string }) {
  return <path d={d} />;
}
function Box({ x, y, w, h, r = 0 }: { x: number; y: number; w: number; h: number; r?: number }) {
  return <rect x={x} y={y} width={w} height={h} rx={r} />;
}
function Dot({ cx, cy, r }: { cx: number; cy: number; r: number }) {
  return <circle cx={cx} cy={cy} r={r} />;
}
/** Outlined details: no fill, current colour, width 1.9, round ends and joins. */
function Line({ d }: { d: string }) {
  return <path d={d} fill="none" stroke="currentColor" strokeWidth={1.9} strokeLinecap="round" strokeLinejoin="round" />;
}

const CALENDAR = (
  <>
    <BgRect x={3} y={4.5} w={18} h={16.5} r={3.5} />
    <Fg d="M3 8a3.5 3.5 0 0 1 3.5-3.5h11A3.5 3.5 0 0 1 21 8v1.5H3z" />
    <Line d="M8 2.5v3.5M16 2.5v3.5" />
  </>
);

const ROOM_ICONS = {
  hash: (
    <>
      <Tile />
      <Line d="M10.2 6.8 8.8 17.2M15.2 6.8l-1.4 10.4M6.8 10.2h11M6.2 13.8h11" />
    </>
  ),
  megaphone: (
    <>
      <Bg d="M4 9h3.8L17 4v15.5L7.8 15H4a1.5 1.5 0 0 1-1.5-1.5v-3A1.5 1.5 0 0 1 4 9z" />
      <Fg d="M7 15.5h3.3l.9 4.2a1.3 1.3 0 0 1-1.3 1.6H9.3a1.3 1.3 0 0 1-1.3-1z" />
      <Line d="M20.5 9.5v5" />
    </>
  ),
  message: (
    <>
      <Bg d="M5 3.5h14a3 3 0 0 1 3 3v8.5a3 3 0 0 1-3 3h-6.5L7 21.5V18H5a3 3 0 0 1-3-3V6.5a3 3 0 0 1 3-3z" />
      <Dot cx={7.8} cy={10.8} r={1.45} />
      <Dot cx={12} cy={10.8} r={1.45} />
      <Dot cx={16.2} cy={10.8} r={1.45} />
    </>
  ),
  sparkles: (
    <>
      <Bg d="M10.5 2.5c.7 4.8 3 7.1 7.8 7.8-4.8.7-7.1 3-7.8 7.8-.7-4.8-3-7.1-7.8-7.8 4.8-.7 7.1-3 7.8-7.8z" />
      <Fg d="M10.5 6.6c.5 2.1 1.6 3.2 3.7 3.7-2.1.5-3.2 1.6-3.7 3.7-.5-2.1-1.6-3.2-3.7-3.7 2.1-.5 3.2-1.6 3.7-3.7z" />
      <Fg d="M18.5 14.5c.3 2 1.2 2.9 3 3.2-1.8.3-2.7 1.2-3 3.2-.3-2-1.2-2.9-3-3.2 1.8-.3 2.7-1.2 3-3.2z" />
      <Dot cx={19} cy={4.8} r={1.3} />
    </>
  ),
  rocket: (
    <>
      <Bg d="M12 2.5c3.4 2.4 5 5.9 5 10l-1.8 4H8.8L7 12.5c0-4.1 1.6-7.6 5-10z" />
      <Fg d="M7.2 11.8 4.5 14.6v3.6l4.2-2z" />
      <Fg d="M16.8 11.8l2.7 2.8v3.6l-4.2-2z" />
      <Dot cx={12} cy={9.3} r={1.9} />
      <Line d="M10.4 19.2 12 21.5l1.6-2.3" />
    </>
  ),
  code: (
    <>
      <Tile />
      <Line d="M8.8 8.5 5.8 12l3 3.5M15.2 8.5l3 3.5-3 3.5M13.1 7.2l-2.2 9.6" />
    </>
  ),
  terminal: (
    <>
      <BgRect x={2.5} y={4} w={19} h={16} r={3.5} />
      <Line d="M6.8 9.2 9.8 12l-3 2.8" />
      <Box x={12} y={14} w={5.5} h={1.9} r={0.95} />
    </>
  ),
  bug: (
    <>
      <Bg d="M12 6.5c3 0 5 2.4 5 6v2a5 5 0 0 1-10 0v-2c0-3.6 2-6 5-6z" />
      <Fg d="M8.6 8.2a3.4 3.4 0 0 1 6.8 0c-1-.6-2.1-.9-3.4-.9s-2.4.3-3.4.9z" />
      <Line d="M7 11.5H4.5M7 15H4.2M7.7 18.2l-2.3 1.6M17 11.5h2.5M17 15h2.8M16.3 18.2l2.3 1.6M12 10.2v9.3M10 4.6 9 3M14 4.6l1-1.6" />
    </>
  ),
  palette: (
    <>
      <Bg d="M12 2.5a9.5 9.5 0 0 0 0 19c1.3 0 2.1-.9 2.1-1.9 0-1.5-1.3-1.9-1.3-3.1 0-1 .8-1.7 1.8-1.7H17a4.5 4.5 0 0 0 4.5-4.5c0-4.3-4.3-7.8-9.5-7.8z" />
      <Dot cx={7.4} cy={11.2} r={1.6} />
      <Dot cx={9.9} cy={7} r={1.6} />
      <Dot cx={14.5} cy={6.9} r={1.6} />
      <Dot cx={17.6} cy={10.4} r={1.4} />
    </>
  ),
  pen: (
    <>
      <Bg d="M15.4 4.6l4 4L9.9 18.1l-5.2 1.2 1.2-5.2z" />
      <Fg d="M5.9 14.1l4 4-5.2 1.2z" />
      <Fg d="M15.4 4.6a1.5 1.5 0 0 1 2.1 0l1.9 1.9a1.5 1.5 0 0 1 0 2.1l-1.3 1.3-4-4z" />
      <Line d="M13 20.5h7.5" />
    </>
  ),
  chart: (
    <>
      <Tile />
      <Box x={6.4} y={12} w={3} h={6} r={1} />
      <Box x={10.5} y={7.5} w={3} h={10.5} r={1} />
      <Box x={14.6} y={10} w={3} h={8} r={1} />
    </>
  ),
  target: (
    <>
      <BgCircle />
      <circle cx={12} cy={12} r={5.6} fill="none" stroke="currentColor" strokeWidth={1.9} />
      <Dot cx={12} cy={12} r={2.2} />
    </>
  ),
  flask: (
    <>
      <Bg d="M9.2 3h5.6v6.2l5.3 9.2A1.8 1.8 0 0 1 18.5 21h-13a1.8 1.8 0 0 1-1.6-2.6l5.3-9.2z" />
      <Fg d="M6.9 14.5h10.2l2.5 3.9a1.8 1.8 0 0 1-1.6 2.6h-12a1.8 1.8 0 0 1-1.6-2.6z" />
      <Line d="M7.8 3h8.4" />
    </>
  ),
  book: (
    <>
      <Bg d="M6.5 2.5h13v15h-13A2.5 2.5 0 0 0 4 20V5a2.5 2.5 0 0 1 2.5-2.5z" />
      <Fg d="M6.6 17.3h12.9v4.2H6.6a2.1 2.1 0 0 1 0-4.2z" />
      <Line d="M8.8 7.2h7M8.8 10.6h4.6" />
    </>
  ),
  lightbulb: (
    <>
      <Bg d="M12 2.5a7 7 0 0 1 4 12.7V17H8v-1.8A7 7 0 0 1 12 2.5z" />
      <Fg d="M8.5 18.2h7v1.3a2 2 0 0 1-2 2h-3a2 2 0 0 1-2-2z" />
      <Line d="M10.2 11.2l1.8 1.8 1.8-1.8M12 13v3.5" />
    </>
  ),
  briefcase: (
    <>
      <BgRect x={2.5} y={7} w={19} h={13} r={3} />
      <Line d="M9 7V5.6A1.6 1.6 0 0 1 10.6 4h2.8A1.6 1.6 0 0 1 15 5.6V7" />
      <Box x={2.5} y={12} w={19} h={1.8} />
      <Box x={10.3} y={10.5} w={3.4} h={4.6} r={1.2} />
    </>
  ),
  users: (
    <>
      <BgCircle cx={16.4} cy={7.8} r={3.1} />
      <Bg d="M12 19.5c0-3.1 2-5.3 4.5-5.3S21.5 16.4 21.5 19.5z" />
      <Dot cx={9} cy={8.3} r={3.6} />
      <Fg d="M2.5 20.5c0-3.7 2.9-6.2 6.5-6.2s6.5 2.5 6.5 6.2z" />
    </>
  ),
  calendar: (
    <>
      {CALENDAR}
      <Box x={7} y={12} w={4.2} h={4.2} r={1.1} />
    </>
  ),
  globe: (
    <>
      <BgCircle />
      <Line d="M12 2.8c-2.5 2.6-3.7 5.7-3.7 9.2s1.2 6.6 3.7 9.2M12 2.8c2.5 2.6 3.7 5.7 3.7 9.2s-1.2 6.6-3.7 9.2M3.2 9h17.6M3.2 15h17.6" />
    </>
  ),
  package: (
    <>
      <Bg d="M12 2.5l8.5 4.5v10L12 21.5 3.5 17V7z" />
      <Fg d="M12 2.5l8.5 4.5-8.5 4.5L3.5 7z" />
      <Line d="M12 11.5v9.5M7.8 4.8l8.4 4.5" />
    </>
  ),
  bolt: (
    <>
      <Tile />
      <Fg d="M13.3 4.5 7 13h4.6l-.9 6.5 6.3-8.6h-4.6z" />
    </>
  ),
  flag: (
    <>
      <Bg d="M5.5 4h13l-2.6 4.6L18.5 13h-13z" />
      <Fg d="M5.5 4h6.5v9H5.5z" />
      <Line d="M5.5 3v18.5" />
    </>
  ),
  shield: (
    <>
      <Bg d="M12 2.5l8 3v6c0 5-3.4 8.6-8 10-4.6-1.4-8-5-8-10v-6z" />
      <Line d="M8.5 12l2.5 2.5 4.5-5" />
    </>
  ),
  heart: (
    <>
      <Bg d="M12 20.5s-8.5-5-8.5-11A4.8 4.8 0 0 1 12 6.7a4.8 4.8 0 0 1 8.5 2.8c0 6-8.5 11-8.5 11z" />
      <Fg d="M12 16.6s-4.4-2.6-4.4-5.7a2.5 2.5 0 0 1 4.4-1.5 2.5 2.5 0 0 1 4.4 1.5c0 3.1-4.4 5.7-4.4 5.7z" />
    </>
  ),
  coffee: (
    <>
      <Bg d="M4 8h13v6a6 6 0 0 1-6 6h-1a6 6 0 0 1-6-6z" />
      <Line d="M17 10h1.4a2.5 2.5 0 0 1 0 5H17M8 2.8v2.4M11.5 2.8v2.4M15 2.8v2.4" />
      <Box x={3} y={19.7} w={15} h={1.8} r={0.9} />
    </>
  ),
  door: (
    <>
      <BgRect x={4.5} y={2.5} w={15} h={19} r={2} />
      <Fg d="M7 4.5l8.5-1.2v18.2L7 20z" />
      <Line d="M2.5 21.5h19" />
    </>
  ),
  home: (
    <>
      <Bg d="M3.5 11 12 4l8.5 7v8.5a2 2 0 0 1-2 2h-13a2 2 0 0 1-2-2z" />
      <Fg d="M9.5 21.5v-5.5a1 1 0 0 1 1-1h3a1 1 0 0 1 1 1v5.5z" />
      <Line d="M2 11.5 12 3l10 8.5" />
    </>
  ),
  building: (
    <>
      <BgRect x={4.5} y={2.5} w={15} h={19} r={2} />
      <Box x={7.5} y={6} w={3} h={2.6} r={0.6} />
      <Box x={13.5} y={6} w={3} h={2.6} r={0.6} />
      <Box x={7.5} y={10.6} w={3} h={2.6} r={0.6} />
      <Box x={13.5} y={10.6} w={3} h={2.6} r={0.6} />
      <Box x={10.3} y={16} w={3.4} h={5.5} r={0.8} />
    </>
  ),
  store: (
    <>
      <BgRect x={4} y={9.5} w={16} h={12} r={1.5} />
      <Fg d="M3 5.5 4.5 3h15L21 5.5v2.3a3 3 0 0 1-6 0 3 3 0 0 1-6 0 3 3 0 0 1-6 0z" />
      <Box x={10} y={14.5} w={4} h={7} r={0.8} />
    </>
  ),
  map: (
    <>
      <Bg d="M3 5.5 9 3l6 2.5L21 3v15.5L15 21l-6-2.5L3 21z" />
      <Fg d="M9 3l6 2.5V21l-6-2.5z" />
    </>
  ),
  compass: (
    <>
      <BgCircle />
      <Fg d="M16 8l-2.3 5.7L8 16l2.3-5.7z" />
    </>
  ),
  anchor: (
    <>
      <Tile />
      <Dot cx={12} cy={5.6} r={2.1} />
      <Line d="M12 7.7v11.8M5.8 13.2a6.2 6.2 0 0 0 12.4 0M9 10.6h6" />
    </>
  ),
  mountain: (
    <>
      <Bg d="M13.5 5 22 20H5z" />
      <Fg d="M8.2 10 14.3 20H2z" />
      <Dot cx={5.6} cy={5.8} r={1.9} />
    </>
  ),
  tree: (
    <>
      <BgCircle cx={12} cy={9} r={6.8} />
      <Box x={11} y={12.5} w={2} h={9} r={1} />
      <Line d="M12 15.8l2.8-2.6" />
    </>
  ),
  leaf: (
    <>
      <Bg d="M20 3.5c-9 0-15 4-15 11a5 5 0 0 0 1.4 3.5C13.5 18 20 12.5 20 3.5z" />
      <Line d="M3.5 20.5c3-5 6.5-8.5 11.5-11.5" />
    </>
  ),
  sun: (
    <>
      <BgCircle />
      <Dot cx={12} cy={12} r={4.3} />
      <Line d="M12 3.9v1.2M12 18.9v1.2M3.9 12h1.2M18.9 12h1.2M6.3 6.3l.8.8M16.9 16.9l.8.8M6.3 17.7l.8-.8M16.9 7.1l.8-.8" />
    </>
  ),
  moon: (
    <>
      <Tile />
      <Fg d="M14.2 5.2a7 7 0 1 0 4.6 11 5.6 5.6 0 0 1-4.6-11z" />
      <Dot cx={17.6} cy={7.2} r={1.1} />
    </>
  ),
  cloud: (
    <>
      <Bg d="M7 18.5a4.5 4.5 0 0 1-.6-9 6 6 0 0 1 11.5 1.5 3.8 3.8 0 0 1-.4 7.5z" />
      <Fg d="M7.2 19.5a3 3 0 0 1 0-6h10a3 3 0 0 1 0 6z" />
    </>
  ),
  snowflake: (
    <>
      <Tile />
      <Line d="M12 4.2v15.6M5.2 8.1l13.6 7.8M5.2 15.9l13.6-7.8M9.8 5.2 12 7l2.2-1.8M9.8 18.8 12 17l2.2 1.8" />
    </>
  ),
  flame: (
    <>
      <Bg d="M12 2.5c1 3.5 6.5 6 6.5 11.5a6.5 6.5 0 0 1-13 0c0-2.5 1.2-4.3 2.5-5.5.3 2 1.2 3 2.3 3.5C10 8.5 10.8 5 12 2.5z" />
      <Fg d="M12 12c.6 1.8 3 2.8 3 5.2a3 3 0 0 1-6 0c0-1.7 1.2-3.2 3-5.2z" />
    </>
  ),
  umbrella: (
    <>
      <Bg d="M2.5 12a9.5 9.5 0 0 1 19 0z" />
      <Fg d="M12 2.5c-2.2 2.4-3.2 5.6-3.2 9.5h6.4c0-3.9-1-7.1-3.2-9.5z" />
      <Line d="M12 12v6.6a2 2 0 0 1-4 0" />
    </>
  ),
  music: (
    <>
      <Tile />
      <Dot cx={8.3} cy={16.8} r={2.4} />
      <Dot cx={16.3} cy={15} r={2.4} />
      <Line d="M10.7 16.8V7l8-1.9V15" />
    </>
  ),
  headphones: (
    <>
      <Bg d="M3 13.5a9 9 0 0 1 18 0V17h-2.6v-3.5a6.4 6.4 0 0 0-12.8 0V17H3z" />
      <Box x={3} y={13} w={5} h={8} r={2.2} />
      <Box x={16} y={13} w={5} h={8} r={2.2} />
    </>
  ),
  mic: (
    <>
      <BgRect x={8.5} y={2.5} w={7} h={12} r={3.5} />
      <Fg d="M8.5 9h7v2a3.5 3.5 0 0 1-7 0z" />
      <Line d="M5.5 11a6.5 6.5 0 0 0 13 0M12 17.5v4M8.8 21.5h6.4" />
    </>
  ),
  camera: (
    <>
      <Bg d="M4.5 7h3L9 4.5h6L16.5 7h3a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2h-15a2 2 0 0 1-2-2V9a2 2 0 0 1 2-2z" />
      <Dot cx={12} cy={13.2} r={3.7} />
      <Dot cx={18.2} cy={9.9} r={0.95} />
    </>
  ),
  video: (
    <>
      <BgRect x={2.5} y={6} w={13} h={12} r={3} />
      <Fg d="M16.5 10.5l5-3v9l-5-3z" />
      <Dot cx={6.6} cy={9.6} r={1.3} />
    </>
  ),
  phone: (
    <>
      <BgRect x={6} y={2.5} w={12} h={19} r={3} />
      <Box x={10} y={4.5} w={4} h={1.5} r={0.75} />
      <Dot cx={12} cy={18.3} r={1.3} />
    </>
  ),
  mail: (
    <>
      <BgRect x={2.5} y={5} w={19} h={14} r={2.5} />
      <Line d="M3.8 6.8 12 13l8.2-6.2" />
    </>
  ),
  inbox: (
    <>
      <BgRect x={3} y={4} w={18} h={16} r={3.5} />
      <Fg d="M3 13h5.2l1.6 2.6h4.4l1.6-2.6H21v3.5a3.5 3.5 0 0 1-3.5 3.5h-11A3.5 3.5 0 0 1 3 16.5z" />
    </>
  ),
  bell: (
    <>
      <Bg d="M12 3.2a6 6 0 0 1 6 6v4l2 3.3H4l2-3.3v-4a6 6 0 0 1 6-6z" />
      <Fg d="M9.6 17.8h4.8a2.4 2.4 0 0 1-4.8 0z" />
      <Dot cx={12} cy={2.9} r={1.1} />
    </>
  ),
  gift: (
    <>
      <BgRect x={3.5} y={9} w={17} h={12} r={2} />
      <Box x={2.5} y={7} w={19} h={4} r={1.5} />
      <Box x={11} y={7} w={2} h={14} />
      <Line d="M12 7C10.5 4 7 3.5 7 5.7 7 7.2 10 7 12 7s5 .2 5-1.3C17 3.5 13.5 4 12 7z" />
    </>
  ),
  trophy: (
    <>
      <Bg d="M7 3h10v6a5 5 0 0 1-10 0z" />
      <Line d="M7 5H4.5v1.5A3 3 0 0 0 7 9.5M17 5h2.5v1.5A3 3 0 0 1 17 9.5" />
      <Box x={11} y={13.5} w={2} h={4.5} />
      <Box x={7.5} y={18} w={9} h={3} r={1} />
    </>
  ),
  star: (
    <>
      <Bg d="M12 2.5l2.9 6 6.6.9-4.8 4.6 1.2 6.5L12 17.4l-5.9 3.1 1.2-6.5L2.5 9.4l6.6-.9z" />
      <Fg d="M12 2.5v14.9l-5.9 3.1 1.2-6.5L2.5 9.4l6.6-.9z" />
    </>
  ),
  crown: (
    <>
      <Bg d="M3.2 7.5 7.6 11.5 12 4.8l4.4 6.7 4.4-4L19.5 18h-15z" />
      <Box x={4.5} y={17.5} w={15} h={3} r={1} />
      <Dot cx={3.2} cy={7.2} r={1.4} />
      <Dot cx={12} cy={4.4} r={1.4} />
      <Dot cx={20.8} cy={7.2} r={1.4} />
    </>
  ),
  diamond: (
    <>
      <Bg d="M7 3.5h10l4.5 5.5L12 21 2.5 9z" />
      <Fg d="M2.5 9h19L17 3.5H7z" />
      <Line d="M8.6 9 12 20.2M15.4 9 12 20.2" />
    </>
  ),
  tag: (
    <>
      <Bg d="M3 4.5A1.5 1.5 0 0 1 4.5 3h7.1a1.5 1.5 0 0 1 1.1.4l8 8a1.5 1.5 0 0 1 0 2.2l-7.1 7.1a1.5 1.5 0 0 1-2.2 0l-8-8a1.5 1.5 0 0 1-.4-1.1z" />
      <Dot cx={7.8} cy={7.8} r={1.9} />
    </>
  ),
  bookmark: (
    <>
      <Bg d="M7 3h10a1 1 0 0 1 1 1v17l-6-4-6 4V4a1 1 0 0 1 1-1z" />
      <Fg d="M7 3h10a1 1 0 0 1 1 1v4.5H6V4a1 1 0 0 1 1-1z" />
    </>
  ),
  folder: (
    <>
      <Bg d="M3 7a2.5 2.5 0 0 1 2.5-2.5h3.8l2.2 2.2h8A2.5 2.5 0 0 1 22 9.2v8.3a2.5 2.5 0 0 1-2.5 2.5h-14A2.5 2.5 0 0 1 3 17.5z" />
      <Fg d="M3 7a2.5 2.5 0 0 1 2.5-2.5h3.8l2.2 2.2H3z" />
      <Box x={3} y={9.6} w={19} h={1.8} r={0.9} />
    </>
  ),
  file: (
    <>
      <Bg d="M6.5 2.5H14l5.5 5.5v11a2.5 2.5 0 0 1-2.5 2.5H6.5A2.5 2.5 0 0 1 4 19V5a2.5 2.5 0 0 1 2.5-2.5z" />
      <Fg d="M14 2.5V6a2 2 0 0 0 2 2h3.5z" />
      <Line d="M8 12.5h8M8 16h5" />
    </>
  ),
  clipboard: (
    <>
      <BgRect x={4.5} y={4} w={15} h={17.5} r={2.5} />
      <Box x={8.5} y={2.5} w={7} h={3.8} r={1.3} />
      <Line d="M8.5 13.2l2.5 2.5 4.5-5" />
    </>
  ),
  archive: (
    <>
      <BgRect x={4} y={9} w={16} h={12} r={2} />
      <Box x={2.5} y={4} w={19} h={5} r={1.5} />
      <Line d="M10 13h4" />
    </>
  ),
  database: (
    <>
      <Bg d="M4.5 6c0-1.9 3.4-3.5 7.5-3.5s7.5 1.6 7.5 3.5v12c0 1.9-3.4 3.5-7.5 3.5S4.5 19.9 4.5 18z" />
      <Fg d="M4.5 6c0 1.9 3.4 3.5 7.5 3.5s7.5-1.6 7.5-3.5-3.4-3.5-7.5-3.5S4.5 4.1 4.5 6z" />
      <Line d="M4.5 12.2c0 1.9 3.4 3.5 7.5 3.5s7.5-1.6 7.5-3.5" />
    </>
  ),
  server: (
    <>
      <BgRect x={3} y={3} w={18} h={8} r={2.5} />
      <BgRect x={3} y={13} w={18} h={8} r={2.5} />
      <Dot cx={7} cy={7} r={1.3} />
      <Dot cx={7} cy={17} r={1.3} />
      <Line d="M11 7h6M11 17h6" />
    </>
  ),
  cpu: (
    <>
      <BgRect x={5} y={5} w={14} h={14} r={2.5} />
      <Box x={9} y={9} w={6} h={6} r={1.2} />
      <Line d="M9 2.5v2.5M15 2.5v2.5M9 19v2.5M15 19v2.5M2.5 9H5M2.5 15H5M19 9h2.5M19 15h2.5" />
    </>
  ),
  branch: (
    <>
      <Tile />
      <Line d="M7.5 8.2v7.6M16.5 10.2c0 3.6-3.2 4.6-8.2 5.8" />
      <Dot cx={7.5} cy={6.3} r={2.1} />
      <Dot cx={7.5} cy={17.7} r={2.1} />
      <Dot cx={16.5} cy={8.2} r={2.1} />
    </>
  ),
  robot: (
    <>
      <BgRect x={4} y={7} w={16} h={12.5} r={4} />
      <Dot cx={9} cy={12.6} r={1.7} />
      <Dot cx={15} cy={12.6} r={1.7} />
      <Dot cx={12} cy={3.4} r={1.4} />
      <Line d="M12 7V4.8M2.5 11.8v3.2M21.5 11.8v3.2M10 16.4h4" />
    </>
  ),
  puzzle: (
    <>
      <BgRect x={3.5} y={6.5} w={14} h={14} r={2} />
      <Dot cx={10.5} cy={5} r={2.6} />
      <Dot cx={19} cy={13.5} r={2.6} />
    </>
  ),
  wrench: (
    <>
      <Tile />
      <Fg d="M14.6 4.4a4.8 4.8 0 0 0-4.5 6.4l-5.6 5.6a2 2 0 0 0 2.8 2.8l5.6-5.6a4.8 4.8 0 0 0 6.4-4.5l-2.7 2.7-2.4-.5-.5-2.4 2.7-2.7a4.9 4.9 0 0 0-1.8.2z" />
    </>
  ),
  gear: (
    <>
      <BgCircle />
      <path
        fillRule="evenodd"
        d="M12 6.8a5.2 5.2 0 1 0 0 10.4 5.2 5.2 0 1 0 0-10.4z M12 9.9a2.1 2.1 0 1 1 0 4.2 2.1 2.1 0 1 1 0-4.2z"
      />
      <Line d="M12 2.8v2.2M12 19v2.2M2.8 12H5M19 12h2.2M5.5 5.5l1.6 1.6M16.9 16.9l1.6 1.6M5.5 18.5l1.6-1.6M16.9 7.1l1.6-1.6" />
    </>
  ),
  lock: (
    <>
      <BgRect x={4} y={10} w={16} h={11} r={3} />
      <Line d="M8 10V7.6a4 4 0 0 1 8 0V10" />
      <Dot cx={12} cy={14.8} r={1.8} />
      <Box x={11.2} y={15} w={1.6} h={3.3} r={0.8} />
    </>
  ),
  key: (
    <>
      <BgCircle cx={8} cy={15.5} r={5.5} />
      <Dot cx={8} cy={15.5} r={1.9} />
      <Line d="M11.9 11.6 20.5 3M17.2 6.3l2.5 2.5M14.8 8.7l2 2" />
    </>
  ),
  wallet: (
    <>
      <BgRect x={2.5} y={6} w={19} h={14} r={3} />
      <Fg d="M5 6l10.6-2.9A1.5 1.5 0 0 1 17.5 4.5V6z" />
      <Fg d="M15.5 10.5h6v5.5h-6a2.75 2.75 0 0 1 0-5.5z" />
    </>
  ),
  cart: (
    <>
      <Bg d="M6 6h14.5l-2 8.5H7.8z" />
      <Line d="M2.5 3.5h2.6l2.6 11h10.8" />
      <Dot cx={9} cy={19} r={1.8} />
      <Dot cx={17} cy={19} r={1.8} />
    </>
  ),
  receipt: (
    <>
      <Bg d="M5 2.5h14v19l-2.3-1.5-2.4 1.5-2.3-1.5-2.3 1.5-2.4-1.5L5 21.5z" />
      <Line d="M8.5 7.5h7M8.5 11h7M8.5 14.5h4" />
    </>
  ),
  upload: (
    <>
      <Tile />
      <Fg d="M12 4.8l4.8 5.2h-3v4.8h-3.6V10h-3z" />
      <Box x={6} y={16.6} w={12} h={2.2} r={1.1} />
    </>
  ),
  download: (
    <>
      <Tile />
      <Fg d="M12 15l4.8-5.2h-3V5h-3.6v4.8h-3z" />
      <Box x={6} y={16.6} w={12} h={2.2} r={1.1} />
    </>
  ),
  plane: (
    <>
      <Bg d="M12 8.6 21.5 13v2.2L12 12.6 2.5 15.2V13z" />
      <Bg d="M12 17.4l4 2.4v1.7l-4-1.1-4 1.1v-1.7z" />
      <Fg d="M12 2.5c.9 0 1.6 1.2 1.6 2.6v14.4c0 .9-.7 1.6-1.6 1.6s-1.6-.7-1.6-1.6V5.1c0-1.4.7-2.6 1.6-2.6z" />
    </>
  ),
  graduation: (
    <>
      <Bg d="M12 4 22 9l-10 5L2 9z" />
      <Fg d="M6.5 11.4v4.1c0 1.7 2.5 3.5 5.5 3.5s5.5-1.8 5.5-3.5v-4.1L12 14.2z" />
      <Line d="M20.2 10v5.5" />
    </>
  ),
  gamepad: (
    <>
      <Bg d="M7 7h10a5 5 0 0 1 5 5v2.5a3.5 3.5 0 0 1-6.3 2.1L14.5 15h-5l-1.2 1.6A3.5 3.5 0 0 1 2 14.5V12a5 5 0 0 1 5-5z" />
      <Line d="M7.4 9.8v4.4M5.2 12h4.4" />
      <Dot cx={15.4} cy={10.9} r={1.3} />
      <Dot cx={17.9} cy={13.3} r={1.3} />
    </>
  ),
  paw: (
    <>
      <Tile />
      <Fg d="M12 12c2.5 0 5 2.8 5 5.2 0 1.6-1.3 2.3-2.6 2.3-1 0-1.5-.5-2.4-.5s-1.4.5-2.4.5C8.3 19.5 7 18.8 7 17.2 7 14.8 9.5 12 12 12z" />
      <Dot cx={6.4} cy={10.6} r={1.8} />
      <Dot cx={9.4} cy={6.9} r={1.9} />
      <Dot cx={14.6} cy={6.9} r={1.9} />
      <Dot cx={17.6} cy={10.6} r={1.8} />
    </>
  ),
  hourglass: (
    <>
      <Bg d="M6 2.5h12v2.8a6 6 0 0 1-3 5.2L13.6 12l1.4 1.5a6 6 0 0 1 3 5.2v2.8H6v-2.8a6 6 0 0 1 3-5.2l1.4-1.5L9 10.5a6 6 0 0 1-3-5.2z" />
      <Fg d="M7.8 20.2h8.4a4 4 0 0 0-2.1-3.4L12 15.5l-2.1 1.3a4 4 0 0 0-2.1 3.4z" />
      <Line d="M4.5 2.5h15M4.5 21.5h15" />
    </>
  ),
  ruler: (
    <>
      <Bg d="M15.5 2.5l6 6L8.5 21.5l-6-6z" />
      <Line d="M13 5l2 2M10.5 7.5l1.4 1.4M8 10l2 2M5.5 12.5l1.4 1.4" />
    </>
  ),
  link: (
    <>
      <Tile />
      <Line d="M10.3 13.7a3.4 3.4 0 0 0 4.8 0l2.6-2.6a3.4 3.4 0 0 0-4.8-4.8l-.9.9M13.7 10.3a3.4 3.4 0 0 0-4.8 0l-2.6 2.6a3.4 3.4 0 0 0 4.8 4.8l.9-.9" />
    </>
  ),
} satisfies Record<string, ReactNode>;

export type RoomIconId = keyof typeof ROOM_ICONS;

export const ROOM_ICON_IDS = Object.keys(ROOM_ICONS) as RoomIconId[];

export const ROOM_ICON_LABELS: Record<RoomIconId, string> = {
  hash: "Hash",
  megaphone: "Announcements",
  message: "Chat",
  sparkles: "Ideas",
  rocket: "Launch",
  code: "Code",
  terminal: "Ops",
  bug: "Bugs",
  palette: "Design",
  pen: "Writing",
  chart: "Metrics",
  target: "Goals",
  flask: "Experiments",
  book: "Docs",
  lightbulb: "Thinking",
  briefcase: "Work",
  users: "People",
  calendar: "Events",
  globe: "Everyone",
  package: "Releases",
  bolt: "Alerts",
  flag: "Milestones",
  shield: "Security",
  heart: "Social",
  coffee: "Random",
  door: "Door",
  home: "Home",
  building: "Office",
  store: "Shop",
  map: "Map",
  compass: "Explore",
  anchor: "Anchor",
  mountain: "Mountain",
  tree: "Nature",
  leaf: "Growth",
  sun: "Morning",
  moon: "Night",
  cloud: "Cloud",
  snowflake: "Winter",
  flame: "Hot",
  umbrella: "Cover",
  music: "Music",
  headphones: "Listening",
  mic: "Podcast",
  camera: "Photos",
  video: "Video",
  phone: "Mobile",
  mail: "Email",
  inbox: "Inbox",
  bell: "Notices",
  gift: "Perks",
  trophy: "Wins",
  star: "Favourites",
  crown: "Leadership",
  diamond: "Premium",
  tag: "Labels",
  bookmark: "Saved",
  folder: "Files",
  file: "Notes",
  clipboard: "Tasks",
  archive: "Archive",
  database: "Data",
  server: "Infra",
  cpu: "Hardware",
  branch: "Git",
  robot: "Agents",
  puzzle: "Integrations",
  wrench: "Support",
  gear: "Settings",
  lock: "Private",
  key: "Access",
  wallet: "Finance",
  cart: "Sales",
  receipt: "Billing",
  upload: "Deploys",
  download: "Downloads",
  plane: "Travel",
  graduation: "Learning",
  gamepad: "Games",
  paw: "Pets",
  hourglass: "Deadlines",
  ruler: "Planning",
  link: "Links",
};

/** The icons every server with room icons accepts: everything before "door". */
export const BASIC_ROOM_ICON_IDS = ROOM_ICON_IDS.slice(0, ROOM_ICON_IDS.indexOf("door"));

export function roomIconId(icon: string | null | undefined): RoomIconId {
  return icon && Object.prototype.hasOwnProperty.call(ROOM_ICONS, icon) ? (icon as RoomIconId) : "hash";
}

export interface RoomIconProps {
  icon?: string | null;
  size?: number;
  className?: string;
}

export function RoomIcon({ icon, size = 18, className }: RoomIconProps) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="currentColor"
      aria-hidden="true"
      focusable="false"
      className={className}
    >
      {ROOM_ICONS[roomIconId(icon)]}
    </svg>
  );
}
