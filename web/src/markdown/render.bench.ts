import { bench, describe } from "vitest";
import { loadCodeHighlighting, renderMarkdown } from "./index";
import { bodies, setBenchContext } from "./render.fixture";

/*
 * Renders 1,000 typical message bodies (text, mentions, room references,
 * links, inline and block code). Run with `npx vitest bench --run`.
 * The test page (jsdom) is several times slower than the web engine; compare
 * runs with each other, not with the app.
 */

setBenchContext();
await loadCodeHighlighting();

describe("message bodies", () => {
  bench(
    "renderMarkdown of 1,000 typical messages",
    () => {
      for (const body of bodies) renderMarkdown(body);
    },
    { iterations: 3, time: 0, warmupIterations: 1, warmupTime: 0 },
  );
});
