import type { Ctx, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import { newMessageRecord, publishMessage } from "../messaging.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { ConversationRecord, MemberRecord, MessageRecord, WorkspaceRecord } from "../types.ts";
import { signedFilePath } from "./fileLinks.ts";
import { addSettingsView, servicesOf, workspaceSettingsView } from "./workspaceServices.ts";

/**
 * Clip transcripts and the workspace's speech-to-text provider. Nothing outside is contacted: with a
 * provider set, a clip gets a canned transcript a moment later (by "message.updated"); the key is
 * held in memory and never answered back, and the address is never fetched.
 */

const PROVIDERS: Record<string, string> = { openai: "gpt-4o-mini-transcribe", groq: "whisper-large-v3-turbo", deepgram: "nova-3", assemblyai: "" };
const CANNED_TRANSCRIPT = "Here's the short update I promised: the sync fix is in, and I'll check the numbers tomorrow.";

interface Provider {
  provider: string;
  apiKey: string;
  model: string;
  language: string;
  mode: "fallback" | "always";
  baseUrl: string;
}

const providers = new WeakMap<Store, Map<string, Provider>>();

function providersOf(store: Store): Map<string, Provider> {
  let map = providers.get(store);
  if (!map) {
    map = new Map();
    providers.set(store, map);
  }
  return map;
}

addSettingsView((store, workspaceId) => {
  const p = providersOf(store).get(workspaceId);
  return {
    transcription: p ? { provider: p.provider, keySet: Boolean(p.apiKey), model: p.model, language: p.language, mode: p.mode, baseUrl: p.baseUrl } : null,
  };
});

function publishCapabilities(ctx: Ctx, workspace: WorkspaceRecord) {
  const p = providersOf(ctx.app.store).get(workspace.id);
  workspace.capabilities.transcription = p ? p.mode : "off";
  ctx.app.hub.publish(workspace.id, { type: "workspace.updated", workspace: ctx.app.store.workspaceView(workspace) });
}

/** The message carrying a file as a clip, in the caller's workspace. */
function clipMessage(ctx: Ctx, fileId: string) {
  const { workspace, member } = ctx.membership();
  const file = ctx.app.store.files.get(fileId);
  if (!file || file.workspaceId !== workspace.id) throw new HttpError(404, "That file isn't here any more.");
  for (const message of ctx.app.store.messages.values()) {
    if (message.workspaceId !== workspace.id || message.deleted) continue;
    const item = message.attachments.find((a) => a.id === fileId) as (MessageRecord["attachments"][number] & { clip?: Record<string, unknown> }) | undefined;
    if (item?.clip) {
      const conversation = ctx.app.store.conversations.get(message.roomId);
      if (!conversation || !ctx.app.store.canRead(conversation, member)) break;
      return { workspace, member, file, message, clip: item.clip };
    }
  }
  throw new HttpError(404, "That file isn't a clip.");
}

const text = (body: Record<string, unknown>, field: string) => (typeof body[field] === "string" ? (body[field] as string).trim() : "");

function requireOwner(ctx: Ctx) {
  const membership = ctx.membership();
  if (membership.member.role !== "owner") throw new HttpError(403, "Only owners of the workspace can do that.");
  return membership;
}

export function registerTranscription(router: Router<Handler>): void {
  router.post("/api/files/:fileId/transcribe", (ctx) => {
    const { workspace, message, clip } = clipMessage(ctx, ctx.params.fileId!);
    const provider = providersOf(ctx.app.store).get(workspace.id);
    if (!provider) throw new HttpError(409, "transcription.off: this workspace has no speech-to-text provider.");
    if (typeof clip.transcript === "string" && clip.transcript) return {};
    clip.transcriptStatus = "pending";
    publishMessage(ctx.app, "message.updated", message);
    const app = ctx.app;
    setTimeout(() => {
      clip.transcript = CANNED_TRANSCRIPT;
      clip.transcriptStatus = "done";
      clip.transcriptEngine = `${provider.provider}:${provider.model || PROVIDERS[provider.provider] || "default"}`;
      clip.transcriptBy = null;
      publishMessage(app, "message.updated", message);
    }, 150);
    return {};
  });

  router.put("/api/files/:fileId/transcript", async (ctx) => {
    const { member, file, message, clip } = clipMessage(ctx, ctx.params.fileId!);
    if (file.uploadedBy !== member.id) throw new HttpError(403, "Only whoever sent the clip can set its transcript.");
    const body = await ctx.json();
    const words = text(body, "text");
    const engine = text(body, "engine").slice(0, 80);
    if (!words) throw new HttpError(400, "The transcript is empty.");
    clip.transcript = words.slice(0, 20_000);
    clip.transcriptStatus = "done";
    clip.transcriptEngine = engine || "typed";
    clip.transcriptBy = member.id;
    publishMessage(ctx.app, "message.updated", message);
    return {};
  });

  router.put("/api/workspace/settings/transcription", async (ctx) => {
    const { workspace } = requireOwner(ctx);
    const state = servicesOf(ctx.app.store);
    if (!state.hasSecretKey) throw new HttpError(409, "settings.no_secret_key: the server has no secret key, so it can't store credentials.");
    const body = await ctx.json();
    const provider = text(body, "provider");
    if (!(provider in PROVIDERS)) throw new HttpError(400, "Choose a speech-to-text provider.");
    const saved = providersOf(ctx.app.store).get(workspace.id);
    const typed = text(body, "apiKey");
    const apiKey = typed || (saved?.provider === provider ? saved.apiKey : "");
    if (apiKey.length < 8) throw new HttpError(400, "Enter the provider's API key.");
    if (apiKey.startsWith("bad")) throw new HttpError(400, `transcription.key_refused: ${provider} refused that key.`);
    const baseUrl = text(body, "baseUrl");
    if (baseUrl && !/^https:\/\/|^http:\/\/(localhost|127\.0\.0\.1)(:\d+)?(\/|$)/.test(baseUrl)) {
      throw new HttpError(400, "The API address must start with https:// (http only on localhost).");
    }
    providersOf(ctx.app.store).set(workspace.id, {
      provider,
      apiKey,
      model: text(body, "model"),
      language: text(body, "language"),
      mode: body.mode === "always" ? "always" : "fallback",
      baseUrl,
    });
    state.saves.push({ kind: "transcription", fields: Object.keys(body).sort() });
    publishCapabilities(ctx, workspace);
    return workspaceSettingsView(ctx.app.store, workspace.id);
  });

  router.delete("/api/workspace/settings/transcription", (ctx) => {
    const { workspace } = requireOwner(ctx);
    providersOf(ctx.app.store).delete(workspace.id);
    publishCapabilities(ctx, workspace);
    return workspaceSettingsView(ctx.app.store, workspace.id);
  });

  router.post("/api/workspace/settings/transcription/test", (ctx) => {
    const { workspace } = requireOwner(ctx);
    if (!providersOf(ctx.app.store).has(workspace.id)) throw new HttpError(409, "No speech-to-text provider is set up.");
    return {};
  });
}

/** Test control: a provider for the workspace of the caller (or none). */
export function registerTranscriptionTestControls(router: Router<Handler>): void {
  router.put("/api/_test/transcription", async (ctx) => {
    const body = await ctx.json();
    const wanted = typeof body.workspaceId === "string" ? [ctx.app.store.workspaces.get(body.workspaceId)] : [...ctx.app.store.workspaces.values()];
    const workspaces = wanted.filter((w): w is WorkspaceRecord => Boolean(w));
    if (workspaces.length === 0) throw new HttpError(404, "No such workspace.");
    for (const workspace of workspaces) {
      if (body.provider) {
        providersOf(ctx.app.store).set(workspace.id, { provider: String(body.provider), apiKey: "sk-test-key", model: "", language: "", mode: "fallback", baseUrl: "" });
      } else providersOf(ctx.app.store).delete(workspace.id);
      workspace.capabilities.transcription = body.provider ? "fallback" : "off";
      ctx.app.hub.publish(workspace.id, { type: "workspace.updated", workspace: ctx.app.store.workspaceView(workspace) });
    }
    return { transcription: body.provider ? "fallback" : "off" };
  });
}

/** A short silent WAV, enough for a clip that plays. */
function silentWav(seconds: number, rate = 8000): Buffer {
  const n = Math.round(seconds * rate);
  const out = Buffer.alloc(44 + 2 * n);
  out.write("RIFF", 0);
  out.writeUInt32LE(36 + 2 * n, 4);
  out.write("WAVEfmt ", 8);
  out.writeUInt32LE(16, 16);
  out.writeUInt16LE(1, 20);
  out.writeUInt16LE(1, 22);
  out.writeUInt32LE(rate, 24);
  out.writeUInt32LE(rate * 2, 28);
  out.writeUInt16LE(2, 32);
  out.writeUInt16LE(16, 34);
  out.write("data", 36);
  out.writeUInt32LE(2 * n, 40);
  return out;
}

const DEMO_WAVE = [12, 30, 54, 70, 48, 36, 80, 92, 66, 40, 28, 60, 74, 88, 100, 72, 50, 34, 22, 46, 64, 82, 58, 38, 26, 44, 68, 90, 76, 52, 30, 18];

/** Two voice clips in a chat: one transcribed on the sender's computer, one without a transcript. */
export function seedClips(store: Store, demo: { workspaceId: string; chat: ConversationRecord; by: MemberRecord; at: string }): void {
  const post = (minutes: number, seconds: number, clip: Record<string, unknown>) => {
    const file = store.addFile(demo.workspaceId, demo.by.id, `Voice message ${minutes}.wav`, "audio/wav", silentWav(seconds), demo.at);
    const message = newMessageRecord(store, {
      workspaceId: demo.workspaceId,
      roomId: demo.chat.id,
      authorMemberId: demo.by.id,
      body: "",
      createdAt: new Date(Date.parse(demo.at) + minutes * 60_000).toISOString(),
      attachments: [
        {
          id: file.id,
          name: file.name,
          contentType: file.contentType,
          size: file.size,
          url: signedFilePath(file.id),
          version: 1,
          comments: 0,
          clip: { kind: "audio_clip", durationMs: seconds * 1000, waveform: [...DEMO_WAVE, ...DEMO_WAVE].slice(0, 64), posterUrl: null, ...clip },
        } as MessageRecord["attachments"][number],
      ],
    });
    store.messages.set(message.id, message);
    // Demo history reads as read.
    for (const id of demo.chat.memberIds) if ((demo.chat.lastReadAt[id] ?? "") < message.createdAt) demo.chat.lastReadAt[id] = message.createdAt;
  };
  post(40, 4, { transcript: "Quick one: can you look at the flaky upload test before Thursday?", transcriptStatus: "done", transcriptEngine: "whisper.cpp:base", transcriptBy: demo.by.id });
  post(41, 3, { transcript: null });
}
