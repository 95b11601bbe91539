import { useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore, type MouseEvent as ReactMouseEvent, type PointerEvent as ReactPointerEvent } from "react";
import { errorText } from "../api/errors";
import { Button, ConfirmButton, Icon, useEscapeLayer, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { DRAW_COLORS, DRAW_WIDTHS, memberColor, placementOf, type DrawingBoard, type Placement, type Stroke, type StrokeKind } from "./drawing";
import { TEXT_FONT, drawStrokes, fitAspect, hitStroke, moveBy, resizeTo, snapPoint, strokeBounds, textSize, type Bounds, type Handle } from "./drawGeometry";
import { WHITEBOARD_TOOLS, boardKey, grabTarget, hoverCursor, paintSelection, saveWhiteboardPicture, toolTitle, type DrawTool } from "./whiteboardTools";
import { firstName } from "./words";


export interface Pen {
  color: number;
  size: number;
  tool: DrawTool;
}

const WHITEBOARD_ASPECT = 1.6;


export interface DrawingCanvasProps {
  board: DrawingBoard;
  name: string;
  width: number;
  height: number;
  pen: Pen | null;
  label: string;
  /** The select tool's stroke, and how the canvas changes it. */
  selected?: string | null;
  onSelect?: (id: string | null) => void;
  /** The text tool: a press on an empty spot, and a finished text to retype. */
  onTextAt?: (x: number, y: number) => void;
  onEditText?: (stroke: Stroke) => void;
  /** A stroke not painted (the text being retyped). */
  hiding?: string | null;
  /** Who drew a mark ("You" or a first name), for the name tags on screen boards. */
  nameOf?: (by: string) => string;
}

interface Gesture {
  pointer: number;
  id: string | null;
  from: { x: number; y: number };
  start: { x: number; y: number };
  tool: DrawTool;
  grab?: { id: string; handle: Handle | null; placement: Placement; bounds: Bounds; start: { x: number; y: number }; moved: boolean };
}

/** Paints a board and turns pointer gestures into board operations. */
export function DrawingCanvas({ board, name, width, height, pen, label, selected = null, onSelect, onTextAt, onEditText, hiding = null, nameOf }: DrawingCanvasProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const version = useSyncExternalStore(board.subscribe, board.getVersion);
  const gesture = useRef<Gesture | null>(null);
  const [cursor, setCursor] = useState<string | undefined>(undefined);
  const aspect = width / Math.max(1, height);
  // Names are read at paint time: a new function each render need not repaint.
  const names = useRef(nameOf);
  names.current = nameOf;

  useLayoutEffect(() => {
    const el = canvas.current;
    const ctx = el?.getContext("2d");
    if (!el || !ctx) return;
    const ratio = window.devicePixelRatio || 1;
    let frame = 0;
    const paint = () => {
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      const strokes = board.strokes(name);
      drawStrokes(ctx, name, strokes, width, height, Date.now(), { hiding, nameOf: names.current });
      const chosen = selected && selected !== hiding ? strokes.find((s) => s.id === selected) : undefined;
      if (chosen) paintSelection(ctx, chosen, width, height);
      // Marks on screens fade: keep painting while some still do.
      if (name !== "wb" && board.prune()) frame = requestAnimationFrame(paint);
    };
    paint();
    return () => cancelAnimationFrame(frame);
  }, [board, name, width, height, version, selected, hiding]);

  const at = (event: { clientX: number; clientY: number }) => {
    const rect = canvas.current!.getBoundingClientRect();
    return { x: ((event.clientX - rect.left) / rect.width) * 10000, y: ((event.clientY - rect.top) / rect.height) * 10000 };
  };
  const hitAt = (x: number, y: number, px: number) => hitStroke(board.strokes(name), x, y, (px / Math.max(1, width)) * 10000, aspect);
  const eraseAt = (x: number, y: number) => {
    const hit = hitAt(x, y, 8);
    if (hit) board.erase(name, [hit.id]);
  };
  const grabAt = (x: number, y: number) => grabTarget(board.strokes(name), selected, x, y, width, height, (r) => hitStroke(board.strokes(name), x, y, r, aspect));

  const down = (event: ReactPointerEvent<HTMLCanvasElement>) => {
    if (!pen || event.button !== 0) return;
    const p = at(event);
    const start = { x: event.clientX, y: event.clientY };
    if (pen.tool === "text") {
      const near = hitAt(p.x, p.y, 4);
      if (near?.kind === "text" && near.done && onEditText) onEditText(near);
      else onTextAt?.(p.x, p.y);
      event.preventDefault();
      return;
    }
    if (pen.tool === "select") {
      const grab = grabAt(p.x, p.y);
      onSelect?.(grab?.id ?? null);
      if (!grab) return;
      const stroke = board.strokes(name).find((s) => s.id === grab.id);
      if (!stroke) return;
      event.currentTarget.setPointerCapture?.(event.pointerId);
      gesture.current = { pointer: event.pointerId, id: null, from: p, start, tool: "select", grab: { id: grab.id, handle: grab.handle, placement: placementOf(stroke), bounds: strokeBounds(stroke, aspect), start: p, moved: false } };
      return;
    }
    event.currentTarget.setPointerCapture?.(event.pointerId);
    if (pen.tool === "eraser") {
      eraseAt(p.x, p.y);
      gesture.current = { pointer: event.pointerId, id: null, from: p, start, tool: "eraser" };
      return;
    }
    const id = pen.tool === "pen" ? board.begin(name, pen.color, pen.size, p.x, p.y) : null;
    gesture.current = { pointer: event.pointerId, id, from: p, start, tool: pen.tool };
  };
  const move = (event: ReactPointerEvent<HTMLCanvasElement>) => {
    const g = gesture.current;
    if (pen?.tool === "select" && !g) {
      const p = at(event);
      setCursor(hoverCursor(grabAt(p.x, p.y)));
      return;
    }
    if (!g || g.pointer !== event.pointerId || !pen) return;
    if (g.grab) {
      const grab = g.grab;
      if (!grab.moved && Math.hypot(event.clientX - g.start.x, event.clientY - g.start.y) < 3) return;
      grab.moved = true;
      const p = at(event);
      const stroke = board.strokes(name).find((s) => s.id === grab.id);
      if (!stroke) return;
      const next = grab.handle
        ? resizeTo(stroke.kind, grab.placement, grab.bounds, grab.handle, p.x, p.y, event.shiftKey, aspect)
        : moveBy(grab.placement, grab.bounds, p.x - grab.start.x, p.y - grab.start.y);
      board.place(grab.id, next);
      return;
    }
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
    if (event.shiftKey) to = snapPoint(g.tool as StrokeKind, g.from, to, aspect);
    if (!g.id) {
      if (Math.hypot(event.clientX - g.start.x, event.clientY - g.start.y) < 3) return;
      g.id = board.begin(name, pen.color, pen.size, g.from.x, g.from.y, g.tool as StrokeKind, to);
    } else board.reshape(g.id, to.x, to.y);
  };
  const up = (event: ReactPointerEvent<HTMLCanvasElement>) => {
    const g = gesture.current;
    if (!g || g.pointer !== event.pointerId) return;
    gesture.current = null;
    if (g.grab) board.endPlace(g.grab.id);
    else if (g.id) board.end(g.id);
  };
  const doubleClick = (event: ReactMouseEvent<HTMLCanvasElement>) => {
    if (pen?.tool !== "select" || !onEditText) return;
    const p = at(event);
    const near = hitAt(p.x, p.y, 4);
    if (near?.kind === "text" && near.done) onEditText(near);
  };

  const ratio = typeof window === "undefined" ? 1 : window.devicePixelRatio || 1;
  const mode = !pen ? "view" : pen.tool === "eraser" ? "eraser" : pen.tool === "text" ? "text" : pen.tool === "select" ? "select" : "pen";
  return (
    <canvas
      ref={canvas}
      className={`hw-canvas hw-canvas--${mode}`}
      role="img"
      aria-label={label}
      width={Math.round(width * ratio)}
      height={Math.round(height * ratio)}
      style={{ width, height, cursor: mode === "select" ? cursor : undefined }}
      onPointerDown={down}
      onPointerMove={move}
      onPointerUp={up}
      onPointerCancel={up}
      onDoubleClick={doubleClick}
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

interface Writing {
  x: number;
  y: number;
  words: string;
  n: number;
  edits: string | null;
  color: number;
  size: number;
}

/** The text being written on the whiteboard, at its point, in the pen's colour and the text font. */
function TextEditorOverlay({ writing, pageWidth, onChange, onCommit, onCancel }: { writing: Writing; pageWidth: number; onChange: (words: string) => void; onCommit: () => void; onCancel: () => void }) {
  const area = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    const el = area.current;
    if (!el) return;
    el.focus();
    el.setSelectionRange(el.value.length, el.value.length);
  }, [writing.n]);
  const lines = writing.words.split("\n");
  const left = (writing.x / 10000) * pageWidth;
  const fontSize = (textSize(writing.size) / 10000) * pageWidth;
  const longest = Math.max(...lines.map((l) => l.length));
  return (
    <textarea
      ref={area}
      className="hw-wb__text"
      aria-label="Text on the whiteboard"
      maxLength={500}
      rows={lines.length}
      value={writing.words}
      style={{
        left,
        top: `${writing.y / 100}%`,
        fontSize,
        font: `500 ${fontSize}px ${TEXT_FONT}`,
        lineHeight: 1.25,
        width: `${longest + 1}ch`,
        maxWidth: Math.max(40, pageWidth - left - 8),
        color: DRAW_COLORS[writing.color]?.hex,
      }}
      onChange={(e) => onChange(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === "Escape") {
          e.preventDefault();
          e.stopPropagation();
          onCancel();
        } else if (e.key === "Enter" && !e.shiftKey) {
          e.preventDefault();
          onCommit();
        }
      }}
      onBlur={onCommit}
    />
  );
}

