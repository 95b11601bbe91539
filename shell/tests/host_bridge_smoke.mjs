#!/usr/bin/env node
// The page bridge of the real host, in its windows: commands answer, raw bodies arrive, events go
// only where they are sent, link clicks go to the URL opener, a cross-origin frame cannot call
// anything, and the main window never leaves our page (a foreign link opens outside). With the tray:
// the panel takes the height its page asks for, a hidden main page keeps time, closing main hides
// it and the tray brings it back, and with close-to-tray off closing main ends the program.
//
//   node host_bridge_smoke.mjs <quorvane> <tray_host_standin> <x_window>
//
// The tray host stand-in owns the tray watcher on the script's own session bus, so the host gets a
// tray icon; clicking it (through the stand-in) opens the tray panel, the window "tray".
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { hostname } from "node:os";
import { join } from "node:path";
import {
  bridgeScript, connect, pageTarget, settle, sleep, startTrayHost, timerTurns, topLevelWindows, waitFor, windowNamed, xWindow,
} from "./support/host_page.mjs";
import { mainPage, runSmoke } from "./support/host_workspace.mjs";

const [executable, trayHostProgram, xTool] = process.argv.slice(2);

// A site that is not ours, on 127.0.0.1: a page and a frame that report whether they reach the bridge.
const reportTransport = `
  const transport = window.qt && window.qt.webChannelTransport;
  const report = { transport: !!transport, answer: null };
  if (transport) {
    transport.onmessage = (m) => { const d = JSON.parse(m.data); if (d.type === 1) report.answer = d.args[0]; };
    transport.send(JSON.stringify({ type: 3, id: 0 }));
    transport.send(JSON.stringify({ type: 7, object: "qv", signal: 5 }));
    transport.send(JSON.stringify({ type: 6, object: "qv", method: "post", id: 1,
      args: [JSON.stringify({ kind: "invoke", id: 1, cmd: "local_hostname", args: {} })] }));
  }`;
const makeSite = () => createServer((request, response) => {
  const page = request.url.startsWith("/frame")
    ? `<script>${reportTransport}; setTimeout(() => parent.postMessage({ frame: report }, "*"), 800);</script>`
    : `<title>elsewhere</title><script>${reportTransport}; window.__report = report;</script>`;
  response.writeHead(200, { "content-type": "text/html" });
  response.end(`<!doctype html><html><body>${page}</body></html>`);
});

const origin = "quorvane://localhost";
const bridge = bridgeScript();

