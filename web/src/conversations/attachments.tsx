import { useEffect, useMemo, useState, type ReactNode } from "react";
import type { Attachment } from "../api/types";
import { UploadRing } from "../files/FileIcon";
import { downloadUrl } from "../files/kinds";
import { uploadStageText, type UploadStageState } from "../files/uploads";
import { formatBytes, pluralize } from "../lib/format";
import { openExternal } from "../lib/shell";
import { withoutDirectionControls } from "../lib/outside";
import { isSafeMediaUrl } from "../markdown";
import { Icon, type IconName } from "../ui";
import { useMessageParts, type FilePreview } from "./host";
import "./conversations.css";

const IMAGE_TYPES = new Set(["image/png", "image/jpeg", "image/jpg", "image/gif", "image/webp", "image/avif"]);

/** Pictures that show in the image grid. */
function isGridImage(contentType: string | null | undefined): boolean {
  return IMAGE_TYPES.has((contentType ?? "").toLowerCase());
}

/** The type word of a file row: its extension, else its MIME subtype, in capitals; else "File". */
export function fileTypeLabel(item: Pick<Attachment, "name" | "contentType">): string {
  const extension = /\.([A-Za-z0-9]{1,8})$/.exec(item.name ?? "")?.[1];
  if (extension) return extension.toUpperCase();
  const subtype = (item.contentType ?? "").split(";")[0].split("/")[1]?.trim();
  return subtype ? subtype.toUpperCase() : "File";
}

/** "PDF · 1.2 MB · v3 · 2 comments". */
function fileMetaText(item: Attachment): string {
  const parts = [fileTypeLabel(item), formatBytes(item.size)];
  if ((item.version ?? 1) > 1) parts.push(`v${item.version}`);
  if ((item.comments ?? 0) > 0) parts.push(pluralize(item.comments ?? 0, "comment"));
  return parts.filter(Boolean).join(" · ");
}

/** The file's address with "download=1" added. */
export const downloadAddress = downloadUrl;

function fallbackIcon(item: Pick<Attachment, "name" | "contentType">): IconName {
  const type = (item.contentType ?? "").toLowerCase();
  if (type.startsWith("image/")) return "image";
  if (type.startsWith("text/") || /\.(md|txt|csv|json|log|ya?ml)$/i.test(item.name ?? "")) return "file-text";
  return "file";
}

function FileGlyph({ item, size }: { item: Attachment; size: number }) {
  const parts = useMessageParts();
  const custom = parts.fileIcon?.(item, size);
  if (custom) return <>{custom}</>;
  return (
    <span className="qv-file__icon" style={{ width: size, height: size }} aria-hidden="true">
      <Icon name={fallbackIcon(item)} size={Math.round(size * 0.56)} />
    </span>
  );
}

/** A file's name as shown: without direction controls, which could make "invoice\u202Efdp.exe" read as "invoiceexe.pdf". */
function shownName(item: Attachment): string {
  return withoutDirectionControls(typeof item.name === "string" ? item.name : "");
}

function FileRow({ item, onOpen }: { item: Attachment; onOpen?: (item: Attachment) => void }) {
  const name = shownName(item);
  return (
    <div className="qv-file">
      <button type="button" className="qv-file__open" title={`Open ${name}`} onClick={() => onOpen?.(item)}>
        <FileGlyph item={item} size={32} />
        <span className="qv-file__text">
          <span className="qv-file__name">{name}</span>
          <span className="qv-file__meta">{fileMetaText(item)}</span>
        </span>
      </button>
      <button
        type="button"
        className="qv-file__download"
        aria-label={`Download ${name}`}
        title="Download"
        onClick={() => {
          openExternal(downloadAddress(item.url)).catch(() => undefined);
        }}
      >
        <Icon name="download" size={15} />
      </button>
    </div>
  );
}

function RemovedFileRow() {
  return (
    <div className="qv-file qv-file--removed" title="Someone deleted this file">
      <span className="qv-file__icon" aria-hidden="true">
        <Icon name="file" size={18} />
      </span>
      <span className="qv-file__name">File removed</span>
    </div>
  );
}

/** A picture of the grid; one that can't load (or may not) becomes a file row. */
function ImageAttachment({ item, onOpen }: { item: Attachment; onOpen?: (item: Attachment) => void }) {
  const [failed, setFailed] = useState(false);
  if (failed || !isSafeMediaUrl(item.url)) return <FileRow item={item} onOpen={onOpen} />;
  const name = shownName(item);
  return (
    <button type="button" className="qv-image" title={`Open ${name}`} onClick={() => onOpen?.(item)}>
      <img src={item.url} alt={name} loading="lazy" draggable={false} onError={() => setFailed(true)} />
    </button>
  );
}

