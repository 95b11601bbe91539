#!/usr/bin/env node
// Signing in in the desktop app as a person does, at a fractional display scale (125 %, common on
// laptops) and with the window looked at, logs nothing: a healthy session writes no page error.
//
//   node host_signin_smoke.mjs <path to quorvane>
import { sleep, waitFor } from "./support/host_page.mjs";
import { mainPage, runSmoke, signIn } from "./support/host_workspace.mjs";

const executable = process.argv[2];

await runSmoke(async ({ check, startHost, startDevserver }) => {
  const server = await startDevserver();
  const host = await startHost(executable, { env: { QT_SCALE_FACTOR: "1.25" }, ends: "the host ends cleanly" });
  const page = await mainPage(host);
  // The page has the focus, as a window a person works in does, so what it shows counts as read.
  await page.send("Emulation.setFocusEmulationEnabled", { enabled: true });
  await waitFor(page, `document.querySelector("#root > :not([inert])") !== null`);
  await signIn(page, server);
  // The first conversation draws its rows and is read.
  await sleep(4000);
  const errors = host.stderr().split("\n").filter((line) => line.includes("page error"));
  check("signing in logs no page error", errors.length === 0, errors.join("\n"));
  page.close();
}, { prefix: "qv-signin-" });
