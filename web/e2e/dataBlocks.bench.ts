import { expect, test } from "@playwright/test";
import { openRoom, sidebarRow, signIn } from "./support";

// How long chromium takes to draw 200 messages that each carry a chart and a table: the first page
// as the room opens, then every earlier page as the list is scrolled to its start.
// Run: npx playwright test -c e2e/bench.config.ts dataBlocks.bench.ts
const COUNT = 200;

test("data blocks: 200 messages with a chart and a table", async ({ page, request }) => {
  const chart = {
    type: "chart",
    kind: "column",
    title: "Sign-ins",
    labels: ["Mon", "Tue", "Wed", "Thu", "Fri"],
    series: [
      { name: "Web", values: [42, 51, 48, 63, 58] },
      { name: "Desktop", values: [18, 22, 25, 31, 29] },
    ],
  };
  const table = {
    type: "table",
    caption: "Services",
    sortable: true,
    columns: [
      { key: "name", label: "Service" },
      { key: "latency", label: "p95 (ms)", format: "number" },
    ],
    rows: [
      { name: "sync", latency: 182 },
      { name: "uploads", latency: 640 },
      { name: "search", latency: 95 },
    ],
  };
  for (let i = 0; i < COUNT; i += 1) {
    const answer = await request.post("/api/_test/message", { data: { room: "design", author: "priya", body: `Report ${i + 1}`, blocks: [chart, table] } });
    expect(answer.ok()).toBe(true);
  }
  await signIn(page);
  await openRoom(page, "general");

  const firstPage = await sidebarRow(page, "design").evaluate((link: HTMLElement) => new Promise((resolve) => {
    const t0 = performance.now();
    link.click();
    const check = () => document.querySelector(".qv-conversation .qv-bk-chart") && [...document.querySelectorAll(".qv-bk-chart")].length >= 50
      ? requestAnimationFrame(() => resolve({ ms: performance.now() - t0, charts: document.querySelectorAll(".qv-bk-chart").length }))
      : requestAnimationFrame(check);
    check();
  }));

  const all = await page.evaluate(`new Promise((resolve) => {
    const t0 = performance.now();
    const tick = () => {
      const charts = document.querySelectorAll(".qv-bk-chart").length;
      if (charts >= ${COUNT}) return requestAnimationFrame(() => resolve({ ms: performance.now() - t0, charts }));
      const stream = document.querySelector(".qv-conversation .ws-stream");
      if (stream) stream.scrollTop = 0;
      setTimeout(tick, 16);
    };
    tick();
  })`);
  const first = firstPage as { ms: number; charts: number };
  const rest = all as { ms: number; charts: number };
  console.log(`data blocks: first page (${first.charts} messages) drawn in ${Math.round(first.ms)} ms; all ${rest.charts} drawn ${Math.round(rest.ms)} ms later, loading earlier pages`);
});
