import type { Ctx, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import { publishMessage, newMessageRecord } from "../messaging.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { ConversationRecord, FileRecord, MemberRecord, MessageRecord } from "../types.ts";
import { fileUrl, signedFilePath } from "./fileLinks.ts";
import { isPrivate, readableFile, visibleFiles, type Listed } from "./fileListing.ts";
import { currentVersion, seedFileSharing, workingLinkCount } from "./fileSharing.ts";

const KIND_GROUPS: Record<string, (f: FileRecord) => boolean> = {
  image: (f) => f.contentType.startsWith("image/"),
  video: (f) => f.contentType.startsWith("video/"),
  audio: (f) => f.contentType.startsWith("audio/"),
  document: (f) => /pdf|word|markdown|csv|spreadsheet|presentation/.test(f.contentType) || /\.(pdf|md|csv|docx?|xlsx?|pptx?|txt)$/i.test(f.name),
  code: (f) => /^text\/|json|javascript|typescript|xml/.test(f.contentType) && !/\.(md|csv|txt)$/i.test(f.name),
};

/** The Attach dialog's kinds of files. */
function categoryOf(file: FileRecord): string {
  const type = file.contentType;
  const ext = /\.([a-z0-9]{1,10})$/i.exec(file.name)?.[1]?.toLowerCase() ?? "";
  if (type.startsWith("image/")) return "image";
  if (type === "application/pdf" || ext === "pdf") return "pdf";
  if (type.startsWith("video/")) return "video";
  if (type.startsWith("audio/")) return "audio";
  if (/csv|spreadsheet|excel/.test(type) || ["csv", "tsv", "xlsx", "xls", "ods"].includes(ext)) return "spreadsheet";
  if (/presentation|powerpoint/.test(type) || ["ppt", "pptx", "key", "odp"].includes(ext)) return "presentation";
  if (/zip|x-tar|gzip|x-7z|x-rar/.test(type) || ["zip", "gz", "tgz", "tar", "rar", "7z"].includes(ext)) return "archive";
  if (/markdown|word/.test(type) || ["md", "doc", "docx", "odt", "rtf", "txt"].includes(ext)) return "document";
  if (type.startsWith("text/") || /json|javascript|typescript|xml/.test(type)) return "code";
  return "other";
}

function fileView(ctx: Ctx, listed: Listed, member: MemberRecord) {
  const { file, message, conversation } = listed;
  const store = ctx.app.store;
  const uploader = store.members.get(file.uploadedBy);
  const mine = file.uploadedBy === member.id || (uploader?.kind === "agent" && uploader.agent?.ownerMemberId === member.id);
  return {
    id: file.id,
    name: file.name,
    contentType: file.contentType,
    size: file.size,
    url: fileUrl(ctx, file.id),
    thumbnailUrl: file.contentType.startsWith("image/") ? fileUrl(ctx, file.id) : null,
    comments: file.commentCount ?? 0,
    version: currentVersion(store, file),
    publicLinks: workingLinkCount(store, file.id),
    uploadedBy: file.uploadedBy,
    createdAt: file.createdAt,
    viewedAt: file.viewedBy?.[member.id] ?? null,
    roomId: conversation?.id ?? null,
    messageId: message?.id ?? null,
    threadRootId: message?.parentId ?? null,
    canShare: conversation ? !isPrivate(conversation) || mine : mine,
    canDelete: file.uploadedBy === member.id || member.role === "owner",
  };
}

const PREVIEW_LINES = 40;
const PREVIEW_MORE_LINES = 400;

function previewKindOf(name: string, type: string): { kind: string; language: string | null } {
  const ext = /\.([a-z0-9]{1,10})$/i.exec(name)?.[1]?.toLowerCase() ?? "";
  if (ext === "md" || type === "text/markdown") return { kind: "markdown", language: null };
  if (ext === "csv") return { kind: "csv", language: null };
  if (ext === "tsv") return { kind: "tsv", language: null };
  if (ext === "diff" || ext === "patch") return { kind: "diff", language: null };
  if (ext === "json") return { kind: "json", language: "json" };
  const languages: Record<string, string> = { ts: "typescript", tsx: "typescript", js: "javascript", py: "python", go: "go", rs: "rust", sh: "shell", sql: "sql", yaml: "yaml", yml: "yaml", html: "html", css: "css" };
  if (languages[ext]) return { kind: "code", language: languages[ext]! };
  return { kind: "text", language: null };
}

/** The Files browser's calls: list, info, preview, views and removal. */
export function registerFileBrowser(router: Router<Handler>): void {
  router.get("/api/files", (ctx) => {
    const { member } = ctx.membership();
    const store = ctx.app.store;
    const q = (ctx.query.get("q") ?? "").trim().toLowerCase();
    const scope = ctx.query.get("scope");
    const roomId = ctx.query.get("roomId");
    const kinds = (ctx.query.get("type") ?? "").split(",").filter(Boolean);
    let all = visibleFiles(store, member);
    const counts = { all: all.length, private: all.filter((l) => l.conversation && isPrivate(l.conversation)).length };
    if (roomId) all = all.filter((l) => l.conversation?.id === roomId);
    if (scope === "rooms") all = all.filter((l) => l.conversation?.kind === "room");
    if (scope === "private") all = all.filter((l) => l.conversation && isPrivate(l.conversation));
    if (ctx.query.get("agents") === "1") all = all.filter((l) => store.members.get(l.file.uploadedBy)?.kind === "agent");
    const uploaderId = ctx.query.get("uploaderId");
    if (uploaderId) all = all.filter((l) => l.file.uploadedBy === uploaderId);
    if (kinds.length) {
      all = all.filter((l) =>
        kinds.some((k) => (k === "other" ? !Object.values(KIND_GROUPS).some((test) => test(l.file)) : KIND_GROUPS[k]?.(l.file))),
      );
    }
    if (q) all = all.filter((l) => l.file.name.toLowerCase().includes(q));
    const owner = ctx.query.get("owner");
    if (owner === "me") all = all.filter((l) => l.file.uploadedBy === member.id);
    if (owner === "others") all = all.filter((l) => l.file.uploadedBy !== member.id);
    const categories: Record<string, number> = {};
    for (const l of all) categories[categoryOf(l.file)] = (categories[categoryOf(l.file)] ?? 0) + 1;
    const category = ctx.query.get("category");
    if (category) all = all.filter((l) => categoryOf(l.file) === category);
    const sort = ctx.query.get("sort") ?? "newest";
    const viewed = (l: Listed) => l.file.viewedBy?.[member.id] ?? "";
    all.sort((a, b) =>
      sort === "name"
        ? a.file.name.localeCompare(b.file.name)
        : sort === "size"
          ? b.file.size - a.file.size
          : sort === "viewed"
            ? viewed(b).localeCompare(viewed(a)) || b.file.createdAt.localeCompare(a.file.createdAt)
            : b.file.createdAt.localeCompare(a.file.createdAt),
    );
    const limit = Math.min(200, Math.max(1, Number(ctx.query.get("limit")) || 50));
    const start = Math.max(0, Number(ctx.query.get("cursor")) || 0);
    const page = all.slice(start, start + limit);
    return { files: page.map((l) => fileView(ctx, l, member)), next: start + limit < all.length ? String(start + limit) : null, counts, categories };
  });

  const readable = readableFile;

  router.get("/api/files/:fileId/info", (ctx) => {
    const { member, listed } = readable(ctx);
    return { file: fileView(ctx, listed, member) };
  });

  router.get("/api/files/:fileId/preview", (ctx) => {
    const { listed } = readable(ctx);
    const { file } = listed;
    const { kind, language } = previewKindOf(file.name, file.contentType);
    if (file.size === 0) return { kind, language, text: null, reason: "empty", truncated: false };
    const text = file.data.toString("utf8");
    if (text.slice(0, 8000).includes("\u0000")) return { kind, language, text: null, reason: "binary", truncated: false };
    const lines = text.split("\n");
    const keep = ctx.query.get("more") === "1" ? PREVIEW_MORE_LINES : PREVIEW_LINES;
    return { kind, language, text: lines.slice(0, keep).join("\n"), truncated: lines.length > keep };
  });

  router.post("/api/files/:fileId/view", (ctx) => {
    const { member, listed } = readable(ctx);
    listed.file.viewedBy = { ...(listed.file.viewedBy ?? {}), [member.id]: ctx.app.store.now() };
    return {};
  });

  router.delete("/api/files/:fileId", (ctx) => {
    const { member, listed } = readable(ctx);
    const store = ctx.app.store;
    if (listed.file.uploadedBy !== member.id && member.role !== "owner") throw new HttpError(403, "Only whoever shared it, or a workspace owner, can delete this file.");
    store.files.delete(listed.file.id);
    for (const message of store.messages.values()) {
      if (!message.attachments.some((a) => a.id === listed.file.id)) continue;
      message.attachments = message.attachments.filter((a) => a.id !== listed.file.id);
      publishMessage(ctx.app, "message.updated", message);
    }
    ctx.app.hub.publish(member.workspaceId, { type: "file.removed", fileId: listed.file.id });
    return {};
  });
}

/** A small two-page PDF written out by hand, with its cross-reference table. */
function demoPdf(title: string): Buffer {
  const pageText = (n: number) => `BT /F1 28 Tf 72 700 Td (${title}) Tj ET BT /F1 18 Tf 72 650 Td (Page ${n} of 2) Tj ET`;
  const objects = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 7 0 R >> >> >>",
    `<< /Length ${pageText(1).length} >>\nstream\n${pageText(1)}\nendstream`,
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Resources << /Font << /F1 7 0 R >> >> >>",
    `<< /Length ${pageText(2).length} >>\nstream\n${pageText(2)}\nendstream`,
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  ];
  let out = "%PDF-1.4\n";
  const offsets: number[] = [];
  objects.forEach((body, i) => {
    offsets.push(Buffer.byteLength(out));
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = Buffer.byteLength(out);
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) out += `${String(offset).padStart(10, "0")} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, "latin1");
}

const HOSTILE_HTML = `<!doctype html>
<html><head><title>Quarterly numbers</title>
<link rel="stylesheet" href="OUTSIDE/style.css">
<script>fetch("OUTSIDE/script-ran"); window.top.location = "OUTSIDE/escaped";</script>
</head><body>
<h1>Quarterly numbers</h1>
<p>Revenue grew <b>12%</b> on the quarter.</p>
<img src="OUTSIDE/pixel.png" alt="">
<form action="OUTSIDE/form"><button>Claim your prize</button></form>
<a href="OUTSIDE/link">Read more</a>
</body></html>
`;

/** The demo's files: one of every viewer kind, shared in #ops and in a direct message. */
function seedFiles(store: Store, demo: { workspaceId: string; room: ConversationRecord; dm: ConversationRecord; by: MemberRecord; at: string; outside?: string }) {
  const outside = demo.outside ?? "https://stats.example.net";
  const make = (name: string, contentType: string, data: Buffer) => {
    const record: FileRecord = { id: store.newId("file"), workspaceId: demo.workspaceId, name, contentType, size: data.length, data, createdAt: demo.at, uploadedBy: demo.by.id };
    store.files.set(record.id, record);
    return { id: record.id, name, contentType, size: data.length, url: signedFilePath(record.id), version: 1, comments: 0 };
  };
  const csv = ["service,p95_ms,status", "sync,182,healthy", "uploads,640,degraded", 'search,95,"ok, after the fix"', "mail,1210,error"].join("\n");
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="120" height="80"><rect width="120" height="80" rx="12" fill="#c6e84b"/><text x="60" y="48" text-anchor="middle" font-size="18">ops</text></svg>`;
  const zip = Buffer.from("504b0506000000000000000000000000000000000000", "hex");
  const files = [
    make("roadmap.pdf", "application/pdf", demoPdf("Harbor roadmap")),
    make("latency.csv", "text/csv", Buffer.from(csv)),
    make("runbook.md", "text/markdown", Buffer.from("# Runbook\n\n1. Check **sync**.\n2. Roll back when errors pass 2%.\n")),
    make("retry.ts", "text/plain", Buffer.from("export function backoff(attempt: number): number {\n  // Doubles from 1 s up to 30 s.\n  return Math.min(30_000, 1000 * 2 ** attempt);\n}\n")),
    make("logo.svg", "image/svg+xml", Buffer.from(svg)),
    make("assets.zip", "application/zip", zip),
    make("quarterly.html", "text/html", Buffer.from(HOSTILE_HTML.replaceAll("OUTSIDE", outside))),
  ];
  return { files, plan: make("plan.md", "text/markdown", Buffer.from("# Private plan\n\nOnly for the two of us.\n")) };
}

/** Posts the demo files: most in a room, one in a private direct message. */
export function seedDemoFiles(
  store: Store,
  demo: { workspaceId: string; room: ConversationRecord; dm: ConversationRecord; by: MemberRecord; at: string; agent?: MemberRecord; commenter?: MemberRecord },
) {
  const { files, plan } = seedFiles(store, demo);
  const post = (room: ConversationRecord, body: string, attachments: MessageRecord["attachments"], minutes: number) => {
    const message = newMessageRecord(store, {
      workspaceId: demo.workspaceId,
      roomId: room.id,
      authorMemberId: demo.by.id,
      body,
      createdAt: new Date(Date.parse(demo.at) + minutes * 60_000).toISOString(),
      attachments,
    });
    store.messages.set(message.id, message);
    for (const id of room.memberIds) room.lastReadAt[id] = message.createdAt;
  };
  post(demo.room, "Files for Thursday's review.", files, 30);
  post(demo.dm, "The plan, just between us.", [plan], 31);
  const roadmap = store.files.get(files[0]!.id);
  if (roadmap && demo.agent && demo.commenter) {
    seedFileSharing(store, { file: roadmap, roomId: demo.room.id, by: demo.by, agent: demo.agent, commenter: demo.commenter, at: new Date(Date.parse(demo.at) + 40 * 60_000).toISOString() });
  }
}
