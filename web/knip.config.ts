import type { KnipConfig } from "knip";

// Two passes (see the Makefile): the whole project with its tests, benchmarks and flows as entry
// points, then `--production`, which follows only what the two pages load and so also finds
// files and packages that nothing but tests reach.
const production = process.argv.includes("--production");

// Stylesheets reach packages through url() (the fonts) and @import: both count as imports.
const cssReferences = /(?:@import\s+(?:url\()?|url\()\s*["']([^"']+)["']/g;
function cssImports(text: string): string {
  return [...text.matchAll(cssReferences)]
    .map(([, target]) => target!)
    .filter((target) => !/^(?:data:|https?:|#)/.test(target))
    .map((target) => `import ${JSON.stringify(target)};`)
    .join("\n");
}

// What only tests use: their helpers and fixtures, the test set-up, and the glow generator (its
// test writes the PNG files the interface loads).
const testOnly = [
  "src/**/test[A-Z]*.{ts,tsx}",
  "src/**/*.fixture.ts",
  "src/test-setup.ts",
  "src/commands/pinnedClock.ts",
  "src/app/glows/glowImages.ts",
];

// Both pages (index.html and tray.html) come in through the Vite config's build inputs.
const config: KnipConfig = {
  entry: [
    // The build's first-screen plugin loads this module by its path.
    "src/app/firstScreens.tsx!",
    // `make bench`: this config builds the engine benchmarks that scripts/bench/bench.mjs loads into the host.
    "bench/vite.config.ts",
    "bench/engine.ts",
    // The Playwright benchmarks: their config, and the page script clips.bench.ts builds with Vite.
    "e2e/bench.config.ts",
    "e2e/clipsBenchEntry.ts",
    // The sweep of malformed answers and events: its own config and its file.
    "e2e/sweep.config.ts",
    "e2e/*.sweep.ts",
    // `make test-styles`: the static style check.
    "scripts/checkStyles.mjs",
  ],
  project: [
    "src/**/*.{ts,tsx}!",
    ...testOnly.map((pattern) => `!${pattern}!`),
    "plugins/**/*.ts",
    "public/**/*.js!",
    "styles/**/*.css!",
    "bench/**/*.ts",
    "e2e/**/*.ts",
    "scripts/**/*.{mjs,ts}",
  ],
  compilers: { css: cssImports },
  // The host's smoke tests (shell/tests/support/host_page.mjs) load ws from this package; the
  // Makefile's structure check runs madge.
  ignoreDependencies: ["ws", "madge"],
  // An export only tests use is fine where the test needs it (a cache reset, a provider a test
  // renders with fakes, a rule tested on its own): the production pass looks at files and
  // dependencies, and the first pass at exports, with the tests among their users.
  exclude: production ? ["exports", "nsExports", "types", "nsTypes", "enumMembers", "duplicates"] : [],
};

export default config;
