#!/usr/bin/env node
// Huddle windows and screen-marks overlays of the real host, under Xvfb: the main page's
// window.open("about:blank") yields a native window whose document the page writes and whose title
// follows that document; other URLs open nothing; an announced request yields a hidden overlay;
// reloading the main page closes them and saves the huddle window's place, as does quitting. The
// main window has its icon from the start, and a huddle window whose text changes every 100 ms
// lives a minute while both windows paint (their pixels read from the X server).
//
//   node host_windows_smoke.mjs <quorvane> <x_window>
import { existsSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import {
  bridgeScript, hasWindowIcon, settle, sleep, topLevelWindows, waitFor, windowNamed, xWindow,
} from "./support/host_page.mjs";
import { mainPage, runSmoke } from "./support/host_workspace.mjs";

const [executable, xTool] = process.argv.slice(2);
const bridge = bridgeScript();

async function openMain(host) {
  const main = await mainPage(host);
  await waitFor(main, `document.readyState === "complete"`);
  await main.evaluate(bridge);
  return main;
}

await runSmoke(async ({ check, home, startHost, stopHost }) => {
  const geometryFile = join(home, "config", "app.quorvane.desktop", "huddle-window.json");
  const host = await startHost(executable, { ends: "the host ends cleanly" });
  let main = await openMain(host);
  const mainWindow = await windowNamed("Quorvane", { accept: (w) => w.mapped && w.width === 1200 });
  check("the main window has its icon from the start", mainWindow && hasWindowIcon(mainWindow.id),
    JSON.stringify(mainWindow));

  // Only "about:blank" opens a window.
  // (The engine hands the page a window object before the host refuses it; it is closed at once.)
  const refused = await main.evaluate(`new Promise((resolve) => {
    const opened = [
      window.open("about:blank#frag", "quorvane-huddle-0", "popup=yes"),
      window.open("https://example.com/", "_blank"),
      window.open("/index.html", "quorvane-huddle-0", "popup=yes"),
    ];
    setTimeout(() => resolve(opened.map((w) => w === null || w.closed)), 500);
  })`);
  check("other URLs open nothing", refused.every(Boolean), JSON.stringify(refused));
  check("no window but main so far", topLevelWindows().filter((w) => w.mapped && w.width > 100).length === 1,
    JSON.stringify(topLevelWindows()));

  // A huddle window: the opener writes its document and sets its title.
  const opened = await main.evaluate(`(() => {
    window.__huddle = window.open("about:blank", "quorvane-huddle-1", "popup=yes");
    if (!window.__huddle) return "no window";
    const doc = window.__huddle.document;
    doc.open();
    doc.write("<!doctype html><title>Huddle in #design</title><p id='who'>written by main</p>");
    doc.close();
    return doc.getElementById("who").textContent;
  })()`);
  check("window.open(\"about:blank\") gives a window the opener writes", opened === "written by main", opened);
  const huddle = await windowNamed("Huddle in #design", { accept: (w) => w.mapped });
  check("the huddle window's title follows its document", huddle !== null,
    JSON.stringify(topLevelWindows().map((w) => w.name)));
  check("the huddle window is 760 x 540 and shown", huddle && huddle.width === 760 && huddle.height === 540 && huddle.mapped,
    JSON.stringify(huddle));
  await main.evaluate(`window.__huddle.document.title = ""`);
  check("an empty document title shows \"Huddle\"", (await windowNamed("Huddle", { timeoutMs: 5000 })) !== null,
    JSON.stringify(topLevelWindows().map((w) => w.name)));

  const focus = await settle(main, `__qvb.invoke("huddle_window_focus")`);
  check("huddle_window_focus answers true with a huddle window", focus.ok && focus.value === true, JSON.stringify(focus));

  // A screen-marks overlay: announced, then opened; it stays hidden.
  const expect = await settle(main, `__qvb.invoke("screen_marks_expect")`);
  check("screen_marks_expect answers null", expect.ok && expect.value === null, JSON.stringify(expect));
  const overlayOpened = await main.evaluate(`(() => {
    window.__marks = window.open("about:blank", "quorvane-screen-marks-1", "popup=yes");
    if (!window.__marks) return false;
    window.__marks.document.title = "Drawings on your screen";
    return true;
  })()`);
  check("an announced request opens a window", overlayOpened === true);
  // A window never shown has no place on the X server yet: the page's view of it tells.
  const overlayState = await main.evaluate(`new Promise((resolve) => setTimeout(() => resolve({
    closed: window.__marks.closed, visibility: window.__marks.document.visibilityState,
    huddle: window.__huddle.document.visibilityState }), 500))`);
  check("the overlay is built hidden", overlayState.closed === false && overlayState.visibility === "hidden" &&
    overlayState.huddle === "visible", JSON.stringify(overlayState));
  check("the overlay never reaches the screen", !topLevelWindows().some((w) => w.name.startsWith("Drawings on your screen") && w.mapped));
  const show = await settle(main, `__qvb.invoke("screen_marks_show", { id: 1 })`);
  check("screen_marks_show answers false", show.ok && show.value === false, JSON.stringify(show));

  // Reloading the main page closes both and saves the huddle window's place.
  await main.evaluate(`location.reload(); true`).catch(() => {});
  main.close();
  await sleep(1000);
  const left = topLevelWindows().filter((w) => w.name.startsWith("Huddle") || w.name.startsWith("Drawings on your screen"));
  check("reloading main closes huddle windows and overlays", left.length === 0, JSON.stringify(left));
  const saved = existsSync(geometryFile) ? JSON.parse(readFileSync(geometryFile, "utf8")) : null;
  check("closing the huddle window saved its place",
    saved && saved.width === 760 && saved.height === 540 && huddle && saved.x === huddle.x && saved.y === huddle.y,
    JSON.stringify(saved));

  // The next huddle window opens at the remembered place; quitting saves it again.
  main = await openMain(host);
  rmSync(geometryFile);
  await main.evaluate(`window.__huddle = window.open("about:blank", "quorvane-huddle-2", "popup=yes");
    window.__huddle.document.title = "Second"; true`);
  const second = await windowNamed("Second", { accept: (w) => w.mapped });
  check("the next huddle window opens where the last one was", second && huddle && second.x === huddle.x && second.y === huddle.y,
    JSON.stringify(second));
  const closed = await settle(main, `__qvb.invoke("huddle_window_close").then((v) => new Promise((r) => setTimeout(() => r([v, window.__huddle.closed]), 500)))`);
  check("huddle_window_close closes it", closed.ok && closed.value[0] === null && closed.value[1] === true, JSON.stringify(closed));
  // A huddle window whose text changes every 100 ms lives a minute, and both windows paint.
  await main.evaluate(`(() => {
    const w = window.__live = window.open("about:blank", "quorvane-huddle-live", "popup=yes");
    w.document.open();
    w.document.write("<!doctype html><title>Live</title><body style='margin:0;background:#fff;font:40px sans-serif'>" +
      "<p id='t'>starting</p><p>" + "Text the huddle window draws. ".repeat(20) + "</p></body>");
    w.document.close();
    let n = 0;
    window.__liveTimer = setInterval(() => { w.document.getElementById("t").textContent = "tick " + (++n); }, 100);
    return true;
  })()`);
  const live = await windowNamed("Live", { accept: (w) => w.mapped });
  check("the live huddle window shows", live !== null, JSON.stringify(topLevelWindows().map((w) => w.name)));
  const looks = [];
  const until = Date.now() + 60000;
  while (live && Date.now() < until) {
    await sleep(Math.min(15000, Math.max(0, until - Date.now())));
    if (host.child.exitCode !== null || host.child.signalCode !== null) break;
    try {
      looks.push({ huddle: xWindow(xTool, "pixels", live.id), main: xWindow(xTool, "pixels", mainWindow.id),
        ticks: await main.evaluate(`Number(window.__live.document.getElementById("t").textContent.split(" ")[1])`) });
    } catch (error) {
      looks.push({ error: String(error) });
    }
  }
  const alive = host.child.exitCode === null && host.child.signalCode === null;
  check("the program survives a minute of a huddle window's text changing", alive && looks.length >= 4 &&
    looks.every((l) => !l.error), JSON.stringify({ code: host.child.exitCode, signal: host.child.signalCode, looks }) +
    (alive ? "" : host.stderr()));
  const drawn = looks.filter((l) => !l.error);
  check("the huddle window paints its text", drawn.length >= 2 && drawn.every((l) => l.huddle.colours > 8) &&
    new Set(drawn.map((l) => l.huddle.hash)).size === drawn.length, JSON.stringify(drawn));
  check("the main window paints meanwhile", drawn.length >= 2 && drawn.every((l) => l.main.colours > 8),
    JSON.stringify(drawn));
  check("the huddle's text kept changing", drawn.length >= 2 && drawn[drawn.length - 1].ticks > drawn[0].ticks + 100,
    JSON.stringify(drawn.map((l) => l.ticks)));
  await main.evaluate(`clearInterval(window.__liveTimer); window.__live.close(); true`).catch(() => {});

  await main.evaluate(`window.__huddle = window.open("about:blank", "quorvane-huddle-3", "popup=yes"); true`);
  await sleep(500);
  rmSync(geometryFile, { force: true });
  main.close();
  await stopHost(host);
  check("quitting saves the huddle window's place", existsSync(geometryFile));
}, { prefix: "qv-windows-" });
