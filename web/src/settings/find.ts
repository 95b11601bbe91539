/** Finding a section part or a phrase in the settings content, scrolling to it and lighting it up. */
import { prefersReducedMotion } from "../lib/appearance";

const FIRST_LOOK_MS = 40;
const LOOK_EVERY_MS = 80;
const LOOKS = 25;
export const FOUND_MS = 1800;
const SETTLE_MS = 3000;

const TEXT_SELECTORS =
  "h1, h2, h3, h4, legend, .sec-row__title, .sec-group__title, .ax-field__label > span:first-child, .qv-field__label, .qv-switch__label, .qv-choice__label, label";
const NAMED_SELECTORS = 'button, [role="radiogroup"], [aria-label]';
const SHOWN_SELECTORS = "[data-settings-part], .ax-group, .sec-group, .ax-field, .sec-row, .qv-field, section";

const squash = (text: string | null | undefined) => (text ?? "").replace(/\s+/g, " ").trim().toLowerCase();

/** The element a find value names inside `area`, or null when it isn't there (yet). */
export function findTarget(area: HTMLElement, find: string): HTMLElement | null {
  if (find.startsWith("part:")) {
    const key = find.slice(5);
    return Array.from(area.querySelectorAll<HTMLElement>("[data-settings-part]")).find((el) => el.getAttribute("data-settings-part") === key) ?? null;
  }
  const phrase = squash(find);
  if (!phrase) return null;
  const texts = Array.from(area.querySelectorAll<HTMLElement>(TEXT_SELECTORS));
  const found = texts.find((el) => squash(el.textContent) === phrase) ?? texts.find((el) => squash(el.textContent).startsWith(phrase));
  if (found) return found;
  return (
    Array.from(area.querySelectorAll<HTMLElement>(NAMED_SELECTORS)).find(
      (el) => squash(el.textContent) === phrase || squash(el.getAttribute("aria-label")) === phrase,
    ) ?? null
  );
}

/** What to show for a found element: its nearest enclosing part, group, field or row. */
function shownElement(found: HTMLElement, area: HTMLElement): HTMLElement {
  const holder = found.closest<HTMLElement>(SHOWN_SELECTORS);
  return holder && area.contains(holder) ? holder : found;
}

function flash(element: HTMLElement): () => void {
  element.classList.remove("st-found");
  void element.offsetWidth; // restarts the animation
  element.classList.add("st-found");
  const timer = setTimeout(() => element.classList.remove("st-found"), FOUND_MS);
  return () => clearTimeout(timer);
}

function scrollIntoArea(element: HTMLElement, area: HTMLElement, behavior: ScrollBehavior): void {
  const top = element.getBoundingClientRect().top - area.getBoundingClientRect().top + area.scrollTop - 16;
  if (typeof area.scrollTo === "function") area.scrollTo({ top, behavior });
  else area.scrollTop = top;
}

/**
 * Looks for `find` in `area` (after 40 ms, then every 80 ms, 25 looks at most), scrolls it to the
 * top, keeps it there while the layout settles and lights it up. Answers the cancel function.
 */
export function startFind(area: HTMLElement, find: string): () => void {
  let looks = 0;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const stops: (() => void)[] = [];

  const settle = (element: HTMLElement) => {
    const again = () => scrollIntoArea(element, area, "auto");
    if (typeof ResizeObserver !== "undefined") {
      // The first report only lists what is watched; later ones are the layout moving.
      let first = true;
      const observer = new ResizeObserver(() => {
        if (first) first = false;
        else again();
      });
      for (let node = element.parentElement; node && node !== area.parentElement; node = node.parentElement) {
        observer.observe(node);
        for (const child of Array.from(node.children)) observer.observe(child);
        if (node === area) break;
      }
      const stop = () => observer.disconnect();
      stops.push(stop);
      const quit = () => {
        stop();
        for (const name of ["wheel", "touchstart", "pointerdown", "keydown"]) area.removeEventListener(name, quit);
      };
      for (const name of ["wheel", "touchstart", "pointerdown", "keydown"]) area.addEventListener(name, quit, { passive: true });
      stops.push(quit);
      const limit = setTimeout(quit, SETTLE_MS);
      stops.push(() => clearTimeout(limit));
    }
  };

  const look = () => {
    timer = null;
    looks += 1;
    const found = findTarget(area, find);
    if (!found) {
      if (looks < LOOKS) timer = setTimeout(look, LOOK_EVERY_MS);
      return;
    }
    const element = shownElement(found, area);
    scrollIntoArea(element, area, prefersReducedMotion() ? "auto" : "smooth");
    settle(element);
    stops.push(flash(element));
  };
  timer = setTimeout(look, FIRST_LOOK_MS);
  return () => {
    if (timer) clearTimeout(timer);
    for (const stop of stops) stop();
  };
}
