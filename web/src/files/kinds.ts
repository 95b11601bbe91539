/* How a file is classified: how it is shown, its icon and filter, and its in-message preview. */
import type { IconName } from "../ui";

export interface KindInput {
  name?: string | null;
  contentType?: string | null;
  clip?: { kind?: string } | null;
}

export type ViewerKind = "audio" | "video" | "svg" | "image" | "pdf" | "markdown" | "csv" | "text" | "none";
export type FileKind = "image" | "video" | "audio" | "pdf" | "sheet" | "slides" | "doc" | "code" | "zip" | "file";

export const FILE_KINDS: Record<FileKind, { icon: IconName; label: string }> = {
  image: { icon: "image", label: "Image" },
  video: { icon: "video", label: "Video" },
  audio: { icon: "music", label: "Audio" },
  pdf: { icon: "file-type", label: "PDF" },
  sheet: { icon: "sheet", label: "Sheet" },
  slides: { icon: "presentation", label: "Slides" },
  doc: { icon: "file-text", label: "Doc" },
  code: { icon: "file-code-2", label: "Code" },
  zip: { icon: "file-archive", label: "Archive" },
  file: { icon: "file", label: "File" },
};

/** The 1 to 10 letters or digits after the last dot, lower-cased. */
export function extensionOf(name: string | null | undefined): string {
  return /\.([A-Za-z0-9]{1,10})$/.exec(name ?? "")?.[1]?.toLowerCase() ?? "";
}

function baseType(contentType: string | null | undefined): string {
  return (contentType ?? "").split(";")[0]!.trim().toLowerCase();
}

const generic = (type: string) => type === "" || type === "application/octet-stream";

const IMAGE_TYPES = new Set(["image/png", "image/jpeg", "image/jpg", "image/gif", "image/webp", "image/avif", "image/bmp"]);
const IMAGE_EXT = new Set(["png", "jpg", "jpeg", "gif", "webp", "avif", "bmp"]);
const VIDEO_EXT = new Set(["mp4", "m4v", "mov", "webm"]);
const AUDIO_EXT = new Set(["mp3", "m4a", "aac", "wav", "ogg", "oga", "opus", "flac"]);
const TEXT_TYPES = new Set([
  "application/json", "application/ld+json", "application/xml", "application/javascript", "application/x-javascript",
  "application/typescript", "application/x-sh", "application/x-yaml", "application/yaml", "application/toml", "application/sql",
]);
const TEXT_EXT = new Set(
  ("txt log json jsonl yaml yml toml ini conf cfg env xml html htm css scss less js jsx mjs cjs ts tsx py rb go rs swift kt kts " +
    "java scala c h cc cpp hpp cs php sh bash zsh fish ps1 sql lua r dart vue svelte graphql proto tf gradle diff patch").split(" "),
);
const TEXT_NAMES = new Set(["dockerfile", "makefile", "license", "readme", ".gitignore", ".env"]);

export function viewerKind(file: KindInput): ViewerKind {
  if (file.clip) return file.clip.kind === "audio_clip" ? "audio" : "video";
  const type = baseType(file.contentType);
  const ext = extensionOf(file.name);
  if (type === "image/svg+xml" || ext === "svg") return "svg";
  if (IMAGE_TYPES.has(type) || (generic(type) && IMAGE_EXT.has(ext))) return "image";
  if (type === "application/pdf" || ext === "pdf") return "pdf";
  if (type.startsWith("video/") || (generic(type) && VIDEO_EXT.has(ext))) return "video";
  if (type.startsWith("audio/") || (generic(type) && AUDIO_EXT.has(ext))) return "audio";
  if (type === "text/markdown" || type === "text/x-markdown" || ["md", "markdown", "mdx"].includes(ext)) return "markdown";
  if (type === "text/csv" || type === "text/tab-separated-values" || ext === "csv" || ext === "tsv") return "csv";
  if (type.startsWith("text/") || TEXT_TYPES.has(type) || TEXT_EXT.has(ext) || TEXT_NAMES.has((file.name ?? "").toLowerCase())) return "text";
  return "none";
}

export const isTextLike = (kind: ViewerKind) => kind === "text" || kind === "markdown" || kind === "csv";

export function fileKind(file: KindInput): FileKind {
  const viewer = viewerKind(file);
  const type = baseType(file.contentType);
  const ext = extensionOf(file.name);
  if (viewer === "image" || viewer === "svg") return "image";
  if (viewer === "video" || viewer === "audio" || viewer === "pdf") return viewer;
  if (viewer === "csv" || ["xls", "xlsx", "ods", "numbers"].includes(ext) || type.includes("spreadsheet")) return "sheet";
  if (["ppt", "pptx", "key", "odp"].includes(ext) || type.includes("presentation")) return "slides";
  if (
    ["zip", "gz", "tgz", "tar", "rar", "7z"].includes(ext) ||
    /^application\/(zip|x-7z|x-rar|x-tar|x-gzip)/.test(type)
  )
    return "zip";
  if (viewer === "markdown" || ["doc", "docx", "odt", "rtf", "pages", "txt", "epub"].includes(ext) || type.includes("wordprocessing")) return "doc";
  if (viewer === "text") return "code";
  return "file";
}

export type PreviewKind = "text" | "pdf" | null;

export function previewKind(file: KindInput): PreviewKind {
  if (file.clip) return null;
  if (isTextLike(viewerKind({ name: file.name, contentType: "" }))) return "text";
  const viewer = viewerKind(file);
  if (isTextLike(viewer)) return "text";
  return viewer === "pdf" ? "pdf" : null;
}

export function pageKind(file: KindInput): "html" | "markdown" | null {
  const ext = extensionOf(file.name);
  const type = baseType(file.contentType);
  if (ext === "html" || ext === "htm" || type === "text/html") return "html";
  if (["md", "markdown", "mdx"].includes(ext) || type === "text/markdown") return "markdown";
  return null;
}

/** The address with "download=1" added after "?" or "&" (before a fragment). */
export function downloadUrl(url: string): string {
  const [path, fragment] = url.split("#", 2) as [string, string | undefined];
  const joined = `${path}${path.includes("?") ? "&" : "?"}download=1`;
  return fragment === undefined ? joined : `${joined}#${fragment}`;
}
