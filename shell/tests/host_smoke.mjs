#!/usr/bin/env node
// The real host in its window: starts the executable (under Xvfb when ctest runs this), reaches its
// pages over the web engine's DevTools endpoint and checks what a person relies on.
//
//   node host_smoke.mjs <path to quorvane>
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { createRequire } from "node:module";
import { createServer } from "node:net";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, "../../web/package.json"));
const WebSocket = require("ws");

const executable = process.argv[2];
const home = mkdtempSync(join(tmpdir(), "qv-smoke-"));
const failures = [];
let passed = 0;

function check(name, ok, detail = "") {
  if (ok) passed++;
  else failures.push(`${name}${detail ? ": " + detail : ""}`);
  console.log(`${ok ? "ok  " : "FAIL"} ${name}${!ok && detail ? " (" + detail + ")" : ""}`);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function freePort() {
  return new Promise((resolve) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// One running host with a DevTools endpoint.
async function startHost() {
  const port = await freePort();
  const child = spawn(executable, [], {
    env: {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: join(home, "config"),
      XDG_DATA_HOME: join(home, "data"),
      XDG_CACHE_HOME: join(home, "cache"),
      QTWEBENGINE_DISABLE_SANDBOX: "1",
      QTWEBENGINE_CHROMIUM_FLAGS: "--disable-gpu",
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    },
    stdio: ["ignore", "inherit", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  return { port, child, exited, stderr: () => stderr };
}

async function pageTarget(port, urlPrefix, timeoutMs = 30000) {
  const until = Date.now() + timeoutMs;
  while (Date.now() < until) {
    try {
      const list = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
      const page = list.find((t) => t.type === "page" && t.url.startsWith(urlPrefix));
      if (page) return page;
    } catch {
      /* not listening yet */
    }
    await sleep(250);
  }
  throw new Error(`no page at ${urlPrefix} within ${timeoutMs} ms`);
}

// A minimal DevTools client: evaluate expressions in a page.
async function connect(target) {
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
      pending.get(message.id)(message);
      pending.delete(message.id);
    }
  });
  const send = (method, params = {}) =>
    new Promise((resolve) => {
      const id = nextId++;
      pending.set(id, resolve);
      socket.send(JSON.stringify({ id, method, params }));
    });
  const evaluate = async (expression) => {
    const reply = await send("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true });
    if (reply.error) throw new Error(reply.error.message);
    if (reply.result.exceptionDetails) throw new Error(reply.result.exceptionDetails.text);
    return reply.result.result.value;
  };
  return { evaluate, close: () => socket.close() };
}

async function waitFor(page, expression, timeoutMs = 15000) {
  const until = Date.now() + timeoutMs;
  while (Date.now() < until) {
    if (await page.evaluate(expression).catch(() => false)) return true;
    await sleep(200);
  }
  return false;
}

async function stopHost(host) {
  host.child.kill("SIGTERM");
  const result = await Promise.race([host.exited, sleep(15000).then(() => null)]);
  if (!result) host.child.kill("SIGKILL");
  return result;
}

// Extra checks registered by other parts of the host: each gets the page and `check`.
export const extraChecks = [];

async function main() {
  const origin = "quorvane://localhost";
  let host = await startHost();
  try {
    const page = await connect(await pageTarget(host.port, origin));
    check("main page served", await waitFor(page, `location.href === "${origin}/index.html"`));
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
    const sound = await page.evaluate(`fetch("/sounds/message.wav").then(r => r.ok ? r.arrayBuffer() : null).then(b => b ? b.byteLength : -1).catch(e => String(e))`);
    check("a sound asset fetched from the page", typeof sound === "number" && sound > 44, String(sound));
    await page.evaluate(`localStorage.setItem("quorvane.smoke.v1", "kept")`);
    for (const extra of extraChecks) await extra(page, check);
    page.close();
  } finally {
    const result = await stopHost(host);
    check("SIGTERM ends the host cleanly", result !== null && result.code === 0, JSON.stringify(result));
  }

  host = await startHost();
  try {
    const page = await connect(await pageTarget(host.port, origin));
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
  failures.push(String(error?.stack ?? error));
  console.log(`FAIL ${error}`);
} finally {
  rmSync(home, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failures.length} failed`);
process.exit(failures.length === 0 ? 0 : 1);
