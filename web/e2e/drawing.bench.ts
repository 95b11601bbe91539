import { fileURLToPath } from "node:url";
import { dirname, resolve } from "node:path";
import { test } from "@playwright/test";
import { build } from "vite";

// How long chromium takes to paint a whiteboard of 3,000 strokes (on a 1600 × 1000 canvas, as
// the saved picture is) and to check and apply 1,000 segments arriving from another window.
// Prints the medians; asserts nothing about time.
// Run: npx playwright test -c e2e/bench.config.ts drawing.bench.ts

const here = dirname(fileURLToPath(import.meta.url));

async function bundle(): Promise<string> {
  const output = await build({
    configFile: false,
    logLevel: "warn",
    publicDir: false,
    build: {
      write: false,
      target: "chrome102",
      minify: true,
      lib: { entry: resolve(here, "drawingBenchEntry.ts"), formats: ["iife"], name: "qvDrawingBench", fileName: () => "drawing.js" },
    },
  });
  const result = Array.isArray(output) ? output[0]! : output;
  const chunk = (result as { output: { type: string; code?: string }[] }).output.find((o) => o.type === "chunk");
  return chunk!.code!;
}

test("drawing: paint 3,000 strokes, apply 1,000 segments", async ({ page }) => {
  const code = await bundle();
  await page.setContent("<!doctype html><title>drawing bench</title>");
  await page.addScriptTag({ content: code });
  const figures = await page.evaluate(() => (window as unknown as { __drawingBench: { run: () => Promise<Record<string, number>> } }).__drawingBench.run());
  console.log(`drawing bench in chromium (median ms): ${JSON.stringify(figures)}`);
});
