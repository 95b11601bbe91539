// @vitest-environment jsdom
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { ACCOUNTS_KEY } from "../session/accounts";
import { CODE_FONT_CHOICES, FONT_CHOICES, TEXT_SCALES, formatPercent, matchingPreset, pickAccessibility, snapTextScale } from "./accessibility";
import {
  APPEARANCE_CSS_KEY,
  APPEARANCE_KEY,
  COLOR_THEMES,
  applyAppearance,
  boundSidebarWidth,
  readAppearance,
  readSidebarWidth,
  rewriteMotionMedia,
  setTextScale,
  textSizeKeyScale,
  themeById,
  themeCss,
  updateAppearance,
} from "./appearance";

const BOOT = readFileSync(resolve(__dirname, "../../public/boot-appearance.js"), "utf8");
const root = document.documentElement;

function cleanRoot() {
  for (const name of Array.from(root.attributes).map((a) => a.name)) if (name.startsWith("data-")) root.removeAttribute(name);
  root.removeAttribute("style");
  document.getElementById("qv-color-theme")?.remove();
  setTextScale(1);
  root.style.removeProperty("--ts");
}

function snapshot() {
  const attrs: Record<string, string> = {};
  for (const a of Array.from(root.attributes)) if (a.name.startsWith("data-")) attrs[a.name] = a.value;
  return { attrs, ts: root.style.getPropertyValue("--ts"), css: document.getElementById("qv-color-theme")?.textContent ?? "" };
}

beforeEach(() => {
  localStorage.clear();
  cleanRoot();
});
afterEach(() => {
  localStorage.clear();
  applyAppearance(readAppearance());
  cleanRoot();
});

