/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { resolve } from "node:path";

// Two pages share one module graph; every output file but the fixed names
// lands in /assets with an 8-character content tag.
export default defineConfig({
  plugins: [react()],
  // The update server the host is built with (its QV_UPDATE_HOST), for manual downloads and the guide.
  define: {
    __QV_UPDATE_HOST__: JSON.stringify(process.env.QV_UPDATE_HOST || "https://updates.quorvane.app"),
  },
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
      input: {
        main: resolve(import.meta.dirname, "index.html"),
        tray: resolve(import.meta.dirname, "tray.html"),
      },
    },
  },
  test: {
    environment: "jsdom",
    globals: true,
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/test-setup.ts"],
    // A test's first render loads its area's code; on a small, busy machine that alone can pass 5 s.
    testTimeout: 20_000,
  },
});
