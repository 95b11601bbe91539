// The host in a smoke script: `runSmoke` gives the script its own X server (and session bus), home
// folder and checks, and stops all it started; the devserver (with its loopback test controls) on a
// free port; the host's main page signed in through the screens as a person does, and what the page
// shows found, typed into and clicked.
import { execFileSync, spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { connect, pageTarget, sleep, startHost, stopHost, waitFor } from "./host_page.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "../../..");
export const demoPassword = "harbor-lab-demo";

// The devserver on 127.0.0.1: {child, address, email, log(), stop()}.
export async function startDevserver({ env = {} } = {}) {
  const dir = join(root, "devserver");
  const child = spawn(join(dir, "node_modules/.bin/tsx"), ["src/main.ts", "--host", "127.0.0.1", "--port", "0", "--test-controls"], {
    cwd: dir,
    stdio: ["ignore", "pipe", "pipe"],
    env: { ...process.env, QUORVANE_DEMO_PASSWORD: demoPassword, ...env },
  });
  let out = "";
  child.stdout.on("data", (chunk) => (out += chunk));
  child.stderr.on("data", (chunk) => (out += chunk));
  const exited = new Promise((resolve) => child.on("exit", resolve));
  const until = Date.now() + 60000;
  let found = null;
  while (Date.now() < until && !found) {
    const address = /Quorvane devserver on (http:\/\/\S+)/.exec(out);
    const demo = /Demo sign-in: (\S+) \//.exec(out);
    if (address && demo) found = { address: address[1], email: demo[1] };
    else if (child.exitCode !== null) break;
    else await sleep(100);
  }
  if (!found) {
    child.kill("SIGKILL");
    throw new Error(`The devserver didn't start within 60 seconds:\n${out}`);
  }
  const stop = async () => {
    child.kill("SIGTERM");
    if (!(await Promise.race([exited.then(() => true), sleep(10000).then(() => false)]))) child.kill("SIGKILL");
  };
  return { child, ...found, log: () => out, stop };
}

// A call of the devserver's API as the demo account (or `email`): answers {status, body}.
export async function apiAs(server, email = server.email) {
  const login = await (await fetch(`${server.address}/api/auth/login`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ email, password: demoPassword }),
  })).json();
  const me = await (await fetch(`${server.address}/api/me`, { headers: { Authorization: `Bearer ${login.token}` } })).json();
  const headers = { Authorization: `Bearer ${login.token}`, "X-Workspace-Id": me.workspace.id };
  return async (method, path, body) => {
    const response = await fetch(`${server.address}${path}`, {
      method,
      headers: body === undefined ? headers : { ...headers, "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    let parsed = text;
    try {
      parsed = JSON.parse(text);
    } catch {
      // not JSON
    }
    return { status: response.status, body: parsed };
  };
}

// Page-side expressions. `within` is a CSS selector the search is limited to. Like a person, they
// pass over inert elements (the copy of the first screen the page shows before the app has run).
const find = (selector, text, within = "body") => `(() => {
  const scope = document.querySelector(${JSON.stringify(within)});
  if (!scope) return null;
  const wanted = ${JSON.stringify(text)};
  return [...scope.querySelectorAll(${JSON.stringify(selector)})].find((el) => {
    if (el.disabled || el.closest("[inert]") || el.getClientRects().length === 0) return false;
    const words = (el.getAttribute("aria-label") || el.textContent || "").trim();
    return typeof wanted === "string" ? words === wanted : new RegExp(wanted.source, wanted.flags).test(words);
  }) ?? null;
})()`;
const pattern = (text) => (text instanceof RegExp ? { source: text.source, flags: text.flags } : text);

// Whether a visible element matching `selector` whose label or text is `text` (string or RegExp) shows.
export function shows(page, selector, text, within) {
  return page.evaluate(`!!${find(selector, pattern(text), within)}`);
}

// A real click (or double click) at the middle of that element, once it shows and has stopped moving
// (a list still scrolling or a frame still laying out moves it from under the pointer). With `until`
// (a page expression), a click the page did not take is made again, up to `tries` clicks each given
// `untilMs` to take effect: it answers whether it took. Only for presses that are safe to repeat.
export async function press(page, selector, text, { within, count = 1, timeoutMs = 15000, until, tries = 3, untilMs = 10000 } = {}) {
  const expression = `(async () => {
    const el = ${find(selector, pattern(text), within)};
    if (!el) return null;
    el.scrollIntoView({ block: "center" });
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
    let last = null;
    for (let i = 0; i < 20 && el.isConnected; i++) {
      await frame();
      const r = el.getBoundingClientRect();
      if (last && r.left === last.left && r.top === last.top && r.width === last.width && r.height === last.height) {
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      }
      last = r;
    }
    return null;
  })()`;
  for (let attempt = 1; ; attempt++) {
    const deadline = Date.now() + timeoutMs;
    let at = null;
    while (Date.now() < deadline && !(at = await page.evaluate(expression).catch(() => null))) await sleep(100);
    if (!at) throw new Error(`nothing to click: ${selector} "${text}"`);
    await page.send("Input.dispatchMouseEvent", { type: "mouseMoved", x: at.x, y: at.y });
    for (let i = 1; i <= count; i++) {
      const base = { x: at.x, y: at.y, button: "left", clickCount: i };
      await page.send("Input.dispatchMouseEvent", { type: "mousePressed", ...base });
      await page.send("Input.dispatchMouseEvent", { type: "mouseReleased", ...base });
    }
    if (until === undefined) return true;
    if (await waitFor(page, until, untilMs)) return true;
    if (attempt >= tries) return false;
  }
}

// Types into the input labelled `label` as a person's typing would (React sees an input event).
export function fill(page, label, value) {
  return waitFor(page, `(() => {
    const input = [...document.querySelectorAll("input, textarea")].find((el) => !el.closest("[inert]") && (
      el.getAttribute("aria-label") === ${JSON.stringify(label)} ||
      (el.labels && [...el.labels].some((l) => l.textContent.trim().startsWith(${JSON.stringify(label)})))));
    if (!input) return false;
    const proto = input instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, "value").set.call(input, ${JSON.stringify(value)});
    input.dispatchEvent(new Event("input", { bubbles: true }));
    return true;
  })()`);
}

// Connects the main page to the devserver and signs in as `email`.
export async function signIn(page, server, email = server.email) {
  if (!(await fill(page, "Server address", server.address))) throw new Error("no connect screen");
  await press(page, "button", "Connect");
  if (!(await fill(page, "Email", email))) throw new Error("no sign-in screen");
  await fill(page, "Password", demoPassword);
  await press(page, "button", "Sign in");
  if (!(await waitFor(page, `!!document.querySelector(".qv-conn--online")`, 45000))) throw new Error("the workspace did not open");
}

// A picture of the page as PNG bytes (empty when the engine gives none within 15 s).
export async function screenshot(page) {
  const data = await Promise.race([
    page.send("Page.captureScreenshot", { format: "png" }).then((reply) => reply.result?.data ?? ""),
    sleep(15000).then(() => ""),
  ]);
  return Buffer.from(data, "base64");
}

const inkOf = (selector) => `(() => {
  const canvas = document.querySelector(${JSON.stringify(selector)});
  if (!canvas || !canvas.width || !canvas.height) return { painted: -1, ink: -1 };
  const { data } = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
  let painted = 0, ink = 0;
  for (let i = 0; i < data.length; i += 4) {
    if (data[i + 3] === 0) continue;
    painted++;
    if (data[i] < 200 || data[i + 1] < 200 || data[i + 2] < 200) ink++;
  }
  const all = canvas.width * canvas.height;
  return { painted: painted / all, ink: ink / all };
})()`;

// How much of a canvas is drawn: {painted, ink}, the shares of its pixels that are not blank and
// that are neither blank nor white (-1 for a missing or empty canvas).
export function canvasInk(page, selector) {
  return page.evaluate(inkOf(selector));
}

// An expression: whether the canvas shows a drawn page (its white ground fills the canvas and its
// text darkens a few pixels, not most of them).
export function pageDrawn(selector) {
  return `((d) => d.painted > 0.9 && d.ink > 0.0005 && d.ink < 0.5)(${inkOf(selector)})`;
}

// ---- one smoke script's run -------------------------------------------------------------------

export const MAIN_PAGE = "quorvane://localhost/index.html";

// A DevTools connection to the host's main page.
export async function mainPage(host) {
  return connect(await pageTarget(host.port, MAIN_PAGE));
}

// A copy of the executable in `home`/program, with the child guard and the named stand-ins (from
// tests/standins) beside it, where the host looks for them: the copy's path.
export function programWithStandins(home, executable, names) {
  const program = join(home, "program");
  mkdirSync(program, { recursive: true });
  const guard = [join(dirname(executable), "quorvane-child-guard"), "quorvane-child-guard"];
  for (const [from, name] of [[executable, "quorvane"], guard, ...names.map((n) => [join(root, "shell/tests/standins", n), n])]) {
    copyFileSync(from, join(program, name));
    chmodSync(join(program, name), 0o755);
  }
  return join(program, "quorvane");
}

// Stops a child process: SIGTERM, then SIGKILL if it has not ended within `graceMs`.
async function stopChild(child, exited, graceMs = 10000) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  child.kill("SIGTERM");
  if (!(await Promise.race([exited.then(() => true), sleep(graceMs).then(() => false)]))) child.kill("SIGKILL");
}

// A child's first line on one of its outputs, or null if it ends or stays silent for `timeoutMs`.
function firstLine(child, stream, timeoutMs = 30000) {
  return new Promise((resolve) => {
    let text = "";
    stream.on("data", (data) => {
      text += data;
      if (text.includes("\n")) resolve(text.slice(0, text.indexOf("\n")).trim());
    });
    child.once("exit", () => resolve(null));
    setTimeout(() => resolve(null), timeoutMs).unref();
  });
}

// An X server of our own for this script, with a cookie only its clients hold; `screen` is Xvfb's
// "WxHxDEPTH".
async function startDisplay(home, atEnd, screen) {
  const authority = join(home, "xauthority");
  const cookie = randomBytes(16).toString("hex");
  // The server takes every cookie in its file whatever display it is written for.
  const addCookie = (display) => execFileSync("xauth", ["-q", "-f", authority, "add", display, ".", cookie], { stdio: "ignore", timeout: 10000 });
  addCookie(":0");
  const x = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-auth", authority], {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
  });
  let said = "";
  x.stderr.on("data", (data) => (said += data));
  const exited = new Promise((resolve) => x.once("exit", resolve));
  atEnd(() => stopChild(x, exited));
  const number = await firstLine(x, x.stdio[3]);
  if (!number) throw new Error(`Xvfb didn't start:\n${said.slice(-2000)}`);
  addCookie(`:${number}`);
  process.env.DISPLAY = `:${number}`;
  process.env.XAUTHORITY = authority;
}

