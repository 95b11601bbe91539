import { defineConfig } from "@playwright/test";
import { e2eWorkers, useWorkerServer } from "./servers";

// The devservers are started by global-setup.ts on free ports, one per worker; their addresses
// reach the workers through the environment (they re-read this file).
useWorkerServer();

export default defineConfig({
  testDir: ".",
  testMatch: "*.spec.ts",
  globalSetup: "./global-setup.ts",
  // Each flow resets its worker's devserver first, so flows of one file share out among the workers
  // like any others: a file of long flows doesn't leave one worker running alone at the end.
  fullyParallel: true,
  workers: e2eWorkers(),
  retries: 0,
  // Flows where two people sign in each start a fresh browser; on a busy two-core machine that
  // alone can take twenty seconds. Speed is measured in the benchmark, not here.
  timeout: 60_000,
  expect: { timeout: 10_000 },
  reporter: process.env.CI ? "line" : "list",
  outputDir: "../test-results",
  use: {
    baseURL: process.env.QUORVANE_E2E_BASE_URL,
    headless: true,
    trace: "retain-on-failure",
    launchOptions: {
      executablePath: process.env.QUORVANE_CHROMIUM ?? "/usr/bin/chromium",
      args: [
        "--no-sandbox",
        "--disable-gpu",
        "--disable-background-networking",
        "--disable-component-update",
        "--no-first-run",
        "--disable-sync",
        "--disable-quic",
      ],
    },
  },
  projects: [{ name: "chromium", use: { browserName: "chromium" } }],
});
