import { lineDiff } from "../src/knowledge/diff";
import { scatteredEdit } from "../src/knowledge/diff.fixture";
import { loadCodeHighlighting, renderMarkdown } from "../src/markdown";
import { bodies, useBenchContext } from "../src/markdown/render.fixture";
import { applyServerEvent } from "../src/workspace/rules";
import { ME, events, workspace } from "../src/workspace/rules.fixture";

/*
 * The web benchmarks as one script that `make bench` evaluates inside the real engine (the host's
 * page) and in the browser beside it: `window.__qvBench.run()` answers the medians in ms.
 */

function median(times: number[]): number {
  const sorted = [...times].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function timeIt(runs: number, body: () => void): number {
  body(); // warm up
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    body();
    times.push(performance.now() - start);
  }
  return median(times);
}

async function run(): Promise<Record<string, number>> {
  useBenchContext();
  await loadCodeHighlighting();
  const holder = document.createElement("div");
  const markdown = timeIt(5, () => {
    for (const body of bodies) renderMarkdown(body);
  });
  // What a row does with a body: render it and put it in the page.
  const intoPage = timeIt(5, () => {
    for (const body of bodies) {
      const element = document.createElement("div");
      element.innerHTML = renderMarkdown(body);
      holder.appendChild(element);
    }
    holder.textContent = "";
  });
  const start = workspace();
  const stream = events();
  const storeEvents = timeIt(7, () => {
    let state = start;
    for (const event of stream) state = applyServerEvent(state, event, ME, "me", false);
  });
  const edit = scatteredEdit();
  const pageDiff = timeIt(7, () => void lineDiff(edit.before, edit.after));
  return { markdown, intoPage, storeEvents, pageDiff };
}

(window as unknown as { __qvBench: unknown }).__qvBench = { run };
