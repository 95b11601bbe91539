#!/usr/bin/env node
// The programs the host starts end with it, however it ends: a stand-in gateway sidecar beside a
// copy of the executable hangs in its "status" run after starting a process in a session of its
// own. When the host is stopped, and when it is killed outright, both go.
//
//   node host_children_smoke.mjs <path to quorvane>
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { bridgeScript, sleep, waitFor } from "./support/host_page.mjs";
import { mainPage, programWithStandins, runSmoke } from "./support/host_workspace.mjs";

const executable = process.argv[2];

const SCENARIO = String.raw`
case "$1" in
  status)
    setsid sh -c 'echo $$ > "$0/session.pid"; exec sleep 300' "$dir" &
    echo $$ > "$dir/gateway.pid"
    sleep 300 ;;
esac
`;

const alive = (pid) => {
  try {
    process.kill(pid, 0);
  } catch {
    return false;
  }
  const stat = existsSync(`/proc/${pid}/stat`) ? readFileSync(`/proc/${pid}/stat`, "utf8") : "";
  return stat !== "" && stat[stat.lastIndexOf(")") + 2] !== "Z";
};

async function pidsIn(dir, names) {
  for (let i = 0; i < 300; i++) {
    const files = names.map((name) => join(dir, name));
    if (files.every((file) => existsSync(file) && readFileSync(file, "utf8").trim() !== "")) {
      return files.map((file) => Number(readFileSync(file, "utf8").trim()));
    }
    await sleep(100);
  }
  return null;
}

async function allGone(pids) {
  for (let i = 0; i < 100 && pids.some(alive); i++) await sleep(100);
  return !pids.some(alive);
}

await runSmoke(async ({ check, home, startHost, stopHost }) => {
  const program = programWithStandins(home, executable, ["quorvane-gateway"]);
  const standins = join(home, "standins");
  mkdirSync(standins);
  writeFileSync(join(standins, "quorvane-gateway.sh"), SCENARIO);

  for (const how of ["stopped", "killed"]) {
    for (const name of ["gateway.pid", "session.pid"]) rmSync(join(standins, name), { force: true });
    const host = await startHost(program, { env: { QV_STANDIN_DIR: standins } });
    const page = await mainPage(host);
    await waitFor(page, `document.querySelector("#root > :not([inert])") !== null`);
    await page.evaluate(bridgeScript());
    await page.evaluate(`__qvb.invoke("gateway_status").catch(() => {}), true`);
    const pids = await pidsIn(standins, ["gateway.pid", "session.pid"]);
    check(`the gateway run started (host ${how})`, pids !== null);
    page.close();
    if (how === "stopped") await stopHost(host);
    else {
      host.child.kill("SIGKILL");
      await host.exited;
    }
    if (pids) {
      check(`a host ${how} takes its gateway run along, with what it started in its own session`,
        await allGone(pids), JSON.stringify(pids.map((pid) => [pid, alive(pid)])));
      for (const pid of pids) {
        try {
          process.kill(pid, "SIGKILL");
        } catch {
          // gone
        }
      }
    }
  }
}, { prefix: "qv-children-" });
