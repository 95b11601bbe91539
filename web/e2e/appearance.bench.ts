// How long appearance changes take in chromium over the built app: motion to Reduce and back
// (rewriting every stylesheet's media rules) and one text-size step (restyling every text).
// Not a test. Run after "npx vite build":
//   ../devserver/node_modules/.bin/tsx e2e/appearance.bench.ts
// It starts its own devserver and prints the median times.
import { spawn } from "node:child_process";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "@playwright/test";

const here = dirname(fileURLToPath(import.meta.url));
const ROUNDS = 15;

async function startDevserver(): Promise<{ url: string; stop: () => void }> {
  const devserver = resolve(here, "../../devserver");
  const child = spawn(resolve(devserver, "node_modules/.bin/tsx"), ["src/main.ts", "--host", "127.0.0.1", "--port", "0", "--web", resolve(here, "../dist")], {
    cwd: devserver,
    stdio: ["ignore", "pipe", "inherit"],
    env: { ...process.env, QUORVANE_DEMO_PASSWORD: "bench-password" },
  });
  const url = await new Promise<string>((done, fail) => {
    let out = "";
    child.stdout!.setEncoding("utf8");
    child.stdout!.on("data", (chunk: string) => {
      out += chunk;
      const found = /on (http:\/\/\S+)/.exec(out);
      if (found) done(found[1]!);
    });
    child.once("exit", () => fail(new Error("The devserver stopped before it started.")));
  });
  return { url, stop: () => child.kill("SIGTERM") };
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

async function main() {
  const server = await startDevserver();
  const browser = await chromium.launch({
    executablePath: process.env.QUORVANE_CHROMIUM ?? "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--no-first-run"],
  });
  try {
    const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    await page.goto(server.url);
    await page.getByLabel("Server address").fill(server.url);
    await page.getByRole("button", { name: "Connect" }).click();
    await page.getByLabel("Email").fill("maya@example.com");
    await page.getByLabel("Password").fill("bench-password");
    await page.getByRole("button", { name: "Sign in" }).click();
    await page.locator(".qv-frame").waitFor();
    await page.keyboard.press("Control+,");
    await page.locator(".st-nav__list button", { hasText: "Accessibility" }).click();
    await page.getByRole("radiogroup", { name: "Motion" }).waitFor();

    // Each sample: the change itself (synchronous), then to the next painted frame. The page side is
    // plain text so that no build helper leaks into it.
    const SAMPLE = `async (what) => {
      const t0 = performance.now();
      if (what === "reduce" || what === "system") {
        const name = what === "reduce" ? "Reduce" : "Sync with system";
        Array.from(document.querySelectorAll('[aria-label="Motion"] [role="radio"]')).find((b) => b.textContent === name).click();
      } else {
        window.dispatchEvent(new KeyboardEvent("keydown", { key: what === "up" ? "=" : "-", ctrlKey: true, bubbles: true, cancelable: true }));
      }
      void document.body.offsetHeight;
      const t1 = performance.now();
      await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      return { apply: t1 - t0, frame: performance.now() - t0 };
    }`;
    const sample = (action: string) => page.evaluate(`(${SAMPLE})(${JSON.stringify(action)})`) as Promise<{ apply: number; frame: number }>;

    const results: Record<string, { apply: number[]; frame: number[] }> = {};
    for (let i = 0; i < ROUNDS; i++) {
      for (const action of ["reduce", "system", "up", "down"]) {
        const { apply, frame } = await sample(action);
        (results[action] ??= { apply: [], frame: [] }).apply.push(apply);
        results[action].frame.push(frame);
      }
    }
    const sheets = await page.evaluate(() => document.styleSheets.length);
    console.log(`Appearance changes in chromium, median of ${ROUNDS} (${sheets} stylesheets):`);
    const names: Record<string, string> = { reduce: "motion to Reduce", system: "motion back to system", up: "text size one step up", down: "text size one step down" };
    for (const [action, r] of Object.entries(results)) {
      console.log(`  ${names[action]!.padEnd(24)} ${median(r.apply).toFixed(1).padStart(6)} ms applied, ${median(r.frame).toFixed(1).padStart(6)} ms to the next frame`);
    }
  } finally {
    await browser.close();
    server.stop();
  }
}

void main();
