import { useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore, type PointerEvent as ReactPointerEvent } from "react";
import { ConfirmButton, Icon, type AnyIconName } from "../ui";
import { useWorkspace } from "../workspace/context";
import { DRAW_COLORS, DRAW_WIDTHS, memberColor, type DrawingBoard, type StrokeKind } from "./drawing";
import { drawStrokes, fitAspect, hitStroke, snapPoint } from "./drawGeometry";
import { firstName } from "./words";

export type DrawTool = "pen" | "line" | "arrow" | "rect" | "ellipse" | "eraser";

export interface Pen {
  color: number;
  size: number;
  tool: DrawTool;
}

export const WHITEBOARD_ASPECT = 1.6;

const TOOLS: { tool: DrawTool; name: string; key: string; icon: AnyIconName; shift?: string }[] = [
  { tool: "pen", name: "Pen", key: "P", icon: "pencil" },
  { tool: "line", name: "Line", key: "L", icon: "minus", shift: "straight, at 15° steps" },
  { tool: "arrow", name: "Arrow", key: "A", icon: "move-up-right", shift: "straight, at 15° steps" },
  { tool: "rect", name: "Rectangle", key: "R", icon: "square", shift: "a square" },
  { tool: "ellipse", name: "Ellipse", key: "O", icon: "circle", shift: "a circle" },
  { tool: "eraser", name: "Eraser", key: "E", icon: "eraser" },
];

export const toolTitle = (t: (typeof TOOLS)[number]) => `${t.name} (${t.key})${t.shift ? `. Hold Shift for ${t.shift}` : ""}`;

export interface DrawingCanvasProps {
  board: DrawingBoard;
  name: string;
  width: number;
  height: number;
  pen: Pen | null;
  label: string;
}

/** Paints a board and turns pointer gestures into board operations. */
export function DrawingCanvas({ board, name, width, height, pen, label }: DrawingCanvasProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const version = useSyncExternalStore(board.subscribe, board.getVersion);
  const gesture = useRef<{ pointer: number; id: string | null; from: { x: number; y: number }; start: { x: number; y: number }; tool: DrawTool } | null>(null);

  useLayoutEffect(() => {
    const el = canvas.current;
    const ctx = el?.getContext("2d");
    if (!el || !ctx) return;
    const ratio = window.devicePixelRatio || 1;
    let frame = 0;
    const paint = () => {
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      drawStrokes(ctx, name, board.strokes(name), width, height, Date.now());
      // Marks on screens fade: keep painting while some still do.
      if (name !== "wb" && board.prune()) frame = requestAnimationFrame(paint);
    };
    paint();
    return () => cancelAnimationFrame(frame);
  }, [board, name, width, height, version]);

  const at = (event: { clientX: number; clientY: number }) => {
    const rect = canvas.current!.getBoundingClientRect();
    return { x: ((event.clientX - rect.left) / rect.width) * 10000, y: ((event.clientY - rect.top) / rect.height) * 10000 };
  };
  const eraseAt = (x: number, y: number) => {
    const hit = hitStroke(board.strokes(name), x, y, (8 / Math.max(1, width)) * 10000, width / Math.max(1, height));
    if (hit) board.erase(name, [hit.id]);
  };

  const down = (event: ReactPointerEvent<HTMLCanvasElement>) => {
    if (!pen || event.button !== 0) return;
    const p = at(event);
    event.currentTarget.setPointerCapture?.(event.pointerId);
    if (pen.tool === "eraser") {
      eraseAt(p.x, p.y);
      gesture.current = { pointer: event.pointerId, id: null, from: p, start: { x: event.clientX, y: event.clientY }, tool: "eraser" };
      return;
    }
    const id = pen.tool === "pen" ? board.begin(name, pen.color, pen.size, p.x, p.y) : null;
    gesture.current = { pointer: event.pointerId, id, from: p, start: { x: event.clientX, y: event.clientY }, tool: pen.tool };
  };
  const move = (event: ReactPointerEvent<HTMLCanvasElement>) => {
    const g = gesture.current;
    if (!g || g.pointer !== event.pointerId || !pen) return;
    const native = event.nativeEvent as PointerEvent;
    const positions = typeof native.getCoalescedEvents === "function" ? native.getCoalescedEvents() : [];
    const list = positions.length ? positions : [native];
    if (g.tool === "pen") {
      if (g.id) for (const e of list) board.extend(g.id, at(e).x, at(e).y);
      return;
    }
    if (g.tool === "eraser") {
      for (const e of list) eraseAt(at(e).x, at(e).y);
      return;
    }
    let to = at(event);
    if (event.shiftKey) to = snapPoint(g.tool as StrokeKind, g.from, to, width / Math.max(1, height));
    if (!g.id) {
      if (Math.hypot(event.clientX - g.start.x, event.clientY - g.start.y) < 3) return;
      g.id = board.begin(name, pen.color, pen.size, g.from.x, g.from.y, g.tool as StrokeKind, to);
    } else board.reshape(g.id, to.x, to.y);
  };
  const up = (event: ReactPointerEvent<HTMLCanvasElement>) => {
    const g = gesture.current;
    if (!g || g.pointer !== event.pointerId) return;
    gesture.current = null;
    if (g.id) board.end(g.id);
  };

  const ratio = typeof window === "undefined" ? 1 : window.devicePixelRatio || 1;
  return (
    <canvas
      ref={canvas}
      className={pen ? `hw-canvas hw-canvas--${pen.tool === "eraser" ? "eraser" : "pen"}` : "hw-canvas hw-canvas--view"}
      role="img"
      aria-label={label}
      width={Math.round(width * ratio)}
      height={Math.round(height * ratio)}
      style={{ width, height }}
      onPointerDown={down}
      onPointerMove={move}
      onPointerUp={up}
      onPointerCancel={up}
    />
  );
}

