#!/usr/bin/env node
// `make bench`: the program's performance figures, each printed beside its target. The host and
// Debian's chromium (an --app window on the same page, served by the devserver) start alternately
// with fresh profiles; first contentful paint is read over each engine's DevTools port, counted
// from the moment the process was started. Run under a display (the Makefile uses xvfb-run).
//
//   node scripts/bench/bench.mjs <quorvane executable> [runs]
//   BENCH_ONLY=engine: only the web benchmarks in the two engines (no start, room or bridge figures).
//   BENCH_ONLY=room: only the 1,000-message room in the two engines.
//   BENCH_ONLY=start: only the start, memory and first-screen figures (no engine build needed).
//   BENCH_ONLY=scale: only the figures at scale (a busy workspace, a 20,000-message room, sign-in
//   to a big workspace), each beside its target with the host ÷ chromium ratio.
//   BENCH_ONLY=signin: only the sign-in figures of those. BENCH_PROFILE=<folder>: the sign-ins also
//   write each page's JavaScript profile and its requests' timeline there; BENCH_REQUESTS=<folder>:
//   the timelines alone. BENCH_ONLY=huge: only the 20,000-message room of those.
//   BENCH_SCALE_SECONDS: how long each stream of messages posts (default 15; the 200-a-second one
//   twice that); BENCH_HUGE_SECONDS: how long the 20,000-message room may take to scroll (default 300).
//   BENCH_SCALE_RUNS, BENCH_SIGNIN_RUNS: how many times the figures at scale and the sign-ins are
//   taken, alternating the two programs (default 3 each); each prints its median and spread.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";
import { fileURLToPath } from "node:url";
import { connect, freePort, sleep, startHost, stopHost, waitFor } from "../../shell/tests/support/host_page.mjs";
import { scaleFigures } from "./scale.mjs";
import { formatSummary, median, ratios, summary, verdict } from "./summary.mjs";

const root = resolve(fileURLToPath(import.meta.url), "../../..");
const executable = resolve(process.argv[2] ?? join(root, "target/debug/quorvane"));
const engineOnly = process.env.BENCH_ONLY === "engine";
const roomOnly = process.env.BENCH_ONLY === "room";
const signInOnly = process.env.BENCH_ONLY === "signin";
const hugeOnly = process.env.BENCH_ONLY === "huge";
const scaleOnly = process.env.BENCH_ONLY === "scale" || signInOnly || hugeOnly;
const runs = engineOnly || roomOnly || scaleOnly ? 0 : Number(process.argv[3] ?? process.env.BENCH_RUNS ?? 5);
const chromium = process.env.QUORVANE_CHROMIUM ?? "/usr/bin/chromium";
const dist = resolve(process.env.BENCH_WEB_DIST ?? join(root, "web/dist"));
const startOnly = process.env.BENCH_ONLY === "start";
const engineScript = roomOnly || startOnly || scaleOnly ? "" : readFileSync(process.env.BENCH_ENGINE ?? join(root, "target/bench/engine.js"), "utf8");
const demoPassword = "harbor-lab-demo";

const rows = [];
const report = (name, value, target, unit = "") => {
  rows.push({ name, value, target, unit });
  console.log(`  ${name}: ${value}${unit}   (target ${target})`);
};

// --- the devserver, serving the built interface -------------------------------------------------

async function startDevserver() {
  const dir = join(root, "devserver");
  const child = spawn(join(dir, "node_modules/.bin/tsx"), ["src/main.ts", "--host", "127.0.0.1", "--port", "0", "--web", dist, "--test-controls"], {
    cwd: dir,
    stdio: ["ignore", "pipe", "pipe"],
    env: { ...process.env, QUORVANE_DEMO_PASSWORD: demoPassword },
  });
  let out = "";
  // Its complaints are kept (the last few), to be shown if it stops answering.
  let complaints = "";
  child.stderr.on("data", (chunk) => (complaints = (complaints + chunk).slice(-4000)));
  const address = await new Promise((done, fail) => {
    const timer = setTimeout(() => fail(new Error("The devserver didn't start within 60 seconds.")), 60000);
    child.stdout.on("data", (chunk) => {
      out += chunk;
      const found = /Quorvane devserver on (http:\/\/\S+)/.exec(out);
      const demo = /Demo sign-in: (\S+) \//.exec(out);
      if (found && demo) {
        clearTimeout(timer);
        done(found[1]);
      }
    });
  });
  const email = /Demo sign-in: (\S+) \//.exec(out)[1];
  return { child, address, email, complaints: () => complaints };
}

