// Helpers for driving the real host from Node: start it with a DevTools endpoint, reach its pages,
// evaluate in them, click in them, and load the page side of the bridge (web/src/lib/bridge.ts)
// into a page as `window.__qvb`.
import { execFileSync, spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { createServer } from "node:net";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const webDir = join(here, "../../../web");
const require = createRequire(join(webDir, "package.json"));
const WebSocket = require("ws");
const ts = require("typescript");

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function freePort() {
  return new Promise((resolve) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// What the engine prints when its DevTools endpoint could not take the port it was given.
const DEVTOOLS_PORT_TAKEN = "Cannot start http server for devtools";

function spawnHost(executable, home, port, { env, args }) {
  const child = spawn(executable, args, {
    env: {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: join(home, "config"),
      XDG_DATA_HOME: join(home, "data"),
      XDG_CACHE_HOME: join(home, "cache"),
      QTWEBENGINE_DISABLE_SANDBOX: "1",
      QTWEBENGINE_CHROMIUM_FLAGS: "--disable-gpu",
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
      ...env,
    },
    stdio: ["ignore", "ignore", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (data) => (stderr += data));
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  return { port, child, exited, stderr: () => stderr };
}

// Waits until the host's DevTools endpoint answers, the host ends, or the engine says the port
// was taken; returns false only in that last case.
async function devtoolsReady(host, timeoutMs = 30000) {
  let ended = false;
  void host.exited.then(() => (ended = true));
  const until = Date.now() + timeoutMs;
  while (Date.now() < until && !ended) {
    if (host.stderr().includes(DEVTOOLS_PORT_TAKEN)) return false;
    try {
      // Whoever holds a taken port may never answer: each try gives up after a second.
      const answer = await fetch(`http://127.0.0.1:${host.port}/json/version`, { signal: AbortSignal.timeout(1000) });
      if (answer.ok && !host.stderr().includes(DEVTOOLS_PORT_TAKEN)) return true;
    } catch {
      // not listening yet, or not the engine
    }
    await sleep(100);
  }
  return true;
}

// Starts the host with its own folders and a DevTools endpoint; `env` adds to the environment.
// The port is free when picked, but another process on the machine (a test running beside this
// one) may take it before the engine binds it; the host is then started again on another port.
export async function startHost(executable, home, { env = {}, args = [] } = {}) {
  for (let attempt = 1; ; attempt++) {
    const host = spawnHost(executable, home, await freePort(), { env, args });
    if (attempt === 5 || (await devtoolsReady(host))) return host;
    await stopHost(host);
  }
}

export async function stopHost(host) {
  host.child.kill("SIGTERM");
  const result = await Promise.race([host.exited, sleep(15000).then(() => null)]);
  if (!result) host.child.kill("SIGKILL");
  return result;
}

export async function pageTarget(port, url, timeoutMs = 30000) {
  const until = Date.now() + timeoutMs;
  while (Date.now() < until) {
    try {
      const list = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
      const page = list.find((target) => target.type === "page" && target.url === url);
      if (page) return page;
    } catch {
      // not listening yet
    }
    await sleep(200);
  }
  throw new Error(`no page at ${url} within ${timeoutMs} ms`);
}

// How long one DevTools call may take before the script reports the host as stuck.
const CALL_TIMEOUT_MS = 30000;
// How long one X tool may take: an X server that stops answering must not hang the script.
const X_TOOL_TIMEOUT_MS = 10000;

// A DevTools connection to one page.
// `callTimeoutMs` is for scripts whose page work runs long by design (the benchmarks).
export async function connect(target, { callTimeoutMs = CALL_TIMEOUT_MS } = {}) {
  const socket = new WebSocket(target.webSocketDebuggerUrl);
  await new Promise((resolve, reject) => {
    socket.once("open", resolve);
    socket.once("error", reject);
  });
  let nextId = 1;
  const pending = new Map();
  socket.on("message", (data) => {
    const message = JSON.parse(data);
    if (message.id && pending.has(message.id)) {
      pending.get(message.id).resolve(message);
      pending.delete(message.id);
    }
  });
  // A page that goes away, or a host that stops answering, fails the call instead of hanging the script.
  socket.on("close", () => {
    for (const call of pending.values()) call.reject(new Error(`the page ${target.url} went away during ${call.what}`));
    pending.clear();
  });
  const send = (method, params = {}) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      const what = `${method}${params.expression ? ` of ${params.expression.slice(0, 120)}` : ""}`;
      const timer = setTimeout(() => {
        pending.delete(id);
        reject(new Error(`no answer within ${callTimeoutMs} ms to ${what} in ${target.url}`));
      }, callTimeoutMs);
      pending.set(id, {
        what,
        resolve: (message) => { clearTimeout(timer); resolve(message); },
        reject: (error) => { clearTimeout(timer); reject(error); },
      });
      socket.send(JSON.stringify({ id, method, params }));
    });
  const evaluate = async (expression) => {
    const reply = await send("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true });
    if (reply.error) throw new Error(reply.error.message);
    if (reply.result.exceptionDetails) {
      const details = reply.result.exceptionDetails;
      throw new Error(details.exception?.value ?? details.exception?.description ?? details.text);
    }
    return reply.result.result.value;
  };
  // A real (trusted) left click at a point of the page, with DevTools modifier bits (2 = Ctrl).
  const click = async (x, y, modifiers = 0) => {
    const base = { x, y, button: "left", clickCount: 1, modifiers };
    await send("Input.dispatchMouseEvent", { type: "mouseMoved", x, y, modifiers });
    await send("Input.dispatchMouseEvent", { type: "mousePressed", ...base });
    await send("Input.dispatchMouseEvent", { type: "mouseReleased", ...base });
  };
  return { send, evaluate, click, close: () => socket.close() };
}

export async function waitFor(page, expression, timeoutMs = 15000) {
  const until = Date.now() + timeoutMs;
  while (Date.now() < until) {
    if (await page.evaluate(expression).catch(() => false)) return true;
    await sleep(100);
  }
  return false;
}

// The page side of the bridge as a script that defines window.__qvb, for the smoke scripts to call
// the host with. The page's own bridge stays as it was: the copy shares the page's transport rather
// than taking it over. Every message the host sends reaches both (the transport's onmessage becomes
// a fan-out that also keeps what the page sets on it later), and the copy numbers its calls and
// channels far above the page's, so each ignores the other's answers. Loaded twice, the second copy
// replaces the first on the same fan-out.
export function bridgeScript() {
  const source = readFileSync(join(webDir, "src/lib/bridge.ts"), "utf8");
  const { outputText } = ts.transpileModule(source, {
    compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2020 },
  });
  const body = outputText.replace(/^export /gm, "");
  return `window.__qvb = (function () {
    const FAR = 1e9;
    const shared = (() => {
      const real = globalThis.qt && globalThis.qt.webChannelTransport;
      if (!real) return null;
      if (real.__qvbShared) return real.__qvbShared;
      const copy = { send: (data) => real.send(data), onmessage: null };
      let page = real.onmessage || null;
      Object.defineProperty(real, "onmessage", {
        configurable: true,
        get: () => (message) => {
          if (page) page(message);
          if (copy.onmessage) copy.onmessage(message);
        },
        set: (handler) => { page = handler; },
      });
      real.__qvbShared = copy;
      return copy;
    })();
    ${body}
    function findTransport() { return shared; }
    nextChannelId = FAR;
    const own = shared && new Bridge(shared);
    if (own) own.nextId = FAR;
    bridge = own;
    return { inShell, invoke, invokeRaw, listen, emitTo, Channel };
  })(); true`;
}

// Awaits a call in the page and answers {ok, value} or {ok: false, error}.
export function settle(page, call) {
  return page.evaluate(
    `(${call}).then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: error instanceof Error ? error.message : String(error) }))`,
  );
}

// ---- the X server (the smoke tests run under Xvfb, without a window manager) ----------------------

// The X server's top-level windows: {id, name, mapped, width, height, x, y}.
export function topLevelWindows() {
  const tree = execFileSync("xwininfo", ["-root", "-children"], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"], timeout: X_TOOL_TIMEOUT_MS });
  const windows = [];
  for (const line of tree.split("\n")) {
    const match = /^\s+(0x[0-9a-f]+) "(.*)": .* (\d+)x(\d+)\+(-?\d+)\+(-?\d+)/.exec(line);
    if (!match) continue;
    const [, id, name, width, height, x, y] = match;
    let info = "";
    try {
      info = execFileSync("xwininfo", ["-id", id], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"], timeout: X_TOOL_TIMEOUT_MS });
    } catch {
      continue;  // gone meanwhile
    }
    windows.push({ id, name, mapped: /Map State: IsViewable/.test(info), width: +width, height: +height, x: +x, y: +y });
  }
  return windows;
}

// The first window titled `title` (the X server's name may carry the program's name after a dash)
// that `accept` takes, waiting up to `timeoutMs`.
export async function windowNamed(title, { timeoutMs = 10000, accept = () => true } = {}) {
  const until = Date.now() + timeoutMs;
  while (Date.now() < until) {
    const found = topLevelWindows().find((w) => (w.name === title || w.name.startsWith(`${title} — `)) && accept(w));
    if (found) return found;
    await sleep(200);
  }
  return null;
}

// support/x_window: "close" asks a window to close as a click on its close button does; "pixels"
// answers {width, height, colours, hash} of what the window shows.
export function xWindow(tool, command, id) {
  const output = execFileSync(tool, [command, id], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"], timeout: X_TOOL_TIMEOUT_MS });
  return command === "pixels" ? JSON.parse(output) : null;
}

// Whether the window carries an icon for the desktop (_NET_WM_ICON): its first width and height.
export function hasWindowIcon(id) {
  try {
    const out = execFileSync("xprop", ["-id", id, "-len", "16", "-f", "_NET_WM_ICON", "32c", " = $0, $1", "_NET_WM_ICON"],
      { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"], timeout: X_TOOL_TIMEOUT_MS });
    return /_NET_WM_ICON\(CARDINAL\) = [1-9]\d*, [1-9]\d*/.test(out);
  } catch {
    return false;
  }
}

// The stand-in tray host (support/tray_host.cpp) on the script's session bus: `click()` activates
// the icon registered last.
export function startTrayHost(program) {
  const child = spawn(program, [], { stdio: ["pipe", "pipe", "inherit"] });
  let output = "";
  child.stdout.on("data", (data) => (output += data));
  return {
    child,
    output: () => output,
    ready: async () => {
      for (let i = 0; i < 50 && !output.includes("ready"); i++) await sleep(100);
      return output.includes("ready");
    },
    registered: async (timeoutMs = 15000) => {
      for (let waited = 0; waited < timeoutMs && !output.includes("registered"); waited += 100) await sleep(100);
      return output.includes("registered");
    },
    click: () => child.stdin.write("activate\n"),
  };
}

// Counts the turns of a 50 ms timer chain in a page over `ms` milliseconds.
export function timerTurns(page, ms) {
  return page.evaluate(`new Promise((resolve) => {
    let turns = 0;
    const until = performance.now() + ${ms};
    const tick = () => { turns++; if (performance.now() < until) setTimeout(tick, 50); else resolve(turns); };
    setTimeout(tick, 50);
  })`);
}
