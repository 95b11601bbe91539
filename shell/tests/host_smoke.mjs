#!/usr/bin/env node
// The real host in its window: starts the executable (on an X server of its own), reaches its
// pages over the web engine's DevTools endpoint and checks what a person relies on.
//
//   node host_smoke.mjs <path to quorvane>
import { waitFor } from "./support/host_page.mjs";
import { mainPage, runSmoke, screenshot } from "./support/host_workspace.mjs";

const executable = process.argv[2];

await runSmoke(async ({ check, startHost, stopHost }) => {
  const first = await startHost(executable, { ends: "SIGTERM ends the host cleanly" });
  const page = await mainPage(first);
  // The app's own render, not the inert copy of its first screen drawn before the scripts run.
  check("module scripts ran", await waitFor(page, `document.querySelector("#root > :not([inert])") !== null`));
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
  const pictureBytes = (await screenshot(page)).length;
  console.log(`     (a picture of the main window: ${pictureBytes} bytes)`);
  check("the main window paints the interface", pictureBytes > 15000, `${pictureBytes} bytes`);
  await page.evaluate(`localStorage.setItem("quorvane.smoke.v1", "kept")`);
  page.close();
  await stopHost(first);

  const again = await startHost(executable);
  const restarted = await mainPage(again);
  // The app's own render: the engine's first empty document is "complete" too, with no storage yet.
  await waitFor(restarted, `document.querySelector("#root > :not([inert])") !== null`);
  check("local storage survives a restart", (await restarted.evaluate(`localStorage.getItem("quorvane.smoke.v1")`)) === "kept");
  restarted.close();
});
