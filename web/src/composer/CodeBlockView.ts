import type { Node as PMNode } from "@tiptap/pm/model";
import type { EditorView, NodeView, ViewMutationRecord } from "@tiptap/pm/view";
import { CODE_LANGUAGES, detectCodeLanguage, findCodeLanguage } from "../markdown";
import { requestCodeHighlighting } from "../markdown/highlight";
import { openEscapeLayer } from "../ui";

/*
 * A code block in the composer: a bar with the language button above the code.
 * Until someone picks a language, the block follows what the code looks like.
 */

const DETECT_DELAY_MS = 450;
const CHOOSER_WIDTH = 248;
const ROOM_BELOW_PX = 300;

export interface LanguageEntry {
  /** null for Auto-detect, "" for Plain text, else a language id. */
  id: string | null;
  label: string;
  hint: string;
  names: string[];
}

interface BlockLanguage {
  language: string | null;
  autoLanguage: boolean;
}

/** The label of a block's language as the button shows it. */
export function languageButtonLabel({ language, autoLanguage }: BlockLanguage): { text: string; auto: boolean } {
  if (autoLanguage && !language) return { text: "Auto-detect", auto: false };
  if (!language) return { text: "Plain text", auto: false };
  return { text: findCodeLanguage(language)?.label ?? language, auto: autoLanguage };
}

export function languageEntries(current: BlockLanguage): LanguageEntry[] {
  const detected = current.autoLanguage && current.language ? languageButtonLabel(current).text : null;
  return [
    { id: null, label: "Auto-detect", hint: detected ? `now ${detected}` : "from the code", names: ["auto-detect"] },
    ...CODE_LANGUAGES.map((row) => ({
      id: row.id,
      label: row.label,
      hint: row.aliases.slice(0, 2).join(", "),
      names: [row.label.toLowerCase(), row.id, ...row.aliases],
    })),
  ];
}

/** The entries that best match a query: equal beats starts-with beats contains; the rest are dropped. */
export function filterLanguages(entries: readonly LanguageEntry[], query: string): LanguageEntry[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...entries];
  const score = (entry: LanguageEntry) => {
    let best = 0;
    for (const name of entry.names) {
      if (name === q) best = Math.max(best, 3);
      else if (name.startsWith(q)) best = Math.max(best, 2);
      else if (name.includes(q)) best = Math.max(best, 1);
    }
    return best;
  };
  const scored = entries.map((entry) => ({ entry, score: score(entry) }));
  const top = Math.max(0, ...scored.map((s) => s.score));
  return top === 0 ? [] : scored.filter((s) => s.score === top).map((s) => s.entry);
}

function isCurrent(entry: LanguageEntry, current: BlockLanguage): boolean {
  if (entry.id === null) return current.autoLanguage;
  return !current.autoLanguage && (current.language ?? "") === entry.id;
}

export class CodeBlockView implements NodeView {
  dom: HTMLElement;
  contentDOM: HTMLElement;
  private node: PMNode;
  private readonly view: EditorView;
  private readonly getPos: () => number | undefined;
  private readonly button: HTMLButtonElement;
  private readonly bar: HTMLElement;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private chooser: LanguageChooser | null = null;

  constructor(node: PMNode, view: EditorView, getPos: () => number | undefined) {
    this.node = node;
    this.view = view;
    this.getPos = getPos;
    const doc = view.dom.ownerDocument;

    this.dom = doc.createElement("div");
    this.dom.className = "qv-composer-code";
    this.bar = doc.createElement("div");
    this.bar.className = "qv-composer-code__bar";
    this.bar.contentEditable = "false";
    this.button = doc.createElement("button");
    this.button.type = "button";
    this.button.className = "qv-composer-code__lang";
    this.button.setAttribute("aria-haspopup", "listbox");
    this.button.addEventListener("mousedown", (event) => event.preventDefault());
    this.button.addEventListener("click", () => this.toggleChooser());
    this.bar.append(this.button);

    const pre = doc.createElement("pre");
    pre.spellcheck = false;
    this.contentDOM = doc.createElement("code");
    pre.append(this.contentDOM);
    this.dom.append(this.bar, pre);

    this.refresh();
    if (node.attrs.autoLanguage) this.scheduleDetection();
  }

