/*
 * When a composer may take the focus by itself: never away from someone
 * typing elsewhere, from an open dialog or menu, or on a touch-only device.
 */

/** Open overlays that keep composers from taking the focus. */
const FOCUS_BLOCKING_OVERLAYS = [
  ".qv-modal-scrim",
  ".qv-select__menu",
  ".qv-dt-pop",
  ".qv-codelang",
  ".qv-popover",
  "[role='menu']",
].join(", ");

const COMPOSER_INPUT = ".qv-composer__input";

function isTouchOnly(win: Window): boolean {
  return typeof win.matchMedia === "function" && win.matchMedia("(hover: none) and (pointer: coarse)").matches;
}

function isVisible(element: HTMLElement): boolean {
  if (typeof element.checkVisibility === "function") return element.checkVisibility();
  return element.getClientRects().length > 0;
}

/** Whether the element is a field someone types in (a text box, a list, an editable area). */
export function isEditable(element: Element): boolean {
  return element instanceof HTMLElement && (element.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(element.tagName));
}

export function composerMayTakeFocus(editor: HTMLElement): boolean {
  const doc = editor.ownerDocument;
  const win = doc.defaultView;
  if (!win || !editor.isConnected || !isVisible(editor) || !editor.isContentEditable) return false;
  if (editor.closest("[inert], [aria-hidden='true']")) return false;
  if (isTouchOnly(win)) return false;
  if (doc.querySelector(FOCUS_BLOCKING_OVERLAYS)) return false;
  const active = doc.activeElement;
  if (!active || active === doc.body || active === editor) return true;
  if (active.closest(COMPOSER_INPUT)) return true;
  return !isEditable(active);
}
