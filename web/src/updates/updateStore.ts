import { useSyncExternalStore } from "react";
import * as bridge from "../lib/bridge";
import { errorText } from "../api/errors";

/** How the host's updater is set up (answer of "update_setup"). */
export interface UpdateSetup {
  version: string;
  channel: "stable" | "custom" | string;
  endpoint: string;
  development: boolean;
  platform: string;
  unattended: boolean;
}

export interface UpdateInfo {
  version: string;
  current: string;
  notes: string | null;
  date: string | null;
}

type UpdateProgress =
  | { event: "started"; total: number | null }
  | { event: "progress"; downloaded: number }
  | { event: "finished" };

export type UpdateStatus =
  | { phase: "idle" }
  | { phase: "off"; reason: string }
  | { phase: "checking" }
  | { phase: "available"; update: UpdateInfo }
  | { phase: "latest" }
  | { phase: "downloading"; update: UpdateInfo; downloaded: number; total: number | null }
  | { phase: "ready"; update: UpdateInfo }
  | { phase: "error"; message: string; update?: UpdateInfo };

export interface UpdateState {
  setup: UpdateSetup | null;
  status: UpdateStatus;
  checkedAt: number | null;
  dismissed: string | null;
}

export const FIRST_UPDATE_CHECK_MS = 20_000;
const UPDATE_CHECK_INTERVAL_MS = 21_600_000;

const OFF_OUTSIDE_APP = "Updates come with the desktop app.";
const OFF_IN_DEVELOPMENT = "Updates are off in development.";
const OFF_CANT_UPDATE = "This build can't update itself.";

function initialState(): UpdateState {
  return {
    setup: null,
    status: bridge.inShell() ? { phase: "idle" } : { phase: "off", reason: OFF_OUTSIDE_APP },
    checkedAt: null,
    dismissed: null,
  };
}

let state: UpdateState = initialState();
const subscribers = new Set<() => void>();
let backgroundStarted = false;
let backgroundTimers: number[] = [];

/** For tests: a fresh store, as at page start. */
export function resetUpdateStoreForTests(): void {
  for (const timer of backgroundTimers) {
    window.clearTimeout(timer);
    window.clearInterval(timer);
  }
  backgroundTimers = [];
  backgroundStarted = false;
  state = initialState();
  for (const subscriber of [...subscribers]) subscriber();
}

export function getUpdateState(): UpdateState {
  return state;
}

export function setUpdateState(patch: Partial<UpdateState>): void {
  state = { ...state, ...patch };
  for (const subscriber of [...subscribers]) subscriber();
}

function subscribe(subscriber: () => void): () => void {
  subscribers.add(subscriber);
  return () => subscribers.delete(subscriber);
}

export function useUpdateState(): UpdateState {
  return useSyncExternalStore(subscribe, getUpdateState, getUpdateState);
}

/** The update an update view shows, in the phases that carry one. */
export function shownUpdate(status: UpdateStatus): UpdateInfo | null {
  switch (status.phase) {
    case "available":
    case "downloading":
    case "ready":
      return status.update;
    case "error":
      return status.update ?? null;
    default:
      return null;
  }
}

export async function loadUpdateSetup(): Promise<UpdateSetup | null> {
  if (!bridge.inShell()) return null;
  if (state.setup) return state.setup;
  try {
    const setup = await bridge.invoke<UpdateSetup>("update_setup");
    setUpdateState(
      setup.development ? { setup, status: { phase: "off", reason: OFF_IN_DEVELOPMENT } } : { setup },
    );
    return setup;
  } catch {
    setUpdateState({ status: { phase: "off", reason: OFF_CANT_UPDATE } });
    return null;
  }
}

