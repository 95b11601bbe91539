import { githubAppSignature, type GithubAppSettings } from "./feeds";

/*
 * The workspace's GitHub App while its owner finishes a step in the browser: the interface asks
 * the server every few seconds whether the app's signature (its verification and installations)
 * changed, and reads what the change means.
 */

export const GITHUB_WAIT_POLL_MS = 3000;
/** A browser step nobody finished within this long is given up silently. */
export const GITHUB_WAIT_LIMIT_MS = 15 * 60 * 1000;

export interface GithubWait {
  kind: "create" | "install";
  /** When the wait started (ms). */
  since: number;
  /** The app's signature when the wait started, or last changed. */
  signature: string;
  /** The webhook address GitHub can't reach, when the server said so. */
  unreachableWebhook?: string;
}

export interface GithubWaitStep {
  /** The wait that goes on, or null when it ended. */
  wait: GithubWait | null;
  /** The section should load again: something changed on the server. */
  reload: boolean;
  /** Said when the wait ends because the step was done. */
  toast?: string;
}

/** "GitHub is connected on acme, octo-org." or, installed nowhere, "GitHub is connected." */
export function githubConnectedToast(settings: Pick<GithubAppSettings, "installations">): string {
  const accounts = (settings.installations ?? []).map((installation) => installation.account);
  return `GitHub is connected${accounts.length ? ` on ${accounts.join(", ")}` : ""}.`;
}

/** One poll's answer: `settings` is null when the poll failed (the wait goes on). */
export function nextGithubWait(wait: GithubWait, settings: GithubAppSettings | null, now: number): GithubWaitStep {
  if (now - wait.since >= GITHUB_WAIT_LIMIT_MS) return { wait: null, reload: false };
  if (!settings) return { wait, reload: false };
  const signature = githubAppSignature(settings);
  if (signature === wait.signature) return { wait, reload: false };
  // The app was made but chose no account yet: the owner still has the install step to finish.
  if (wait.kind === "create" && settings.verifiedAt && !(settings.installations ?? []).length) {
    return { wait: { kind: "install", since: wait.since, signature }, reload: true };
  }
  return { wait: null, reload: true, toast: githubConnectedToast(settings) };
}

/** What removing an installation did, as its toast says it. */
export function removedInstallationText(account: string, answer: { removed?: number; keptOnGithub?: boolean } | null | undefined): string {
  const removed = answer?.removed ?? 0;
  let text = `${account} removed`;
  if (removed > 0) text += `: ${removed} ${removed === 1 ? "room stopped" : "rooms stopped"} following its repositories`;
  text += ".";
  if (answer?.keptOnGithub) text += " It stays installed on GitHub: another workspace uses the same app.";
  return text;
}

/** The host of an address, for the unreachable-webhook warning; the address itself when it can't be read. */
export function addressHost(address: string): string {
  try {
    return new URL(address).host || address;
  } catch {
    return address;
  }
}