function useSize(ref: React.RefObject<HTMLElement | null>) {
  const [size, setSize] = useState({ width: 0, height: 0 });
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const read = () => setSize({ width: el.clientWidth, height: el.clientHeight });
    read();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(read);
    observer.observe(el);
    return () => observer.disconnect();
  }, [ref]);
  return size;
}

const typing = (target: EventTarget | null) =>
  target instanceof HTMLElement && (target.isContentEditable || target.tagName === "INPUT" || target.tagName === "TEXTAREA" || target.tagName === "SELECT");

/** The whiteboard with its tools, in the share area while it is out. */
export function WhiteboardPanel({ board, drawing, keys }: { board: DrawingBoard; drawing: boolean; keys: Document }) {
  const ws = useWorkspace();
  useSyncExternalStore(board.subscribe, board.getVersion);
  const [pen, setPen] = useState<Pen>({ color: 0, size: 48, tool: "pen" });
  const page = useRef<HTMLDivElement>(null);
  const size = useSize(page);
  const fit = fitAspect(size.width, size.height, WHITEBOARD_ASPECT);
  const empty = !board.hasStrokes("wb");
  const opener = board.openedBy && board.openedBy !== ws.me.id ? `${firstName(ws.displayName(board.openedBy))} brought out the whiteboard` : undefined;

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (typing(event.target)) return;
      if ((event.ctrlKey || event.metaKey) && !event.shiftKey && event.key.toLowerCase() === "z") {
        event.preventDefault();
        board.undo("wb");
        return;
      }
      if (!drawing || event.ctrlKey || event.metaKey || event.altKey || event.repeat) return;
      const tool = TOOLS.find((t) => t.key.toLowerCase() === event.key.toLowerCase());
      if (tool) setPen((p) => ({ ...p, tool: tool.tool }));
    };
    keys.addEventListener("keydown", onKey);
    return () => keys.removeEventListener("keydown", onKey);
  }, [board, drawing, keys]);

  return (
    <div className="hw-wb">
      <div className="hw-wb__bar">
        <span className="hw-wb__title" title={opener}>
          Whiteboard
        </span>
        {drawing ? (
          <>
            <div className="hw-wb__swatches" role="radiogroup" aria-label="Colour">
              {DRAW_COLORS.slice(0, 7).map((c, i) => (
                <button
                  key={c.name}
                  type="button"
                  role="radio"
                  aria-checked={pen.tool !== "eraser" && pen.color === i}
                  aria-label={c.name}
                  title={c.name}
                  className="hw-wb__swatch"
                  style={{ background: c.hex }}
                  onClick={() => setPen((p) => ({ ...p, color: i, tool: p.tool === "eraser" ? "pen" : p.tool }))}
                />
              ))}
            </div>
            <div className="hw-wb__sizes" role="radiogroup" aria-label="Size">
              {DRAW_WIDTHS.map((w, i) => (
                <button
                  key={w.name}
                  type="button"
                  role="radio"
                  aria-checked={pen.size === w.size}
                  aria-label={w.name}
                  title={w.name}
                  className="hw-wb__size"
                  onClick={() => setPen((p) => ({ ...p, size: w.size, tool: p.tool === "eraser" ? "pen" : p.tool }))}
                >
                  <i style={{ width: 4 + i * 4, height: 4 + i * 4 }} />
                </button>
              ))}
            </div>
            <button type="button" className="hw-wb__btn" title="Undo what you last did (⌘Z)" aria-label="Undo what you last did (⌘Z)" onClick={() => board.undo("wb")}>
              <Icon name="undo-2" size={14} />
            </button>
          </>
        ) : null}
        <span className="hw-wb__end">
          <ConfirmButton size="sm" variant="secondary" confirmLabel="Clear for everyone?" disabled={empty} onConfirm={() => board.clear("wb")}>
            Clear
          </ConfirmButton>
          <button type="button" className="hw-wb__btn" title="Put the whiteboard away, for everyone. What's on it stays until it's cleared." aria-label="Put the whiteboard away, for everyone. What's on it stays until it's cleared." onClick={() => board.setOpen(false)}>
            <Icon name="x" size={14} />
          </button>
        </span>
      </div>
      <div className="hw-wb__main">
        {drawing ? (
          <div className="hw-wb__tools" role="radiogroup" aria-label="Tools">
            {TOOLS.map((t) => (
              <button key={t.tool} type="button" role="radio" aria-checked={pen.tool === t.tool} title={toolTitle(t)} aria-label={toolTitle(t)} className="hw-wb__tool" onClick={() => setPen((p) => ({ ...p, tool: t.tool }))}>
                <Icon name={t.icon} size={15} />
              </button>
            ))}
          </div>
        ) : null}
        <div className="hw-wb__page" ref={page}>
          {fit.width > 0 ? (
            <div className="hw-wb__sheet" style={{ left: fit.x, top: fit.y, width: fit.width, height: fit.height }}>
              <DrawingCanvas board={board} name="wb" width={fit.width} height={fit.height} pen={drawing ? pen : null} label="Whiteboard" />
              {empty ? <p className="hw-wb__hint">{drawing ? "Draw here. Everyone in the huddle sees it as you draw." : "Nothing on the whiteboard yet."}</p> : null}
            </div>
          ) : null}
        </div>
      </div>
    </div>
  );
}

