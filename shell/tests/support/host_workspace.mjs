// The host against the demo server: starts the devserver (with its loopback test controls) on a free
// port, signs the host's main page in through the screens as a person does, and finds, types into
// and clicks what the page shows.
import { spawn } from "node:child_process";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { sleep, waitFor } from "./host_page.mjs";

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

// Page-side expressions. `within` is a CSS selector the search is limited to.
const find = (selector, text, within = "body") => `(() => {
  const scope = document.querySelector(${JSON.stringify(within)});
  if (!scope) return null;
  const wanted = ${JSON.stringify(text)};
  return [...scope.querySelectorAll(${JSON.stringify(selector)})].find((el) => {
    if (el.disabled || el.getClientRects().length === 0) return false;
    const words = (el.getAttribute("aria-label") || el.textContent || "").trim();
    return typeof wanted === "string" ? words === wanted : new RegExp(wanted.source, wanted.flags).test(words);
  }) ?? null;
})()`;
const pattern = (text) => (text instanceof RegExp ? { source: text.source, flags: text.flags } : text);

// Whether a visible element matching `selector` whose label or text is `text` (string or RegExp) shows.
export function shows(page, selector, text, within) {
  return page.evaluate(`!!${find(selector, pattern(text), within)}`);
}

// A real click (or double click) at the middle of that element, once it shows.
export async function press(page, selector, text, { within, count = 1, timeoutMs = 15000 } = {}) {
  const expression = `(() => {
    const el = ${find(selector, pattern(text), within)};
    if (!el) return null;
    el.scrollIntoView({ block: "center" });
    const r = el.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  })()`;
  const until = Date.now() + timeoutMs;
  let at = null;
  while (Date.now() < until && !(at = await page.evaluate(expression).catch(() => null))) await sleep(100);
  if (!at) throw new Error(`nothing to click: ${selector} "${text}"`);
  await page.send("Input.dispatchMouseEvent", { type: "mouseMoved", x: at.x, y: at.y });
  for (let i = 1; i <= count; i++) {
    const base = { x: at.x, y: at.y, button: "left", clickCount: i };
    await page.send("Input.dispatchMouseEvent", { type: "mousePressed", ...base });
    await page.send("Input.dispatchMouseEvent", { type: "mouseReleased", ...base });
  }
}

// Types into the input labelled `label` as a person's typing would (React sees an input event).
export function fill(page, label, value) {
  return waitFor(page, `(() => {
    const input = [...document.querySelectorAll("input, textarea")].find((el) =>
      el.getAttribute("aria-label") === ${JSON.stringify(label)} ||
      (el.labels && [...el.labels].some((l) => l.textContent.trim().startsWith(${JSON.stringify(label)}))));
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
