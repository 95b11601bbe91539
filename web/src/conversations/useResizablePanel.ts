import "./conversations.css";
import { useCallback, useLayoutEffect, useRef, useState, type KeyboardEvent, type PointerEvent, type RefObject } from "react";
import { readPref, writePref } from "../lib/preferences";

const PANEL_MIN_WIDTH = 320;
/** Room kept to the left of a panel… */
const PANEL_ROOM_LEFT_PX = 360;
/** …or on narrow layouts. */
const PANEL_ROOM_LEFT_NARROW_PX = 48;
const PANEL_KEY_STEP_PX = 32;
const PANEL_KEY_STEP_LARGE_PX = 96;

export interface PanelSpec {
  storageKey: string;
  defaultWidth: number;
  /** Measured from the container's left edge rather than from the content beside it. */
  fromContainerEdge?: boolean;
}

/** The side panels that share the resizing rules. */
export const RESIZABLE_PANELS = {
  eventInspector: { storageKey: "quorvane.eventInspector.width.v1", defaultWidth: 420 },
  appPanel: { storageKey: "quorvane.appPanel.width", defaultWidth: 460 },
  fileDetail: { storageKey: "quorvane.fileDetail.width.v1", defaultWidth: 380, fromContainerEdge: true },
  todo: { storageKey: "quorvane.todoWidth.v1", defaultWidth: 420 },
  task: { storageKey: "quorvane.taskWidth.v1", defaultWidth: 424 },
} as const satisfies Record<string, PanelSpec>;

/** The remembered width, or nothing when it is missing or not a number of at least the minimum. */
export function readPanelWidth(storageKey: string): number | null {
  const text = readPref(storageKey);
  if (text === null || text.trim() === "") return null;
  const value = Number(text);
  return Number.isFinite(value) && value >= PANEL_MIN_WIDTH ? value : null;
}

export interface PanelLayout {
  panelRight: number;
  parentLeft: number;
  /** The right edge of the parent's first child, when it has one. */
  firstChildRight: number | null;
}

/** The widest the panel may be, leaving room to its left; never under the minimum. */
export function maxPanelWidth(layout: PanelLayout | null, narrow: boolean, fromContainerEdge: boolean): number {
  if (!layout) return PANEL_MIN_WIDTH;
  let leftBound: number;
  if (narrow) leftBound = layout.parentLeft + PANEL_ROOM_LEFT_NARROW_PX;
  else if (fromContainerEdge) leftBound = layout.parentLeft + PANEL_ROOM_LEFT_PX;
  else leftBound = (layout.firstChildRight ?? layout.parentLeft) + PANEL_ROOM_LEFT_PX;
  return Math.max(PANEL_MIN_WIDTH, Math.floor(layout.panelRight - leftBound));
}

function clampPanelWidth(width: number, max: number): number {
  return Math.max(PANEL_MIN_WIDTH, Math.min(width, max));
}

/** The width a key asks for, or nothing for keys the handle leaves alone. */
export function widthForKey(key: string, shift: boolean, width: number, max: number): number | null {
  const step = shift ? PANEL_KEY_STEP_LARGE_PX : PANEL_KEY_STEP_PX;
  switch (key) {
    case "ArrowLeft":
      return width + step;
    case "ArrowRight":
      return width - step;
    case "Home":
      return PANEL_MIN_WIDTH;
    case "End":
      return max;
    default:
      return null;
  }
}

function measureLayout(panel: HTMLElement | null): PanelLayout | null {
  const parent = panel?.parentElement;
  if (!panel || !parent) return null;
  const first = parent.firstElementChild;
  return {
    panelRight: panel.getBoundingClientRect().right,
    parentLeft: parent.getBoundingClientRect().left,
    firstChildRight: first && first !== panel ? first.getBoundingClientRect().right : null,
  };
}

interface PanelHandleProps {
  className: string;
  role: "separator";
  "aria-orientation": "vertical";
  "aria-valuemin": number;
  "aria-valuemax"?: number;
  "aria-valuenow": number;
  tabIndex: number;
  title: string;
  onPointerDown: (event: PointerEvent<HTMLElement>) => void;
  onPointerMove: (event: PointerEvent<HTMLElement>) => void;
  onPointerUp: (event: PointerEvent<HTMLElement>) => void;
  onPointerCancel: (event: PointerEvent<HTMLElement>) => void;
  onDoubleClick: () => void;
  onKeyDown: (event: KeyboardEvent<HTMLElement>) => void;
}

