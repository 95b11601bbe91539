import { test } from "@playwright/test";
import { openRoom, signIn } from "./support";

// How long the emoji picker takes to open the first time (its data loads then) and to answer
// one search keystroke. Run: npx playwright test -c e2e/bench.config.ts
test("emoji picker: first opening and a search keystroke", async ({ page }) => {
  await signIn(page);
  await openRoom(page, "design");
  await page.locator(".qv-conversation .qv-composer__input").click();

  const untilPainted = (ready: string) =>
    `new Promise((resolve) => { const t0 = performance.now(); const check = () => document.querySelector(${JSON.stringify(ready)}) ? requestAnimationFrame(() => resolve(performance.now() - t0)) : requestAnimationFrame(check); check(); })`;
  const opening = await page.evaluate(`(() => { const wait = ${untilPainted(".qv-emoji-picker__section .qv-emoji-picker__cell")}; document.querySelector('button[aria-label="Emoji"]').click(); return wait; })()`);

  const keystrokes: number[] = [];
  for (const query of ["r", "ro", "roc", "rock"]) {
    const ms = await page.evaluate(`(() => {
      const input = document.querySelector('input[aria-label="Search all emoji"]');
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
      const before = document.querySelector('.qv-emoji-picker__body').innerHTML;
      const t0 = performance.now();
      setter.call(input, ${JSON.stringify(query)});
      input.dispatchEvent(new Event("input", { bubbles: true }));
      return new Promise((resolve) => { const check = () => document.querySelector('.qv-emoji-picker__body').innerHTML !== before ? requestAnimationFrame(() => resolve(performance.now() - t0)) : requestAnimationFrame(check); check(); });
    })()`);
    keystrokes.push(ms as number);
  }
  console.log(`emoji picker: first opening ${Math.round(opening as number)} ms; search keystrokes ${keystrokes.map((k) => Math.round(k)).join(", ")} ms`);
});
