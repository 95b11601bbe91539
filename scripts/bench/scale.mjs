// The figures at the size a team's workspace reaches, for `make bench` (bench.mjs): a busy
// workspace with a long room open, a 20,000-message room scrolled to its start, and signing in
// to a big workspace. Each runs in the host and in Debian's chromium (an --app window on the same
// page and server), alternately, three times (BENCH_SCALE_RUNS, BENCH_SIGNIN_RUNS), and each figure
// is printed as its median and spread beside its target, with the ratio host ÷ chromium of each round.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { sleep, waitFor } from "../../shell/tests/support/host_page.mjs";
import { formatSummary, ratios, summary, verdict } from "./summary.mjs";

async function post(server, path, body) {
  let answer;
  try {
    answer = await fetch(`${server.address}${path}`, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
  } catch (error) {
    throw new Error(`${path}: ${error.cause?.message ?? error.message} (the devserver said: ${server.complaints().trim() || "nothing"}; exit ${server.child.exitCode})`);
  }
  if (!answer.ok) throw new Error(`${path}: ${answer.status} ${await answer.text()}`);
  return answer.json();
}

// ---- in the page ----------------------------------------------------------------------------

// Opens a room from the sidebar and waits until its rows are drawn.
const openRoom = (name) => `(async () => {
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  // A minute: a loaded machine can take that long.
  const by = performance.now() + 60000;
  // a row's text ends with its unread count, if any
  const find = () => [...document.querySelectorAll(".qv-hallway button.qv-navitem")].find((b) => /^${name}\\d*$/.test(b.textContent.trim()));
  while (!find()) {
    if (performance.now() > by) throw new Error("no room ${name} in the sidebar");
    await frame();
  }
  find().click();
  while (!(document.querySelector(".qv-paneheader h2")?.textContent === ${JSON.stringify(name)} && document.querySelector("[data-stream] .qv-body__content"))) {
    if (performance.now() > by) throw new Error("the room ${name} did not open within a minute (the stage shows " + document.querySelector(".qv-paneheader h2")?.textContent + ")");
    await frame();
  }
  await frame();
  return true;
})()`;

// The rows of the open list: those drawn and those a far group stands in for.
const ROW_COUNT = `(() => {
  const stream = document.querySelector("[data-stream]");
  return stream.getElementsByClassName("qv-body__content").length +
    [...stream.querySelectorAll(".ws-rows[data-rows]")].reduce((sum, group) => sum + Number(group.dataset.rows), 0);
})()`;

// Scrolls the open list up until it holds `rows` rows (older pages come as the top is reached),
// then back to its end.
const loadRows = (rows) => `(async () => {
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  const stream = document.querySelector("[data-stream]");
  const count = () => ${ROW_COUNT};
  const by = performance.now() + 60000;
  while (count() < ${rows} && performance.now() < by) {
    stream.scrollTop = 0;
    await frame();
  }
  for (let i = 0; i < 30; i++) { stream.scrollTop = stream.scrollHeight; await frame(); }
  return count();
})()`;

// Starts counting frames, long tasks and the arrival of streamed messages in the open list (their
// bodies end with the time they were posted); `BUSY_RESULT` stops and answers.
const BUSY_START = `(() => {
  const busy = { frames: 0, dropped: 0, worst: 0, longTasks: [], lags: [], running: true };
  window.__qvBusy = busy;
  busy.observer = new PerformanceObserver((list) => { for (const e of list.getEntries()) busy.longTasks.push(e.duration); });
  try { busy.observer.observe({ entryTypes: ["longtask"] }); } catch {}
  const stream = document.querySelector("[data-stream]");
  busy.arrivals = new MutationObserver((records) => {
    const now = Date.now();
    for (const record of records) for (const node of record.addedNodes) {
      if (node.nodeType !== 1) continue;
      for (const body of node.classList.contains("qv-body__content") ? [node] : node.getElementsByClassName("qv-body__content")) {
        const m = / at (\\d{13})$/.exec(body.textContent.trim());
        if (m) busy.lags.push(now - Number(m[1]));
      }
    }
  });
  busy.arrivals.observe(stream, { childList: true, subtree: true });
  // The display's interval from quiet frames first, then every frame counted.
  (async () => {
    const frame = () => new Promise((r) => requestAnimationFrame(r));
    let last = await frame();
    const gaps = [];
    for (let i = 0; i < 20; i++) { const now = await frame(); gaps.push(now - last); last = now; }
    gaps.sort((a, b) => a - b);
    busy.interval = gaps[10];
    busy.ready = true;
    while (busy.running) {
      const now = await frame();
      const gap = now - last;
      last = now;
      busy.frames++;
      busy.worst = Math.max(busy.worst, gap);
      if (gap > busy.interval * 1.5) busy.dropped += Math.round(gap / busy.interval) - 1;
    }
  })();
  return true;
})()`;

const BUSY_RESULT = `(() => {
  const busy = window.__qvBusy;
  busy.running = false;
  busy.observer.disconnect();
  busy.arrivals.disconnect();
  const lags = [...busy.lags].sort((a, b) => a - b);
  return {
    frames: busy.frames,
    dropped: busy.dropped,
    worst: busy.worst,
    longTasks: busy.longTasks.length,
    longest: Math.max(0, ...busy.longTasks),
    longTotal: busy.longTasks.reduce((a, b) => a + b, 0),
    lag: lags.length ? lags[Math.floor(lags.length / 2)] : null,
    arrived: lags.length,
  };
})()`;

// The memory of a program's processes once its page has collected its garbage (twice: what one
// collection frees can let the next free more), so the figure is what the page keeps, not when the
// engine last happened to collect. The page's JavaScript heap comes with it.
async function settledMiB(run, treePssMiB) {
  for (let i = 0; i < 2; i++) await run.page.send("HeapProfiler.collectGarbage");
  await sleep(1000);
  const heap = (await run.page.send("Runtime.getHeapUsage")).result;
  return { tree: treePssMiB(run.pid), heap: heap.usedSize / 2 ** 20 };
}

// Elements in the page: what a long list keeps drawn.
const ELEMENTS = `document.getElementsByTagName("*").length`;

// ---- the scenarios ----------------------------------------------------------------------------

const droppedShare = (r) => r.dropped / Math.max(1, r.frames + r.dropped);

// Figures over the rounds: "median (lowest–highest)", and the verdict of each goal
// (`{ below | above, label }`) on them.
const spread = (values, digits = 0, unit = "") => formatSummary(summary(values), digits, unit);
const judged = (values, goals) => goals.map((goal) => `${goal.label}: ${verdict(summary(values), goal)}`).join("; ");

/**
 * Runs the scenarios at scale and prints them. `tools` are bench.mjs's: the devserver, the two
 * programs, signing in, the memory of a process tree and the report line.
 */
export async function scaleFigures(tools, { signInOnly = false, hugeOnly = false } = {}) {
  if (!signInOnly) await busyFigures(tools, { hugeOnly });
  if (!hugeOnly) await signInFigures(tools);
}

// A busy workspace with a long room open, then a huge room scrolled to its start.
async function busyFigures(tools, { hugeOnly = false } = {}) {
  const { startDevserver, launchHost, launchChromium, fresh, treePssMiB, report, signIn } = tools;
  const streamSeconds = Number(process.env.BENCH_SCALE_SECONDS ?? 15);
  const hugeSeconds = Number(process.env.BENCH_HUGE_SECONDS ?? 300);
  const rounds = Number(process.env.BENCH_SCALE_RUNS ?? 3);
  const figures = { host: [], chromium: [] };
  const busyRooms = Array.from({ length: 50 }, (_, i) => `busy-${i + 1}`);
  const elsewhere = busyRooms.slice(0, 20);

  // Each run on a server of its own, so the streams of one leave no messages in the next's rooms.
  for (let round = 0; round < rounds; round++) {
    for (const kind of round % 2 === 0 ? ["host", "chromium"] : ["chromium", "host"]) {
      const server = await startDevserver();
      const f = {};
      figures[kind].push(f);
      let run = null;
      try {
        for (const name of busyRooms) await post(server, "/api/_test/room-with-messages", { name, count: 1 });
        await post(server, "/api/_test/room-with-messages", { name: "long-open", count: 1000 });
        await post(server, "/api/_test/room-with-messages", { name: "sixty-open", count: 60 });
        await post(server, "/api/_test/room-with-messages", { name: "huge-room", count: 20000 });
        run = kind === "host" ? await launchHost(fresh()) : await launchChromium(fresh(), `${server.address}/`);
        await signIn(run.page, server);
        await sleep(1000);
        const busy = async (label, perSecond, seconds, rooms) => {
          console.log(`  (${kind}, round ${round + 1}: ${label}…)`);
          await run.page.evaluate(BUSY_START);
          await waitFor(run.page, `window.__qvBusy.ready === true`);
          await post(server, "/api/_test/message-stream", { rooms, perSecond, seconds });
          await sleep(500);
          return run.page.evaluate(BUSY_RESULT);
        };
        if (!hugeOnly) {
          await run.page.evaluate(openRoom("long-open"));
          f.loadedLong = await run.page.evaluate(loadRows(600));
          f.busy10 = await busy("10 a second elsewhere, 600 rows open", 10, streamSeconds, elsewhere);
          f.busy50 = await busy("50 a second elsewhere, 600 rows open", 50, streamSeconds, elsewhere);
          await run.page.evaluate(openRoom("sixty-open"));
          f.loadedSixty = await run.page.evaluate(loadRows(60));
          f.busy50sixty = await busy("50 a second elsewhere, 60 rows open", 50, streamSeconds, elsewhere);
          f.busy200 = await busy("200 a second across 50 rooms, 60 rows open", 200, streamSeconds * 2, ["sixty-open", ...busyRooms.slice(0, 49)]);
        }

        console.log(`  (${kind}, round ${round + 1}: the 20,000-message room…)`);
        await run.page.evaluate(openRoom("huge-room"));
        await sleep(2000);
        f.hugeOpen = await settledMiB(run, treePssMiB);
        f.hugeOpenElements = await run.page.evaluate(ELEMENTS);
        f.huge = await tools.roomScroll(run.page, "huge-room", 20000, hugeSeconds);
        await sleep(2000);
        f.hugeEnd = await settledMiB(run, treePssMiB);
        f.hugeEndElements = await run.page.evaluate(ELEMENTS);
      } finally {
        if (run) {
          run.page.close();
          await run.stop();
        }
        server.child.kill("SIGTERM");
      }
    }
  }

  // ---- the figures ----
  const h = figures.host;
  const c = figures.chromium;
  // A figure of each round, for both programs.
  const each = (runs, pick) => runs.map((f) => {
    const value = pick(f);
    return value === null || value === undefined ? NaN : value;
  });
  const pct = (runs, pick) => each(runs, (f) => droppedShare(pick(f)) * 100);
  console.log("");
  console.log(`At scale (host beside chromium --app window; ratio = host ÷ chromium, of each round; median (lowest–highest) of ${rounds} rounds)`);
  // The long-task observer sees only tasks of 50 ms or more: a run with none counts 0 ms.
  const NO_LONG_TASK = { below: 50, label: "no task over 50 ms" };
  const busyLine = (name, pick, goals) => {
    const hs = pct(h, pick);
    const cs = pct(c, pick);
    const longest = each(h, (f) => pick(f).longest);
    const judgedGoals = goals.map(({ values, ...goal }) => `${goal.label}: ${verdict(summary(values(hs, cs, longest)), goal)}`).join("; ");
    report(
      name,
      `dropped: host ${spread(hs, 1, " %")}, chromium ${spread(cs, 1, " %")}, ratio ${spread(ratios(hs, cs), 2)}; ` +
        `host's longest task ${spread(longest, 0, " ms")} (over 50 ms: ${spread(each(h, (f) => pick(f).longTasks))} tasks, ${spread(each(h, (f) => pick(f).longTotal / 1000), 1, " s")})`,
      judgedGoals || "-",
    );
  };
  if (!hugeOnly) {
    console.log(`  (rows loaded, each round: host ${h.map((f) => `${f.loadedLong} and ${f.loadedSixty}`).join(", ")}; chromium ${c.map((f) => `${f.loadedLong} and ${f.loadedSixty}`).join(", ")})`);
    // Under chromium's share at 50 a second with 60 rows, of the same round.
    const underChromium60 = {
      below: 1,
      label: "dropped under chromium's at 50/s with 60 rows (ratio ≤ 1)",
      values: (hs) => ratios(hs, pct(c, (f) => f.busy50sixty)),
    };
    const noLong = { ...NO_LONG_TASK, values: (_hs, _cs, longest) => longest };
    busyLine("10 messages a second into other rooms, 600 rows open", (f) => f.busy10, [noLong, underChromium60]);
    busyLine("50 a second, 600 rows open", (f) => f.busy50, [noLong, underChromium60]);
    busyLine("50 a second, 60 rows open", (f) => f.busy50sixty, []);
    busyLine(`200 a second for ${streamSeconds * 2} s across 50 rooms, 60 rows open`, (f) => f.busy200, [
      { below: 1, label: "no more dropped than chromium (ratio ≤ 1)", values: (hs, cs) => ratios(hs, cs) },
    ]);
    const hl = each(h, (f) => f.busy200.lag);
    const cl = each(c, (f) => f.busy200.lag);
    report(
      "  arrival lag in the open room (median of each run)",
      `host ${spread(hl, 0, " ms")}, chromium ${spread(cl, 0, " ms")}, ratio ${spread(ratios(hl, cl), 2)} ` +
        `(messages seen: host ${h.map((f) => f.busy200.arrived).join(", ")}; chromium ${c.map((f) => f.busy200.arrived).join(", ")})`,
      judged(ratios(hl, cl), [{ below: 1, label: "no later than chromium (ratio ≤ 1)" }]),
    );
  }
  // The processes' memory, each sample taken after the page collected its garbage; the page's
  // JavaScript heap beside it.
  const grown = (runs) => each(runs, (f) => f.hugeEnd.tree / f.hugeOpen.tree);
  const memoryLine = (runs) =>
    `${spread(grown(runs), 2)} (${spread(each(runs, (f) => f.hugeOpen.tree), 0, " MiB")} → ${spread(each(runs, (f) => f.hugeEnd.tree), 0, " MiB")}; ` +
    `heap ${spread(each(runs, (f) => f.hugeOpen.heap), 0, " MiB")} → ${spread(each(runs, (f) => f.hugeEnd.heap), 0, " MiB")})`;
  const hugeLine = (runs) =>
    `worst frame ${spread(each(runs, (f) => f.huge.worst), 0, " ms")}, ${spread(pct(runs, (f) => f.huge), 1, " %")} dropped, ` +
    `longest task ${spread(each(runs, (f) => f.huge.longest), 0, " ms")}, messages loaded ${spread(each(runs, (f) => f.huge.count))}`;
  report("a 20,000-message room scrolled to its start, host", hugeLine(h), judged(each(h, (f) => f.huge.worst), [{ below: 50, label: "no frame over 50 ms" }]));
  report("  chromium", `${hugeLine(c)}; dropped ratio ${spread(ratios(pct(h, (f) => f.huge), pct(c, (f) => f.huge)), 2)}`, "-");
  report("  memory at the start ÷ the room just opened, host", memoryLine(h), judged(grown(h), [{ below: 1.3, label: "under 1.3" }]));
  report("  the same, chromium", memoryLine(c), "-");
  const elements = (runs) => each(runs, (f) => f.hugeEndElements / f.hugeOpenElements);
  report(
    "  elements in the page at the start ÷ the room just opened",
    `host ${spread(elements(h), 2)} (${spread(each(h, (f) => f.hugeOpenElements))} → ${spread(each(h, (f) => f.hugeEndElements))}); chromium ${spread(elements(c), 2)}`,
    "bounded, whatever was loaded first",
  );
}

// Signing in to the demo workspace and to a big one, and a start with the account stored. The
// browser build keeps no account between starts (by design: no token in a browser's storage), so
// Chromium's side of a stored start is the one its user has: open the page and sign in (done by
// the bench as fast as it can), to #general live.
async function signInFigures(tools) {
  const { startDevserver, launchHost, launchChromium, fresh, signIn, report } = tools;
  const signIns = { host: { demo: [], big: [], stored: [] }, chromium: { demo: [], big: [], stored: [] } };
  const runs = Number(process.env.BENCH_SIGNIN_RUNS ?? 3);
  const signInServer = await startDevserver();
  try {
    for (const size of ["demo", "big"]) {
      if (size === "big") await post(signInServer, "/api/_test/workspace-at-scale", { rooms: 300, members: 2000 });
      for (let i = 0; i < runs; i++) {
        for (const kind of i % 2 === 0 ? ["host", "chromium"] : ["chromium", "host"]) {
          console.log(`  (${kind}: sign-in to the ${size} workspace, run ${i + 1}…)`);
          const home = fresh();
          const launch = () => (kind === "host" ? launchHost(home) : launchChromium(home, `${signInServer.address}/`));
          let run = await launch();
          try {
            await waitFor(run.page, `document.readyState === "complete"`, 30000);
            signIns[kind][size].push(await timedSignIn(run.page, signInServer, signIn, `${size}-${kind}-${i + 1}`));
            await sleep(1500); // the account is stored
          } finally {
            run.page.close();
            await run.stop();
          }
          if (size !== "demo") continue;
          run = await launch();
          try {
            if (profileDir) await startProfile(run.page);
            if (kind === "chromium") await signIn(run.page, signInServer);
            signIns[kind].stored.push(await generalLive(run.page, run.startedAt));
            const name = `stored-${kind}-${i + 1}`;
            if (profileDir) await stopProfile(run.page, name);
            if (timelineDir) await writeRequests(run.page, name, run.startedAt, { fromStart: true });
          } finally {
            run.page.close();
            await run.stop();
          }
        }
      }
    }
  } finally {
    signInServer.child.kill("SIGTERM");
  }

  console.log("");
  console.log(`Signing in (host beside chromium --app window; ratio = host ÷ chromium, of each round; median (lowest–highest) of ${runs} rounds)`);
  const times = (kind, key) => signIns[kind][key].map((r) => r.painted ?? r);
  const signInLine = (name, key, goals, hostGoals = []) => {
    const hv = times("host", key);
    const cv = times("chromium", key);
    const r = ratios(hv, cv);
    const verdicts = [judged(r, goals), judged(hv, hostGoals)].filter(Boolean).join("; ");
    report(name, `host ${spread(hv, 0, " ms")}, chromium ${spread(cv, 0, " ms")}; ratio ${spread(r, 2)}`, verdicts);
  };
  const signInGoals = [
    { below: 1, label: "ratio ≤ 1.00" },
    { below: 0.8, label: "aim ≤ 0.80" },
  ];
  signInLine('"Sign in" → #general painted, demo workspace', "demo", signInGoals);
  signInLine('"Sign in" → #general painted, 300 rooms and 2,000 members', "big", signInGoals);
  const asked = (kind, key) => spread(signIns[kind][key].map((r) => r.messagesAsked), 0, " ms");
  console.log(`  (#general's messages asked for after the click: host ${asked("host", "demo")} / ${asked("host", "big")}; chromium ${asked("chromium", "demo")} / ${asked("chromium", "big")})`);
  signInLine(
    "a start with the account stored → #general live (from the process's start; chromium: opened and signed in)",
    "stored",
    [{ below: 0.6, label: "ratio ≤ 0.60" }],
    [{ below: 600, label: "host under 600 ms" }],
  );
}

// Presses "Sign in" after filling in the screens, and answers how long until #general's rows are
// painted, and when its messages were asked for, both from the press.
async function timedSignIn(page, server, signIn, name) {
  let pressedAt = 0;
  if (profileDir) await startProfile(page, { later: true });
  await signIn(page, server, {
    beforePress: () => {
      // sent before the press, and DevTools handles a page's calls in order
      if (profileDir) void page.send("Profiler.start");
      pressedAt = Date.now();
    },
    afterPress: () => page.evaluate(`(async () => {
      const frame = () => new Promise((r) => requestAnimationFrame(r));
      const by = performance.now() + 60000;
      while (!(document.querySelector(".qv-paneheader h2")?.textContent === "general" && document.querySelector("[data-stream] .qv-body__content"))) {
        if (performance.now() > by) throw new Error("#general did not show within 60 s");
        await frame();
      }
      await frame();
      return true;
    })()`),
  });
  const shownAt = await page.evaluate(`performance.timeOrigin + performance.now()`);
  if (profileDir) await stopProfile(page, name);
  if (timelineDir) await writeRequests(page, name, pressedAt);
  const asked = await page.evaluate(
    `performance.getEntriesByType("resource").filter((e) => /\\/api\\/rooms\\/[^/]+\\/messages/.test(e.name)).map((e) => performance.timeOrigin + e.startTime)`,
  );
  return { painted: shownAt - pressedAt, messagesAsked: asked.length ? Math.min(...asked) - pressedAt : NaN };
}

// ---- profiles and timelines of the sign-ins ---------------------------------------------------

// BENCH_PROFILE=<folder>: each sign-in's JavaScript profile (open it in DevTools' Performance
// panel) and its requests' timeline; BENCH_REQUESTS=<folder>: the timelines alone, without the
// profiler's own cost.
const profileDir = process.env.BENCH_PROFILE;
const timelineDir = profileDir ?? process.env.BENCH_REQUESTS;

// Samples the page's JavaScript from now on, or (`later`) once "Profiler.start" is sent.
async function startProfile(page, { later = false } = {}) {
  await page.send("Profiler.enable");
  await page.send("Profiler.setSamplingInterval", { interval: 200 });
  if (!later) await page.send("Profiler.start");
}

async function stopProfile(page, name) {
  const { result } = await page.send("Profiler.stop");
  mkdirSync(profileDir, { recursive: true });
  writeFileSync(join(profileDir, `${name}.cpuprofile`), JSON.stringify(result.profile));
}

// The requests the page made, in ms from `from` (asked, answered, address); `fromStart` adds the
// page's time origin and first paint and keeps what came before the moment.
async function writeRequests(page, name, from, { fromStart = false } = {}) {
  const at = (time) => `Math.round(performance.timeOrigin + ${time} - ${from})`;
  let requests = await page.evaluate(
    `performance.getEntriesByType("resource").map((e) => [${at("e.startTime")}, ${at("e.responseEnd")}, e.name.replace(location.origin, "")])`,
  );
  if (fromStart) {
    requests = requests.concat(
      await page.evaluate(`[["page", ${at("0")}, "time origin"], ["fcp", ${at('(performance.getEntriesByName("first-contentful-paint")[0]?.startTime ?? NaN)')}, "first paint"]]`),
    );
  } else {
    requests = requests.filter(([asked]) => asked >= -50);
  }
  mkdirSync(timelineDir, { recursive: true });
  writeFileSync(join(timelineDir, `${name}.requests.json`), JSON.stringify(requests, null, 1));
}

// From the process's start to #general shown and the workspace online. Asked every 10 ms (the
// page may be replaced meanwhile, so it is asked from here). NaN when it isn't within a minute.
async function generalLive(page, startedAt) {
  const live = `document.querySelector(".qv-paneheader h2")?.textContent === "general" && !!document.querySelector("[data-stream] .qv-body__content") && !!document.querySelector(".qv-conn--online")`;
  const until = Date.now() + 60000;
  while (Date.now() < until) {
    if (await page.evaluate(live).catch(() => false)) return (await page.evaluate(`performance.timeOrigin + performance.now()`)) - startedAt;
    await sleep(10);
  }
  return NaN;
}
