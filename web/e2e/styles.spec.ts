import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { expect, test, type Locator, type Page } from "@playwright/test";
import { STYLE_HOOKS } from "../scripts/styleHooks.mjs";
import { signIn } from "./support";
import { reloadSignedIn } from "./walk";

// Every view looks the same whenever it is first drawn. The static check (scripts/checkStyles.mjs)
// holds it for every module; this one opens a fixed list of views in the built interface, each
// from a fresh start (nothing loaded but what the first screen brings) and once it has settled,
// and fails on a class on screen that no loaded stylesheet styles.

/**
 * Every class some stylesheet of the build names. A class on screen that one of them styles but
 * no loaded one does is a view drawn without its stylesheet; one that none of them styles is a
 * missing or misspelt rule, unless it is named a hook for code and tests (scripts/styleHooks.mjs).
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

/** Classes on shown elements that no loaded rule styles, each told once with the first element wearing it. */
function unstyledOnScreen([built, hooks]: [string[], string[]]) {
  const styled = new Set<string>();
  const read = (rules: CSSRuleList) => {
    for (const rule of rules) {
      if (rule instanceof CSSStyleRule) {
        for (const match of rule.selectorText.matchAll(/\.((?:\\.|[\w-])+)/g)) styled.add(match[1]!.replace(/\\(.)/g, "$1"));
      }
      if ("cssRules" in rule) read((rule as CSSGroupingRule).cssRules);
    }
  };
  for (const sheet of document.styleSheets) read(sheet.cssRules);
  const known = new Set(built);
  // A hook ending in "*" stands for every name it starts; a modifier ("block--state") of a block a
  // loaded rule styles is one of its variants, drawn as the block.
  const forCode = (name: string) => hooks.some((hook) => (hook.endsWith("*") ? name.startsWith(hook.slice(0, -1)) : name === hook));
  const variantOfStyled = (name: string) => name.indexOf("--") > 0 && styled.has(name.slice(0, name.indexOf("--")));
  const visible = (el: Element) => {
    const style = getComputedStyle(el);
    return style.display !== "none" && style.visibility !== "hidden" && el.getClientRects().length > 0;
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
}

/** Waits until the view is settled: its stylesheets are in, and nothing on screen is still loading. */
async function settled(page: Page) {
  await page.waitForFunction(() => [...document.querySelectorAll<HTMLLinkElement>("link[rel=stylesheet]")].every((link) => link.sheet));
  // A part that stays busy (a computer that isn't reachable) is checked as it is.
  await page
    .waitForFunction(() => !document.querySelector(".st-loading, .qv-skeleton, [aria-busy=true]"), undefined, { timeout: 5_000 })
    .catch(() => undefined);
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

async function unstyled(page: Page, where: string) {
  await settled(page);
  return (await page.evaluate(unstyledOnScreen, [BUILT, HOOKS] as [string[], string[]])).map((found) => `${where}: ${found}`);
}

interface View {
  name: string;
  /** Opens the view from the workspace as a fresh start shows it; answers what shows once it is drawn. */
  open(page: Page): Promise<Locator>;
}

const escaped = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
/** A control of the frame whose name (its label, its title or its text) starts with `name`. */
const button = (page: Page, name: string) =>
  page
    .locator(`.qv-shell :is(button[aria-label^=${JSON.stringify(name)}], button[title^=${JSON.stringify(name)}])`)
    .or(page.locator(".qv-shell").getByRole("button", { name: new RegExp(`^${escaped(name)}`) }))
    .first();
/** Presses a control of the frame and answers what it opens. */
const opens = (name: string, shows: (page: Page) => Locator) => async (page: Page) => {
  await button(page, name).click();
  return shows(page);
};
/** Opens an area the sidebar keeps under "More". */
const opensMore = (name: string) => async (page: Page) => {
  await button(page, "Automations, Apps").click();
  await page.locator(".qv-hallway button.qv-navitem", { hasText: new RegExp(`^${name}`) }).click();
  return page.getByRole("main").getByRole("region", { name, exact: true }).first();
};
const areaPage = (page: Page) => page.locator("section.qv-areapage").first();
const dialog = (page: Page) => page.getByRole("dialog").first();
const menu = (page: Page) => page.getByRole("menu").first();

const VIEWS: View[] = [
  { name: "the workspace", open: async (page) => page.locator(".qv-conversation .qv-paneheader h2", { hasText: "general" }) },
  {
    name: "a thread in #general",
    open: async (page) => {
      await page.getByText(/^3 replies$/).click();
      return page.getByRole("complementary", { name: "Thread" }).locator(".qv-msg").first();
    },
  },
  { name: "Search", open: opens("Search", dialog) },
  { name: "New message", open: opens("New message", dialog) },
  { name: "the workspace switcher", open: opens("Harbor Lab ·", menu) },
  { name: "Activity", open: opens("Activity", areaPage) },
  { name: "Work", open: opens("Work:", areaPage) },
  {
    name: "a task's pane and its description editor",
    open: async (page) => {
      await button(page, "Work:").click();
      await page.locator(".w1-row, .w1-card").first().click();
      // The editor loads on its own when the description is edited.
      const description = page.getByRole("region", { name: "Description" });
      await description.getByRole("button", { name: /^(Edit|Add a description)$/ }).click();
      return description.locator(".kb-editor");
    },
  },
  { name: "Files", open: opens("Files you can open", areaPage) },
  { name: "Knowledge", open: opens("Knowledge", areaPage) },
  { name: "Scheduled messages", open: opens("Scheduled messages", dialog) },
  { name: "Automations", open: opensMore("Automations") },
  { name: "Apps", open: opensMore("Apps") },
  { name: "Create or browse rooms", open: opens("Create or browse rooms", menu) },
  { name: "New agent", open: opens("New agent", (page) => page.getByRole("heading", { name: "New agent", level: 2 })) },
  { name: "an agent's conversation", open: opens("Scout ·", (page) => page.locator(".qv-conversation").first()) },
  { name: "Archived conversations", open: opens("Archived conversations", dialog) },
  { name: "New direct message", open: opens("New direct message", dialog) },
  {
    name: "the account menu",
    open: async (page) => {
      await page.locator(".qv-shell").getByRole("button", { name: /Settings & account$/ }).click();
      return menu(page);
    },
  },
  { name: "Room options", open: opens("Room options", menu) },
  { name: "the room's participants", open: opens("View participants", dialog) },
  { name: "the room's pinned messages", open: opens("Pinned", (page) => page.locator(".qv-headerpop").first()) },
  { name: "the room's files", open: opens("Files in this conversation", (page) => page.getByRole("region", { name: "Files in general" })) },
  { name: "the composer's attach menu", open: opens("Add a file or a poll", menu) },
  { name: "the emoji picker", open: opens("Emoji", (page) => page.locator(".qv-emoji-picker").first()) },
  { name: "the voice clip recorder", open: opens("Record a voice clip", (page) => page.locator(".qv-clip-rec").first()) },
];

/** Settings opens on Ctrl+, (also from the account menu); its sections are listed in its navigation. */
const SETTINGS = "[aria-label=Settings]";
const SECTIONS = [
  "Notifications",
  "Appearance",
  "Accessibility",
  "AI tools & usage",
  "This device",
  "Overview",
  "Members & invites",
  "Agents",
  "Computers",
  "Storage & email",
  "Transcription",
  "Calls & huddles",
  "Memory",
  "Custom emoji",
  "Skills & commands",
  "API tokens",
  "Connections & Relays",
  "Knowledge",
  "Usage",
  "Public links",
  "Audit and pause",
];
const section = (name: string): View => ({
  name: `Settings › ${name}`,
  open: async (page) => {
    await page.keyboard.press("Control+,");
    const entry = page.locator(SETTINGS).getByRole("navigation").getByRole("button", { name: new RegExp(`^${escaped(name)}( |$)`) });
    await entry.click();
    await expect(entry).toHaveAttribute("aria-current", "page");
    return page.locator("[data-settings-part]").first();
  },
});
const SETTINGS_VIEWS: View[] = [
  ...SECTIONS.map(section),
  {
    name: "Settings › Custom emoji › Add emoji",
    open: async (page) => {
      await (await section("Custom emoji").open(page)).waitFor();
      await page.getByRole("button", { name: "Add emoji" }).first().click();
      return dialog(page);
    },
  },
];

// The views are shared out among parts that run side by side.
const PARTS: View[][] = [
  VIEWS.filter((_, i) => i % 2 === 0),
  VIEWS.filter((_, i) => i % 2 === 1),
  SETTINGS_VIEWS.filter((_, i) => i % 2 === 0),
  SETTINGS_VIEWS.filter((_, i) => i % 2 === 1),
];
test.describe.configure({ mode: "parallel" });
// A control that isn't there fails the view soon, not when the whole part's time is up.
test.use({ actionTimeout: 15_000 });

for (const [part, views] of PARTS.entries()) {
  test(`views opened from a fresh start are styled, part ${part + 1} of ${PARTS.length}`, async ({ page }) => {
    test.setTimeout(180_000);
    // A press that opens a new tab (a file, a download) is not a view of this page: the tab is closed.
    page.context().on("page", (opened) => void opened.close().catch(() => undefined));
    await signIn(page);
    const storage = await page.evaluate(() => JSON.stringify(localStorage));
    const found: string[] = [];
    for (const view of views) {
      // The device as it was after signing in, and the page loaded anew: no stylesheet but the first screen's.
      await reloadSignedIn(page, storage);
      await expect(page.locator(".qv-conversation .qv-paneheader h2")).toHaveText("general");
      const shown = await test.step(`open ${view.name}`, () => view.open(page));
      await expect(shown, `${view.name} shows`).toBeVisible();
      found.push(...(await unstyled(page, view.name)));
    }
    expect(found, "classes no loaded stylesheet styles").toEqual([]);
  });
}

// A state no view shows on opening: what a field says when its address is wrong.
test("the relay's webhook field with an address that isn't one is styled", async ({ page }) => {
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