  private get current(): BlockLanguage {
    return { language: (this.node.attrs.language as string | null) || null, autoLanguage: Boolean(this.node.attrs.autoLanguage) };
  }

  private refresh(): void {
    const current = this.current;
    const { text, auto } = languageButtonLabel(current);
    const doc = this.dom.ownerDocument;
    this.button.textContent = text;
    if (auto) {
      const tag = doc.createElement("span");
      tag.className = "qv-composer-code__auto";
      tag.textContent = "auto";
      this.button.append(" ", tag);
    }
    this.button.title = current.autoLanguage ? "Language: detected from the code. Choose one to set it." : "Code language";
    this.button.setAttribute("aria-label", `Code language: ${text}${auto ? " (detected)" : ""}`);
    this.contentDOM.className = current.language ? `language-${current.language}` : "";
  }

  update(node: PMNode): boolean {
    if (node.type !== this.node.type) return false;
    const previous = this.node;
    this.node = node;
    if (previous.attrs.language !== node.attrs.language || previous.attrs.autoLanguage !== node.attrs.autoLanguage) {
      this.refresh();
      this.chooser?.render(this.current);
    }
    if (previous.textContent !== node.textContent && node.attrs.autoLanguage) this.scheduleDetection();
    return true;
  }

  private scheduleDetection(): void {
    requestCodeHighlighting();
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      this.detectNow();
    }, DETECT_DELAY_MS);
  }

  private detectNow(): void {
    if (!this.node.attrs.autoLanguage) return;
    const id = detectCodeLanguage(this.node.textContent)?.language.id || null;
    if (id !== ((this.node.attrs.language as string | null) || null)) this.setLanguage(id, true);
  }

  private setLanguage(language: string | null, autoLanguage: boolean): void {
    const pos = this.getPos();
    if (pos === undefined) return;
    this.view.dispatch(this.view.state.tr.setNodeMarkup(pos, undefined, { ...this.node.attrs, language, autoLanguage }));
  }

  private toggleChooser(): void {
    if (this.chooser) {
      this.closeChooser();
      return;
    }
    this.chooser = new LanguageChooser(this.button, this.current, {
      choose: (entry) => {
        this.closeChooser();
        if (entry.id === null) {
          this.setLanguage((this.node.attrs.language as string | null) || null, true);
          this.detectNow();
        } else {
          this.setLanguage(entry.id || null, false);
        }
        this.view.focus();
      },
      close: (refocus) => {
        this.closeChooser();
        if (refocus) this.view.focus();
      },
    });
  }

  private closeChooser(): void {
    this.chooser?.destroy();
    this.chooser = null;
  }

  stopEvent(event: Event): boolean {
    return event.target instanceof globalThis.Node && this.bar.contains(event.target);
  }

  ignoreMutation(mutation: ViewMutationRecord): boolean {
    if (mutation.type === "selection") return false;
    return this.bar.contains(mutation.target);
  }

  destroy(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.closeChooser();
  }
}

interface ChooserActions {
  choose(entry: LanguageEntry): void;
  close(refocus: boolean): void;
}

/** The searchable language list under (or above) a code block's language button. */
class LanguageChooser {
  private readonly root: HTMLElement;
  private readonly input: HTMLInputElement;
  private readonly list: HTMLElement;
  private current: BlockLanguage;
  private shown: LanguageEntry[] = [];
  private active = 0;
  private readonly onOutside: (event: PointerEvent) => void;
  private readonly closeLayer: () => void;

