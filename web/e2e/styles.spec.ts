import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { expect, test, type Page } from "@playwright/test";
import { STYLE_HOOKS } from "./styleHooks";
import { signIn } from "./support";
import { installWalk, reach, reloadSignedIn, settle } from "./walk";

// Every view looks the same whenever it is first drawn: no class on a shown element is left
// unstyled by the stylesheets loaded, and none lacks its rule altogether. One walk opens each page
// and dialog the frame's controls reach and each settings section, one after another (a class no
// stylesheet styles at all shows there);
// the views that are often drawn first, before anything else has brought its stylesheets, are
// opened each from a fresh start (a view whose stylesheet only another view brings shows there).

/**
 * Every class some stylesheet of the build names. A class on screen that one of them styles but
 * no loaded one does is a view drawn without its stylesheet; one that none of them styles is a
 * missing or misspelt rule, unless it is named a hook for code and tests (styleHooks.ts).
 */
const assets = resolve(dirname(fileURLToPath(import.meta.url)), "../dist/assets");
const HOOKS = Object.values(STYLE_HOOKS).flat();
const BUILT = [
  ...new Set(
    readdirSync(assets)
      .filter((file) => file.endsWith(".css"))
      .flatMap((file) => [...readFileSync(join(assets, file), "utf8").matchAll(/\.(-?[_a-zA-Z][\w-]*)/g)].map((match) => match[1]!)),
  ),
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
  return (await page.evaluate(([built, hooks]) => window.qvWalk.unstyled(built, hooks), [BUILT, HOOKS] as [string[], string[]])).map((found) => `${where}: ${found}`);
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
      await reloadSignedIn(page, storage);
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
        // A settings section is chosen in the settings page's list; what it shows lies beside that.
        const scope = path[0] !== SETTINGS ? undefined : step === path[1] ? SETTINGS_PAGE : "body";
        // What a lazily loaded view shows arrives a moment after the press before it.
        let control = await reach(page, step, scope);
        for (let tries = 0; !control && tries < 10; tries++) {
          await page.waitForTimeout(300);
          control = await reach(page, step, scope);
        }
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
    await expect(page.locator(`${SETTINGS_PAGE} nav button`).first()).toBeVisible();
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

// A state the walk's presses don't reach: what a field says when its address is wrong.
test("the relay's webhook field with an address that isn't one is styled", async ({ page }) => {
  await page.addInitScript(installWalk);
  await signIn(page);
  await page.keyboard.press("Control+,");
  await page.getByRole("searchbox", { name: "Search settings" }).fill("Relays");
  await page.locator(".st-nav__results .st-navitem", { hasText: "Relays" }).first().click();
  await page.getByRole("button", { name: "New relay" }).click();
  const dialog = page.getByRole("dialog", { name: "New relay" });
  await dialog.getByRole("textbox", { name: "Webhook URL" }).fill("hooks.example.com/ci");
  await expect(dialog.getByRole("alert").filter({ hasText: "Starts with https://" }).first()).toBeAttached();
  expect(await unstyled(page, "New relay with a webhook that isn't an address")).toEqual([]);
});
