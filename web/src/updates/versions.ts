/** Version texts of the app and the server, and how they compare. */

/** The interface's own copy of the app version; a test holds it equal to the host's. */
export const APP_VERSION = "0.6.9";

interface ParsedVersion {
  core: [number, number, number];
  pre: string;
}

const VERSION = /^v?(\d+)\.(\d+)\.(\d+)(?:-([0-9A-Za-z.-]+))?(?:\+[0-9A-Za-z.-]+)?$/;

function parseVersion(text: string | null | undefined): ParsedVersion | null {
  if (typeof text !== "string") return null;
  const match = VERSION.exec(text.trim());
  if (!match) return null;
  return { core: [Number(match[1]), Number(match[2]), Number(match[3])], pre: match[4] ?? "" };
}

// Built when first needed: the engine's first collator takes milliseconds to build, and a start
// that compares no prerelease tags should not wait for it.
let preOrder: Intl.Collator | null = null;

export function compareVersions(a: string | null | undefined, b: string | null | undefined): number {
  const left = parseVersion(a);
  const right = parseVersion(b);
  if (!left || !right) return 0;
  for (let i = 0; i < 3; i++) {
    const difference = left.core[i]! - right.core[i]!;
    if (difference !== 0) return difference;
  }
  if (left.pre === right.pre) return 0;
  if (!left.pre) return 1;
  if (!right.pre) return -1;
  preOrder ??= new Intl.Collator("en", { numeric: true });
  return preOrder.compare(left.pre, right.pre);
}

type StepSize = "major" | "minor" | "patch";

function versionStepSize(a: string, b: string): StepSize {
  const left = parseVersion(a);
  const right = parseVersion(b);
  if (left && right) {
    if (left.core[0] !== right.core[0]) return "major";
    if (left.core[1] !== right.core[1]) return "minor";
  }
  return "patch";
}

export type VersionComparison =
  | { relation: "unknown" | "same" }
  | { relation: "app-older" | "app-newer"; size: StepSize; app: string; server: string };

export function compareAppAndServer(app: string | null | undefined, server: string | null | undefined): VersionComparison {
  if (!parseVersion(app) || !parseVersion(server)) return { relation: "unknown" };
  const order = compareVersions(app, server);
  if (order === 0) return { relation: "same" };
  return {
    relation: order < 0 ? "app-older" : "app-newer",
    size: versionStepSize(app!, server!),
    app: app!,
    server: server!,
  };
}

/** A server known to be as new as this app or newer: a feature it lacks is turned off there, not yet to come. */
export function serverIsCurrent(server: string | null | undefined): boolean {
  const relation = compareAppAndServer(APP_VERSION, server).relation;
  return relation === "same" || relation === "app-older";
}

export function isPatchDifference(result: VersionComparison): boolean {
  return (result.relation === "app-older" || result.relation === "app-newer") && result.size === "patch";
}

/** "<relation>:<app>:<server>", an unknown relation read as "app-newer" and a missing server as "old". */
export function noticeKey(result: VersionComparison, app: string, server: string | null | undefined): string {
  const relation = result.relation === "unknown" ? "app-newer" : result.relation;
  return `${relation}:${app}:${server || "old"}`;
}
