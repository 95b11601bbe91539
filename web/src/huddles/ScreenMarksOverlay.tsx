/*
 * The sharer's own overlay: while a whole monitor is shared, the marks others draw on it are drawn
 * over that monitor too, in a transparent window the host keeps out of the capture.
 */

import { useEffect, useState, useSyncExternalStore } from "react";
import { createPortal } from "react-dom";
import { invoke } from "../lib/bridge";
import { inShell } from "../lib/shell";
import { DocumentProvider } from "../ui";
import type { DrawingBoard } from "./drawing";
import { closeMarksWindow, marksDisplays, marksState, marksSupported, matchDisplay, openMarksWindow, type MarksDisplays, type MarksState, type MarksWindow, type SharedPicture } from "./marks";
import type { HuddleMedia } from "./media";
import { DrawingCanvas } from "./WhiteboardPanel";

const FOLLOW_EVERY_MS = 1000;

/**
 * Plays the shared track in a hidden video of the main page and reports its surface and size
 * whenever "<surface>:<width>x<height>" changes.
 */
function followSharedTrack(track: MediaStreamTrack, onReport: (picture: SharedPicture) => void, doc: Document = document): () => void {
  const video = doc.createElement("video");
  video.muted = true;
  video.autoplay = true;
  video.playsInline = true;
  video.setAttribute("aria-hidden", "true");
  Object.assign(video.style, { position: "fixed", left: "0", top: "0", width: "2px", height: "2px", opacity: "0", pointerEvents: "none" });
  video.srcObject = new MediaStream([track]);
  doc.body.appendChild(video);
  void video.play?.()?.catch(() => undefined);
  let last = "";
  const read = () => {
    const surface = (track.getSettings?.() as { displaySurface?: string } | undefined)?.displaySurface ?? null;
    const picture = { surface, width: video.videoWidth, height: video.videoHeight };
    const key = `${surface}:${picture.width}x${picture.height}`;
    if (key === last) return;
    last = key;
    onReport(picture);
  };
  video.addEventListener("loadedmetadata", read);
  video.addEventListener("resize", read);
  const timer = setInterval(read, FOLLOW_EVERY_MS);
  read();
  return () => {
    clearInterval(timer);
    video.removeEventListener("loadedmetadata", read);
    video.removeEventListener("resize", read);
    video.srcObject = null;
    video.remove();
  };
}

export interface MarksDeps {
  displays: (picture: SharedPicture) => Promise<MarksDisplays>;
  open: () => Promise<MarksWindow | null>;
  close: (overlay: MarksWindow | null) => Promise<void>;
  show: (displayId: number) => Promise<boolean>;
  setState: (state: MarksState) => void;
  onOverlay: (overlay: MarksWindow | null) => void;
}

const defaultDeps = (onOverlay: (overlay: MarksWindow | null) => void): MarksDeps => ({
  displays: marksDisplays,
  open: openMarksWindow,
  close: closeMarksWindow,
  show: async (id) => (inShell ? invoke<boolean>("screen_marks_show", { id }).then(Boolean, () => false) : true),
  setState: (state) => marksState.set(state),
  onOverlay,
});

/** Follows what the user shares and keeps one overlay on the matching display. */
export class MarksSession {
  private overlay: MarksWindow | null = null;
  private opening: Promise<MarksWindow | null> | null = null;
  private turn = 0;
  private ended = false;

  constructor(private readonly deps: MarksDeps) {}

  private async drop(): Promise<void> {
    if (this.opening) await this.opening;
    const overlay = this.overlay;
    this.overlay = null;
    this.deps.onOverlay(null);
    if (overlay) await this.deps.close(overlay);
  }

  /** One report of the shared picture; a newer report voids older unfinished ones. */
  async report(picture: SharedPicture): Promise<void> {
    const turn = ++this.turn;
    const current = () => turn === this.turn && !this.ended;
    if (picture.surface && picture.surface !== "monitor") {
      await this.drop();
      if (current()) this.deps.setState({ kind: "window" });
      return;
    }
    if (!(picture.width > 0) || !(picture.height > 0)) return;
    const answer = await this.deps.displays(picture).catch(() => ({ displays: [], cursor: null }));
    if (!current()) return;
    const match = matchDisplay(picture, answer);
    if (!match) {
      await this.drop();
      if (current()) this.deps.setState({ kind: "unknown" });
      return;
    }
    if (!this.overlay) {
      if (!this.opening) {
        this.opening = this.deps.open().finally(() => (this.opening = null));
        const opened = await this.opening;
        if (this.ended) {
          if (opened) await this.deps.close(opened);
          return;
        }
        this.overlay = opened;
        this.deps.onOverlay(opened);
      } else await this.opening;
      if (!current()) return;
      if (!this.overlay) {
        this.deps.setState({ kind: "unknown" });
        return;
      }
    }
    const shown = await this.deps.show(match.display.id).catch(() => false);
    if (!current()) return;
    if (shown) this.deps.setState({ kind: "on", display: match.display.name, several: answer.displays.length > 1 });
    else {
      await this.drop();
      if (current()) this.deps.setState({ kind: "unknown" });
    }
  }

  async end(): Promise<void> {
    this.ended = true;
    this.turn++;
    await this.drop();
    this.deps.setState({ kind: "off" });
  }
}

/**
 * The overlay while the user shares a screen in a huddle where drawing is allowed (only where the
 * shell offers overlays).
 */
export function ScreenMarksOverlay({ media, board, nameOf, supported = marksSupported }: { media: HuddleMedia; board: DrawingBoard; nameOf?: (by: string) => string; supported?: boolean }) {
  const view = useSyncExternalStore(media.subscribe, media.snapshot);
  const [overlay, setOverlay] = useState<MarksWindow | null>(null);
  const sid = view.videos.find((v) => v.local && v.source === "screen")?.sid ?? null;
  const active = supported && view.phase === "live" && view.allowed.reactions && sid !== null;
  const track = active && sid ? media.track(sid)?.mediaStreamTrack ?? null : null;

  useEffect(() => {
    if (!track) return;
    const session = new MarksSession(defaultDeps(setOverlay));
    const stop = followSharedTrack(track, (picture) => void session.report(picture));
    return () => {
      stop();
      void session.end();
    };
  }, [track]);

  const [size, setSize] = useState({ width: 0, height: 0 });
  useEffect(() => {
    if (!overlay) return;
    const read = () => setSize({ width: overlay.win.innerWidth, height: overlay.win.innerHeight });
    read();
    overlay.win.addEventListener("resize", read);
    return () => overlay.win.removeEventListener("resize", read);
  }, [overlay]);

  if (!overlay || !sid || !size.width) return null;
  return createPortal(
    <DocumentProvider doc={overlay.doc}>
      <DrawingCanvas board={board} name={`screen:${sid}`} width={size.width} height={size.height} pen={null} label="Drawings on your screen" nameOf={nameOf} />
    </DocumentProvider>,
    overlay.root,
  );
}
