import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";

/*
 * One stacking scale (styles/base.css) orders everything drawn over something else. A z-index
 * written as a bare number beside it sooner or later puts a popover under a modal's scrim, so every
 * z-index in the interface's stylesheets and components must be a step of the scale, or a step
 * plus or minus a small offset.
 */

const web = join(import.meta.dirname, "..", "..");
const SCALE = ["raised", "sticky", "handle", "overlay", "float", "dropdown", "modal", "popover", "toast"];

function filesUnder(folder: string, pattern: RegExp): string[] {
  return readdirSync(folder, { withFileTypes: true, recursive: true })
    .filter((entry) => entry.isFile() && pattern.test(entry.name) && !entry.name.includes(".test."))
    .map((entry) => join(entry.parentPath, entry.name));
}

const STEP = String.raw`var\(--qv-z-([a-z]+)\)`;
const ON_SCALE = new RegExp(String.raw`^(?:${STEP}|calc\(${STEP} [+-] [1-9]\))$`);

/** Every z-index written in `text`, as written. */
function zIndexes(text: string, component: boolean): string[] {
  const found: string[] = [];
  const css = /z-index\s*:\s*([^;}\n]+)/g;
  for (const match of text.matchAll(css)) found.push(match[1]!.trim());
  if (component) {
    for (const match of text.matchAll(/zIndex\s*:\s*([^,}\n]+)/g)) found.push(match[1]!.trim().replace(/^["'`]|["'`]$/g, ""));
  }
  return found;
}

function offScale(value: string): boolean {
  const match = ON_SCALE.exec(value);
  if (!match) return true;
  const step = match[1] ?? match[2];
  return !SCALE.includes(step!);
}

describe("the stacking scale", () => {
  const base = readFileSync(join(web, "styles", "base.css"), "utf8");

  it("is defined once, its steps rising in order from a part of a view to a toast", () => {
    const values = SCALE.map((step) => {
      const match = new RegExp(String.raw`--qv-z-${step}:\s*(\d+);`).exec(base);
      expect(match, `--qv-z-${step}`).not.toBeNull();
      return Number(match![1]);
    });
    expect([...values].sort((a, b) => a - b)).toEqual(values);
    expect(new Set(values).size).toBe(values.length);
  });

  it("holds every z-index of the interface", () => {
    const sources = [...filesUnder(join(web, "src"), /\.css$/), ...filesUnder(join(web, "styles"), /\.css$/), ...filesUnder(join(web, "public"), /\.css$/)];
    const components = filesUnder(join(web, "src"), /\.tsx?$/);
    const stray: string[] = [];
    for (const file of [...sources, ...components]) {
      const values = zIndexes(readFileSync(file, "utf8"), !file.endsWith(".css"));
      for (const value of values) if (offScale(value)) stray.push(`${relative(web, file)}: z-index ${value}`);
    }
    expect(stray).toEqual([]);
  });

  it("tells a step of the scale from a number or an unknown step", () => {
    expect(offScale("var(--qv-z-modal)")).toBe(false);
    expect(offScale("calc(var(--qv-z-overlay) + 1)")).toBe(false);
    expect(offScale("80")).toBe(true);
    expect(offScale("var(--qv-z-top)")).toBe(true);
    expect(offScale("calc(var(--qv-z-modal) + 100)")).toBe(true);
  });
});