export async function checkForUpdates({ quiet = false }: { quiet?: boolean } = {}): Promise<void> {
  const setup = await loadUpdateSetup();
  if (!setup || setup.development) return;
  const phase = state.status.phase;
  if (phase === "checking" || phase === "downloading" || phase === "ready") return;
  if (!quiet) setUpdateState({ status: { phase: "checking" } });
  try {
    const update = await bridge.invoke<UpdateInfo | null>("update_check");
    setUpdateState({
      status: update ? { phase: "available", update } : { phase: "latest" },
      checkedAt: Date.now(),
    });
  } catch (cause) {
    const message = errorText(cause);
    if (quiet && state.status.phase !== "idle") setUpdateState({ checkedAt: Date.now() });
    else setUpdateState({ status: { phase: "error", message }, checkedAt: Date.now() });
  }
}

export async function installUpdate(): Promise<void> {
  const status = state.status;
  const update = status.phase === "available" ? status.update : status.phase === "error" ? status.update : undefined;
  if (!update) return;
  let downloaded = 0;
  let total: number | null = null;
  setUpdateState({ status: { phase: "downloading", update, downloaded, total } });
  const channel = new bridge.Channel<UpdateProgress>();
  channel.onmessage = (message) => {
    if (message.event === "started") total = typeof message.total === "number" ? message.total : null;
    else if (message.event === "progress") downloaded = message.downloaded;
    setUpdateState({ status: { phase: "downloading", update, downloaded, total } });
  };
  try {
    await bridge.invoke("update_install", { onProgress: channel });
    setUpdateState({ status: { phase: "ready", update } });
  } catch (cause) {
    setUpdateState({ status: { phase: "error", message: errorText(cause), update } });
  }
}

export function restartToUpdate(): void {
  bridge.invoke("update_restart").catch(() => {});
}

export function dismissUpdate(version: string): void {
  setUpdateState({ dismissed: version });
}

export function startBackgroundUpdates(): void {
  if (backgroundStarted || !bridge.inShell()) return;
  backgroundStarted = true;
  void loadUpdateSetup().then((setup) => {
    if (!setup || setup.development) return;
    const round = async () => {
      await checkForUpdates({ quiet: true });
      if (setup.unattended && state.status.phase === "available") {
        await installUpdate();
        if (getUpdateState().status.phase === "ready") restartToUpdate();
      }
    };
    backgroundTimers.push(
      window.setTimeout(() => {
        void round();
        backgroundTimers.push(window.setInterval(() => void round(), UPDATE_CHECK_INTERVAL_MS));
      }, FIRST_UPDATE_CHECK_MS),
    );
  });
}

/** "<downloaded> of <total>" in MB (one decimal under 10 MB), or the downloaded size alone. */
export function formatDownloadSize(downloaded: number, total: number | null | undefined): string {
  const size = (bytes: number) => {
    const mb = bytes / 1_048_576;
    return `${bytes < 10_485_760 ? mb.toFixed(1) : mb.toFixed(0)} MB`;
  };
  return typeof total === "number" ? `${size(downloaded)} of ${size(total)}` : size(downloaded);
}

const RELEASE_DATE =
  /^(\d{4})-(\d{2})-(\d{2}) (\d{1,2}):(\d{2}):(\d{2})(?:\.(\d+))? ([+-])(\d{2}):(\d{2}):(\d{2})$/;

/**
 * The host's release date ("2025-03-04 9:00:00.0 +00:00:00") as a Date; null when it doesn't read.
 * The fraction is cut to milliseconds.
 */
export function parseReleaseDate(text: string | null | undefined): Date | null {
  if (typeof text !== "string") return null;
  const match = RELEASE_DATE.exec(text.trim());
  if (!match) return null;
  const [, y, mo, d, h, mi, s, fraction, sign, oh, om, os] = match;
  const month = Number(mo);
  const day = Number(d);
  const hour = Number(h);
  const minute = Number(mi);
  const second = Number(s);
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return null;
  const millis = fraction ? Number((fraction + "00").slice(0, 3)) : 0;
  const offset = (sign === "-" ? -1 : 1) * (Number(oh) * 3600 + Number(om) * 60 + Number(os)) * 1000;
  const utc = Date.UTC(Number(y), month - 1, day, hour, minute, second, millis) - offset;
  const date = new Date(utc);
  return Number.isNaN(date.getTime()) ? null : date;
}
