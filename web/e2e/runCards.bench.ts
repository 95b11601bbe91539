import { expect, test } from "@playwright/test";
import { openRoom, postAs, signIn } from "./support";

// What 100 active run cards cost while they tick once a second: one request running and 99 queued
// behind it, all drawn in #general. Main-thread time (scripts, style, layout, paint) is read from
// chromium's own counters over ten seconds, before and after the cards appear; the difference per
// second (animations stopped) is the time of one tick. Not a test. Run: npx playwright test -c e2e/bench.config.ts runCards.bench.ts
const CARDS = 100;
const SECONDS = 10;

test("100 active run cards ticking", async ({ page, request }) => {
  test.setTimeout(240_000);
  await request.post("/api/_test/reset");
  await page.setViewportSize({ width: 1400, height: 900 });
  await signIn(page);
  await openRoom(page, "general");
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  const busy = async () => {
    const { metrics } = (await cdp.send("Performance.getMetrics")) as { metrics: { name: string; value: number }[] };
    return metrics.find((m) => m.name === "TaskDuration")!.value;
  };
  const perSecond = async () => {
    const start = await busy();
    await page.waitForTimeout(SECONDS * 1000);
    return ((await busy()) - start) / SECONDS;
  };

  // Animations (spinners, the queued bar) are stopped so the figure is the ticks' own work.
  const still = await page.addStyleTag({ content: "*, *::before, *::after { animation: none !important; }" });
  const idle = await perSecond();
  for (let i = 0; i < CARDS; i += 1) await postAs(request, "general", "maya", `@scout request ${i + 1}`);
  await expect(page.locator(".qv-run--running, .qv-run--queued, .qv-run--human")).toHaveCount(CARDS, { timeout: 60_000 });
  // Let the posts and their events settle before measuring.
  await page.waitForTimeout(3000);
  const ticking = await perSecond();
  const tick = Math.max(0, ticking - idle) * 1000;
  await still.evaluate((element) => (element as Element).remove());
  const animated = await perSecond();
  console.log(`${CARDS} active run cards: one tick ${tick.toFixed(1)} ms of main-thread time (${(ticking * 1000).toFixed(1)} ms a second with the cards, ${(idle * 1000).toFixed(1)} ms without); with animations running, ${(animated * 1000).toFixed(1)} ms a second`);
});