describe("the stored appearance", () => {
  it("reads every field with its own fallback, snapping the text scale", () => {
    const cases: [unknown, Partial<ReturnType<typeof readAppearance>>][] = [
      ["{broken", { colorTheme: "quorvane", textScale: 1, grouping: true }],
      [{ colorTheme: "neon" }, { colorTheme: "quorvane" }],
      [{ colorTheme: "plum", density: "compact", grouping: false }, { colorTheme: "plum", density: "compact", grouping: false }],
      [{ density: "COMPACT", grouping: 0 }, { density: "comfortable", grouping: true }],
      [{ textScale: 1.1 }, { textScale: 1.125 }],
      [{ textScale: 0.9 }, { textScale: 0.875 }],
      [{ textScale: 1.4 }, { textScale: 1.375 }],
      [{ textScale: 0.9375 }, { textScale: 1 }],
      [{ textScale: 1.0625 }, { textScale: 1 }],
      [{ textScale: 1.1875 }, { textScale: 1.125 }],
      [{ textScale: "1.5" }, { textScale: 1 }],
      [{ textScale: 9 }, { textScale: 1.5 }],
      [{ font: "comic", codeFont: "legible", fontWeight: "bold", lineSpacing: "huge", motion: "reduce" }, { font: "app", codeFont: "legible", fontWeight: "bold", lineSpacing: "normal", motion: "reduce" }],
      [{ contrast: "yes", underlineLinks: true, focusRings: 1 }, { contrast: false, underlineLinks: true, focusRings: false }],
    ];
    for (const [stored, expected] of cases) {
      localStorage.setItem(APPEARANCE_KEY, typeof stored === "string" ? stored : JSON.stringify(stored));
      expect([stored, readAppearance()]).toEqual([stored, expect.objectContaining(expected)]);
    }
    expect(snapTextScale(Number.NaN)).toBe(1);
    expect(TEXT_SCALES.map(formatPercent)).toEqual(["87.5%", "100%", "112.5%", "125%", "137.5%", "150%"]);
  });

  it("paints the same root before the script as the script does", () => {
    const records = [
      "{broken",
      JSON.stringify({ colorTheme: "neon-gone" }),
      JSON.stringify({ textScale: 1.1 }),
      JSON.stringify({ colorTheme: "aurora", density: "compact", textScale: 0.875 }),
      JSON.stringify({
        colorTheme: "contrast-night",
        font: "curly",
        codeFont: "jetbrains",
        fontWeight: "light",
        lineSpacing: "loose",
        motion: "full",
        contrast: true,
        underlineLinks: true,
        focusRings: true,
        textScale: 1.5,
      }),
      JSON.stringify({ font: "system", fontWeight: "medium", lineSpacing: "tight", motion: "reduce", density: "comfortable" }),
    ];
    for (const raw of records) {
      localStorage.setItem(APPEARANCE_KEY, raw);
      localStorage.removeItem(APPEARANCE_CSS_KEY);
      applyAppearance(readAppearance());
      const script = snapshot();
      cleanRoot();
      // eslint-disable-next-line @typescript-eslint/no-implied-eval -- runs the boot script as the page does
      new Function(BOOT)();
      const boot = snapshot();
      // Before the script the markup's defaults stand in: no density means comfortable, and an id
      // that is gone is still written (no theme CSS matches it).
      boot.attrs["data-density"] ??= "comfortable";
      boot.attrs["data-color-theme"] = themeById(boot.attrs["data-color-theme"]).id;
      expect([raw, boot]).toEqual([raw, script]);
      cleanRoot();
    }
  });

  it("preloads only the faces and glows the first screen draws with", () => {
    // [stored font, stored colour theme, an account stored, what is preloaded]
    const cases: [string | null, string | null, boolean, string[]][] = [
      [null, null, false, ["ui", "connect", "connect"]],
      [null, null, true, ["ui", "hallway"]],
      ["legible", null, false, ["connect", "connect"]],
      ["legible", null, true, ["hallway"]],
      [null, "quorvane", true, ["ui", "hallway"]],
      // a colour theme paints the sidebar its own way, without the glow
      [null, "plum", true, ["ui"]],
      [null, "plum", false, ["ui", "connect", "connect"]],
    ];
    for (const [font, colorTheme, signedIn, expected] of cases) {
      document.head.innerHTML = ["ui", "connect", "connect", "hallway"]
        .map((use) => `<link rel="qv-preload" data-for="${use}" href="/assets/${use}" as="font" crossorigin>`)
        .join("");
      if (font || colorTheme) localStorage.setItem(APPEARANCE_KEY, JSON.stringify({ font, colorTheme }));
      if (signedIn) localStorage.setItem(ACCOUNTS_KEY, JSON.stringify({ accounts: [] }));
      // eslint-disable-next-line @typescript-eslint/no-implied-eval -- runs the boot script as the page does
      new Function(BOOT)();
      const preloaded = Array.from(document.querySelectorAll('link[rel="preload"]')).map((l) => l.getAttribute("data-for"));
      expect([font, colorTheme, signedIn, preloaded]).toEqual([font, colorTheme, signedIn, expected]);
      document.head.innerHTML = "";
      localStorage.clear();
      cleanRoot();
    }
  });

  it("keeps the pre-paint script's lists equal to the modules'", () => {
    const list = (name: string) => JSON.parse(new RegExp(`var ${name} = (\\[[^\\]]*\\])`).exec(BOOT)![1]!.replace(/'/g, '"'));
    expect(list("fonts")).toEqual(FONT_CHOICES.map((f) => f.id).filter((id) => id !== "app"));
    expect(list("codeFonts")).toEqual(CODE_FONT_CHOICES.map((f) => f.id).filter((id) => id !== "app"));
    expect(list("scales")).toEqual([...TEXT_SCALES]);
  });
});

describe("theme CSS", () => {
  it("writes the default theme as nothing and the others as three exact rules", () => {
    expect(themeCss(COLOR_THEMES[0]!)).toBe("");
    const plum = themeCss(themeById("plum")).split("\n");
    expect(plum).toHaveLength(3);
    expect(plum[0]).toMatch(/^:root\[data-color-theme="plum"\]\{--hallway-bg:#3D1F42;--hallway-fill:#3D1F42;--hallway-bg-hover:rgba\(255,255,255,\.07\);/);
    const decl = (rule: string) => rule.slice(rule.indexOf("{") + 1).replace(/\}+$/, "").split(";");
    expect(decl(plum[0]!)).toEqual(
      expect.arrayContaining([
        "--hallway-text:#EFEDF0",
        "--hallway-text-muted:#D8D2D9",
        "--hallway-bg-active:rgba(255,255,255,0.13)",
        "--action-primary-bg-hover:#6A276E",
        "--link-bg:rgba(134,48,140,0.09)",
        "--focus-ring:0 0 0 1.5px #7B2D80,0 0 0 4.5px rgba(123,45,128,0.3)",
        "--glow:rgba(242,184,236,0.4)",
      ]),
    );
    expect(plum[1]).toMatch(/^:root\[data-color-theme="plum"\]\[data-theme="dark"\]\{--accent:#E5A8E8;--accent-on:#1E0B21;--action-primary-bg:#E5A8E8;--action-primary-bg-hover:#E9B4EB;/);
    expect(plum[2]).toBe(`@media (prefers-color-scheme: dark){:root[data-color-theme="plum"][data-theme="system"]{${plum[1]!.slice(plum[1]!.indexOf("{") + 1)}}`);

    const night = decl(themeCss(themeById("contrast-night")).split("\n")[0]!);
    expect(night).toEqual(expect.arrayContaining(["--hallway-text:#FFFFFF", "--hallway-text-muted:#E6E6E6", "--hallway-text-faint:#CCCCCC", "--hallway-bg-active:rgba(255,255,255,0.22)", "--glow:transparent"]));

    const dusk = decl(themeCss(themeById("dusk")).split("\n")[0]!);
    expect(dusk).toContain("--hallway-fill:linear-gradient(180deg,#4A1D6A 0%,#2B1B4F 50%,#15182F 100%)");
    expect(dusk).toContain("--hallway-bg:#15182F");
    expect(dusk.some((d) => d.startsWith("--hallway-ground"))).toBe(false);
    expect(themeCss(themeById("aurora"))).toContain("--hallway-ground:radial-gradient(900px 620px at 6% 0%,rgba(26,150,140,.34)");
  });
});

describe("motion", () => {
  it("rewrites reduced-motion conditions both ways and leaves the rest", () => {
    const cases: [string, "reduce" | "full" | "system", string][] = [
      ["(prefers-reduced-motion: reduce)", "reduce", "all"],
      ["(prefers-reduced-motion: reduce)", "full", "not all"],
      ["screen and (prefers-reduced-motion: no-preference)", "reduce", "not all"],
      ["screen and (prefers-reduced-motion:no-preference)", "full", "all"],
      ["(PREFERS-REDUCED-MOTION :  Reduce)", "reduce", "all"],
      ["(max-width: 600px) and (prefers-reduced-motion: reduce)", "reduce", "(max-width: 600px) and (min-width:0px)"],
      ["(max-width: 600px) and (prefers-reduced-motion: reduce)", "full", "(max-width: 600px) and (max-width:-1px)"],
      ["(prefers-reduced-motion: reduce)", "system", "(prefers-reduced-motion: reduce)"],
      ["(max-width: 600px)", "reduce", "(max-width: 600px)"],
    ];
    for (const [text, motion, expected] of cases) expect([text, motion, rewriteMotionMedia(text, motion)]).toEqual([text, motion, expected]);
  });

  it("forces the page's own media rules and restores them exactly", () => {
    const style = document.createElement("style");
    style.textContent = "@media (prefers-reduced-motion: reduce) { .a { color: red; } } @media screen and (prefers-reduced-motion: no-preference) { .b { color: red; } }";
    document.head.appendChild(style);
    const texts = () => Array.from(style.sheet!.cssRules).map((r) => (r as CSSMediaRule).media.mediaText);
    const before = texts();
    updateAppearance({ motion: "reduce" });
    expect(texts()).toEqual(["all", "not all"]);
    updateAppearance({ motion: "full" });
    expect(texts()).toEqual(["not all", "all"]);
    updateAppearance({ motion: "system" });
    expect(texts()).toEqual(before);
    style.remove();
  });
});

describe("motion on stylesheets that arrive later", () => {
  it("rewrites a stylesheet added after the switch on the next frame", async () => {
    updateAppearance({ motion: "reduce" });
    const late = document.createElement("style");
    late.textContent = "@media (prefers-reduced-motion: reduce) { .late { color: red; } }";
    document.head.appendChild(late);
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    expect((late.sheet!.cssRules[0] as CSSMediaRule).media.mediaText).toBe("all");
    updateAppearance({ motion: "system" });
    expect((late.sheet!.cssRules[0] as CSSMediaRule).media.mediaText).toBe("(prefers-reduced-motion: reduce)");
    late.remove();
  });
});

describe("text size keys", () => {
  it("step within the list and stop at both ends", () => {
    const key = (k: string, mods: Partial<KeyboardEvent> = {}) => ({ key: k, ctrlKey: true, metaKey: false, altKey: false, shiftKey: false, ...mods });
    const cases: [string, Partial<KeyboardEvent>, number, number | null][] = [
      ["=", {}, 1, 1.125],
      ["+", { shiftKey: true }, 1.375, 1.5],
      ["+", {}, 1.5, 1.5],
      ["-", {}, 1, 0.875],
      ["_", {}, 0.875, 0.875],
      ["0", {}, 1.5, 1],
      ["0", {}, 1, 1],
      ["0", { shiftKey: true }, 1.5, null],
      ["=", { altKey: true }, 1, null],
      ["=", { ctrlKey: false }, 1, null],
      ["=", { ctrlKey: false, metaKey: true }, 1, 1.125],
    ];
    for (const [k, mods, from, to] of cases) expect([k, mods, from, textSizeKeyScale(key(k, mods), from)]).toEqual([k, mods, from, to]);
  });
});

describe("accessibility presets and the sidebar width", () => {
  it("matches a preset only on all nine settings", () => {
    expect(matchingPreset(pickAccessibility(readAppearance()))).toBe("default");
    updateAppearance({ font: "legible", codeFont: "legible", textScale: 1.375, contrast: true, underlineLinks: true, focusRings: true });
    expect(matchingPreset(pickAccessibility(readAppearance()))).toBe("lowVision");
    updateAppearance({ focusRings: false });
    expect(matchingPreset(pickAccessibility(readAppearance()))).toBeNull();
  });

  it("bounds the width to 200-480 and to 45 % of the window", () => {
    localStorage.setItem("quorvane.sidebarWidth.v1", "600");
    expect(readSidebarWidth()).toBe(480);
    localStorage.setItem("quorvane.sidebarWidth.v1", "nope");
    expect(readSidebarWidth()).toBe(248);
    expect(boundSidebarWidth(470, 900)).toBe(405);
    expect(boundSidebarWidth(100, 300)).toBe(200);
    expect(boundSidebarWidth(260.6)).toBe(261);
  });
});
