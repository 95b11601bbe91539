/* Stills of the screen this window shares, posted to the notes whenever the picture changed. */

import { ApiError } from "../api/request";
import type { HuddlesApi } from "./api";
import type { HuddleMedia } from "./media";

const LOOK_EVERY_MS = 4000;
const STILL_GAP_MS = 20_000;
const CHANGE_AT_LEAST = 0.03;
const SMALL_W = 32;
const SMALL_H = 18;
const MAX_DATA_URL = 1_900_000;
const LADDER: [number, number][] = [
  [1600, 0.7],
  [1280, 0.6],
  [960, 0.5],
];

/** The brightness of each pixel of RGBA data. */
export function lumaOf(rgba: ArrayLike<number>): Float32Array {
  const out = new Float32Array(Math.floor(rgba.length / 4));
  for (let i = 0; i < out.length; i++) out[i] = 0.299 * rgba[i * 4]! + 0.587 * rgba[i * 4 + 1]! + 0.114 * rgba[i * 4 + 2]!;
  return out;
}

/** Whether a new still is due: never within 20 s of the last; always without one; else on a 3 % change. */
export function stillChanged(last: Float32Array | null, lastAt: number, now: Float32Array, at: number): boolean {
  if (!last) return true;
  if (at - lastAt < STILL_GAP_MS) return false;
  if (last.length !== now.length) return true;
  let sum = 0;
  for (let i = 0; i < now.length; i++) sum += Math.abs(now[i]! - last[i]!);
  return sum / now.length / 255 >= CHANGE_AT_LEAST;
}

export type ScreenNotesMedia = Pick<HuddleMedia, "snapshot" | "track">;

export class HuddleScreenNotes {
  private media: ScreenNotesMedia | null = null;
  private video: HTMLVideoElement | null = null;
  private trackId: string | null = null;
  private lastSent: Float32Array | null = null;
  private lastSentAt = 0;
  private sending = false;
  private stopped = false;
  private timer: ReturnType<typeof setInterval>;

  constructor(
    private readonly huddles: Pick<HuddlesApi, "noteScreen">,
    private readonly huddleId: string,
  ) {
    this.timer = setInterval(() => void this.look(), LOOK_EVERY_MS);
  }

  attach(media: ScreenNotesMedia): void {
    this.media = media;
  }

  private release(): void {
    if (this.video) this.video.srcObject = null;
    this.video = null;
    this.trackId = null;
  }

  private async look(): Promise<void> {
    if (this.sending || this.stopped || !this.media) return;
    const feed = this.media.snapshot().videos.find((v) => v.local && v.source === "screen");
    const track = feed ? this.media.track(feed.sid)?.mediaStreamTrack : undefined;
    if (!track || track.readyState === "ended") {
      this.release();
      return;
    }
    if (track.id !== this.trackId) {
      this.release();
      const video = document.createElement("video");
      video.muted = true;
      video.playsInline = true;
      video.srcObject = new MediaStream([track]);
      void video.play().catch(() => undefined);
      this.video = video;
      this.trackId = track.id;
      this.lastSent = null;
    }
    const video = this.video!;
    if (!video.videoWidth || !video.videoHeight) return;
    const small = document.createElement("canvas");
    small.width = SMALL_W;
    small.height = SMALL_H;
    const ctx = small.getContext("2d");
    if (!ctx) return;
    ctx.drawImage(video, 0, 0, SMALL_W, SMALL_H);
    const luma = lumaOf(ctx.getImageData(0, 0, SMALL_W, SMALL_H).data);
    const now = Date.now();
    if (!stillChanged(this.lastSent, this.lastSentAt, luma, now)) return;
    let image: string | null = null;
    for (const [width, quality] of LADDER) {
      const big = document.createElement("canvas");
      big.width = width;
      big.height = Math.round((width * video.videoHeight) / video.videoWidth);
      const bctx = big.getContext("2d");
      if (!bctx) return;
      bctx.drawImage(video, 0, 0, big.width, big.height);
      const url = big.toDataURL("image/jpeg", quality);
      if (url.length <= MAX_DATA_URL) {
        image = url;
        break;
      }
    }
    if (!image) return;
    this.lastSent = luma;
    this.lastSentAt = now;
    this.sending = true;
    try {
      await this.huddles.noteScreen(this.huddleId, image);
    } catch (failure) {
      if (failure instanceof ApiError && [409, 403, 404].includes(failure.status)) this.stop();
      else if (!(failure instanceof ApiError && failure.status === 429)) console.warn("screen notes:", failure instanceof Error ? failure.message : failure);
    } finally {
      this.sending = false;
    }
  }

  stop(): void {
    this.stopped = true;
    clearInterval(this.timer);
    this.release();
  }
}
