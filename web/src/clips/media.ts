/** The poster frame of a video clip, and the screen with a round camera bubble over it. */

const POSTER_WAIT_MS = 5_000;

/** The clip's first frame as a JPEG at most 640 px wide; null when it can't be had. */
export async function clipPoster(video: Blob): Promise<Blob | null> {
  const url = URL.createObjectURL(video);
  const element = document.createElement("video");
  element.muted = true;
  element.playsInline = true;
  element.preload = "auto";
  try {
    const loaded = await new Promise<boolean>((resolve) => {
      const timer = setTimeout(() => resolve(false), POSTER_WAIT_MS);
      element.addEventListener("loadeddata", () => { clearTimeout(timer); resolve(true); }, { once: true });
      element.addEventListener("error", () => { clearTimeout(timer); resolve(false); }, { once: true });
      element.src = url;
    });
    if (!loaded) return null;
    const width = element.videoWidth || 640;
    const height = element.videoHeight || 360;
    const scale = Math.min(1, 640 / width);
    const canvas = document.createElement("canvas");
    canvas.width = Math.max(1, Math.round(width * scale));
    canvas.height = Math.max(1, Math.round(height * scale));
    const context = canvas.getContext("2d");
    if (!context) return null;
    context.drawImage(element, 0, 0, canvas.width, canvas.height);
    return await new Promise<Blob | null>((resolve) => canvas.toBlob((blob) => resolve(blob), "image/jpeg", 0.8));
  } catch {
    return null;
  } finally {
    element.removeAttribute("src");
    URL.revokeObjectURL(url);
  }
}

function playing(stream: MediaStream): HTMLVideoElement {
  const element = document.createElement("video");
  element.muted = true;
  element.playsInline = true;
  element.srcObject = stream;
  element.play().catch(() => {});
  return element;
}

/** A canvas stream: the screen fitted in, and the camera as a mirrored circle at the bottom left. */
export function screenWithCamera(
  screen: MediaStream,
  camera: MediaStream,
  size: { width?: number; height?: number } = {},
): { stream: MediaStream; stop: () => void } {
  const width = size.width ?? 1280;
  const height = size.height ?? 720;
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext("2d")!;
  const screenVideo = playing(screen);
  const cameraVideo = playing(camera);
  const d = Math.round(height * 0.24);
  const m = Math.round(height * 0.04);
  const draw = () => {
    context.fillStyle = "#000";
    context.fillRect(0, 0, width, height);
    const sw = screenVideo.videoWidth;
    const sh = screenVideo.videoHeight;
    if (sw && sh) {
      const scale = Math.min(width / sw, height / sh);
      const w = sw * scale;
      const h = sh * scale;
      context.drawImage(screenVideo, (width - w) / 2, (height - h) / 2, w, h);
    }
    const cw = cameraVideo.videoWidth;
    const ch = cameraVideo.videoHeight;
    if (cw && ch) {
      const side = Math.min(cw, ch);
      const top = height - d - m;
      context.save();
      context.beginPath();
      context.arc(m + d / 2, top + d / 2, d / 2, 0, Math.PI * 2);
      context.clip();
      context.translate(m + d, top);
      context.scale(-1, 1);
      context.drawImage(cameraVideo, (cw - side) / 2, (ch - side) / 2, side, side, 0, 0, d, d);
      context.restore();
    }
  };
  draw();
  const timer = setInterval(draw, 1000 / 30);
  const stream = canvas.captureStream(30);
  return {
    stream,
    stop: () => {
      clearInterval(timer);
      screenVideo.srcObject = null;
      cameraVideo.srcObject = null;
    },
  };
}
