import { createHmac, randomBytes, timingSafeEqual } from "node:crypto";
import type { Ctx } from "../routing.ts";

/* A file's signed address: whoever was given it may read the file without a token. */

const secret = randomBytes(32);

export const signature = (fileId: string) => createHmac("sha256", secret).update(fileId).digest("base64url");

export function validSignature(fileId: string, given: string | null): boolean {
  if (!given) return false;
  const expected = Buffer.from(signature(fileId));
  const actual = Buffer.from(given);
  return actual.length === expected.length && timingSafeEqual(actual, expected);
}

/**
 * A file's address as the interface uses it directly (as an image source, with
 * no token): absolute, and signed so that only people who were given it can read it.
 */
export function fileUrl(ctx: Ctx, fileId: string): string {
  const host = ctx.req.headers.host ?? "127.0.0.1";
  return `http://${host}${signedFilePath(fileId)}`;
}

/** A file's signed path on this server; the demo workspace's files are stored with it. */
export function signedFilePath(fileId: string): string {
  return `/api/files/${encodeURIComponent(fileId)}?sig=${signature(fileId)}`;
}
