import type { KnipConfig } from "knip";

// Two passes (see the Makefile): the whole package with its tests as entry points, then
// `--production`, which follows only what the server runs and so also finds code only tests reach.
const production = process.argv.includes("--production");

const config: KnipConfig = {
  entry: [
    // The server as `npm start` and the web flows run it.
    "src/main.ts",
    // `npm test` hands node's runner every test file.
    "src/**/*.test.ts",
  ],
  // node:test helpers, used by the tests alone.
  project: ["src/**/*.ts!", "!src/testing.ts!"],
  // In the production pass an export the module itself uses, and that its tests also import, is
  // fine: the tests need it. One that only tests use is code the server never runs.
  ignoreExportsUsedInFile: production,
};

export default config;