/** The whiteboard with its tools, in the share area while it is out. */
export function WhiteboardPanel({ board, drawing, keys, target }: { board: DrawingBoard; drawing: boolean; keys: Document; target?: { roomId: string; cardMessageId?: string | null; member: boolean } }) {
  const ws = useWorkspace();
  const toast = useToast();
  useSyncExternalStore(board.subscribe, board.getVersion);
  const [pen, setPen] = useState<Pen>({ color: 0, size: 48, tool: "pen" });
  const [selected, setSelected] = useState<string | null>(null);
  const [writing, setWriting] = useState<Writing | null>(null);
  const [saving, setSaving] = useState(false);
  const writingRef = useRef(writing);
  writingRef.current = writing;
  const page = useRef<HTMLDivElement>(null);
  const size = useSize(page);
  const fit = fitAspect(size.width, size.height, WHITEBOARD_ASPECT);
  const empty = !board.hasStrokes("wb");
  const opener = board.openedBy && board.openedBy !== ws.me.id ? `${firstName(ws.displayName(board.openedBy))} brought out the whiteboard` : undefined;
  // A selection of a stroke that went away (erased, undone, cleared by someone) is dropped.
  const selectedStroke = selected ? board.strokes("wb").find((s) => s.id === selected) : undefined;
  useEffect(() => {
    if (selected && !selectedStroke) setSelected(null);
  }, [selected, selectedStroke]);

  const commit = () => {
    const w = writingRef.current;
    if (!w) return;
    writingRef.current = null;
    setWriting(null);
    if (w.edits && board.strokes("wb").some((s) => s.id === w.edits)) board.rewrite("wb", w.edits, w.color, w.size, w.words);
    else if (w.words.trim()) board.write("wb", w.color, w.size, w.x, w.y, w.words);
  };
  const startText = (x: number, y: number) => {
    commit();
    setWriting((now) => ({ x, y, words: "", n: (now?.n ?? 0) + 1, edits: null, color: pen.color, size: pen.size }));
  };
  const editText = (stroke: Stroke) => {
    commit();
    setSelected(null);
    setWriting((now) => ({ x: stroke.points[0]!, y: stroke.points[1]!, words: stroke.text ?? "", n: (now?.n ?? 0) + 1, edits: stroke.id, color: stroke.color, size: stroke.size }));
  };
  const choose = (patch: Partial<Pen>) => {
    setPen((p) => {
      const next = { ...p, ...patch };
      if (!patch.tool && (p.tool === "eraser" || p.tool === "select")) next.tool = "pen";
      return next;
    });
    if (!patch.tool || patch.tool !== "select") setSelected(null);
  };

  // A selected stroke is a layer: Escape lets it go (not while typing, which keeps its own keys).
  useEscapeLayer(drawing && selected !== null, () => setSelected(null), { leavesTyping: true });
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const action = boardKey(event, typing(event.target), drawing);
      if (!action) return;
      if (action.kind === "undo") {
        event.preventDefault();
        board.undo("wb");
      } else if (action.kind === "erase") {
        if (!selected) return;
        event.preventDefault();
        board.erase("wb", [selected]);
        setSelected(null);
      } else {
        setPen((p) => ({ ...p, tool: action.tool }));
        if (action.tool !== "select") setSelected(null);
      }
    };
    keys.addEventListener("keydown", onKey);
    return () => keys.removeEventListener("keydown", onKey);
  }, [board, drawing, keys, selected]);

  const save = () => {
    if (!target) return;
    setSaving(true);
    saveWhiteboardPicture(board, target, ws.sendFiles)
      .then((said) => toast(said))
      .catch((failure) => toast(errorText(failure), { tone: "danger" }))
      .finally(() => setSaving(false));
  };

  const colourless = pen.tool === "eraser" || pen.tool === "select";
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
                  aria-checked={!colourless && pen.color === i}
                  aria-label={c.name}
                  title={c.name}
                  className="hw-wb__swatch"
                  style={{ background: c.hex }}
                  onClick={() => choose({ color: i })}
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
                  onClick={() => choose({ size: w.size })}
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
          {target?.member ? (
            <Button size="sm" variant="secondary" title="Save a picture of the whiteboard to the huddle's thread" disabled={empty || saving} onClick={save}>
              {saving ? "Saving…" : "Save"}
            </Button>
          ) : null}
          <button type="button" className="hw-wb__btn" title="Put the whiteboard away, for everyone. What's on it stays until it's cleared." aria-label="Put the whiteboard away, for everyone. What's on it stays until it's cleared." onClick={() => board.setOpen(false)}>
            <Icon name="x" size={14} />
          </button>
        </span>
      </div>
      <div className="hw-wb__main">
        {drawing ? (
          <div className="hw-wb__tools" role="radiogroup" aria-label="Tools">
            {WHITEBOARD_TOOLS.map((t) => (
              <button
                key={t.tool}
                type="button"
                role="radio"
                aria-checked={pen.tool === t.tool}
                title={toolTitle(t)}
                aria-label={toolTitle(t)}
                className={t.apart ? "hw-wb__tool hw-wb__tool--apart" : "hw-wb__tool"}
                onClick={() => choose({ tool: t.tool })}
              >
                <Icon name={t.icon} size={15} />
              </button>
            ))}
          </div>
        ) : null}
        <div className="hw-wb__page" ref={page}>
          {fit.width > 0 ? (
            <div className="hw-wb__sheet" style={{ left: fit.x, top: fit.y, width: fit.width, height: fit.height }}>
              <DrawingCanvas
                board={board}
                name="wb"
                width={fit.width}
                height={fit.height}
                pen={drawing ? pen : null}
                label="Whiteboard"
                selected={selected}
                onSelect={setSelected}
                onTextAt={startText}
                onEditText={editText}
                hiding={writing?.edits ?? null}
              />
              {empty && !writing ? <p className="hw-wb__hint">{drawing ? "Draw here. Everyone in the huddle sees it as you draw." : "Nothing on the whiteboard yet."}</p> : null}
              {writing ? (
                <TextEditorOverlay
                  writing={writing}
                  pageWidth={fit.width}
                  onChange={(words) => setWriting((now) => (now ? { ...now, words } : now))}
                  onCommit={commit}
                  onCancel={() => {
                    writingRef.current = null;
                    setWriting(null);
                  }}
                />
              ) : null}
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
export function ScreenDrawing({ board, sid, label, drawing, holding, onHold, nameOf }: { board: DrawingBoard; sid: string; label: string; drawing: boolean; holding: Pen | null; onHold: (pen: Pen | null) => void; nameOf?: (by: string) => string }) {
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
  useEscapeLayer(Boolean(holding), () => onHold(null));
  const fit = fitAspect(size.width, size.height, aspect);
  return (
    <div className="hw-marks" ref={box}>
      {fit.width > 0 ? (
        <div className="hw-marks__sheet" style={{ left: fit.x, top: fit.y, width: fit.width, height: fit.height }}>
          <DrawingCanvas board={board} name={`screen:${sid}`} width={fit.width} height={fit.height} pen={holding} label={`Drawings on ${label}`} nameOf={nameOf} />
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
