import type { Editor } from "@tiptap/core";

/*
 * Test helpers: what jsdom lacks for the editor's view, and typing as a
 * browser delivers it (each character through the text-input handlers first).
 */

export function polyfillLayout(): void {
  const empty = () => ({ x: 0, y: 0, top: 0, left: 0, bottom: 0, right: 0, width: 0, height: 0, toJSON: () => ({}) }) as DOMRect;
  const list = () => Object.assign([], { item: () => null }) as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect ??= empty;
  Range.prototype.getClientRects ??= list;
  if (!document.elementFromPoint) document.elementFromPoint = () => null;
}

export function typeText(editor: Editor, text: string): void {
  for (const ch of text) {
    const view = editor.view;
    const { from, to } = view.state.selection;
    const handled = view.someProp("handleTextInput", (handler) => handler(view, from, to, ch, () => view.state.tr.insertText(ch, from, to)));
    if (!handled) view.dispatch(view.state.tr.insertText(ch, from, to));
  }
}

/** Presses a key in the editor as the browser would deliver it. */
export function pressKey(editor: Editor, key: string, modifiers: Partial<Pick<KeyboardEvent, "shiftKey" | "ctrlKey" | "metaKey" | "altKey">> = {}): KeyboardEvent {
  const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...modifiers });
  editor.view.dom.dispatchEvent(event);
  return event;
}

/** The editor a composer shows (Tiptap hangs it on its element). */
export function editorIn(container: HTMLElement): Editor {
  const element = container.querySelector(".qv-composer__input") as (HTMLElement & { editor?: Editor }) | null;
  if (!element?.editor) throw new Error("no editor in this composer");
  return element.editor;
}
