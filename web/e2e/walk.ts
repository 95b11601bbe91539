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
      unstyled(built: string[], hooks: string[]): string[];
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
  // Every class some rule of a loaded stylesheet names, in any at-rule.
  const styledClasses = () => {
    const names = new Set<string>();
    const read = (rules: CSSRuleList) => {
      for (const rule of rules) {
        if (rule instanceof CSSStyleRule) {
          for (const match of rule.selectorText.matchAll(/\.((?:\\.|[\w-])+)/g)) names.add(match[1]!.replace(/\\(.)/g, "$1"));
        }
        if ("cssRules" in rule) read((rule as CSSGroupingRule).cssRules);
      }
    };
    for (const sheet of document.styleSheets) read(sheet.cssRules);
    return names;
  };
  // Classes on shown elements that no loaded rule names: told as drawn before their stylesheet
  // when a stylesheet of the build (`built`) styles them, and as styled nowhere when none does and
  // they aren't among the names for code and tests (`hooks`). Each is told once, with the first
  // element wearing it.
  const unstyled = (built: string[], hooks: string[]) => {
    const styled = styledClasses();
    const known = new Set(built);
    // A hook ending in "*" stands for every name it starts.
    const forCode = (name: string) => hooks.some((hook) => (hook.endsWith("*") ? name.startsWith(hook.slice(0, -1)) : name === hook));
    // A modifier ("block--state") of a block a loaded rule styles is one of its variants: a state
    // with no look of its own (a run "queued" or "thinking") is drawn as the block and named for
    // code and tests. Which states a run or a call is in when the walk passes depends on timing, so
    // they can't be listed one by one.
    const variantOfStyled = (name: string) => {
      const base = name.indexOf("--");
      return base > 0 && styled.has(name.slice(0, base));
    };
    const found = new Map<string, string>();
    for (const el of document.body.querySelectorAll("[class]")) {
      if (!visible(el)) continue;
      for (const name of el.classList) {
        if (styled.has(name) || found.has(name) || (!known.has(name) && (forCode(name) || variantOfStyled(name)))) continue;
        const text = ((el as HTMLElement).innerText ?? "").replace(/\s+/g, " ").trim().slice(0, 40);
        const why = known.has(name) ? "its stylesheet isn't loaded" : "no stylesheet styles it";
        found.set(name, `.${name} on <${el.tagName.toLowerCase()}>${text ? ` "${text}"` : ""} (${why})`);
      }
    }
    return [...found.values()];
  };
  let remembered = "";
  window.qvWalk = {
    signature,
    remember: () => void (remembered = signature()),
    changed: () => signature() !== remembered,
    unstyled,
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
