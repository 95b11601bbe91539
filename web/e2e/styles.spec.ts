import { expect, test, type Page } from "@playwright/test";
import { signIn } from "./support";
import { installWalk, reach, settle } from "./walk";

// Every view looks the same whenever it is first drawn: no class on a shown element is left
// unstyled by the stylesheets loaded. One walk opens each page and dialog the frame's controls reach
// and each settings section, one after another (a class no stylesheet styles at all shows there);
// the views that are often drawn first, before anything else has brought its stylesheets, are
// opened each from a fresh start (a view whose stylesheet only another view brings shows there).

/**
 * Classes that carry no look of their own, named here so that any other unstyled class fails: a
 * name ending in "-" is a prefix. The icon set's and the editor's own classes; then names of parts
 * and variants that the code or a test finds an element by, or that only name what a part is.
 */
const HOOKS = [
  "lucide",
  "lucide-",
  "tiptap",
  "ProseMirror-",
  "is-empty",
  "qv-brand--",
  "vc-card--",
  "vc-card__",
  ...["acct", "acct__kind", "ag-preview__purpose", "ag-wizard__step", "ev__meta", "ev__source", "ib-save", "qv-agentglyph", "qv-appcard__note"],
  ...["qv-badge--muted", "qv-bk-approval", "qv-bk-checklist", "qv-bk-form__field", "qv-bk-form__title", "qv-bk-pill--neutral", "qv-blocks__block"],
  ...["qv-btn--md", "qv-clip--voice", "qv-composer__box--attachable", "qv-composer__menu", "qv-editor", "qv-emoji-settings", "qv-emoji-settings__header"],
  ...["qv-fileicon--audio", "qv-headerpop__body", "qv-htmlframe--thumb", "qv-icon--brand", "qv-icon--duotone", "qv-icon--mono", "qv-icon__detail"],
  ...["qv-msg--agent", "qv-picture__preview", "qv-picture__side", "qv-pill", "qv-settings-section", "qv-toast--ok", "sec-head--icon", "sec-head__action"],
  ...["sec-nav__icon", "sec-nav__meta--on", "sec-side__head", "st--shell", "st-crumb__group", "st-navitem__meta--count", "st-tabpanel", "td-pane", "td-toggle"],
  ...["up-notice--version", "us-table--lines", "w1-event__head", "w1-fields", "w1-meta__project", "w1-pane", "w1-source__who", "w1-view", "w1-view__head"],
  ...["ws-head__card", "ws-new-divider__label", "ws-sidebar-header"],
];

/** A step that is a key press rather than a control: Settings opens on Ctrl+, (also from the account menu). */
const SETTINGS = "key:Control+,";
/** Where the settings sections' own controls are. */
const SETTINGS_PAGE = "[aria-label=Settings]";

/** Views drawn first from a fresh start: each path is pressed in turn after a reload. */
const FIRST: string[][] = [
  ["button:New agent"],
  ["button:Work: # due today or overdue · # need you"],
  [SETTINGS, "button:Custom emoji #", "button:Add emoji"],
  [SETTINGS, "button:Agents #"],
];

const PARTS = 3;
test.describe.configure({ mode: "parallel" });

async function unstyled(page: Page, where: string) {
  // A view that loads its code lazily shows a moment later, with its stylesheets: what it shows
  // once every stylesheet the page links has arrived is what is checked.
  await settle(page);
  await page
    .waitForFunction(() => [...document.querySelectorAll<HTMLLinkElement>("link[rel=stylesheet]")].every((link) => link.sheet), undefined, { timeout: 5_000 })
    .catch(() => undefined);
  await settle(page);
  return (await page.evaluate((hooks) => window.qvWalk.unstyled(hooks), HOOKS)).map((found) => `${where}: ${found}`);
}

for (let part = 0; part < PARTS; part++) {
  test(`every view the frame's controls open is styled, part ${part + 1} of ${PARTS}`, async ({ page }) => {
    test.setTimeout(420_000);
    await page.addInitScript(installWalk);
    // A press that opens a new tab (a file, a download) is not a view of this page: the tab is closed.
    page.context().on("page", (opened) => void opened.close().catch(() => undefined));
    await signIn(page);
    const storage = await page.evaluate(() => JSON.stringify(localStorage));
    // The device as it was after signing in, and the page loaded anew: no stylesheet but the first screen's.
    const cold = async () => {
      await page.evaluate((saved) => {
        localStorage.clear();
        for (const [key, value] of Object.entries(JSON.parse(saved) as Record<string, string>)) localStorage.setItem(key, value);
      }, storage);
      await page.goto("/");
      await expect(page.locator(".qv-conn--online")).toBeVisible();
      await settle(page);
    };
    /** Presses `path` in turn; false when a step isn't there. */
    const press = async (path: string[]) => {
      for (const step of path) {
        if (step.startsWith("key:")) {
          await page.keyboard.press(step.slice(4));
          await settle(page);
          continue;
        }
        const control = await reach(page, step, path[0] === SETTINGS ? SETTINGS_PAGE : undefined);
        if (!control) return false;
        if (!(await control.click({ timeout: 5_000 }).then(() => true, () => false))) return false;
        await settle(page);
      }
      return true;
    };

    const found: string[] = [];
    const missing: string[] = [];
    await cold();
    if (part === 0) found.push(...(await unstyled(page, "the workspace")));
    const frame = await page.evaluate(() => window.qvWalk.keys(false));
    expect(frame.length).toBeGreaterThan(10);

    for (const path of FIRST.filter((_, i) => i % PARTS === part)) {
      await cold();
      if (await press(path)) found.push(...(await unstyled(page, `from a fresh start, ${path.join(" › ")}`)));
      else missing.push(path.join(" › "));
    }

    await cold();
    for (const key of frame.filter((_, i) => i % PARTS === part)) {
      if (!(await press([key]))) {
        // Something the last press opened still covers the frame: start afresh.
        await cold();
        if (!(await press([key]))) continue;
      }
      found.push(...(await unstyled(page, key)));
      for (let i = 0; i < 2; i++) await page.keyboard.press("Escape");
    }

    await cold();
    await press([SETTINGS]);
    const sections = await page.evaluate((scope) => window.qvWalk.keys(false, scope), `${SETTINGS_PAGE} nav`);
    expect(sections.length).toBeGreaterThan(5);
    for (const section of sections.filter((_, i) => i % PARTS === part)) {
      const control = await reach(page, section, SETTINGS_PAGE);
      if (!control) continue;
      await control.click();
      found.push(...(await unstyled(page, `Settings › ${section}`)));
    }

    expect(missing, "views the walk could not reach").toEqual([]);
    expect(found, "classes no loaded stylesheet styles").toEqual([]);
  });
}
