/* The arithmetic of framing a picture in the square cropper. */

export const CROP_VIEW = 280;
const CROP_OUT_MAX = 512;
export const ZOOM_MIN = 1;
export const ZOOM_MAX = 4;

export interface Frame {
  /** The picture's natural size. */
  width: number;
  height: number;
  zoom: number;
  /** The picture's top-left corner in the view, in view pixels (always ≤ 0). */
  x: number;
  y: number;
}

/** The scale that makes the picture's shorter side fill the view, times the zoom. */
function scaleOf(frame: Pick<Frame, "width" | "height" | "zoom">): number {
  return (CROP_VIEW / Math.min(frame.width, frame.height)) * frame.zoom;
}

/** The frame moved back so the picture covers the whole view. */
function covered(frame: Frame): Frame {
  const scale = scaleOf(frame);
  const clamp = (value: number, size: number) => Math.min(0, Math.max(CROP_VIEW - size * scale, value));
  return { ...frame, x: clamp(frame.x, frame.width), y: clamp(frame.y, frame.height) };
}

/** A picture centred in the view at zoom 1. */
export function centred(width: number, height: number): Frame {
  const scale = scaleOf({ width, height, zoom: 1 });
  return { width, height, zoom: 1, x: (CROP_VIEW - width * scale) / 2, y: (CROP_VIEW - height * scale) / 2 };
}

/** The frame moved by (dx, dy) view pixels, still covering the view. */
export function moved(frame: Frame, dx: number, dy: number): Frame {
  return covered({ ...frame, x: frame.x + dx, y: frame.y + dy });
}

/** The frame at another zoom, keeping the point at the view's centre where it is. */
export function zoomed(frame: Frame, zoom: number): Frame {
  const next = Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, zoom));
  const before = scaleOf(frame);
  const after = scaleOf({ ...frame, zoom: next });
  const centre = CROP_VIEW / 2;
  // The picture point under the centre, in picture pixels, stays under it.
  const px = (centre - frame.x) / before;
  const py = (centre - frame.y) / before;
  return covered({ ...frame, zoom: next, x: centre - px * after, y: centre - py * after });
}

/** The square of the source to draw, and the side of the picture it becomes. */
export function cropOf(frame: Frame): { left: number; top: number; side: number; out: number } {
  const scale = scaleOf(frame);
  const side = CROP_VIEW / scale;
  const out = Math.min(CROP_OUT_MAX, Math.round(side)) || CROP_OUT_MAX;
  return { left: -frame.x / scale, top: -frame.y / scale, side, out };
}
