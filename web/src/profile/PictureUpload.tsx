import { useEffect, useRef, useState, type ReactNode } from "react";
import { errorText } from "../api/errors";
import { Button, ConfirmButton, useToast } from "../ui";
import { PictureCropper } from "./PictureCropper";
import "./profile.css";

const PICTURE_TYPES = "image/png,image/jpeg,image/webp,image/gif,image/heic,image/heif";
const PICTURE_OPEN_MAX_BYTES = 26_214_400;

/** Why a picked file can't be opened, or null when it may be. */
export function pictureFileProblem(file: { type: string; size: number }): string | null {
  if (!file.type.startsWith("image/")) return "Pick a picture: a PNG, JPEG or WebP.";
  if (file.size > PICTURE_OPEN_MAX_BYTES) return "That picture is too big to open. Pick one under 25 MB.";
  return null;
}

function decode(file: File): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => {
      URL.revokeObjectURL(image.src);
      reject(new Error("That picture couldn't be opened. Try a PNG, JPEG or WebP."));
    };
    image.src = URL.createObjectURL(file);
  });
}

export interface PictureUploadProps {
  preview: ReactNode;
  hasPicture: boolean;
  /** "photo", "logo", "picture": the words of the buttons. */
  label: string;
  cropTitle: string;
  disabledReason?: string | null;
  note?: ReactNode;
  onUpload(picture: Blob): Promise<void>;
  onRemove(): void;
  vertical?: boolean;
}

/** A picture with its Change / Upload and Remove buttons; a picked picture is framed before it goes. */
export function PictureUpload({ preview, hasPicture, label, cropTitle, disabledReason, note, onUpload, onRemove, vertical }: PictureUploadProps) {
  const toast = useToast();
  const input = useRef<HTMLInputElement>(null);
  const [image, setImage] = useState<HTMLImageElement | null>(null);

  // The decoded picture's address is let go when the cropper closes.
  useEffect(() => {
    if (!image) return undefined;
    return () => URL.revokeObjectURL(image.src);
  }, [image]);

  const pick = async (file: File | undefined) => {
    if (input.current) input.current.value = "";
    if (!file) return;
    const problem = pictureFileProblem(file);
    if (problem) {
      toast(problem, { tone: "danger" });
      return;
    }
    try {
      setImage(await decode(file));
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  };

  return (
    <div className={vertical ? "qv-picture qv-picture--vertical" : "qv-picture"}>
      <div className="qv-picture__preview">{preview}</div>
      <div className="qv-picture__side">
        <div className="qv-picture__buttons">
          <Button variant="secondary" size="sm" icon="image" disabled={Boolean(disabledReason)} onClick={() => input.current?.click()}>
            {hasPicture ? `Change ${label}` : `Upload a ${label}`}
          </Button>
          {hasPicture ? (
            <ConfirmButton icon="trash-2" confirmLabel={`Remove the ${label}`} onConfirm={onRemove}>
              Remove
            </ConfirmButton>
          ) : null}
        </div>
        {disabledReason ? <p className="qv-picture__note">{disabledReason}</p> : note ? <p className="qv-picture__note">{note}</p> : null}
        <input ref={input} type="file" accept={PICTURE_TYPES} hidden onChange={(event) => void pick(event.target.files?.[0])} />
      </div>
      {image ? (
        <PictureCropper
          image={image}
          title={cropTitle}
          onCancel={() => setImage(null)}
          onDone={async (picture) => {
            await onUpload(picture);
            setImage(null);
          }}
        />
      ) : null}
    </div>
  );
}
