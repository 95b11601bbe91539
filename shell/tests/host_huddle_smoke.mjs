#!/usr/bin/env node
// A huddle in the real host against the devserver. The media kit loads in the host's engine and
// makes a room; then, with the devserver's relay room standing in for the media server, a huddle
// started in #general opens its own window, which shows names, the clock and the status line. For a
// minute Theo (a scripted participant) speaks and draws on the whiteboard while the window keeps
// painting; reloading the main page closes the window and sends the keep-alive leave.
//
//   node host_huddle_smoke.mjs <path to quorvane> [<the web build it embeds>]
import { readFileSync, readdirSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { connect, pageTarget, settle, sleep, waitFor } from "./support/host_page.mjs";
import { MAIN_PAGE, apiAs, canvasInk, mainPage, press, runSmoke, signIn } from "./support/host_workspace.mjs";

// The web build the program carries (the one CMake embedded: QV_WEB_DIST).
const [executable, distArg] = process.argv.slice(2);
const here = dirname(fileURLToPath(import.meta.url));
const webDir = join(here, "../../web");
const dist = distArg ?? join(webDir, "dist");
const ts = createRequire(join(webDir, "package.json"))("typescript");

// The relay room's kit from the flows, as a script that installs it before the app loads.
function relayKitScript() {
  const source = readFileSync(join(webDir, "e2e/relayRoomKit.ts"), "utf8");
  const { outputText } = ts.transpileModule(source, { compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2020 } });
  return `${outputText.replace(/^export /gm, "")}\ninstallRelayRoomKit();`;
}

const targets = async (port) => (await fetch(`http://127.0.0.1:${port}/json/list`)).json().catch(() => []);

async function huddleWindowTarget(port, timeoutMs = 20000) {
  const until = Date.now() + timeoutMs;
  while (Date.now() < until) {
    const own = (await targets(port)).find((t) => t.type === "page" && t.url === "about:blank" && /^Huddle/.test(t.title));
    if (own) return own;
    await sleep(250);
  }
  return null;
}

const openGeneral = (page) =>
  press(page, ".qv-hallway button.qv-navitem", /^general\d*$/, { until: `document.querySelector(".qv-conversation .qv-paneheader h2")?.textContent === "general"` });
const startButtonShows = `[...document.querySelectorAll("button")].some((b) => /^Start a huddle/.test(b.getAttribute("aria-label") || ""))`;

