/** Names for uploaded files and blobs. */

const EXTENSIONS: Record<string, string> = {
  png: "png",
  jpeg: "jpg",
  jpg: "jpg",
  gif: "gif",
  webp: "webp",
  heic: "heic",
  "svg+xml": "svg",
  svg: "svg",
  pdf: "pdf",
  plain: "txt",
  mpeg: "mp3",
  mp3: "mp3",
  webm: "webm",
  mp4: "mp4",
};

/**
 * A file's own name (trimmed) when it has one; otherwise "image." or "file."
 * with an extension from its content type, or just "image" / "file".
 */
export function fileNameFor(file: Blob & { name?: string }): string {
  const own = typeof file.name === "string" ? file.name.trim() : "";
  if (own) return own;
  const type = (file.type || "").toLowerCase().split(";")[0]!.trim();
  const stem = type.startsWith("image/") ? "image" : "file";
  const subtype = type.includes("/") ? type.slice(type.indexOf("/") + 1) : "";
  if (!subtype) return stem;
  const extension = EXTENSIONS[subtype] ?? subtype.replace(/[^a-z0-9]/g, "").slice(0, 8);
  return extension ? `${stem}.${extension}` : stem;
}
