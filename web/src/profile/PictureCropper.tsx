import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { errorText } from "../api/errors";
import { Button, Modal, Spinner } from "../ui";
import { CROP_VIEW, ZOOM_MAX, ZOOM_MIN, centred, cropOf, moved, zoomed, type Frame } from "./cropMath";

const WHEEL_STEP = 1.08;
const KEY_ZOOM = 1.15;
const CANT_PREPARE = "This device can't prepare the picture.";

export interface PictureCropperProps {
  /** The decoded picture. */
  image: HTMLImageElement;
  title: string;
  onCancel(): void;
  onDone(picture: Blob): Promise<void>;
}

function toBlob(canvas: HTMLCanvasElement, type: string, quality: number): Promise<Blob | null> {
  return new Promise((resolve) => canvas.toBlob((blob) => resolve(blob && blob.type === type ? blob : null), type, quality));
}

/** Draws the framed square of the picture: WebP where the platform makes it, else JPEG on white. */
async function renderCrop(image: HTMLImageElement, frame: Frame, doc: Document = document): Promise<Blob> {
  const { left, top, side, out } = cropOf(frame);
  const canvas = doc.createElement("canvas");
  canvas.width = out;
  canvas.height = out;
  const context = canvas.getContext("2d");
  if (!context) throw new Error(CANT_PREPARE);
  context.imageSmoothingQuality = "high";
  context.drawImage(image, left, top, side, side, 0, 0, out, out);
  const webp = await toBlob(canvas, "image/webp", 0.88);
  if (webp) return webp;
  context.fillStyle = "#fff";
  context.fillRect(0, 0, out, out);
  context.drawImage(image, left, top, side, side, 0, 0, out, out);
  const jpeg = await toBlob(canvas, "image/jpeg", 0.9);
  if (!jpeg) throw new Error(CANT_PREPARE);
  return jpeg;
}

/** Frames a picture in a square: drag, wheel, arrow keys and the Zoom range. */
export function PictureCropper({ image, title, onCancel, onDone }: PictureCropperProps) {
  const [frame, setFrame] = useState<Frame>(() => centred(image.naturalWidth || 1, image.naturalHeight || 1));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const drag = useRef<{ x: number; y: number } | null>(null);
  const view = useRef<HTMLDivElement>(null);

  // The wheel zooms; React's wheel listener is passive, so this one is added by hand.
  useEffect(() => {
    const element = view.current;
    if (!element) return undefined;
    const onWheel = (event: WheelEvent) => {
      event.preventDefault();
      if (busy) return;
      setFrame((now) => zoomed(now, event.deltaY < 0 ? now.zoom * WHEEL_STEP : now.zoom / WHEEL_STEP));
    };
    element.addEventListener("wheel", onWheel, { passive: false });
    return () => element.removeEventListener("wheel", onWheel);
  }, [busy]);

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (busy) return;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    drag.current = { x: event.clientX, y: event.clientY };
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const from = drag.current;
    if (!from) return;
    drag.current = { x: event.clientX, y: event.clientY };
    setFrame((now) => moved(now, event.clientX - from.x, event.clientY - from.y));
  };
  const onPointerUp = () => {
    drag.current = null;
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (busy) return;
    const step = event.shiftKey ? 40 : 10;
    const moves: Record<string, [number, number]> = { ArrowLeft: [step, 0], ArrowRight: [-step, 0], ArrowUp: [0, step], ArrowDown: [0, -step] };
    const move = moves[event.key];
    if (move) {
      event.preventDefault();
      setFrame((now) => moved(now, move[0], move[1]));
    } else if (event.key === "+" || event.key === "=") {
      event.preventDefault();
      setFrame((now) => zoomed(now, now.zoom * KEY_ZOOM));
    } else if (event.key === "-") {
      event.preventDefault();
      setFrame((now) => zoomed(now, now.zoom / KEY_ZOOM));
    }
  };

  const use = async () => {
    setBusy(true);
    setError(null);
    try {
      await onDone(await renderCrop(image, frame));
    } catch (failure) {
      setError(errorText(failure));
      setBusy(false);
    }
  };

  const scale = (CROP_VIEW / Math.min(frame.width, frame.height)) * frame.zoom;
  return (
    <Modal
      width={400}
      header={title}
      onClose={busy ? undefined : onCancel}
      footer={
        <>
          <Button variant="secondary" disabled={busy} onClick={onCancel}>
            Cancel
          </Button>
          <Button disabled={busy} onClick={() => void use()}>
            {busy ? (
              <>
                <Spinner /> Uploading…
              </>
            ) : (
              "Use this picture"
            )}
          </Button>
        </>
      }
    >
      <div className="qv-crop">
        <div
          ref={view}
          className="qv-crop__view"
          role="group"
          tabIndex={0}
          aria-label="Drag to move the picture. Arrow keys move it, plus and minus zoom."
          style={{ width: CROP_VIEW, height: CROP_VIEW }}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={onPointerUp}
          onPointerCancel={onPointerUp}
          onKeyDown={onKeyDown}
        >
          <img
            src={image.src}
            alt=""
            draggable={false}
            style={{ width: frame.width * scale, height: frame.height * scale, transform: `translate(${frame.x}px, ${frame.y}px)` }}
          />
        </div>
        <label className="qv-crop__zoom">
          <span>Zoom</span>
          <input
            type="range"
            min={ZOOM_MIN}
            max={ZOOM_MAX}
            step={0.01}
            value={frame.zoom}
            disabled={busy}
            onChange={(event) => setFrame((now) => zoomed(now, Number(event.target.value)))}
          />
        </label>
        {error ? (
          <p className="qv-crop__error" role="alert">
            {error}
          </p>
        ) : null}
      </div>
    </Modal>
  );
}
