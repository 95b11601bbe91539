import { useContext, useLayoutEffect, useRef, type RefObject } from "react";
import { DocumentContext } from "./document";

/**
 * Escape layers: every pane, menu, popover and dialog that Escape closes registers here while it is
 * open, and one listener per window hands Escape to the layer opened last, and to no other. A key an
 * element has already handled (its default prevented, or its propagation stopped) reaches no layer,
 * so a field that takes Escape for itself (clearing a search, cancelling an inline rename, closing the
 * composer's suggestion list) keeps it. Before a layer closes, a field focused inside it is blurred,
 * so what it saves on blur is saved: closing never loses typed text.
 */

export interface EscapeLayerOptions {
  /** The layer's own element; a field focused inside it is blurred before the layer closes. */
  element?: RefObject<HTMLElement | null>;
  /** Leaves Escape typed in a text field, a select or editable text to the field (nothing closes then). */
  leavesTyping?: boolean;
}

export interface EscapeLayer extends EscapeLayerOptions {
  onEscape: () => void;
}

interface OpenLayer {
  order: number;
  read: () => EscapeLayer;
}

interface WindowLayers {
  layers: OpenLayer[];
  onKey: (event: KeyboardEvent) => void;
}

const byWindow = new WeakMap<Window, WindowLayers>();
let openedCount = 0;

/**
 * The place of a layer opened now. A hook takes it while rendering, so a layer opened in the same
 * commit as one it is drawn inside still comes above it (effects run children first).
 */
function nextLayerOrder(): number {
  openedCount += 1;
  return openedCount;
}

/** Puts a layer in `win`'s stack; returns the function that takes it out. */
export function openEscapeLayer(win: Window, read: () => EscapeLayer, order: number = nextLayerOrder()): () => void {
  let stack = byWindow.get(win);
  if (!stack) {
    const created: WindowLayers = { layers: [], onKey: (event) => handleEscape(created, event) };
    stack = created;
    byWindow.set(win, created);
    win.addEventListener("keydown", created.onKey);
  }
  const entry: OpenLayer = { order, read };
  stack.layers.push(entry);
  stack.layers.sort((a, b) => a.order - b.order);
  const owner = stack;
  return () => {
    const at = owner.layers.indexOf(entry);
    if (at >= 0) owner.layers.splice(at, 1);
    if (owner.layers.length === 0 && byWindow.get(win) === owner) {
      win.removeEventListener("keydown", owner.onKey);
      byWindow.delete(win);
    }
  };
}

/** How many layers are open in `win` (for tests and for views that must know whether anything is on top). */
export function openLayerCount(win: Window): number {
  return byWindow.get(win)?.layers.length ?? 0;
}

function handleEscape(stack: WindowLayers, event: KeyboardEvent) {
  if (event.key !== "Escape" || event.defaultPrevented || event.isComposing) return;
  const top = stack.layers[stack.layers.length - 1];
  if (!top) return;
  const layer = top.read();
  if (layer.leavesTyping && isTyping(event.target)) return;
  event.preventDefault();
  event.stopPropagation();
  commitFocusedField(layer.element?.current ?? null);
  layer.onEscape();
}

/** Blurs the field focused inside `element`, so a field that saves when it loses the focus saves now. */
function commitFocusedField(element: HTMLElement | null): void {
  if (!element) return;
  const focused = element.ownerDocument.activeElement as HTMLElement | null;
  if (focused && element.contains(focused) && isTyping(focused)) focused.blur();
}

function isTyping(target: EventTarget | null): boolean {
  const element = target as HTMLElement | null;
  if (!element || typeof element.closest !== "function") return false;
  return Boolean(element.closest("input, textarea, select")) || element.isContentEditable;
}

/**
 * Makes the calling view an Escape layer while `open`: Escape, when this is the innermost open layer
 * of its window, calls `onEscape` (after committing a field focused inside `element`).
 */
export function useEscapeLayer(open: boolean, onEscape: () => void, options: EscapeLayerOptions = {}): void {
  // The window is read in the effect, not while rendering: the first screens are also drawn at build time.
  const pair = useContext(DocumentContext);
  const latest = useRef<EscapeLayer>({ ...options, onEscape });
  latest.current = { ...options, onEscape };
  const order = useRef(0);
  if (!open) order.current = 0;
  else if (order.current === 0) order.current = nextLayerOrder();

  useLayoutEffect(() => {
    if (!open) return undefined;
    return openEscapeLayer(pair?.win ?? window, () => latest.current, order.current);
  }, [open, pair]);
}
