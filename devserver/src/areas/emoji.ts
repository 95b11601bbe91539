import { deflateSync } from "node:zlib";
import type { Ctx, Handler } from "../routing.ts";
import { HttpError, noContent } from "../http.ts";
import { parseMultipart } from "../multipart.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import { fileUrl } from "./fileLinks.ts";
import { notFound } from "./util.ts";

/** The workspace's custom emoji: a name and a picture kept in file storage. */
interface CustomEmojiRecord {
  id: string;
  workspaceId: string;
  name: string;
  fileId: string;
  createdBy: string | null;
  createdAt: string;
}

const EMOJI_MAX_BYTES = 262_144;
const NAME = /^[a-z0-9_-]{2,32}$/;
const TYPES = ["image/png", "image/gif", "image/webp", "image/jpeg"];

const lists = new WeakMap<Store, CustomEmojiRecord[]>();

function customEmojiOf(store: Store): CustomEmojiRecord[] {
  let list = lists.get(store);
  if (!list) {
    list = [];
    lists.set(store, list);
  }
  return list;
}

const view = (ctx: Ctx, e: CustomEmojiRecord) => ({ id: e.id, name: e.name, url: fileUrl(ctx, e.fileId), createdBy: e.createdBy, createdAt: e.createdAt });

function listView(ctx: Ctx, workspaceId: string) {
  return customEmojiOf(ctx.app.store)
    .filter((e) => e.workspaceId === workspaceId)
    .sort((a, b) => a.name.localeCompare(b.name))
    .map((e) => view(ctx, e));
}

function announce(ctx: Ctx, workspaceId: string): void {
  ctx.app.hub.publish(workspaceId, { type: "emoji.updated", emoji: listView(ctx, workspaceId) });
}

export function registerEmoji(router: Router<Handler>): void {
  router.get("/api/emoji", (ctx) => listView(ctx, ctx.membership().workspace.id));

  router.post("/api/emoji", async (ctx) => {
    const { member, workspace } = ctx.membership();
    if (!workspace.capabilities.files) throw new HttpError(400, "File storage isn't set up, so custom emoji can't be kept.");
    const parts = parseMultipart(ctx.req.headers["content-type"], await ctx.raw(EMOJI_MAX_BYTES + 64 * 1024));
    const name = parts.find((p) => p.name === "name" && p.filename === null)?.data.toString("utf8").trim() ?? "";
    const file = parts.find((p) => p.name === "file");
    if (!NAME.test(name)) throw new HttpError(400, "Use 2 to 32 lowercase letters, numbers, - or _.");
    if (!file) throw new HttpError(400, "Choose a picture.");
    if (!TYPES.includes(file.contentType)) throw new HttpError(400, "Use a PNG, GIF, WebP or JPEG image.");
    if (file.data.length > EMOJI_MAX_BYTES) throw new HttpError(413, "That image is over 256 KB.");
    const store = ctx.app.store;
    const list = customEmojiOf(store);
    if (list.some((e) => e.workspaceId === workspace.id && e.name === name)) throw new HttpError(409, `There's already a :${name}:.`);
    // eslint-disable-next-line no-control-regex -- control characters are what a file name loses
    const record = store.addFile(workspace.id, member.id, (file.filename || `${name}.png`).replace(/[\u0000-\u001f/\\]/g, "").slice(0, 200), file.contentType, file.data);
    record.emoji = true;
    const emoji: CustomEmojiRecord = { id: store.newId("emo"), workspaceId: workspace.id, name, fileId: record.id, createdBy: member.id, createdAt: store.now() };
    list.push(emoji);
    announce(ctx, workspace.id);
    return view(ctx, emoji);
  });

  router.delete("/api/emoji/:id", (ctx) => {
    const { member, workspace } = ctx.membership();
    const list = customEmojiOf(ctx.app.store);
    const index = list.findIndex((e) => e.id === ctx.params.id && e.workspaceId === workspace.id);
    if (index < 0) throw notFound("emoji");
    if (member.role !== "owner" && list[index]!.createdBy !== member.id) throw new HttpError(403, "Only workspace owners and whoever added it can delete it.");
    list.splice(index, 1);
    announce(ctx, workspace.id);
    return noContent();
  });
}

// ---------------------------------------------------------------------------------------
// Demo pictures: small round badges drawn here, so the demo needs no image files.

function crc32(bytes: Buffer): number {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; k++) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}

function chunk(type: string, data: Buffer): Buffer {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

/** A PNG of a filled circle in one colour on transparency. */
export function badgePng(size: number, [r, g, b]: [number, number, number]): Buffer {
  const rows: Buffer[] = [];
  const c = (size - 1) / 2;
  for (let y = 0; y < size; y++) {
    const row = Buffer.alloc(1 + size * 4);
    for (let x = 0; x < size; x++) {
      const inside = (x - c) ** 2 + (y - c) ** 2 <= (size / 2) ** 2;
      row.set(inside ? [r, g, b, 255] : [0, 0, 0, 0], 1 + x * 4);
    }
    rows.push(row);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 6, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(Buffer.concat(rows))),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

/** Two custom emoji for the demo workspace. */
export function seedCustomEmoji(store: Store, workspaceId: string, authorId: string, at: string): void {
  for (const [name, colour] of [
    ["shipit", [37, 99, 235]],
    ["lgtm", [22, 163, 74]],
  ] as [string, [number, number, number]][]) {
    const data = badgePng(64, colour);
    const file = store.addFile(workspaceId, authorId, `${name}.png`, "image/png", data, at);
    file.emoji = true;
    customEmojiOf(store).push({ id: store.newId("emo"), workspaceId, name, fileId: file.id, createdBy: authorId, createdAt: at });
  }
}
