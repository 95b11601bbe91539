import type { Ctx, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import { postMessage } from "../messaging.ts";
import { parseMultipart, type Part } from "../multipart.ts";
import type { Router } from "../router.ts";
import type { Attachment, FileRecord, MessageRecord } from "../types.ts";
import { readableConversation } from "./conversationAccess.ts";
import { fileUrl, validSignature } from "./fileLinks.ts";
import { notFound } from "./util.ts";

/** Room for the multipart framing around the files themselves. */
const FORM_OVERHEAD = 256 * 1024;
/** Types a browser may show in place; everything else downloads. */
const INLINE_TYPES = /^(image\/(png|jpeg|gif|webp)|audio\/|video\/|application\/pdf$)/;

function safeName(name: string | null, fallback: string): string {
  // eslint-disable-next-line no-control-regex -- control characters are what a file name loses
  const cleaned = (name ?? "").replace(/[\u0000-\u001f/\\]/g, "").trim().slice(0, 200);
  return cleaned || fallback;
}

function attachmentFor(ctx: Ctx, file: FileRecord): Attachment {
  return {
    id: file.id,
    name: file.name,
    contentType: file.contentType,
    size: file.size,
    url: fileUrl(ctx, file.id),
    version: 1,
    comments: 0,
  };
}

function readClipMeta(part: Part | undefined): Record<string, unknown> | null {
  if (!part) return null;
  try {
    const meta = JSON.parse(part.data.toString("utf8")) as Record<string, unknown>;
    if (meta.kind !== "audio_clip" && meta.kind !== "video_clip") return null;
    return {
      kind: meta.kind,
      durationMs: typeof meta.durationMs === "number" ? meta.durationMs : 0,
      waveform: Array.isArray(meta.waveform) ? meta.waveform.filter((n) => typeof n === "number").slice(0, 64) : [],
      transcript: typeof meta.transcript === "string" ? meta.transcript : null,
    };
  } catch {
    throw new HttpError(400, "The clip's details aren't valid JSON.");
  }
}

/** Uploads into conversations, and reading files back. */
export function registerFiles(router: Router<Handler>): void {
  const upload = (asClip: boolean) => async (ctx: Ctx) => {
    const { member, workspace, conversation } = readableConversation(ctx, ctx.params.roomId!);
    const store = ctx.app.store;
    if (!store.canPost(conversation, member)) throw new HttpError(403, "You can't post in this conversation.");
    const limit = workspace.capabilities.maxUploadBytes;
    const parts = parseMultipart(ctx.req.headers["content-type"], await ctx.raw(limit + FORM_OVERHEAD));
    const field = (name: string) => parts.find((p) => p.name === name && p.filename === null)?.data.toString("utf8");
    const uploads = parts.filter((p) => p.name === "file");
    const shared = (field("fileIds") ?? "").split(",").filter(Boolean);
    if (uploads.length === 0 && shared.length === 0) throw new HttpError(400, "Choose a file to send.");
    if (uploads.some((p) => p.data.length > limit)) throw new HttpError(413, "That's bigger than this server accepts.");

    let parent: MessageRecord | null = null;
    const parentId = field("parentId");
    if (parentId) {
      parent = store.messages.get(parentId) ?? null;
      if (!parent || parent.roomId !== conversation.id || parent.parentId !== null) {
        throw new HttpError(400, "That thread isn't in this conversation.");
      }
    }

    const attachments: Attachment[] = [];
    for (const id of shared) {
      const file = store.files.get(id);
      if (!file || file.workspaceId !== workspace.id) throw notFound("file");
      attachments.push(attachmentFor(ctx, file));
    }
    const clip = asClip ? readClipMeta(parts.find((p) => p.name === "clip")) : null;
    if (asClip && (!clip || uploads.length !== 1)) throw new HttpError(400, "Send one recorded clip with its details.");
    for (const part of uploads) {
      const file: FileRecord = {
        id: store.newId("file"),
        workspaceId: workspace.id,
        name: safeName(part.filename, "file"),
        contentType: part.contentType,
        size: part.data.length,
        data: part.data,
        createdAt: new Date().toISOString(),
        uploadedBy: member.id,
      };
      store.files.set(file.id, file);
      attachments.push(attachmentFor(ctx, file));
    }
    if (clip) {
      const poster = parts.find((p) => p.name === "poster");
      let posterUrl: string | null = null;
      if (poster) {
        const file: FileRecord = {
          id: store.newId("file"),
          workspaceId: workspace.id,
          name: "poster.jpg",
          contentType: poster.contentType,
          size: poster.data.length,
          data: poster.data,
          createdAt: new Date().toISOString(),
          uploadedBy: member.id,
        };
        store.files.set(file.id, file);
        posterUrl = fileUrl(ctx, file.id);
      }
      Object.assign(attachments[attachments.length - 1]!, { clip: { ...clip, posterUrl } });
    }
    const message = postMessage(ctx.app, conversation, member, field("body") ?? "", parent, attachments);
    return { message: store.messageView(message) };
  };
  router.post("/api/rooms/:roomId/files", upload(false));
  router.post("/api/rooms/:roomId/clips", upload(true));

  router.get("/api/files/:fileId", (ctx) => {
    const file = ctx.app.store.files.get(ctx.params.fileId!);
    const signed = validSignature(ctx.params.fileId!, ctx.query.get("sig"));
    if (!file) throw notFound("file");
    if (!signed) {
      const { workspace } = ctx.membership();
      if (workspace.id !== file.workspaceId) throw notFound("file");
    }
    const inline = INLINE_TYPES.test(file.contentType) && ctx.query.get("download") !== "1";
    ctx.res.writeHead(200, {
      "Content-Type": file.contentType,
      "Content-Length": file.size,
      "Content-Disposition": `${inline ? "inline" : "attachment"}; filename*=UTF-8''${encodeURIComponent(file.name)}`,
      // Uploaded content never runs as a page of this origin.
      "Content-Security-Policy": "sandbox; default-src 'none'; img-src 'self'; media-src 'self'",
      "X-Content-Type-Options": "nosniff",
      "Cache-Control": "private, max-age=3600",
    });
    ctx.res.end(file.data);
  });
}
