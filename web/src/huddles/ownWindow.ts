import { invoke, inShell } from "../lib/bridge";

/** The huddle's own top-level window: a child window the main page writes into. */
export interface OwnHuddleWindow {
  win: Window;
  doc: Document;
  root: HTMLElement;
  stop(): void;
}

let counter = 0;

/**
 * Copies the main page's stylesheets and the html and body attributes into the child document and
 * keeps them current until stopped.
 */
export function mirrorDocument(child: Document, main: Document = document): () => void {
  const copies = new Map<Element, Element>();
  const copyOf = (source: Element): Element => {
    let copy = copies.get(source);
    if (!copy) {
      copy = child.createElement(source.tagName.toLowerCase());
      copies.set(source, copy);
    }
    for (const attr of [...copy.attributes]) if (!source.hasAttribute(attr.name)) copy.removeAttribute(attr.name);
    for (const attr of [...source.attributes]) copy.setAttribute(attr.name, attr.value);
    if (source instanceof HTMLLinkElement && source.getAttribute("href")) copy.setAttribute("href", source.href);
    if (source.tagName === "STYLE" && copy.textContent !== source.textContent) copy.textContent = source.textContent;
    return copy;
  };
  const syncHead = () => {
    const sources = [...main.head.querySelectorAll('style, link[rel="stylesheet"]')];
    for (const [source, copy] of [...copies]) {
      if (!sources.includes(source)) {
        copy.remove();
        copies.delete(source);
      }
    }
    const wanted = sources.map(copyOf);
    const present = [...child.head.children].filter((el) => wanted.includes(el));
    const inOrder = present.length === wanted.length && present.every((el, i) => el === wanted[i]);
    if (!inOrder) for (const copy of wanted) child.head.appendChild(copy);
  };
  const syncAttributes = (from: Element, to: Element, extra?: string) => {
    for (const attr of [...to.attributes]) if (!from.hasAttribute(attr.name)) to.removeAttribute(attr.name);
    for (const attr of [...from.attributes]) to.setAttribute(attr.name, attr.value);
    if (extra) to.classList.add(extra);
  };
  const syncRoots = () => {
    syncAttributes(main.documentElement, child.documentElement);
    syncAttributes(main.body, child.body, "hw-own-body");
  };
  syncHead();
  syncRoots();
  const head = new MutationObserver(syncHead);
  head.observe(main.head, { childList: true, subtree: true, characterData: true });
  const roots = new MutationObserver(syncRoots);
  roots.observe(main.documentElement, { attributes: true });
  roots.observe(main.body, { attributes: true });
  return () => {
    head.disconnect();
    roots.disconnect();
  };
}

export interface OpenOwnOptions {
  title: string;
  onClosed: () => void;
  /** Set up the child document further (motion, zoom); answers its stop. */
  adopt?: (doc: Document) => (() => void) | void;
  open?: typeof window.open;
}

/** Opens the huddle's own window, or null when it can't be opened. */
export function openOwnHuddleWindow({ title, onClosed, adopt, open = window.open.bind(window) }: OpenOwnOptions): OwnHuddleWindow | null {
  counter += 1;
  let win: Window | null;
  try {
    win = open("about:blank", `quorvane-huddle-${counter}`, inShell() ? "popup=yes" : "popup=yes,width=760,height=540");
  } catch {
    return null;
  }
  if (!win) return null;
  let doc: Document;
  try {
    doc = win.document;
    if (!doc?.body) return null;
  } catch {
    return null;
  }
  doc.title = title;
  const stopMirror = mirrorDocument(doc);
  const stopAdopt = adopt?.(doc);
  const root = doc.createElement("div");
  root.className = "hw-own-root";
  doc.body.appendChild(root);
  const child = win;
  const poll = setInterval(() => {
    if (child.closed) {
      clearInterval(poll);
      onClosed();
    }
  }, 500);
  return {
    win,
    doc,
    root,
    stop() {
      clearInterval(poll);
      stopMirror();
      stopAdopt?.();
    },
  };
}

export function focusOwnHuddleWindow(win: Window): void {
  if (inShell()) invoke("huddle_window_focus").catch(() => win.focus());
  else win.focus();
}

export function closeOwnHuddleWindow(win: Window): void {
  if (inShell()) invoke("huddle_window_close").catch(() => undefined);
  try {
    win.close();
  } catch {
    // Already gone.
  }
}

/** Re-sends Ctrl/Cmd+Shift keys pressed in the child window to the main window's shortcuts. */
export function forwardKeys(child: Window, main: Window = window): () => void {
  const onKey = (event: KeyboardEvent) => {
    if (!(event.ctrlKey || event.metaKey) || !event.shiftKey) return;
    const copy = new KeyboardEvent("keydown", {
      key: event.key,
      code: event.code,
      ctrlKey: event.ctrlKey,
      metaKey: event.metaKey,
      shiftKey: event.shiftKey,
      altKey: event.altKey,
      cancelable: true,
      bubbles: true,
    });
    if (!main.dispatchEvent(copy)) event.preventDefault();
  };
  child.addEventListener("keydown", onKey);
  return () => child.removeEventListener("keydown", onKey);
}
