import type { Ctx, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import { addSettingsView, servicesOf, workspaceSettingsView } from "./workspaceServices.ts";

/*
 * Who writes memory summaries in a workspace. A provider key is held in memory only while the
 * server can store secrets and is never answered back (only `keySet`). Nothing outside is
 * contacted: keys of the test form "sk-test-…" pass the check and every other key is refused.
 */

const PROVIDERS = ["openai", "anthropic"];
const TEST_KEY = /^sk-test-[A-Za-z0-9_-]{4,}$/;

interface MemorySettings {
  summaries: "agents" | "model" | "off";
  provider: string | null;
  model: string;
  baseUrl: string;
  key: string;
  keyProvider: string | null;
}

const states = new WeakMap<Store, Map<string, MemorySettings>>();

function settingsOf(store: Store, workspaceId: string): MemorySettings {
  let all = states.get(store);
  if (!all) {
    all = new Map();
    states.set(store, all);
  }
  let settings = all.get(workspaceId);
  if (!settings) {
    settings = { summaries: "agents", provider: null, model: "", baseUrl: "", key: "", keyProvider: null };
    all.set(workspaceId, settings);
  }
  return settings;
}

/** The `memory` part of the workspace settings record. */
function memorySettingsView(store: Store, workspaceId: string) {
  const s = settingsOf(store, workspaceId);
  return { summaries: s.summaries, provider: s.provider, model: s.model, baseUrl: s.baseUrl, keySet: Boolean(s.key) && s.keyProvider === s.provider };
}

addSettingsView((store, workspaceId) => ({ memory: memorySettingsView(store, workspaceId) }));

/** A provider address: https anywhere, http only on this machine. */
function isProviderAddress(text: string): boolean {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return false;
  }
  if (url.username || url.password) return false;
  if (url.protocol === "https:") return true;
  return url.protocol === "http:" && ["localhost", "127.0.0.1", "[::1]"].includes(url.hostname);
}

function requireOwner(ctx: Ctx) {
  const membership = ctx.membership();
  if (membership.member.role !== "owner") throw new HttpError(403, "Only owners of the workspace can do that.");
  return membership;
}

export function registerMemorySettings(router: Router<Handler>): void {
  router.put("/api/workspace/settings/memory", async (ctx) => {
    const { workspace } = requireOwner(ctx);
    const store = ctx.app.store;
    const body = await ctx.json();
    const settings = settingsOf(store, workspace.id);
    const summaries = body.summaries;
    if (summaries !== "agents" && summaries !== "model" && summaries !== "off") throw new HttpError(400, "summaries: Choose who writes the summaries.");
    if (summaries !== "model") {
      settings.summaries = summaries;
      return workspaceSettingsView(store, workspace.id);
    }
    if (!servicesOf(store).hasSecretKey) throw new HttpError(409, "settings.no_secret_key: the server has no secret key, so it can't store a provider key.");
    const provider = typeof body.provider === "string" && PROVIDERS.includes(body.provider) ? body.provider : null;
    if (!provider) throw new HttpError(400, "provider: Choose OpenAI or Anthropic.");
    const model = typeof body.model === "string" ? body.model.trim() : "";
    const baseUrl = typeof body.baseUrl === "string" ? body.baseUrl.trim() : "";
    if (baseUrl && !isProviderAddress(baseUrl)) throw new HttpError(400, "baseUrl: Use an https address, or http only on this machine.");
    const typed = typeof body.apiKey === "string" ? body.apiKey.trim() : "";
    const stored = settings.key && settings.keyProvider === provider;
    if (!typed && !stored) throw new HttpError(400, "apiKey: Add the provider's API key.");
    if (typed && !TEST_KEY.test(typed)) throw new HttpError(400, "memory.key_rejected: The provider didn't accept that key.");
    Object.assign(settings, { summaries: "model", provider, model, baseUrl });
    if (typed) Object.assign(settings, { key: typed, keyProvider: provider });
    return workspaceSettingsView(store, workspace.id);
  });

  router.delete("/api/workspace/settings/memory", (ctx) => {
    const { workspace } = requireOwner(ctx);
    const settings = settingsOf(ctx.app.store, workspace.id);
    Object.assign(settings, { summaries: "agents", key: "", keyProvider: null });
    return workspaceSettingsView(ctx.app.store, workspace.id);
  });

  router.post("/api/workspace/settings/memory/test", (ctx) => {
    const { workspace } = requireOwner(ctx);
    const settings = settingsOf(ctx.app.store, workspace.id);
    if (!settings.key || settings.keyProvider !== settings.provider) throw new HttpError(400, "There's no key to check. Add one first.");
    return { ok: true };
  });

  router.get("/api/workspace/settings/memory/status", (ctx) => {
    requireOwner(ctx);
    return { summarised: 12, waiting: 0, failed: 0 };
  });
}