/**
 * Marks over a shared screen: a canvas fitted to the picture, and, when drawing is offered, a pen
 * in the member's own colour. Marks fade a few seconds after they end.
 */
export function ScreenDrawing({ board, sid, label, drawing, holding, onHold }: { board: DrawingBoard; sid: string; label: string; drawing: boolean; holding: Pen | null; onHold: (pen: Pen | null) => void }) {
  const ws = useWorkspace();
  const box = useRef<HTMLDivElement>(null);
  const size = useSize(box);
  const [aspect, setAspect] = useState(16 / 9);
  useEffect(() => {
    const video = box.current?.parentElement?.querySelector("video");
    if (!video) return;
    const read = () => video.videoWidth > 0 && video.videoHeight > 0 && setAspect(video.videoWidth / video.videoHeight);
    read();
    video.addEventListener("loadedmetadata", read);
    video.addEventListener("resize", read);
    return () => {
      video.removeEventListener("loadedmetadata", read);
      video.removeEventListener("resize", read);
    };
  }, []);
  useEffect(() => {
    if (!holding) return;
    const onKey = (event: KeyboardEvent) => event.key === "Escape" && onHold(null);
    const doc = box.current?.ownerDocument ?? document;
    doc.addEventListener("keydown", onKey);
    return () => doc.removeEventListener("keydown", onKey);
  }, [holding, onHold]);
  const fit = fitAspect(size.width, size.height, aspect);
  return (
    <div className="hw-marks" ref={box}>
      {fit.width > 0 ? (
        <div className="hw-marks__sheet" style={{ left: fit.x, top: fit.y, width: fit.width, height: fit.height }}>
          <DrawingCanvas board={board} name={`screen:${sid}`} width={fit.width} height={fit.height} pen={holding} label={`Drawings on ${label}`} />
        </div>
      ) : null}
      {drawing ? (
        <div className="hw-marks__tools">
          {holding ? (
            <>
              {DRAW_COLORS.slice(1).map((c, i) => (
                <button
                  key={c.name}
                  type="button"
                  aria-label={c.name}
                  title={c.name}
                  aria-pressed={holding.color === i + 1}
                  className="hw-wb__swatch"
                  style={{ background: c.hex }}
                  onClick={() => onHold({ ...holding, color: i + 1 })}
                />
              ))}
              <button type="button" className="hw-screen__tool hw-marks__done" title="Stop drawing (Esc)" onClick={() => onHold(null)}>
                Done
              </button>
            </>
          ) : (
            <button type="button" className="hw-screen__tool hw-marks__draw" title={`Draw on ${label}: marks fade after a few seconds`} onClick={() => onHold({ color: memberColor(ws.me.id), size: 48, tool: "pen" })}>
              <Icon name="pencil" size={14} /> Draw
            </button>
          )}
        </div>
      ) : null}
    </div>
  );
}
