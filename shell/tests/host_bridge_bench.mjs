#!/usr/bin/env node
// Benchmark, not a test: the round trip of a sync command, page -> host -> page, through the page
// side of the bridge. Prints the median and other percentiles in microseconds, then the time the
// host itself spent per message (QUORVANE_BRIDGE_TIMING; warm-up and the page's own calls included):
// what is left of a round trip is the two process hops.
//
//   xvfb-run -a node shell/tests/host_bridge_bench.mjs target/debug/quorvane [calls]
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { bridgeScript, connect, pageTarget, startHost, stopHost, waitFor } from "./support/host_page.mjs";

const [executable, countArg] = process.argv.slice(2);
const calls = Number(countArg ?? 2000);
const home = mkdtempSync(join(tmpdir(), "qv-bench-"));
const host = await startHost(executable, home, { env: { QUORVANE_BRIDGE_TIMING: "1" } });
try {
  const page = await connect(await pageTarget(host.port, "quorvane://localhost/index.html"));
  await waitFor(page, `document.readyState === "complete"`);
  await page.evaluate(bridgeScript());
  const times = await page.evaluate(`(async () => {
    for (let i = 0; i < 200; i++) await __qvb.invoke("running_bundled");  // warm up
    const times = [];
    for (let i = 0; i < ${calls}; i++) {
      const start = performance.now();
      await __qvb.invoke("running_bundled");
      times.push((performance.now() - start) * 1000);
    }
    return times.sort((a, b) => a - b);
  })()`);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))].toFixed(0);
  console.log(`sync round trip of running_bundled over ${calls} calls (µs): median ${at(0.5)}, p10 ${at(0.1)}, p90 ${at(0.9)}, p99 ${at(0.99)}`);
  page.close();
} finally {
  await stopHost(host);
  rmSync(home, { recursive: true, force: true });
}
const inHost = /bridge of main: (.*)/.exec(host.stderr());
if (inHost) console.log(inHost[1]);
