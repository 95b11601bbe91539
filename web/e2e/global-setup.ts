import { spawn, type ChildProcess } from "node:child_process";
import { existsSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import type { FullConfig } from "@playwright/test";
import { serverVariable } from "./servers";

const here = dirname(fileURLToPath(import.meta.url));
const devserverDir = resolve(here, "../../devserver");
const webDist = resolve(here, "../dist");
const START_TIMEOUT_MS = 60_000;

/**
 * Starts one devserver (with test controls) per worker on free ports for the whole run and hands
 * their addresses to the tests (QUORVANE_E2E_BASE_URL_<n>, and the first as QUORVANE_E2E_BASE_URL).
 * Builds nothing: run "npm run build" first. The returned function stops the servers.
 */
export default async function globalSetup(config: FullConfig): Promise<() => Promise<void>> {
  if (!existsSync(resolve(webDist, "index.html"))) {
    throw new Error('The web interface isn\'t built. Run "npm run build" in web/ first.');
  }
  const tsx = resolve(devserverDir, "node_modules/.bin/tsx");
  if (!existsSync(tsx)) throw new Error('The devserver isn\'t installed. Run "npm ci" in devserver/ first.');

  const servers = await Promise.allSettled(Array.from({ length: Math.max(1, config.workers) }, () => startDevserver(tsx)));
  const started = servers.flatMap((s) => (s.status === "fulfilled" ? [s.value] : []));
  const stopAll = () => Promise.all(started.map((s) => s.stop())).then(() => undefined);
  const failed = servers.find((s): s is PromiseRejectedResult => s.status === "rejected");
  if (failed) {
    await stopAll();
    throw failed.reason;
  }
  started.forEach((server, index) => (process.env[serverVariable(index)] = server.address));
  process.env.QUORVANE_E2E_BASE_URL = started[0]!.address;
  if (started[0]!.demo) {
    process.env.QUORVANE_E2E_DEMO_EMAIL = started[0]!.demo[1];
    process.env.QUORVANE_E2E_DEMO_PASSWORD = started[0]!.demo[2];
  }
  return stopAll;
}

async function startDevserver(tsx: string): Promise<{ address: string; demo: RegExpExecArray | null; stop: () => Promise<void> }> {
  const child = spawn(tsx, ["src/main.ts", "--host", "127.0.0.1", "--port", "0", "--web", webDist, "--test-controls"], {
    cwd: devserverDir,
    stdio: ["ignore", "pipe", "pipe"],
    env: { ...process.env, QUORVANE_DEMO_PASSWORD: process.env.QUORVANE_DEMO_PASSWORD ?? "harbor-lab-demo" },
  });
  const lines = await readStartLines(child);
  const address = /Quorvane devserver on (http:\/\/\S+)/.exec(lines[0] ?? "")?.[1];
  if (!address) throw new Error(`The devserver printed an unexpected first line: ${lines[0]}`);
  const demo = /Demo sign-in: (\S+) \/ (.+)/.exec(lines[1] ?? "");
  const stop = async () => {
    if (child.exitCode !== null) return;
    const exited = new Promise<void>((done) => child.once("exit", () => done()));
    child.kill("SIGTERM");
    const timer = setTimeout(() => child.kill("SIGKILL"), 5_000);
    await exited;
    clearTimeout(timer);
  };
  return { address, demo, stop };
}

/** Waits for the two start-up lines; fails with the server's own output if it exits first. */
function readStartLines(child: ChildProcess): Promise<string[]> {
  return new Promise((resolveLines, reject) => {
    let out = "";
    let err = "";
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`The devserver didn't start within ${START_TIMEOUT_MS / 1000} seconds.\n${err}`));
    }, START_TIMEOUT_MS);
    child.stdout!.setEncoding("utf8");
    child.stderr!.setEncoding("utf8");
    child.stderr!.on("data", (chunk: string) => {
      err += chunk;
      process.stderr.write(chunk);
    });
    child.stdout!.on("data", (chunk: string) => {
      out += chunk;
      const lines = out.split("\n");
      if (lines.length >= 3) {
        clearTimeout(timer);
        resolveLines(lines.slice(0, 2));
      }
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`The devserver stopped (exit code ${code}) before it was ready.\n${err}`));
    });
  });
}