export interface MessageAttachmentsProps {
  items: readonly Attachment[];
  /** How many of the message's files were deleted. */
  removed?: number;
  onOpen?: (item: Attachment, list: Attachment[]) => void;
  preview?: FilePreview | null;
}

export function MessageAttachments({ items, removed = 0, onOpen, preview }: MessageAttachmentsProps) {
  const parts = useMessageParts();
  const groups = useMemo(() => {
    const clips: Attachment[] = [];
    const images: Attachment[] = [];
    const previewed: Attachment[] = [];
    const files: Attachment[] = [];
    for (const item of items) {
      if (item.clip && parts.clipPlayer) clips.push(item);
      else if (isGridImage(item.contentType)) images.push(item);
      else if (preview?.has(item)) previewed.push(item);
      else files.push(item);
    }
    return { clips, images, previewed, files, openList: [...images, ...previewed, ...files] };
  }, [items, preview, parts.clipPlayer]);

  if (items.length === 0 && removed <= 0) return null;
  const open = (item: Attachment) => onOpen?.(item, groups.openList);

  const blocks: ReactNode[] = [];
  for (const clip of groups.clips) blocks.push(<div key={`clip-${clip.id}`}>{parts.clipPlayer?.(clip)}</div>);
  if (groups.images.length > 0) {
    blocks.push(
      <div key="images" className={`qv-images qv-images--${Math.min(groups.images.length, 4)}`}>
        {groups.images.map((item) => (
          <ImageAttachment key={item.id} item={item} onOpen={open} />
        ))}
      </div>,
    );
  }
  for (const item of groups.previewed) blocks.push(<div key={`preview-${item.id}`}>{preview?.render(item, () => open(item))}</div>);
  for (const item of groups.files) blocks.push(<FileRow key={item.id} item={item} onOpen={open} />);
  for (let i = 0; i < removed; i += 1) blocks.push(<RemovedFileRow key={`removed-${i}`} />);
  return <div className="qv-attachments">{blocks}</div>;
}

function chipIcon(file: File): IconName {
  if (file.type.startsWith("image/")) return "image";
  if (file.type.startsWith("text/") || /\.(md|txt|csv|json|log|ya?ml)$/i.test(file.name)) return "file-text";
  return "file";
}

/** A file about to be sent, as the composer shows it. */
export function AttachChip({ file, upload, onRemove }: { file: File; upload?: UploadStageState | null; onRemove?: () => void }) {
  // The file's own name, from the person's disk, is shown as a received one would be.
  const name = withoutDirectionControls(file.name);
  const picture = isGridImage(file.type);
  const [thumbnail, setThumbnail] = useState<string | null>(null);
  useEffect(() => {
    if (!picture || typeof URL.createObjectURL !== "function") return undefined;
    const url = URL.createObjectURL(file);
    setThumbnail(url);
    return () => URL.revokeObjectURL(url);
  }, [file, picture]);

  const classes = ["qv-attach-chip"];
  if (upload) classes.push("is-up", `is-${upload.stage}`);
  return (
    <div className={classes.join(" ")} title={name}>
      {upload ? <span className="qv-attach-chip__fill" style={{ transform: `scaleX(${Math.max(0, Math.min(100, upload.percent)) / 100})` }} /> : null}
      {thumbnail ? (
        <img className="qv-attach-chip__thumb" src={thumbnail} alt="" draggable={false} />
      ) : (
        <span className="qv-attach-chip__icon" aria-hidden="true">
          <Icon name={chipIcon(file)} size={16} />
        </span>
      )}
      <span className="qv-attach-chip__name">{name}</span>
      <span className="qv-attach-chip__size" aria-hidden={upload ? true : undefined}>
        {upload ? uploadStageText(upload) : formatBytes(file.size)}
      </span>
      {upload ? <UploadRing name={name} state={upload} /> : null}
      {!upload && onRemove ? (
        <button type="button" className="qv-attach-chip__remove" aria-label={`Remove ${name}`} onClick={onRemove}>
          <Icon name="x" size={13} />
        </button>
      ) : null}
    </div>
  );
}

function two(n: number): string {
  return String(n).padStart(2, "0");
}

/**
 * Gives a pasted picture a readable name ("Pasted image 2026-12-12 17.48.02.png");
 * the second and later of one paste carry their number.
 */
export function namePastedImage(file: File, index: number, now: Date = new Date()): File {
  if (file.name && file.name !== "image.png") return file;
  const stamp = `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())} ${two(now.getHours())}.${two(now.getMinutes())}.${two(now.getSeconds())}`;
  const subtype = file.type.split("/")[1]?.split(";")[0]?.trim().toLowerCase();
  const extension = !subtype ? "png" : subtype === "jpeg" ? "jpg" : subtype;
  const number = index > 0 ? ` (${index + 1})` : "";
  return new File([file], `Pasted image ${stamp}${number}.${extension}`, { type: file.type, lastModified: file.lastModified });
}
