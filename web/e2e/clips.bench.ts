import { fileURLToPath } from "node:url";
import { dirname, resolve } from "node:path";
import { test } from "@playwright/test";
import { build } from "vite";

// How long chromium takes to put a recording's index in front of its media data (moveMoovFirst on a
// 50 MB file) and to turn a 5-minute recording into the 16 kHz WAV that on-device speech reads
// (decodeTo16kWav). The recording is a 48 kHz WAV made here, so the figure is decoding and
// resampling, without a codec's own cost. Prints the medians; asserts nothing about time.
// Run: npx playwright test -c e2e/bench.config.ts clips.bench.ts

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
      lib: { entry: resolve(here, "clipsBenchEntry.ts"), formats: ["iife"], name: "qvClipBench", fileName: () => "clips.js" },
    },
  });
  const result = Array.isArray(output) ? output[0]! : output;
  const chunk = (result as { output: { type: string; code?: string }[] }).output.find((o) => o.type === "chunk");
  return chunk!.code!;
}

test("clips: moveMoovFirst on 50 MB and decodeTo16kWav of 5 minutes", async ({ page }) => {
  const code = await bundle();
  await page.setContent("<!doctype html><title>clips bench</title>");
  await page.addScriptTag({ content: code });
  const figures = await page.evaluate(() => (window as unknown as { __clipBench: { run: () => Promise<Record<string, number>> } }).__clipBench.run());
  console.log(`clips bench in chromium (median ms): ${JSON.stringify(figures)}`);
});
