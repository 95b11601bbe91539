import base from "./playwright.config";

// Benchmarks in chromium against the devserver: they print figures and assert nothing about time.
export default { ...base, testMatch: "*.bench.ts", timeout: 180_000, workers: 1 };