await runSmoke(async ({ check, home, atEnd, startHost }) => {
  // xdg-open stand-in: records each URL it is asked to open.
  const urlLog = join(home, "opened-urls.txt");
  const bin = join(home, "bin");
  mkdirSync(bin);
  writeFileSync(join(bin, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$*" >> "${urlLog}"\n`);
  chmodSync(join(bin, "xdg-open"), 0o755);
  const openedUrls = () => (existsSync(urlLog) ? readFileSync(urlLog, "utf8").split("\n").filter(Boolean) : []);

  const site = makeSite();
  atEnd(() => site.close());
  await new Promise((resolve) => site.listen(0, "127.0.0.1", resolve));
  const siteOrigin = `http://127.0.0.1:${site.address().port}`;

  const trayHost = startTrayHost(trayHostProgram);
  atEnd(() => trayHost.child.kill());
  check("tray host stand-in ready", await trayHost.ready());
  const host = await startHost(executable, {
    env: { PATH: `${bin}:${process.env.PATH}` },
    ends: "the host ends cleanly through its exit hook",
    afterEnd: (ended) => {
      const stderr = ended.stderr();
      check("the tray icon was created", !stderr.includes("no menu bar or tray icon"), stderr.split("\n").find((l) => l.includes("tray")));
    },
  });
  const main = await mainPage(host);
  await waitFor(main, `document.readyState === "complete"`);
  await main.evaluate(bridge);
  check("the main page is in the shell", (await main.evaluate(`__qvb.inShell()`)) === true);

  // Commands.
  const name = await settle(main, `__qvb.invoke("local_hostname")`);
  check("local_hostname answers the host name", name.ok && name.value === hostname(), JSON.stringify(name));
  const icon = await settle(main, `__qvb.invoke("app_icon")`);
  check("app_icon answers a family", icon.ok && icon.value === "signal", JSON.stringify(icon));
  const sound = await settle(main, `__qvb.invoke("play_sound", { name: "message", volume: 0.5 })`);
  check("play_sound answers false", sound.ok && sound.value === false, JSON.stringify(sound));
  const unknown = await settle(main, `__qvb.invoke("play_sounds")`);
  check("an unknown command is not found", unknown.error === "Command play_sounds not found", JSON.stringify(unknown));
  const both = await settle(main, `Promise.all([__qvb.invoke("running_bundled"), __qvb.invoke("screen_marks_displays")])`);
  check("two calls at once both answer", both.ok && both.value[0] === true && both.value[1].displays.length === 0,
    JSON.stringify(both));

  // A raw body reaches the host as bytes with its headers: the dispatcher sees a bytes payload,
  // and the bridge's page operation echoes nothing, so a key-reading command says so.
  const raw = await settle(main, `__qvb.invokeRaw("play_sound", new Uint8Array([1, 2, 3]), { "X-Engine": "whisper" })`);
  check("a raw body arrives as a bytes payload",
    raw.error === "invalid args `name` for command `play_sound`: command play_sound expected a value for key name but the IPC call used a bytes payload",
    JSON.stringify(raw));
  // Its headers arrive too: the speech engine named in a header (with capitals in its name) answers.
  const speech = await settle(main, `__qvb.invokeRaw("speech_transcribe", new Uint8Array([82, 73, 70, 70]), { "X-Engine": "apple", "x-language": "en" })`);
  if (speech.error !== "Command speech_transcribe not found") {
    check("a raw body's headers reach the command", speech.error === "Apple's speech engine isn't available here.",
      JSON.stringify(speech));
  }

  // The tray panel, opened by a click on the tray icon.
  await waitFor(main, "true", 500);
  trayHost.click();
  let tray = null;
  try {
    tray = await connect(await pageTarget(host.port, `${origin}/tray.html`, 15000));
  } catch (error) {
    check("the tray icon opens the panel", false, `${error}; tray host said: ${trayHost.output()}; ${host.stderr()}`);
  }
  if (tray) {
    check("the tray icon opens the panel", true);
    await waitFor(tray, `document.readyState === "complete"`);
    // The panel's own page: signed out it says so; the snapshot main hands the host is drawn in it.
    check("the tray page draws its panel", await waitFor(tray, `!!document.querySelector(".tp")`, 10000));
    const snapshot = { signedIn: true, connection: "online", workspaceName: "Harbor Lab", me: { id: "m1", name: "Maya Chen" },
      agents: [], waiting: 0, waitingItems: [], mentions: 2, unread: 2, conversations: [] };
    const fed = await settle(main, `__qvb.invoke("tray_set_state", { snapshot: ${JSON.stringify(snapshot)} })`);
    check("the tray page draws the snapshot main sent",
      fed.ok && await waitFor(tray, `document.body.innerText.includes("Harbor Lab") && document.body.innerText.includes("Open Quorvane")`, 10000),
      `${JSON.stringify(fed)} ${String(await tray.evaluate("document.body.innerText.slice(0, 600)").catch(() => "")).replace(/\n/g, " | ")}`);

    await tray.evaluate(bridge);
    const listenIn = (page) =>
      page.evaluate(`window.__seen = []; Promise.all(["qv:smoke", "tray:action"].map((e) =>
        __qvb.listen(e, (payload) => window.__seen.push([e, payload])))).then(() => __qvb.invoke("app_icon")).then(() => true)`);
    await listenIn(main);
    await listenIn(tray);
    await main.evaluate(`__qvb.emitTo("tray", "qv:smoke", { to: "tray" })`);
    await main.evaluate(`__qvb.emitTo("main", "qv:smoke", { to: "main" })`);
    await tray.evaluate(`__qvb.emitTo("main", "tray:action", { kind: "approve", id: "a1" })`);
    await waitFor(main, `window.__seen.length >= 2`, 5000);
    await sleep(300);
    const seenByMain = await main.evaluate(`window.__seen`);
    const seenByTray = await tray.evaluate(`window.__seen`);
    check("an event sent to the tray panel is not seen by main",
      JSON.stringify(seenByMain) === JSON.stringify([["qv:smoke", { to: "main" }], ["tray:action", { kind: "approve", id: "a1" }]]),
      JSON.stringify(seenByMain));
    check("the tray panel sees only its own events", JSON.stringify(seenByTray) === JSON.stringify([["qv:smoke", { to: "tray" }]]),
      JSON.stringify(seenByTray));

    // The panel takes the height its page asks for, measured on the X server.
    const panelSized = async (height) => {
      await settle(tray, `__qvb.invoke("tray_size_panel", { height: ${height} })`);
      return windowNamed("Quorvane", { timeoutMs: 5000, accept: (w) => w.width === 380 && w.height === height });
    };
    const sized = [await panelSized(300), await panelSized(800)];
    check("tray_size_panel resizes the panel window", sized.every(Boolean),
      JSON.stringify(topLevelWindows().filter((w) => w.name.startsWith("Quorvane"))));

    // The script's calls in the panel leave the panel's own bridge alone: it still hears the host.
    const later = { ...snapshot, workspaceName: "Harbor Studio" };
    const refed = await settle(main, `__qvb.invoke("tray_set_state", { snapshot: ${JSON.stringify(later)} })`);
    check("after the script's calls in it, the tray page still draws what the host sends",
      refed.ok && await waitFor(tray, `document.body.innerText.includes("Harbor Studio")`, 10000),
      `${JSON.stringify(refed)} ${String(await tray.evaluate("document.body.innerText.slice(0, 300)").catch(() => "")).replace(/\n/g, " | ")}`);
  }

  // Links: Ctrl-click on an https link opens it outside; a plain link navigates in the page.
  await main.evaluate(`(() => {
    const make = (id, href, target, top) => {
      const a = document.createElement("a");
      a.id = id; a.href = href; a.textContent = id;
      if (target) a.target = target;
      a.style.cssText = "position:fixed;left:10px;width:300px;height:40px;display:block;z-index:99999;background:#fff;top:" + top + "px";
      document.body.appendChild(a);
    };
    make("qv-ext", "https://example.com/ctrl-click", null, 10);
    make("qv-plain", "#qv-smoke-anchor", null, 60);
    make("qv-file", "file:///etc/hostname", "_blank", 110);
    make("qv-blank", "mailto:someone@example.com", "_blank", 160);
    return true;
  })()`);
  await main.click(100, 30, 2);
  const ctrlOpened = await (async () => {
    for (let i = 0; i < 50; i++) {
      if (openedUrls().includes("https://example.com/ctrl-click")) return true;
      await sleep(100);
    }
    return false;
  })();
  check("a Ctrl-click on an https link goes to the URL opener", ctrlOpened, JSON.stringify(openedUrls()));
  check("the Ctrl-clicked link did not navigate the page", (await main.evaluate(`location.href`)) === `${origin}/index.html`);
  await main.click(100, 180);
  await main.click(100, 130);
  await main.click(100, 80);
  check("a plain same-window link navigates as usual",
    await waitFor(main, `location.hash === "#qv-smoke-anchor"`, 5000));
  await sleep(500);
  check("a _blank mailto link goes to the URL opener", openedUrls().includes("mailto:someone@example.com"),
    JSON.stringify(openedUrls()));
  check("links of other schemes are not taken over", !openedUrls().some((url) => url.startsWith("file:")),
    JSON.stringify(openedUrls()));

  // A cross-origin frame in our page cannot reach the bridge.
  const frame = await main.evaluate(`new Promise((resolve) => {
    window.addEventListener("message", (event) => { if (event.data && event.data.frame) resolve(event.data.frame); });
    const frame = document.createElement("iframe");
    frame.src = "${siteOrigin}/frame.html";
    document.body.appendChild(frame);
    setTimeout(() => resolve("no report"), 8000);
  })`);
  check("a cross-origin frame cannot invoke anything", frame && frame.transport === false && frame.answer === null,
    JSON.stringify(frame));

  // A plain link to a site that is not ours, clicked in main, opens outside; main stays on our page.
  await main.evaluate(`(() => {
    const a = document.createElement("a");
    a.href = "${siteOrigin}/elsewhere.html?plain"; a.textContent = "away";
    a.style.cssText = "position:fixed;left:10px;top:210px;width:300px;height:40px;display:block;z-index:99999;background:#fff";
    document.body.appendChild(a);
    return true;
  })()`);
  await main.click(100, 230);
  const outside = async (url) => {
    for (let i = 0; i < 50 && !openedUrls().includes(url); i++) await sleep(100);
    return openedUrls().includes(url);
  };
  check("a clicked foreign link opens outside", await outside(`${siteOrigin}/elsewhere.html?plain`), JSON.stringify(openedUrls()));
  await sleep(500);
  check("a clicked foreign link leaves main on our page", (await main.evaluate(`location.origin`)) === origin);
  // Led there by script: refused the same way.
  await main.evaluate(`location.href = "${siteOrigin}/elsewhere.html?script"; true`).catch(() => {});
  check("main cannot be led to another site", await outside(`${siteOrigin}/elsewhere.html?script`) &&
    (await main.evaluate(`location.origin`)) === origin, JSON.stringify(openedUrls()));
  check("main still calls the host", (await settle(main, `__qvb.invoke("running_bundled")`)).value === true);

  if (tray) {
    // A hidden main page keeps time: closing main with close-to-tray on only hides it. The page
    // hands the host the person's choice at start (off by default here), so the check turns it on.
    await settle(main, `__qvb.invoke("tray_set_close_to_tray", { on: true })`);
    const visibleTurns = await timerTurns(main, 2000);
    const mainWindow = await windowNamed("Quorvane", { accept: (w) => w.mapped && w.width === 1200 });
    xWindow(xTool, "close", mainWindow.id);
    check("closing main with close-to-tray on hides it", await waitFor(main, `document.visibilityState === "hidden"`, 5000));
    const hiddenTurns = await timerTurns(main, 2000);
    console.log(`     (timer turns in 2 s: ${visibleTurns} visible, ${hiddenTurns} hidden)`);
    check("a hidden main page's timers keep time", hiddenTurns >= visibleTurns * 0.6, `${visibleTurns} visible, ${hiddenTurns} hidden`);
    const back = await settle(tray, `__qvb.invoke("tray_open_main")`);
    check("tray_open_main brings main back", back.ok && await waitFor(main, `document.visibilityState === "visible"`, 5000),
      JSON.stringify(back));

    // With close-to-tray off, closing main ends the program although the tray panel exists.
    await settle(main, `__qvb.invoke("tray_set_close_to_tray", { on: false })`);
    xWindow(xTool, "close", mainWindow.id);
    const ended = await Promise.race([host.exited, sleep(15000).then(() => null)]);
    check("closing main with close-to-tray off ends the program", ended !== null && ended.code === 0,
      JSON.stringify(ended));
    tray.close();
  }
  main.close();
}, { prefix: "qv-bridge-", bus: true });
