#!/usr/bin/env node
// An app that leaves its frame for another page, in the desktop app: the host tells the page as the
// frame's navigation starts, and the app frame ends the app's session and closes the frame while
// the next page is still on its way (here it is held unanswered at the devserver).
//
//   node host_apps_smoke.mjs <path to quorvane>
import { pageTarget, sleep, waitFor, connect } from "./support/host_page.mjs";
import { apiAs, mainPage, runSmoke, signIn } from "./support/host_workspace.mjs";

const executable = process.argv[2];

await runSmoke(async ({ check, startHost, startDevserver }) => {
  const server = await startDevserver();
  const host = await startHost(executable, { ends: "the host ends cleanly" });
  const page = await mainPage(host);
  await signIn(page, server);

  const api = await apiAs(server);
  const apps = (await api("GET", "/api/apps")).body;
  const app = Array.isArray(apps) ? apps.find((a) => !a.archivedAt) : null;
  check("the demo workspace has an app", Boolean(app), JSON.stringify(apps).slice(0, 300));
  if (!app) return;
  await page.evaluate(`window.dispatchEvent(new CustomEvent("quorvane:open-app", { detail: { appId: ${JSON.stringify(app.id)} } })), true`);
  const frameSelector = `.qv-appframe__frame`;
  const running = await waitFor(page, `!!document.querySelector("${frameSelector}") && !document.querySelector(".qv-appframe__opening")`, 30000);
  check("the app starts in its frame", running);
  const launchUrl = await page.evaluate(`document.querySelector("${frameSelector}")?.src ?? ""`);

  // The page the app goes to next waits at the server, unanswered.
  const next = new URL("elsewhere.html", launchUrl);
  const hold = await fetch(`${server.address}/api/_test/hold-route`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ method: "GET", path: next.pathname, times: 1 }),
  });
  check("the devserver holds the next page", hold.ok);

  // The app's own script sets its location, as an app following a plain link does.
  const leave = `location.href = ${JSON.stringify(next.href)}`;
  const own = await pageTarget(host.port, launchUrl, 3000).catch(() => null);
  if (own) {
    const frame = await connect(own);
    await frame.evaluate(`${leave}, true`).catch(() => undefined);
    frame.close();
  } else {
    const tree = await page.send("Page.getFrameTree");
    const child = tree.result?.frameTree?.childFrames?.find((f) => f.frame.url === launchUrl);
    const world = child ? await page.send("Page.createIsolatedWorld", { frameId: child.frame.id, worldName: "smoke" }) : null;
    const contextId = world?.result?.executionContextId;
    check("the app's frame is reachable", contextId !== undefined, JSON.stringify(tree.result ?? tree.error).slice(0, 400));
    if (contextId === undefined) return;
    await page.send("Runtime.evaluate", { expression: leave, contextId });
  }
  const held = async () => (await (await fetch(`${server.address}/api/_test/hold-route`)).json()).held;
  let started = false;
  for (const until = Date.now() + 15000; !(started = (await held()) === 1) && Date.now() < until; ) await sleep(100);
  check("the frame's navigation has started", started);
  const closed = await waitFor(page, `document.querySelector(".qv-appframe--message")?.textContent?.includes("This app opened another page.") && !document.querySelector("${frameSelector}")`, 10000);
  check("the app is closed before the next page has arrived", closed && (await held()) === 1, await page.evaluate(`document.querySelector(".qv-appframe, .qv-appview")?.outerHTML?.slice(0, 300) ?? ""`));
  await fetch(`${server.address}/api/_test/hold-route`, { method: "DELETE" });
  await sleep(200);
  page.close();
}, { prefix: "qv-apps-smoke-" });
