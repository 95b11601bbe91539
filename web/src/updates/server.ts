import { useEffect, useState } from "react";
import { SERVER_FEATURES, hasFeature, type FeatureHolder } from "../api/features";

type ServerFeature = string;
import { checkServer } from "../api/request";
import { readPref, writePref } from "../lib/preferences";
import { useOptionalWorkspace } from "../workspace/context";

declare const __QV_UPDATE_HOST__: string | undefined;

/** The update server this build belongs to (the same one the host is built with). */
const UPDATE_HOST: string = typeof __QV_UPDATE_HOST__ === "string" ? __QV_UPDATE_HOST__ : "https://updates.quorvane.app";

export const RELEASE_BASE = `${UPDATE_HOST}/quorvane`;
export const selfHostingGuideLink = `${UPDATE_HOST}/docs/self-hosting#upgrading`;
export const SERVER_UPDATE_COMMAND = "docker compose pull && docker compose up -d";
const VERSION_NOTICE_KEY = "quorvane.versionNotice.v1";

const DESKTOP_DOWNLOAD_KINDS: Readonly<Record<string, readonly string[]>> = {
  "darwin-aarch64": ["dmg"],
  "darwin-x86_64": ["dmg"],
  "windows-x86_64": ["setup.exe", "msi"],
  "linux-x86_64": ["AppImage", "deb", "rpm"],
  "linux-aarch64": ["AppImage", "deb", "rpm"],
};

/**
 * A manual download of the app for this platform from the release manifest. The manifest is
 * unsigned, so only an https address counts; anything else is no download. Never throws.
 */
export async function findDesktopDownload(platform: string | null): Promise<{ version: string; url: string } | null> {
  try {
    if (!platform || !DESKTOP_DOWNLOAD_KINDS[platform]) return null;
    const answer = await fetch(`${RELEASE_BASE}/manifest.json`, { cache: "no-store" });
    if (!answer.ok) return null;
    const manifest = (await answer.json()) as {
      components?: { desktop?: { version?: unknown; platforms?: Record<string, Record<string, { url?: unknown }>> } };
    };
    const desktop = manifest?.components?.desktop;
    if (typeof desktop?.version !== "string" || !desktop.version) return null;
    const packages = desktop.platforms?.[platform];
    if (!packages) return null;
    for (const kind of DESKTOP_DOWNLOAD_KINDS[platform]!) {
      const url = packages[kind]?.url;
      if (typeof url === "string" && /^https:\/\//i.test(url)) return { version: desktop.version, url };
    }
    return null;
  } catch {
    return null;
  }
}

export function readVersionNotice(): string | null {
  return readPref(VERSION_NOTICE_KEY);
}

export function writeVersionNotice(key: string): void {
  writePref(VERSION_NOTICE_KEY, key);
}

/** The ids of the optional server features this workspace's server lacks, in table order. */
export function missingFeatures(holder: FeatureHolder | { state?: { workspace?: FeatureHolder } } | null | undefined): ServerFeature[] {
  const target = (holder && "state" in holder && holder.state?.workspace) || (holder as FeatureHolder | null);
  return (Object.keys(SERVER_FEATURES) as ServerFeature[]).filter((id) => !hasFeature(target, id));
}

/** A failed call's sentence; a 404 for a feature the server lacks says the server is out of date. */
export function featureErrorMessage(
  error: unknown,
  workspace: (FeatureHolder & { name?: string }) | { state?: { workspace?: FeatureHolder & { name?: string } } } | null | undefined,
  feature: ServerFeature,
): string {
  const holder = (workspace && "state" in workspace ? workspace.state?.workspace : workspace) as
    | (FeatureHolder & { name?: string })
    | null
    | undefined;
  const status = (error as { status?: unknown } | null)?.status;
  if (status === 404 && !hasFeature(holder, feature)) {
    return `This needs a newer Quorvane server (${holder?.name ?? "your workspace"}'s is out of date).`;
  }
  if (error instanceof Error) return error.message;
  return String(error);
}

const serverVersions = new Map<string, Promise<string | null>>();

/** The server's version: the workspace's when known, else asked once per server address. */
export function useServerVersion(): string | null {
  const ws = useOptionalWorkspace();
  const known = ws?.state.workspace.serverVersion || null;
  const server = ws?.account.server ?? null;
  const [asked, setAsked] = useState<string | null>(null);
  useEffect(() => {
    if (known || !server) return;
    let alive = true;
    let ask = serverVersions.get(server);
    if (!ask) {
      ask = checkServer(server).then(
        (info) => (typeof info.version === "string" ? info.version : null),
        () => null,
      );
      serverVersions.set(server, ask);
    }
    void ask.then((version) => alive && setAsked(version));
    return () => {
      alive = false;
    };
  }, [known, server]);
  return known ?? asked;
}
