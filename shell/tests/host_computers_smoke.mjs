#!/usr/bin/env node
// "Use this computer" in the host against the devserver: a copy of the executable sits beside a
// stand-in gateway sidecar whose scenario connects to the devserver through its loopback test
// control, as the real gateway would with the token it is handed. Settings › Computers then says
// the computer runs agents, and "Stop using this computer" takes it offline again.
//
//   node host_computers_smoke.mjs <path to quorvane>
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./support/host_page.mjs";
import { apiAs, fill, mainPage, press, programWithStandins, runSmoke, signIn } from "./support/host_workspace.mjs";

const executable = process.argv[2];

// The gateway's side: it keeps its one connection in a file, and plays connecting and
// disconnecting against the devserver's test control (the server address is the one it is given).
const SCENARIO = String.raw`
state="$dir/connection.json"
case "$1" in
  status)
    if [ -f "$state" ]; then cat "$state"; else printf '{"running": false, "connections": []}'; fi ;;
  service)
    printf '{"installed": false, "running": false}' ;;
  connect)
    server="$3"
    token=$(head -n 1 "$dir/$name.stdin.$n")
    answer=$(curl -sf -X POST -H 'Content-Type: application/json' -d "{\"token\": \"$token\"}" "$server/api/_test/gateway/connect") || { echo "The server refused the token." >&2; exit 1; }
    id=$(printf '%s' "$answer" | sed -n 's/.*"gatewayId":"\([^"]*\)".*/\1/p')
    printf '{"running": true, "connections": [{"server": "%s", "gatewayId": "%s", "connected": true, "token": "%s"}]}' "$server" "$id" "$token" > "$state"
    printf '{"ok": true}' ;;
  disconnect)
    server="$3"
    id=$(sed -n 's/.*"gatewayId": "\([^"]*\)".*/\1/p' "$state")
    curl -sf -X POST -H 'Content-Type: application/json' -d "{\"gatewayId\": \"$id\"}" "$server/api/_test/gateway/disconnect" > /dev/null || exit 1
    rm -f "$state"
    printf '{"ok": true}' ;;
esac
`;

// Presses the key with Ctrl, as a person does.
async function ctrlKey(page, key, code, keyCode) {
  for (const type of ["rawKeyDown", "keyUp"]) {
    await page.send("Input.dispatchKeyEvent", { type, modifiers: 2, key, code, windowsVirtualKeyCode: keyCode });
  }
}

await runSmoke(async ({ check, home, startHost, startDevserver }) => {
  // The program's copy with the stand-in sidecar beside it.
  const program = programWithStandins(home, executable, ["quorvane-gateway"]);
  const standins = join(home, "standins");
  mkdirSync(standins);
  writeFileSync(join(standins, "quorvane-gateway.sh"), SCENARIO);

  const server = await startDevserver();
  const host = await startHost(program, { ends: "the host ends cleanly", env: { QV_STANDIN_DIR: standins } });
  const page = await mainPage(host);
  await signIn(page, server);

  await ctrlKey(page, ",", "Comma", 188);
  if (!(await waitFor(page, `!!document.querySelector('[aria-label="Search settings"]')`, 15000))) throw new Error("Ctrl+, didn't open the settings");
  await fill(page, "Search settings", "Computers");
  await press(page, ".st-nav__results .st-navitem", /^Computers/);
  const card = `section[aria-label="This computer"]`;
  check("Settings › Computers shows this computer's card", await waitFor(page, `!!document.querySelector('${card} button')`, 20000));

  await press(page, `${card} button`, "Use this computer");
  const runs = await waitFor(
    page,
    `/ runs agents$/.test(document.querySelector('${card} h3')?.textContent ?? "") && (document.querySelector('${card}')?.textContent ?? "").includes("Online · running from a terminal")`,
    30000,
  );
  const heading = await page.evaluate(`document.querySelector('${card} h3')?.textContent ?? ""`);
  check("the card reads that this computer runs agents, online", runs, await page.evaluate(`document.querySelector('${card}')?.textContent ?? "no card"`));
  const api = await apiAs(server);
  const gateways = (await api("GET", "/api/gateways")).body;
  const list = Array.isArray(gateways) ? gateways : (gateways?.gateways ?? []);
  const made = list.find((g) => heading === `${g.name} runs agents`);
  check("the server has the named computer online", made?.online === true, JSON.stringify(list.map((g) => [g.name, g.online])));
  const calls = existsSync(join(standins, "quorvane-gateway.calls")) ? readFileSync(join(standins, "quorvane-gateway.calls"), "utf8") : "";
  check("the token reached the gateway on its input, never its command line", !/qc_/.test(calls) && /^connect\x1f--server\x1f/m.test(calls), calls);

  await press(page, `${card} button`, "Stop using this computer");
  await press(page, `${card} button`, "Stop; its agents pause");
  const stopped = await waitFor(page, `(document.querySelector('${card}')?.textContent ?? "").includes("Use this computer again")`, 30000);
  check("Stop using this computer turns it off", stopped, await page.evaluate(`document.querySelector('${card}')?.textContent ?? "no card"`));
  const after = (await api("GET", "/api/gateways")).body;
  const again = (Array.isArray(after) ? after : (after?.gateways ?? [])).find((g) => g.id === made?.id);
  check("the server has it offline", again?.online === false, JSON.stringify(again ?? null));
  page.close();
}, { prefix: "qv-computers-smoke-" });