// --- processes and their memory -----------------------------------------------------------------

function childrenOf(pid) {
  const all = readdirSync("/proc").filter((name) => /^\d+$/.test(name));
  const parent = new Map();
  for (const name of all) {
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      parent.set(Number(name), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {
      // gone
    }
  }
  const tree = [pid];
  for (let i = 0; i < tree.length; i++) for (const [child, p] of parent) if (p === tree[i]) tree.push(child);
  return tree;
}

// Proportional set size of the whole tree: pages shared with other programs are split among them.
function treePssMiB(pid) {
  let kib = 0;
  for (const p of childrenOf(pid)) {
    try {
      const rollup = readFileSync(`/proc/${p}/smaps_rollup`, "utf8");
      kib += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
    } catch {
      // gone
    }
  }
  return kib / 1024;
}

// --- the two programs ---------------------------------------------------------------------------

async function pageOf(port, matches, timeoutMs = 30000) {
  const until = Date.now() + timeoutMs;
  while (Date.now() < until) {
    try {
      const list = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
      const page = list.find((t) => t.type === "page" && matches(t.url));
      // The longest page script is the 20,000-message room's scroll, bounded by BENCH_HUGE_SECONDS
      // (300 s by default): a call waits for it with a minute to spare.
      if (page) return connect(page, { callTimeoutMs: (Number(process.env.BENCH_HUGE_SECONDS ?? 300) + 60) * 1000 });
    } catch {
      // not listening yet
    }
    await sleep(50);
  }
  throw new Error("no page within 30 s");
}

// `opengl`: the host on its OpenGL path, whatever the machine has (a chosen backend is kept).
async function launchHost(home, { opengl = false } = {}) {
  const startedAt = Date.now();
  const host = await startHost(executable, home, { env: opengl ? { QT_QUICK_BACKEND: "rhi" } : {} });
  const page = await pageOf(host.port, (url) => url === "quorvane://localhost/index.html");
  return { kind: "host", startedAt, pid: host.child.pid, page, stop: () => stopHost(host) };
}

async function launchChromium(home, url) {
  const port = await freePort();
  const startedAt = Date.now();
  const child = spawn(
    chromium,
    [
      `--app=${url}`,
      `--user-data-dir=${home}`,
      `--remote-debugging-port=${port}`,
      "--no-sandbox",
      "--disable-gpu",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--password-store=basic",
      "--window-size=1280,800",
    ],
    { stdio: ["ignore", "ignore", "ignore"] },
  );
  const exited = new Promise((done) => child.on("exit", done));
  const page = await pageOf(port, (u) => u.startsWith(url));
  const stop = async () => {
    child.kill("SIGTERM");
    if (!(await Promise.race([exited.then(() => true), sleep(10000).then(() => false)]))) child.kill("SIGKILL");
  };
  return { kind: "chromium", startedAt, pid: child.pid, page, stop };
}

// Milliseconds from starting the process to the page's first contentful paint.
async function firstPaint(run) {
  const ok = await waitFor(run.page, `performance.getEntriesByName("first-contentful-paint").length > 0`, 30000);
  if (!ok) throw new Error(`${run.kind}: no first contentful paint within 30 s`);
  const paintAt = await run.page.evaluate(`performance.timeOrigin + performance.getEntriesByName("first-contentful-paint")[0].startTime`);
  return paintAt - run.startedAt;
}

// Connects to the devserver and signs in through the screens, as a person would (who can't type
// into or press the inert copy of the first screen the page shows before the app has run).
// `beforePress` and `afterPress` (awaited) are told around pressing "Sign in".
async function signIn(page, server, { beforePress, afterPress } = {}) {
  const type = (label, value) => `(() => {
    const input = [...document.querySelectorAll("input")].find((el) => !el.closest("[inert]") && el.labels && [...el.labels].some((l) => l.textContent.trim().startsWith(${JSON.stringify(label)})));
    if (!input) return false;
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, ${JSON.stringify(value)});
    input.dispatchEvent(new Event("input", { bubbles: true }));
    return true;
  })()`;
  const press = (name) => `(() => {
    const button = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === ${JSON.stringify(name)} && !b.disabled && !b.closest("[inert]"));
    if (!button) return false;
    button.click();
    return true;
  })()`;
  // A minute, as below: a loaded machine can take that long to start the page.
  // The connect screen, unless the page remembers its server and asks for the account at once.
  const shown = (label) => `[...document.querySelectorAll("label")].some((l) => !l.closest("[inert]") && l.textContent.trim().startsWith(${JSON.stringify(label)}))`;
  if (!(await waitFor(page, `${shown("Server address")} || ${shown("Email")}`, 60000))) throw new Error(`no connect screen (${await pageState(page)})`);
  if (await page.evaluate(shown("Server address"))) {
    await page.evaluate(type("Server address", server.address));
    await waitFor(page, press("Connect"));
  }
  if (!(await waitFor(page, type("Email", server.email)))) throw new Error(`no sign-in screen (${await pageState(page)})`);
  await page.evaluate(type("Password", demoPassword));
  beforePress?.();
  await waitFor(page, press("Sign in"));
  await afterPress?.();
  // A minute: on a machine loaded by other work the first workspace load alone can pass 30 s.
  if (!(await waitFor(page, `!!document.querySelector(".qv-conn--online")`, 60000))) throw new Error(`the workspace did not open (${await pageState(page)})`);
}

// Where the page is and the start of what it shows, or why that can't be asked: for a step that
// didn't come.
async function pageState(page) {
  try {
    return await page.evaluate(`location.href + ": " + JSON.stringify((document.body?.innerText ?? "").slice(0, 300))`);
  } catch (error) {
    return `the page doesn't answer: ${error.message}`;
  }
}

// Opens a room of `total` messages and scrolls up through its older pages until all of them are
// in the list (or `seconds` pass), counting dropped frames (a frame later than 1.5 intervals of
// the display) and long tasks: those of opening the room (drawing its newest page) apart from
// those while scrolling.
async function roomScroll(page, name, total, seconds) {
  return page.evaluate(`(async () => {
    const longTasks = [];
    const observer = new PerformanceObserver((list) => { for (const e of list.getEntries()) longTasks.push([e.startTime, e.duration]); });
    try { observer.observe({ entryTypes: ["longtask"] }); } catch {}
    const frame = () => new Promise((r) => requestAnimationFrame(r));
    const t0 = performance.now();
    const row = [...document.querySelectorAll(".qv-hallway button.qv-navitem")].find((b) => /^${name}\\d*$/.test(b.textContent.trim()));
    row.click();
    const openBy = performance.now() + 20000;
    // the room shown, not the one open before it
    const shown = () => document.querySelector(".qv-paneheader h2")?.textContent === "${name}" && document.querySelector("[data-stream] .qv-body__content");
    while (!shown()) {
      if (performance.now() > openBy) throw new Error("the room ${name} did not open within 20 s");
      await frame();
    }
    await frame();
    const opened = performance.now() - t0;
    const scrollFrom = performance.now();
    // an interval of the display, from quiet frames
    let last = await frame(), gaps = [];
    for (let i = 0; i < 20; i++) { const now = await frame(); gaps.push(now - last); last = now; }
    gaps.sort((a, b) => a - b);
    const interval = gaps[10];
    const stream = document.querySelector("[data-stream]");
    let frames = 0, dropped = 0, pages = 0, worst = 0;
    // Counting the rows walks the whole list once it has changed, so it is done only at the top;
    // growth is noticed from the groups and days added, which costs the page almost nothing. A
    // far group of a long list stands in for its rows with an empty box (data-rows says how many),
    // and rows coming back into such a box are not growth.
    const firstCount = () =>
      stream.getElementsByClassName("qv-body__content").length +
      [...stream.querySelectorAll(".ws-rows[data-rows]")].reduce((sum, group) => sum + Number(group.dataset.rows), 0);
    let count = firstCount();
    let atTop = 0;
    let grew = false;
    const growth = new MutationObserver((records) => {
      for (const record of records) {
        for (const node of record.addedNodes) {
          if (node.nodeType === 1 && (node.classList.contains("ws-rows") || node.classList.contains("ws-day"))) grew = true;
        }
      }
    });
    growth.observe(stream, { childList: true, subtree: true });
    const until = performance.now() + ${seconds * 1000};
    last = await frame();
    while (performance.now() < until) {
      stream.scrollTop = Math.max(0, stream.scrollTop - 400);
      const now = await frame();
      const gap = now - last;
      last = now;
      frames++;
      worst = Math.max(worst, gap);
      if (gap > interval * 1.5) dropped += Math.round(gap / interval) - 1;
      if (grew) { pages++; grew = false; }
      // At the top with nothing loading: the rows are counted, and if the list is not complete, two
      // more frames (timed like any other) tell the first message from a page about to be asked for.
      if (stream.scrollTop === 0 && !stream.querySelector(".ws-stream__older")) {
        if (atTop === 0) {
          count = firstCount();
          if (count >= ${total}) break;
        } else if (atTop === 2) {
          if (firstCount() === count) break;
        }
        atTop = (atTop + 1) % 3;
      } else {
        atTop = 0;
      }
    }
    growth.disconnect();
    count = firstCount();
    observer.disconnect();
    const scrolling = longTasks.filter(([start]) => start >= scrollFrom).map(([, duration]) => duration);
    const opening = longTasks.filter(([start]) => start < scrollFrom).map(([, duration]) => duration);
    return { opened, frames, dropped, pages, count, interval, worst, longTasks: scrolling.length, longest: Math.max(0, ...scrolling), openLongest: Math.max(0, ...opening) };
  })()`);
}

// --- the figures --------------------------------------------------------------------------------

function firstScreenScripts(resourceUrls) {
  const html = readFileSync(join(dist, "index.html"), "utf8");
  const names = new Set();
  for (const m of html.matchAll(/(?:src|href)="\/?(assets\/[^"]+\.js)"/g)) names.add(m[1]);
  for (const url of resourceUrls) {
    const m = /\/(assets\/[^/?#]+\.js)/.exec(url);
    if (m) names.add(m[1]);
  }
  let raw = 0;
  let brotli = 0;
  for (const name of names) {
    const bytes = readFileSync(join(dist, name));
    raw += bytes.length;
    brotli += brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  }
  return { files: [...names].sort(), raw, brotli };
}

async function main() {
  if (!existsSync(executable)) throw new Error(`No host at ${executable}: run "make build" first.`);
  const server = await startDevserver();
  const url = `${server.address}/`;
  const homes = [];
  const fresh = () => {
    const dir = mkdtempSync(join(tmpdir(), "qv-bench-"));
    homes.push(dir);
    return dir;
  };
  const paints = { host: [], "host-opengl": [], chromium: [] };
  const memory = { host: [], "host-opengl": [], chromium: [] };
  let scripts = null;
  try {
    console.log(`Quorvane benchmarks: ${runs} alternating runs of each program`);
    for (let i = 0; i < runs; i++) {
      for (const kind of i % 2 === 0 ? ["host", "chromium", "host-opengl"] : ["host-opengl", "chromium", "host"]) {
        const run =
          kind === "chromium" ? await launchChromium(fresh(), url) : await launchHost(fresh(), { opengl: kind === "host-opengl" });
        try {
          paints[kind].push(await firstPaint(run));
          if (kind === "chromium" && !scripts) {
            await sleep(500);
            scripts = firstScreenScripts(await run.page.evaluate(`performance.getEntriesByType("resource").map((e) => e.name)`));
          }
          await signIn(run.page, server);
          await sleep(3000); // settle: late work and collection
          memory[kind].push(treePssMiB(run.pid));
        } finally {
          run.page.close();
          await run.stop();
        }
      }
    }
    if (runs > 0) {
      console.log("");
      console.log("Start and memory (median (lowest–highest) of the runs; ratio = host ÷ chromium --app window, of each run)");
      const spread = (values, digits, unit = "") => formatSummary(summary(values), digits, unit);
      const judged = (values, goal) => `${goal.label}: ${verdict(summary(values), goal)}`;
      report("first paint, host", spread(paints.host, 0, " ms"), "under 1000 ms on an idle 2-core machine");
      report("first paint, chromium --app", spread(paints.chromium, 0, " ms"), "-");
      const paintRatios = ratios(paints.host, paints.chromium);
      report("first paint ratio", spread(paintRatios, 2), judged(paintRatios, { below: 0.6, label: "≤ 0.60" }));
      report("memory with #general open, host", spread(memory.host, 1, " MiB PSS"), "-");
      report("memory with #general open, chromium", spread(memory.chromium, 1, " MiB PSS"), "-");
      const memoryRatios = ratios(memory.host, memory.chromium);
      report("memory ratio", spread(memoryRatios, 2), judged(memoryRatios, { below: 0.75, label: "≤ 0.75" }));
      report("first paint, host on its OpenGL path", median(paints["host-opengl"]).toFixed(0), "-", " ms");
      report("memory, host on its OpenGL path", median(memory["host-opengl"]).toFixed(1), "-", " MiB PSS");
      const each = (kind) => paints[kind].map((v) => v.toFixed(0)).join(" ");
      console.log(`  (each run, ms: host ${each("host")}; chromium ${each("chromium")}; host on OpenGL ${each("host-opengl")})`);

      console.log("");
      console.log("First screen");
      report("first-screen JavaScript", `${(scripts.brotli / 1024).toFixed(1)} KB Brotli, ${(scripts.raw / 1024).toFixed(0)} KB raw`, "≤ 150 KB Brotli");
      console.log(`  (files: ${scripts.files.join(", ")})`);
    }

    if (startOnly) return;
    if (scaleOnly) {
      await scaleFigures({ startDevserver, launchHost, launchChromium, fresh, signIn, treePssMiB, roomScroll, report }, { signInOnly, hugeOnly });
      return;
    }
    // The web benchmarks and the big room, in the real engine (the host's) and in chromium.
    await fetch(`${server.address}/api/_test/room-with-messages`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ name: "bench-room", count: 1000 }),
    });
    await fetch(`${server.address}/api/_test/room-with-messages`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ name: "bench-big-room", count: 10000 }),
    });
    for (const kind of ["host", "chromium"]) {
      const run = kind === "host" ? await launchHost(fresh()) : await launchChromium(fresh(), url);
      try {
        // The window's first document may still be replaced by its page after it completes:
        // the benchmarks go into the document that stays.
        for (let attempt = 0; attempt < 3 && !roomOnly; attempt++) {
          await waitFor(run.page, `document.readyState === "complete"`);
          await sleep(500);
          await run.page.evaluate(engineScript + ";true");
          if (await run.page.evaluate(`typeof window.__qvBench === "object"`)) break;
        }
        if (!roomOnly) console.log(`  (${kind}: engine benchmarks…)`);
        const web = roomOnly ? null : await run.page.evaluate(`window.__qvBench.run()`);
        let room = null;
        let bigRoom = null;
        if (!engineOnly) {
          console.log(`  (${kind}: the 1,000-message room…)`);
          await signIn(run.page, server);
          await sleep(1000);
          room = await roomScroll(run.page, "bench-room", 1000, 30);
          console.log(`  (${kind}: the 10,000-message room…)`);
          bigRoom = await roomScroll(run.page, "bench-big-room", 10000, 120);
        }
        console.log("");
        console.log(`In the ${kind === "host" ? "real engine (the host)" : "chromium --app window"}`);
        if (web) {
          report("Markdown, 1,000 typical messages (renderMarkdown)", web.markdown.toFixed(1), "< 150 ms", " ms");
          report("Markdown, 1,000 bodies into the page", web.intoPage.toFixed(1), "< 150 ms", " ms");
          report("10,000 store events", web.storeEvents.toFixed(1), "< 50 ms", " ms");
          report(`a 200-file, 5 MB skill .zip read and packed (${web.skillZipRaw ? "deflate-raw" : "gzip fallback"})`, web.skillZip.toFixed(0), "-", " ms");
          report("page diff, two 2,000-line texts (lineDiff)", web.pageDiff.toFixed(1), "-", " ms");
          report("whiteboard: painting 3,000 strokes", web.whiteboardPaint.toFixed(1), "-", " ms");
          report("whiteboard: applying 1,000 arriving segments", web.whiteboardSegments.toFixed(1), "-", " ms");
        }
        if (!room) continue;
        report("opening the 1,000-message room", `${room.opened.toFixed(0)} ms (longest task ${room.openLongest.toFixed(0)} ms)`, "-");
        report(
          "scrolling up through older pages: frames missed",
          `${room.dropped} (${room.frames} drawn; the list grew ${room.pages} times, to ${room.count} messages)`,
          "0 while a page loads",
        );
        report("longest task while scrolling", `${room.longest.toFixed(0)} ms (${room.longTasks} tasks over 50 ms)`, "none over 50 ms");
        report(
          "the 10,000-message room, scrolled up through all its pages: longest task",
          `${bigRoom.longest.toFixed(0)} ms (${bigRoom.longTasks} tasks over 50 ms; ${bigRoom.dropped} frames missed of ${bigRoom.frames}; ${bigRoom.count} messages in the list)`,
          "none over 50 ms",
        );
      } finally {
        run.page.close();
        await run.stop();
      }
    }
    if (!engineOnly && !roomOnly) await scaleFigures({ startDevserver, launchHost, launchChromium, fresh, signIn, treePssMiB, roomScroll, report });
  } finally {
    server.child.kill("SIGTERM");
    // A browser's helper processes may still be writing to its profile for a moment after it ends.
    for (const dir of homes) {
      try {
        rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
      } catch (error) {
        console.error(`  (left ${dir}: ${error.message})`);
      }
    }
  }

  if (engineOnly || roomOnly || scaleOnly) return;
  console.log("");
  console.log("Bridge round trip (real host)");
  const bridge = await new Promise((done) => {
    const child = spawn(process.execPath, [join(root, "shell/tests/host_bridge_bench.mjs"), executable, "2000"], { stdio: ["ignore", "pipe", "inherit"] });
    let out = "";
    child.stdout.on("data", (chunk) => (out += chunk));
    child.on("exit", () => done(out.trim()));
  });
  const m = /median (\d+), p10 (\d+), p90 (\d+), p99 (\d+)/.exec(bridge);
  if (m) {
    report("bridge round trip median", (Number(m[1]) / 1000).toFixed(2), "-", " ms");
    report("bridge round trip p99", (Number(m[4]) / 1000).toFixed(2), "< 1 ms", " ms");
  } else {
    console.log(`  ${bridge}`);
  }
}

try {
  await main();
  process.exit(0);
} catch (error) {
  console.error(`bench: ${error?.stack ?? error}`);
  process.exit(1);
}
