// @ts-check
import js from "@eslint/js";
import { defineConfig, globalIgnores } from "eslint/config";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";
import { anyFlowsOff, testExceptions, typeCheckedExceptions } from "../scripts/lint-rules.mjs";

const testFiles = [
  "**/*.test.{ts,tsx}",
  "**/*.bench.ts",
  "**/*.fixture.ts",
  "src/**/test[A-Z]*.{ts,tsx}",
  "src/test-setup.ts",
  "e2e/**",
  "bench/**",
];

// The whole type-checked recommended set. Measured, it costs about three times the type check
// alone, but the few type-aware rules that matter most (promises, any flows) cost three quarters of
// that on their own: the checker's work is paid by whichever rule asks first.
export default defineConfig(
  globalIgnores(["dist/", "test-results/", "playwright-report/"]),
  {
    files: ["**/*.{ts,tsx}"],
    extends: [js.configs.recommended, tseslint.configs.recommendedTypeChecked],
    languageOptions: {
      parserOptions: {
        // The benchmark's own build and engine sit outside the type-checked project.
        projectService: { allowDefaultProject: ["bench/*.ts"] },
        tsconfigRootDir: import.meta.dirname,
      },
    },
    linterOptions: { reportUnusedDisableDirectives: "error" },
    rules: {
      ...typeCheckedExceptions,
      // React drops what an event handler returns; the handlers here catch their own failures, and
      // a `void` in front of each would not show whether one can fail unseen.
      "@typescript-eslint/no-misused-promises": ["error", { checksVoidReturn: { attributes: false } }],
    },
  },
  // A built-in command's arguments come from its own reader's answer, typed there, and reach the
  // executor as `any`; typing them per command is a change of its own.
  {
    files: ["src/commands/executor.ts", "src/commands/language.ts"],
    rules: anyFlowsOff,
  },
  {
    files: ["src/**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
    },
  },
  // The layers (see ARCHITECTURE.md): `app/` composes everything and nothing imports it; the base
  // (`lib/`, `ui/`, `api/`, `markdown/`) imports only itself and the assets. Tests may reach across.
  {
    files: ["src/**/*.{ts,tsx}"],
    ignores: ["src/app/**", ...testFiles],
    rules: {
      "no-restricted-imports": [
        "error",
        { patterns: [{ regex: "^(\\.\\./)+app(/|$)", message: "Nothing imports app/: it composes the interface. Move what is shared below it." }] },
      ],
    },
  },
  {
    files: ["src/{lib,ui,api,markdown}/*.{ts,tsx}"],
    ignores: testFiles,
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            {
              regex: "^\\.\\./(?!(lib|ui|api|markdown|assets)(/|$))",
              message: "The base (lib/, ui/, api/, markdown/) imports no area: move what it needs into the base, or hand it in from above.",
            },
          ],
        },
      ],
    },
  },
  {
    files: testFiles,
    rules: testExceptions,
  },
  // The boot scripts run as classic scripts before any module.
  {
    files: ["public/*.js"],
    extends: [js.configs.recommended],
    languageOptions: { sourceType: "script", globals: globals.browser },
  },
  // The relay check is a snippet relay authors copy into their Node server; the scripts run in Node.
  {
    files: ["src/**/*.mjs", "scripts/**/*.mjs"],
    extends: [js.configs.recommended],
    languageOptions: { globals: globals.node },
  },
);
