import { expect, type Page } from "@playwright/test";

// What the walks over the workspace frame share: helpers that live in the page (what is on screen,
// the controls on it), and reaching a control by its name.

declare global {
  interface Window {
    qvWalk: {
      signature(): string;
      keys(menusOnly: boolean, scope?: string): string[];
      mark(key: string, scope?: string): boolean;
      remember(): void;
      changed(): boolean;
    };
  }
}

/** Helpers that live in the page: what is on screen, and the controls on it. */
export function installWalk() {
  const visible = (el: Element) => {
    const style = getComputedStyle(el);
    return style.display !== "none" && style.visibility !== "hidden" && el.getClientRects().length > 0;
  };
  // What a person can tell apart on screen: shown elements, their states and their text.
  const signature = () => {
    const parts: string[] = [location.href];
    const walk = (el: Element) => {
      if (!visible(el)) return;
      const attrs = ["role", "aria-expanded", "aria-pressed", "aria-current", "aria-selected", "aria-checked", "aria-label", "disabled", "class", "value"];
      parts.push(`${el.tagName}|${attrs.map((a) => el.getAttribute(a) ?? "").join("|")}|${(el as HTMLInputElement).value ?? ""}`);
      for (const child of el.childNodes) {
        if (child.nodeType === Node.TEXT_NODE) {
          const text = child.textContent?.trim();
          if (text) parts.push(`#${text}`);
        } else if (child instanceof Element) walk(child);
      }
    };
    walk(document.body);
    return parts.join("\n");
  };
  const nameOf = (el: Element) =>
    `${el.getAttribute("role") ?? el.tagName.toLowerCase()}:${(el.getAttribute("aria-label") || el.getAttribute("title") || (el as HTMLElement).innerText || "").replace(/\s+/g, " ").replace(/\d+/g, "#").trim()}`;
  // The frame's controls, or those inside another part of the page (`scope`, a selector).
  const candidates = (menusOnly: boolean, scope = ".qv-shell") => {
    const selector = menusOnly ? "[role=menuitem]" : `${scope} button, ${scope} [role=menuitem], ${scope} a[href^='#']`;
    // A control for where one is already (the open room, the open thread) rightly goes nowhere new.
    return [...document.querySelectorAll<HTMLElement>(selector)].filter(
      (el) => visible(el) && !(el as HTMLButtonElement).disabled && el.getAttribute("aria-disabled") !== "true" && !el.hasAttribute("aria-current"),
    );
  };
  // What the screen was before a press stays in the page, so each look after it sends back a yes or no,
  // not the whole screen.
  let remembered = "";
  window.qvWalk = {
    signature,
    remember: () => void (remembered = signature()),
    changed: () => signature() !== remembered,
    keys: (menusOnly, scope) => [...new Set(candidates(menusOnly, scope).map(nameOf))],
    // Marks the first control of that name for the test to press; false when there is none.
    mark: (key, scope) => {
      document.querySelectorAll("[data-qv-walk]").forEach((el) => el.removeAttribute("data-qv-walk"));
      const el = candidates(key.startsWith("menuitem:"), scope).find((candidate) => nameOf(candidate) === key);
      el?.setAttribute("data-qv-walk", "");
      return Boolean(el);
    },
  };
}

/** Focuses the control of that name, ready to be pressed; null when the page has none. */
export async function reach(page: Page, key: string, scope?: string) {
  if (!(await page.evaluate(([k, s]) => window.qvWalk.mark(k, s), [key, scope] as const))) return null;
  const control = page.locator("[data-qv-walk]");
  // Focus first, so what a press changes is told apart from what leaving the composer changes.
  await control.focus();
  await settle(page);
  return control;
}

export async function settle(page: Page) {
  // Two frames; a page that draws no frames (hidden behind a window it opened) waits a second instead.
  await page.evaluate(() => new Promise((done) => {
    requestAnimationFrame(() => requestAnimationFrame(done));
    setTimeout(done, 1_000);
  }));
}


/** The device as it was when `storage` (its local storage, as JSON) was taken, and the page loaded anew. */
export async function reloadSignedIn(page: Page, storage: string) {
  await page.evaluate((saved) => {
    localStorage.clear();
    for (const [key, value] of Object.entries(JSON.parse(saved) as Record<string, string>)) localStorage.setItem(key, value);
  }, storage);
  await page.goto("/");
  await expect(page.locator(".qv-conn--online")).toBeVisible();
}