  constructor(
    private readonly anchor: HTMLElement,
    current: BlockLanguage,
    private readonly actions: ChooserActions,
  ) {
    const doc = anchor.ownerDocument;
    this.current = current;
    this.root = doc.createElement("div");
    this.root.className = "qv-codelang";
    this.input = doc.createElement("input");
    this.input.className = "qv-codelang__search";
    this.input.type = "text";
    this.input.placeholder = "Search languages";
    this.input.setAttribute("aria-label", "Search languages");
    this.input.autocomplete = "off";
    this.input.spellcheck = false;
    this.list = doc.createElement("div");
    this.list.className = "qv-codelang__list";
    this.list.setAttribute("role", "listbox");
    this.list.setAttribute("aria-label", "Code language");
    this.root.append(this.input, this.list);
    doc.body.append(this.root);
    this.place();

    this.input.addEventListener("input", () => {
      this.active = 0;
      this.renderList();
    });
    this.input.addEventListener("keydown", (event) => this.onKey(event));
    this.onOutside = (event) => {
      const target = event.target;
      if (target instanceof globalThis.Node && (this.root.contains(target) || this.anchor.contains(target))) return;
      this.actions.close(false);
    };
    doc.addEventListener("pointerdown", this.onOutside, true);
    this.closeLayer = openEscapeLayer(doc.defaultView ?? window, () => ({ onEscape: () => this.actions.close(true) }));

    const entries = languageEntries(current);
    this.active = Math.max(0, entries.findIndex((entry) => isCurrent(entry, current)));
    this.renderList();
    this.input.focus();
  }

  private place(): void {
    const win = this.anchor.ownerDocument.defaultView ?? window;
    const box = this.anchor.getBoundingClientRect();
    this.root.style.position = "fixed";
    this.root.style.left = `${Math.max(0, Math.min(box.left, win.innerWidth - CHOOSER_WIDTH))}px`;
    if (win.innerHeight - box.bottom > ROOM_BELOW_PX) {
      this.root.style.top = `${box.bottom + 4}px`;
    } else {
      this.root.style.bottom = `${win.innerHeight - box.top + 4}px`;
    }
  }

  render(current: BlockLanguage): void {
    this.current = current;
    this.renderList();
  }

  private renderList(): void {
    const doc = this.root.ownerDocument;
    this.shown = filterLanguages(languageEntries(this.current), this.input.value);
    if (this.active >= this.shown.length) this.active = Math.max(0, this.shown.length - 1);
    this.list.replaceChildren();
    if (this.shown.length === 0) {
      const empty = doc.createElement("div");
      empty.className = "qv-codelang__empty";
      empty.textContent = "No language by that name";
      this.list.append(empty);
      return;
    }
    this.shown.forEach((entry, index) => {
      const item = doc.createElement("div");
      item.className = index === this.active ? "qv-codelang__item is-active" : "qv-codelang__item";
      item.setAttribute("role", "option");
      const chosen = isCurrent(entry, this.current);
      item.setAttribute("aria-selected", String(chosen));
      const check = doc.createElement("span");
      check.className = "qv-codelang__check";
      check.textContent = chosen ? "✓" : "";
      const label = doc.createElement("span");
      label.className = "qv-codelang__label";
      label.textContent = entry.label;
      const hint = doc.createElement("span");
      hint.className = "qv-codelang__hint";
      hint.textContent = entry.hint;
      item.append(check, label, hint);
      item.addEventListener("pointermove", () => {
        if (this.active === index) return;
        this.active = index;
        this.renderList();
      });
      item.addEventListener("mousedown", (event) => event.preventDefault());
      item.addEventListener("click", () => this.actions.choose(entry));
      this.list.append(item);
    });
    this.list.children[this.active]?.scrollIntoView?.({ block: "nearest" });
  }

  private onKey(event: KeyboardEvent): void {
    const count = this.shown.length;
    switch (event.key) {
      case "ArrowDown":
      case "ArrowUp":
        event.preventDefault();
        if (count > 0) {
          this.active = (this.active + (event.key === "ArrowDown" ? 1 : count - 1)) % count;
          this.renderList();
        }
        break;
      case "Enter":
        event.preventDefault();
        if (this.shown[this.active]) this.actions.choose(this.shown[this.active]!);
        break;
      case "Tab":
        this.actions.close(false);
        break;
      default:
        break;
    }
  }

  destroy(): void {
    this.closeLayer();
    this.root.ownerDocument.removeEventListener("pointerdown", this.onOutside, true);
    this.root.remove();
  }
}
