import { AttachChip } from "../conversations/attachments";
import { Icon, type IconName } from "../ui";
import { uploadStages, type SharedFile } from "./attachments";
import "../conversations/conversations.css";

/** The icon of a file by its type and name. */
function fileIconFor(file: Pick<SharedFile, "name" | "contentType">): IconName {
  const type = (file.contentType ?? "").toLowerCase();
  const name = file.name.toLowerCase();
  if (type.startsWith("image/")) return "image";
  if (type.startsWith("video/")) return "video";
  if (type.startsWith("audio/")) return "music";
  if (type === "application/pdf" || name.endsWith(".pdf")) return "file-text";
  if (/\.(zip|tar|gz|tgz|7z|rar)$/.test(name)) return "file-archive";
  if (/\.(csv|xlsx?|ods|numbers)$/.test(name)) return "sheet";
  if (/\.(pptx?|odp|key)$/.test(name)) return "presentation";
  if (/\.(ts|tsx|js|jsx|py|go|rs|java|c|cpp|h|rb|php|sh|json|ya?ml|toml|sql)$/.test(name)) return "file-code-2";
  if (type.startsWith("text/") || /\.(md|txt|docx?|odt|rtf)$/.test(name)) return "file-text";
  return "file";
}

function SharedFileChip({
  file,
  onOpen,
  onRemove,
}: {
  file: SharedFile;
  onOpen?: () => void;
  onRemove?: () => void;
}) {
  return (
    <div className="qv-attach-chip qv-attach-chip--existing" title={`${file.name} · already in Quorvane`}>
      <span className="qv-attach-chip__icon" aria-hidden="true">
        <Icon name={fileIconFor(file)} size={16} />
      </span>
      {onOpen ? (
        <button type="button" className="qv-attach-chip__name qv-attach-chip__open" aria-label={`Open ${file.name}`} onClick={onOpen}>
          {file.name}
        </button>
      ) : (
        <span className="qv-attach-chip__name">{file.name}</span>
      )}
      <span className="qv-attach-chip__tag">In Quorvane</span>
      {onRemove ? (
        <button type="button" className="qv-attach-chip__remove" aria-label={`Remove ${file.name}`} onClick={onRemove}>
          <Icon name="x" size={13} />
        </button>
      ) : null}
    </div>
  );
}

export interface AttachmentChipsProps {
  uploads: readonly File[];
  shared: readonly SharedFile[];
  /** The overall upload fraction while sending, else null. */
  progress: number | null;
  busy: boolean;
  onRemoveUpload: (file: File) => void;
  onRemoveShared: (file: SharedFile) => void;
  onOpenShared?: (file: SharedFile) => void;
}

export function AttachmentChips({ uploads, shared, progress, busy, onRemoveUpload, onRemoveShared, onOpenShared }: AttachmentChipsProps) {
  if (uploads.length === 0 && shared.length === 0) return null;
  const stages = progress === null ? null : uploadStages(uploads.map((file) => file.size), progress);
  return (
    <div className="qv-attach-chips">
      {shared.map((file) => (
        <SharedFileChip
          key={file.id}
          file={file}
          onOpen={onOpenShared ? () => onOpenShared(file) : undefined}
          onRemove={busy ? undefined : () => onRemoveShared(file)}
        />
      ))}
      {uploads.map((file, index) => (
        <AttachChip
          key={`${file.name}-${file.lastModified}-${index}`}
          file={file}
          upload={stages ? stages[index] : null}
          onRemove={busy ? undefined : () => onRemoveUpload(file)}
        />
      ))}
    </div>
  );
}
