#!/usr/bin/env node
// The tray on a short screen: the tray panel, fed a workspace taller than the screen, stays on the
// screen with its header and footer in view and scrolls its body. Then the desktop's tray host goes
// away: closing main with close-to-tray on ends the program, since no tray icon could bring a
// hidden main window back. A panel that can't draw its workspace says so, with the way to the app.
//
//   node host_tray_smoke.mjs <quorvane> <tray_host_standin> <x_window>
import { bridgeScript, connect, pageTarget, settle, sleep, startTrayHost, waitFor, windowNamed, xWindow } from "./support/host_page.mjs";
import { mainPage, runSmoke } from "./support/host_workspace.mjs";

const [executable, trayHostProgram, xTool] = process.argv.slice(2);
const SCREEN = { width: 1366, height: 700 };

// A workspace with more to show than the screen holds.
const agents = ["Juniper", "Rowan", "Hazel", "Ash"].map((name, i) => ({
  id: `a${i}`, name, handle: name.toLowerCase(), status: i % 2 ? "ready" : "working", runtime: "claude-code",
  startedAt: null, toApprove: 1, mine: true,
}));
const waitingItems = ["p1", "p2"].map((id) => ({
  kind: "permission", id, agentName: "Juniper", title: "Run the migration on the staging database", where: "#ops",
  from: "Maya Chen", conversationId: "c1",
}));
const snapshot = {
  signedIn: true, connection: "online", workspaceName: "Harbor Lab", serverHost: "harbor.example",
  me: { id: "m1", name: "Maya Chen" }, agents, working: 2, waiting: 6, waitingItems, mentions: 3, unread: 9,
  conversations: [{ id: "c1", title: "ops", unread: 4, mentions: 2 }, { id: "c2", title: "design", unread: 5, mentions: 1 }],
  todos: { open: 7, overdue: 2, dueToday: 1, review: 1 }, todosAttention: 3,
  runsToday: { count: 9, done: 6, failed: 1, active: 2, last: { agentName: "Rowan", status: "failed", where: "#ops", at: new Date().toISOString(), conversationId: "c1" } },
  gatewayUpdates: ["Desk", "Studio", "Build box", "Lab", "Attic", "Garage"].map((name, i) => ({ id: `g${i}`, name, bundled: i % 2 === 0 })),
};

await runSmoke(async ({ check, startHost }) => {
  const trayHost = startTrayHost(trayHostProgram);
  check("tray host stand-in ready", await trayHost.ready());
  const host = await startHost(executable);
  const main = await mainPage(host);
  await waitFor(main, `document.querySelector("#root > :not([inert])") !== null`);
  await main.evaluate(bridgeScript());
  check("the tray icon registers", await trayHost.registered(), trayHost.output());

  // The panel, opened by a click on the icon, fed the tall workspace.
  await sleep(500);
  trayHost.click();
  const tray = await connect(await pageTarget(host.port, "quorvane://localhost/tray.html", 15000));
  await waitFor(tray, `document.readyState === "complete"`);
  const fed = await settle(main, `__qvb.invoke("tray_set_state", { snapshot: ${JSON.stringify(snapshot)} })`);
  check("the panel draws the whole workspace",
    fed.ok && await waitFor(tray, `document.querySelectorAll(".tp-body > *").length >= 12 && document.body.innerText.includes("Garage")`, 10000),
    JSON.stringify(fed));
  // The page asks for more than the screen holds; the host gives it what fits.
  const fitted = await waitFor(tray, `(() => {
    const scroll = document.querySelector(".tp-scroll");
    return innerHeight > 560 && scroll && scroll.scrollHeight > scroll.clientHeight;
  })()`, 10000);
  const layout = await tray.evaluate(`(() => {
    const rect = (selector) => { const r = document.querySelector(selector)?.getBoundingClientRect(); return r && { top: r.top, bottom: r.bottom }; };
    const scroll = document.querySelector(".tp-scroll");
    scroll.scrollTop = 200;
    return { innerHeight, head: rect(".tp-head"), foot: rect(".tp-foot"), scrolled: scroll.scrollTop,
             whole: scroll.scrollHeight, shown: scroll.clientHeight };
  })()`);
  check("the panel's body scrolls what the screen can't hold", fitted && layout.scrolled > 0, JSON.stringify(layout));
  check("the panel's header and footer are in its window",
    layout.head?.top >= 0 && layout.foot?.bottom <= layout.innerHeight, JSON.stringify(layout));
  await sleep(300);
  const panel = await windowNamed("Quorvane", { accept: (w) => w.mapped && w.width === 380 });
  check("the panel window is on the screen",
    panel !== null && panel.y >= 0 && panel.y + panel.height <= SCREEN.height && panel.height > 560,
    JSON.stringify(panel));
  // The panel's own boundary: a part that throws while drawing leaves the sentence on the screen,
  // with the way to the app, instead of a blank panel.
  await tray.evaluate(`(() => {
    const fail = () => { throw new Error("a clock that can't be drawn"); };
    Date.prototype.toLocaleTimeString = fail;
    Object.defineProperty(Intl.DateTimeFormat.prototype, "format", { get: fail });
  })()`);
  const later = { ...snapshot, runsToday: { ...snapshot.runsToday, last: { ...snapshot.runsToday.last, at: new Date(Date.now() - 60_000).toISOString() } } };
  const broken = await settle(main, `__qvb.invoke("tray_set_state", { snapshot: ${JSON.stringify(later)} })`);
  check("a panel that can't be drawn says so, with the way to the app, on the screen",
    broken.ok && await waitFor(tray, `(() => {
      const shown = document.querySelector("#root > .qv-broken");
      const open = shown && [...shown.querySelectorAll("button")].some((b) => b.textContent.includes("Open Quorvane"));
      return Boolean(open) && shown.textContent.includes("This part couldn't be shown.") && shown.getBoundingClientRect().bottom <= innerHeight;
    })()`, 10000),
    JSON.stringify(broken));
  tray.close();

  // The tray host goes (the desktop's panel restarted or removed): closing main ends the program.
  await settle(main, `__qvb.invoke("tray_set_close_to_tray", { on: true })`);
  const mainWindow = await windowNamed("Quorvane", { accept: (w) => w.mapped && w.width > 380 });
  check("the main window shows", mainWindow !== null);
  trayHost.child.kill("SIGKILL");
  await sleep(1000);
  xWindow(xTool, "close", mainWindow.id);
  const ended = await Promise.race([host.exited, sleep(15000).then(() => null)]);
  check("closing main with close-to-tray on but no tray host ends the program", ended !== null && ended.code === 0,
    JSON.stringify(ended));
  main.close();
}, { prefix: "qv-tray-", bus: true, screen: `${SCREEN.width}x${SCREEN.height}x24` });