await runSmoke(async ({ check, startHost, startDevserver }) => {
  const server = await startDevserver();
  const control = (path, body) => fetch(`${server.address}${path}`, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body ?? {}) });
  await control("/api/_test/huddles/media");
  const theo = await apiAs(server, "theo@example.com");
  const host = await startHost(executable, {
    ends: "the host ends cleanly",
    env: { QTWEBENGINE_CHROMIUM_FLAGS: "--disable-gpu --use-fake-device-for-media-stream --use-fake-ui-for-media-stream" },
  });
  const page = await mainPage(host);
  await signIn(page, server);

  // The media kit (the chunk the huddle media loads on first use) loads and makes a room in this engine.
  const chunk = readdirSync(join(dist, "assets")).find((name) => /^livekitKit-.*\.js$/.test(name));
  const kit = await settle(page, `import("quorvane://localhost/assets/${chunk}").then((m) => {
    const room = new m.livekitKit.Room({ adaptiveStream: true, dynacast: true });
    return typeof room.connect === "function" && typeof m.livekitKit.Room.getLocalDevices === "function" && room.state;
  })`);
  check("the media kit loads in the host's engine and makes a room", kit.ok && kit.value === "disconnected", JSON.stringify({ chunk, kit }));

  // The relay room's kit, installed before the app loads.
  await page.send("Page.enable");
  await page.send("Page.addScriptToEvaluateOnNewDocument", { source: relayKitScript() });
  await page.send("Page.reload");
  await sleep(1000);
  const main = await connect(await pageTarget(host.port, MAIN_PAGE));
  await waitFor(main, `!!document.querySelector(".qv-conn--online")`, 45000);
  check("#general opens", await openGeneral(main));
  // A press while the header is still settling can miss: press again until the window opens.
  let target = null;
  for (let attempt = 0; attempt < 3 && !target; attempt++) {
    await waitFor(main, startButtonShows, 30000);
    await press(main, "button", /^Start a huddle/).catch(() => undefined);
    target = await huddleWindowTarget(host.port);
  }
  check("the huddle opens its own window", target !== null, JSON.stringify((await targets(host.port)).map((t) => [t.url, t.title])));
  if (!target) return;
  const own = await connect(target);
  const text = () => own.evaluate("document.body.innerText");
  const shows = await waitFor(own, `/Maya Chen \\(you\\)/.test(document.body.innerText) && /\\b\\d+:\\d\\d\\b/.test(document.body.innerText) && /Waiting for others to join/.test(document.body.innerText)`, 20000);
  check("its window shows the name, the clock and the status line", shows, JSON.stringify(await text().catch(String)));

  // Theo joins and, as a scripted participant of the relay room, speaks and draws for a minute.
  const list = await theo("GET", "/api/huddles");
  const started = list.body.live?.[0];
  const joined = await theo("POST", `/api/huddles/${encodeURIComponent(started?.id)}/join`, { client: "desktop" });
  const theoId = joined.body.huddle?.participants?.map((p) => p.memberId).find((id) => id !== started?.startedBy);
  const script = (body) => control(`/api/_test/huddles/${encodeURIComponent(started?.id)}/script`, { identity: theoId, ...body });
  await script({ state: { mic: true } });
  check("Theo shows in the huddle window", await waitFor(own, `/Theo Park/.test(document.body.innerText) && !/Joining/.test(document.body.innerText)`, 20000), JSON.stringify(await text().catch(String)));
  await script({ topic: "huddle.draw", value: { t: "board", open: true } });
  const looks = [];
  const until = Date.now() + 60000;
  for (let i = 0; Date.now() < until; i++) {
    await script({ state: { mic: true, speaking: i % 2 === 0 } });
    const p = Array.from({ length: 20 }, (_, k) => (k % 2 ? 2000 + (i % 8) * 900 + k * 30 : 500 + k * 400));
    await script({ topic: "huddle.draw", value: { t: "seg", b: "wb", id: `theo-${i}`, c: 5, w: 48, at: 0, p, end: true } });
    await sleep(2000);
    if (i % 5 === 4) {
      const shot = await own.send("Page.captureScreenshot", { format: "png" }).then((r) => r.result?.data ?? "").catch(() => "");
      looks.push({ shot: shot.length, ink: (await canvasInk(own, "canvas[aria-label='Whiteboard']").catch(() => ({ ink: -1 }))).ink });
    }
    if (host.child.exitCode !== null || host.child.signalCode !== null) break;
  }
  check("the program runs through a minute of people, speaking and strokes", host.child.exitCode === null && host.child.signalCode === null, host.stderr().slice(-4000));
  check("the huddle window keeps painting, Theo's strokes on its whiteboard", looks.length >= 4 && looks.every((l) => l.shot > 1000 && l.ink > 0),
    JSON.stringify({ looks, text: await text().catch(String) }));

  // Reloading the main page closes the huddle's window and leaves with the keep-alive request.
  await main.send("Page.reload");
  let closed = false;
  for (let i = 0; i < 60 && !closed; i++) {
    closed = !(await targets(host.port)).some((t) => t.id === target.id);
    if (!closed) await sleep(250);
  }
  check("reloading the main page closes the huddle window", closed);
  let left = false;
  for (let i = 0; i < 40 && !left; i++) {
    const log = await (await fetch(`${server.address}/api/_test/requests`)).json();
    left = log.some((r) => r.method === "POST" && r.path === `/api/huddles/${started?.id}/leave`);
    if (!left) await sleep(250);
  }
  check("and sends the keep-alive leave", left);
}, { prefix: "qv-huddle-smoke-" });
