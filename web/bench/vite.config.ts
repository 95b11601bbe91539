import { defineConfig } from "vite";
import { resolve } from "node:path";

// The engine benchmarks as one classic script (no module loading), for evaluating in a page.
export default defineConfig({
  logLevel: "warn",
  publicDir: false,
  define: { "process.env.NODE_ENV": JSON.stringify("production") },
  build: {
    target: "chrome102",
    outDir: resolve(import.meta.dirname, "../../target/bench"),
    emptyOutDir: true,
    minify: true,
    lib: { entry: resolve(import.meta.dirname, "engine.ts"), formats: ["iife"], name: "qvBenchEngine", fileName: () => "engine.js" },
  },
});
