// Page-wide behaviours installed once at start-up, not tied to any one view.
import { copyText, inShell, isMac } from "../lib/shell";

const CODE_COPY_RESET_MS = 1800;

/** Tells the styles who draws the title bar: the page itself, the system, or a browser. */
export function markTitleBar(root: HTMLElement = document.documentElement): void {
  root.setAttribute("data-titlebar", inShell ? (isMac ? "own" : "system") : "browser");
}

function setLabel(button: HTMLElement, text: string) {
  const label = button.querySelector(".qv-msgcode__label");
  if (label) label.textContent = text;
  else button.textContent = text;
}

/** One document listener for the copy buttons of code blocks rendered in messages. */
export function installCodeCopy(doc: Document = document): () => void {
  const onClick = (event: MouseEvent) => {
    const target = event.target instanceof Element ? event.target : null;
    const button = target?.closest<HTMLElement>(".qv-msgcode__copy");
    const code = button?.closest(".qv-msgcode")?.querySelector("code");
    if (!button || !code) return;
    event.preventDefault();
    event.stopPropagation();
    void copyText(code.textContent ?? "").then((copied) => {
      if (copied) {
        setLabel(button, "Copied");
        button.classList.add("qv-codeblock__copy--done");
      } else {
        setLabel(button, "Couldn't copy");
      }
      setTimeout(() => {
        button.classList.remove("qv-codeblock__copy--done");
        setLabel(button, "Copy");
      }, CODE_COPY_RESET_MS);
    });
  };
  doc.addEventListener("click", onClick);
  return () => doc.removeEventListener("click", onClick);
}

interface FilesDroppedDetail {
  files: File[];
  target: EventTarget | null;
  taken: boolean;
}

export const FILES_DROPPED_EVENT = "quorvane:files-dropped";

function carriesFiles(event: DragEvent): boolean {
  return Array.from(event.dataTransfer?.types ?? []).includes("Files");
}

/** Marks the page while files are dragged over it and hands dropped files to whoever takes them. */
export function installFileDrop(win: Window = window): () => void {
  const root = win.document.documentElement;
  let depth = 0;
  const clear = () => {
    depth = 0;
    root.removeAttribute("data-file-drag");
  };
  const onEnter = (event: DragEvent) => {
    if (!carriesFiles(event)) return;
    depth += 1;
    root.setAttribute("data-file-drag", "1");
  };
  const onLeave = (event: DragEvent) => {
    if (!carriesFiles(event)) return;
    depth = Math.max(0, depth - 1);
    if (depth === 0 || (event.clientX <= 0 && event.clientY <= 0)) clear();
  };
  const onOver = (event: DragEvent) => {
    if (!carriesFiles(event)) return;
    const takenBelow = event.defaultPrevented;
    event.preventDefault();
    if (!takenBelow && event.dataTransfer) event.dataTransfer.dropEffect = "copy";
  };
  const onDrop = (event: DragEvent) => {
    clear();
    const files = Array.from(event.dataTransfer?.files ?? []);
    if (files.length === 0) return;
    const handledBelow = event.defaultPrevented;
    event.preventDefault();
    if (handledBelow) return;
    const detail: FilesDroppedDetail = { files, target: event.target, taken: false };
    win.dispatchEvent(new CustomEvent(FILES_DROPPED_EVENT, { detail }));
  };
  win.addEventListener("dragenter", onEnter);
  win.addEventListener("dragleave", onLeave);
  win.addEventListener("dragover", onOver);
  win.addEventListener("drop", onDrop);
  win.addEventListener("dragend", clear);
  return () => {
    win.removeEventListener("dragenter", onEnter);
    win.removeEventListener("dragleave", onLeave);
    win.removeEventListener("dragover", onOver);
    win.removeEventListener("drop", onDrop);
    win.removeEventListener("dragend", clear);
  };
}
