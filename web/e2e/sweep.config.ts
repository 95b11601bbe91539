import base from "./playwright.config";

// The sweep of malformed server answers and events over every area: it prints what each case did
// (window taken down, hung, part fell back, fine) and is no part of the flows `make test` runs.
// Its answers are megabytes large, so nothing is traced.
export default {
  ...base,
  testMatch: "*.sweep.ts",
  timeout: 3_600_000,
  outputDir: "../test-results/sweep",
  use: { ...base.use, trace: "off" as const },
};
