import type { KnipConfig } from "knip";

// Two passes (see the Makefile): the whole package with its tests as entry points, then
// `--production`, which follows only what the server runs (src/main.ts, found by its name, as
// `npm start` and the web flows run it) and so also finds files and packages only tests reach.
const production = process.argv.includes("--production");

const config: KnipConfig = {
  // `npm test` hands node's runner every test file.
  entry: ["src/**/*.test.ts"],
  // The node:test helpers, used by the tests alone.
  project: ["src/**/*.ts!", "!src/testing.ts!"],
  // An export only tests use is fine where the test needs it: the production pass looks at files
  // and dependencies, and the first pass at exports, with the tests among their users.
  exclude: production ? ["exports", "nsExports", "types", "nsTypes", "enumMembers", "duplicates"] : [],
  // The import-circle check, run by the Makefile's test-structure target.
  ignoreDependencies: ["madge"],
};

export default config;