// A session bus of our own for this script.
async function startBus(atEnd) {
  const bus = spawn("dbus-daemon", ["--session", "--nofork", "--nopidfile", "--print-address=1"], { stdio: ["ignore", "pipe", "pipe"] });
  let said = "";
  bus.stderr.on("data", (data) => (said += data));
  const exited = new Promise((resolve) => bus.once("exit", resolve));
  atEnd(() => stopChild(bus, exited));
  const address = await firstLine(bus, bus.stdout);
  if (!address) throw new Error(`the session bus didn't start:\n${said.slice(-2000)}`);
  process.env.DBUS_SESSION_BUS_ADDRESS = address;
}

// Runs one smoke script: `main(smoke)` does the checks, and whatever way it ends (done, thrown or
// interrupted) every host, devserver and `smoke.atEnd` step is stopped, last started first, then the
// session bus, the X server (of `screen`'s size) and the home folder go, and the closing "N passed,
// N failed" line gives the process its verdict. `smoke` has:
//   check(name, ok, detail), fail(error)
//   home                              a fresh folder, the hosts' HOME
//   startHost(executable, {env, args, ends, afterEnd})
//                                     `ends` names the check that the host ends cleanly when stopped;
//                                     `afterEnd(host, result)` runs once it has
//   stopHost(host)                    stops it now (once; later calls answer the same result)
//   startDevserver(options)
//   atEnd(step)                       a step of the teardown
export async function runSmoke(main, { prefix = "qv-smoke-", bus = false, screen = "1400x1000x24" } = {}) {
  const failures = [];
  let passed = 0;
  const check = (name, ok, detail = "") => {
    if (ok) passed++;
    else failures.push(`${name}${detail ? ": " + detail : ""}`);
    console.log(`${ok ? "ok  " : "FAIL"} ${name}${!ok && detail ? " (" + detail + ")" : ""}`);
  };
  const fail = (error) => {
    failures.push(String(error?.stack ?? error));
    console.log(`FAIL ${error?.stack ?? error}`);
  };

  const steps = [];
  const atEnd = (step) => steps.push(step);
  let ending = null;
  const end = () =>
    (ending ??= (async () => {
      while (steps.length) {
        try {
          await steps.pop()();
        } catch (error) {
          fail(`while tearing down: ${error?.stack ?? error}`);
        }
      }
      console.log(`${passed} passed, ${failures.length} failed`);
      process.exit(failures.length === 0 ? 0 : 1);
    })());
  for (const signal of ["SIGINT", "SIGTERM"]) {
    process.once(signal, () => {
      fail(`stopped by ${signal}`);
      void end();
    });
  }

  const hosts = [];
  try {
    const home = mkdtempSync(join(tmpdir(), prefix));
    atEnd(() => rmSync(home, { recursive: true, force: true }));
    await startDisplay(home, atEnd, screen);
    if (bus) await startBus(atEnd);
    const smoke = {
      check,
      fail,
      home,
      atEnd,
      async startHost(executable, { ends, afterEnd, ...options } = {}) {
        const host = await startHost(executable, home, options);
        let stopped = null;
        host.end = () =>
          (stopped ??= (async () => {
            const result = await stopHost(host);
            if (ends) check(ends, result !== null && result.code === 0, `${JSON.stringify(result)}\n${host.stderr().slice(-4000)}`);
            await afterEnd?.(host, result);
            return result;
          })());
        hosts.push(host);
        atEnd(host.end);
        return host;
      },
      stopHost: (host) => host.end(),
      async startDevserver(options) {
        const server = await startDevserver(options);
        atEnd(server.stop);
        return server;
      },
    };
    await main(smoke);
  } catch (error) {
    const said = hosts.map((host) => `\nthe host said:\n${host.stderr().slice(-4000)}`).join("");
    fail(`${error?.stack ?? error}${said}`);
  }
  await end();
}
