#!/usr/bin/env node
// The real host in its window: starts the executable (under Xvfb when ctest runs this), reaches its
// pages over the web engine's DevTools endpoint and checks what a person relies on.
//
//   node host_smoke.mjs <path to quorvane>
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { checklist, connect, pageTarget, sleep, startHost, stopHost, waitFor } from "./support/host_page.mjs";

const executable = process.argv[2];
const home = mkdtempSync(join(tmpdir(), "qv-smoke-"));
const { check, fail, finish } = checklist();
const mainPage = "quorvane://localhost/index.html";

async function main() {
  let host = await startHost(executable, home);
  try {
    const page = await connect(await pageTarget(host.port, mainPage));
    check("module scripts ran", await waitFor(page, `document.getElementById("root").childElementCount > 0`));
    check("title", (await page.evaluate("document.title")) === "Quorvane");
    const policy = await page.evaluate(
      `document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.content ?? ""`,
    );
    check("policy in the page", /script-src 'self'( 'sha256-[A-Za-z0-9+/=]{44}')+/.test(policy), policy);
    const inlineRan = await page.evaluate(`new Promise((resolve) => {
      window.__inlineRan = false;
      const s = document.createElement("script");
      s.textContent = "window.__inlineRan = true";
      document.head.appendChild(s);
      setTimeout(() => resolve(window.__inlineRan), 300);
    })`);
    check("inline script blocked by the policy", inlineRan === false);
    // (The DevTools evaluation itself may evaluate strings; a string timer is the page's own.)
    const stringTimerRan = await page.evaluate(`new Promise((resolve) => {
      window.__timerRan = false;
      try { setTimeout("window.__timerRan = true", 0); } catch {}
      setTimeout(() => resolve(window.__timerRan), 300);
    })`);
    check("string evaluation blocked by the policy", stringTimerRan === false);
    const sound = await page.evaluate(
      `fetch("/sounds/message.wav").then(r => r.ok ? r.arrayBuffer() : null).then(b => b ? b.byteLength : -1).catch(e => String(e))`,
    );
    check("a sound fetched by the page", typeof sound === "number" && sound > 44, String(sound));
    // The window really paints: a blank or frozen view gives no picture or a near-empty one.
    await waitFor(page, `document.fonts.status === "loaded"`);
    const picture = await Promise.race([
      page.send("Page.captureScreenshot", { format: "png" }).then((reply) => reply.result?.data ?? ""),
      sleep(15000).then(() => ""),
    ]);
    const pictureBytes = Buffer.from(picture, "base64").length;
    console.log(`     (a picture of the main window: ${pictureBytes} bytes)`);
    check("the main window paints the interface", pictureBytes > 15000, `${pictureBytes} bytes`);
    await page.evaluate(`localStorage.setItem("quorvane.smoke.v1", "kept")`);
    page.close();
  } finally {
    const result = await stopHost(host);
    check("SIGTERM ends the host cleanly", result !== null && result.code === 0, JSON.stringify(result));
  }

  host = await startHost(executable, home);
  try {
    const page = await connect(await pageTarget(host.port, mainPage));
    await waitFor(page, `document.readyState === "complete"`);
    check("local storage survives a restart", (await page.evaluate(`localStorage.getItem("quorvane.smoke.v1")`)) === "kept");
    page.close();
  } finally {
    await stopHost(host);
  }
}

try {
  await main();
} catch (error) {
  fail(error);
} finally {
  rmSync(home, { recursive: true, force: true });
}
finish();