export interface ResizablePanel<T extends HTMLElement> {
  ref: RefObject<T | null>;
  width: number;
  expanded: boolean;
  toggleExpanded: () => void;
  handle: PanelHandleProps;
}

/** A side panel with a drag handle on its left edge and a width remembered per panel. */
export function useResizablePanel<T extends HTMLElement = HTMLElement>(
  storageKey: string,
  defaultWidth: number,
  narrow: boolean,
  fromContainerEdge = false,
): ResizablePanel<T> {
  const ref = useRef<T>(null);
  const [wanted, setWanted] = useState<number>(() => readPanelWidth(storageKey) ?? defaultWidth);
  const [max, setMax] = useState<number>(Number.POSITIVE_INFINITY);
  const [dragging, setDragging] = useState(false);
  const dragRef = useRef<{ x: number; width: number; max: number; last: number; cursor: string; select: string } | null>(null);

  const currentMax = useCallback(() => maxPanelWidth(measureLayout(ref.current), narrow, fromContainerEdge), [narrow, fromContainerEdge]);

  useLayoutEffect(() => {
    const panel = ref.current;
    const update = () => setMax(currentMax());
    update();
    const parent = panel?.parentElement;
    if (!parent || typeof ResizeObserver === "undefined") return undefined;
    const observer = new ResizeObserver(update);
    observer.observe(parent);
    return () => observer.disconnect();
  }, [currentMax]);

  const width = clampPanelWidth(wanted, max);

  const setWidth = useCallback(
    (next: number) => {
      const limit = currentMax();
      const kept = Math.round(clampPanelWidth(next, limit));
      setMax(limit);
      setWanted(kept);
      writePref(storageKey, String(kept));
    },
    [currentMax, storageKey],
  );

  const expanded = Math.abs(width - max) <= 1;
  const toggleExpanded = useCallback(() => {
    setWidth(expanded ? defaultWidth : currentMax());
  }, [currentMax, defaultWidth, expanded, setWidth]);

  const endDrag = (event: PointerEvent<HTMLElement>) => {
    const drag = dragRef.current;
    if (!drag) return;
    dragRef.current = null;
    setDragging(false);
    try {
      event.currentTarget.releasePointerCapture(event.pointerId);
    } catch {
      // Capture may already be gone.
    }
    const body = event.currentTarget.ownerDocument.body;
    body.style.cursor = drag.cursor;
    body.style.userSelect = drag.select;
    setWanted(drag.last);
    writePref(storageKey, String(drag.last));
  };

  const handle: PanelHandleProps = {
    className: dragging ? "qv-thread-resize is-dragging" : "qv-thread-resize",
    role: "separator",
    "aria-orientation": "vertical",
    "aria-valuemin": PANEL_MIN_WIDTH,
    "aria-valuemax": Number.isFinite(max) ? max : undefined,
    "aria-valuenow": Math.round(width),
    tabIndex: 0,
    title: "Drag to resize · double-click to reset",
    onPointerDown(event) {
      if (event.button !== 0) return;
      event.preventDefault();
      try {
        event.currentTarget.setPointerCapture(event.pointerId);
      } catch {
        // Dragging still works without capture inside the handle.
      }
      const body = event.currentTarget.ownerDocument.body;
      const limit = currentMax();
      dragRef.current = { x: event.clientX, width, max: limit, last: width, cursor: body.style.cursor, select: body.style.userSelect };
      body.style.cursor = "col-resize";
      body.style.userSelect = "none";
      setDragging(true);
    },
    onPointerMove(event) {
      const drag = dragRef.current;
      if (!drag) return;
      drag.last = Math.round(clampPanelWidth(drag.width + (drag.x - event.clientX), drag.max));
      setWanted(drag.last);
    },
    onPointerUp: endDrag,
    onPointerCancel: endDrag,
    onDoubleClick() {
      setWidth(defaultWidth);
    },
    onKeyDown(event) {
      const next = widthForKey(event.key, event.shiftKey, width, currentMax());
      if (next === null) return;
      event.preventDefault();
      setWidth(next);
    },
  };

  return { ref, width, expanded, toggleExpanded, handle };
}
