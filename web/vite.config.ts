/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { cpSync } from "node:fs";
import { availableParallelism } from "node:os";
import { resolve } from "node:path";
import type { Plugin } from "vite";
import { firstScreens } from "./plugins/firstScreens.ts";

// pdf.js reads its character maps and standard fonts on demand: they ship as our own assets.
function pdfAssets(): Plugin {
  return {
    name: "qv-pdf-assets",
    apply: "build",
    writeBundle(options) {
      const out = options.dir ?? resolve(import.meta.dirname, "dist");
      const from = resolve(import.meta.dirname, "node_modules/pdfjs-dist");
      cpSync(resolve(from, "cmaps"), resolve(out, "pdfjs/cmaps"), { recursive: true });
      cpSync(resolve(from, "standard_fonts"), resolve(out, "pdfjs/standard_fonts"), { recursive: true });
    },
  };
}

// The UI kit's pieces run nothing when imported (the kit's stylesheet comes in through its index),
// so a screen that imports one piece through the index carries that piece, not the whole kit.
const uiKit = resolve(import.meta.dirname, "src/ui");
function isSideEffectFreeKitPiece(id: string) {
  return id.startsWith(`${uiKit}/`) && /^[^/]+\.tsx?$/.test(id.slice(uiKit.length + 1)) && !id.endsWith("/index.ts");
}

// The update server the host is built with (its QV_UPDATE_HOST), for manual downloads and the guide.
const define = {
  __QV_UPDATE_HOST__: JSON.stringify(process.env.QV_UPDATE_HOST || "https://updates.quorvane.app"),
};

// Two pages share one module graph; every output file but the fixed names
// lands in /assets with an 8-character content tag.
export default defineConfig({
  plugins: [react(), pdfAssets(), firstScreens(import.meta.dirname, define)],
  define,
  base: "/",
  build: {
    target: "chrome102",
    outDir: "dist",
    emptyOutDir: true,
    assetsDir: "assets",
    // Everything is served from inside the program: inline nothing as data.
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
    rollupOptions: {
      treeshake: { moduleSideEffects: (id: string) => (isSideEffectFreeKitPiece(id) ? false : undefined) },
      input: {
        main: resolve(import.meta.dirname, "index.html"),
        tray: resolve(import.meta.dirname, "tray.html"),
      },
    },
  },
  test: {
    globals: true,
    // A test's first render loads its area's code; on a small, busy machine that alone can pass 5 s.
    testTimeout: 20_000,
    // Vitest's own choice, a worker per core but one, leaves a two-core machine a single worker
    // while the second core sits idle.
    maxWorkers: Math.max(2, availableParallelism() - 1),
    // Setting up a document costs each test file about a second and a half: rules (`*.test.ts`) run
    // without one, and only views (`*.test.tsx`) and the rule files that say they need a page
    // (`// @vitest-environment jsdom` on their first line) get it.
    projects: [
      { extends: true, test: { name: "rules", environment: "node", include: ["src/**/*.test.ts", "scripts/**/*.test.ts"] } },
      { extends: true, test: { name: "views", environment: "jsdom", include: ["src/**/*.test.tsx"], setupFiles: ["src/test-setup.ts"] } },
    ],
  },
});
