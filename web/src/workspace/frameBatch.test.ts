import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { frameBatch } from "./frameBatch";

/** How long a window that draws no frames waits for its draw. */
const FALLBACK_MS = 100;

describe("drawing once a frame", () => {
  let frames: Array<() => void>;
  beforeEach(() => {
    vi.useFakeTimers();
    frames = [];
    vi.stubGlobal("requestAnimationFrame", (run: () => void) => frames.push(run));
    vi.stubGlobal("cancelAnimationFrame", (id: number) => {
      frames[id - 1] = () => {};
    });
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });
  const nextFrame = () => {
    const due = frames;
    frames = [];
    for (const run of due) run();
  };

  it("draws a burst once, at the next frame, and the next burst at a frame of its own", () => {
    const draw = vi.fn();
    const batch = frameBatch(draw);
    for (let i = 0; i < 5; i++) batch.schedule();
    expect(draw).not.toHaveBeenCalled();
    nextFrame();
    expect(draw).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(FALLBACK_MS);
    expect(draw).toHaveBeenCalledTimes(1);
    batch.schedule();
    nextFrame();
    expect(draw).toHaveBeenCalledTimes(2);
  });

  it("draws within the fallback when no frame comes (a hidden window), and not again at a late frame", () => {
    const draw = vi.fn();
    const batch = frameBatch(draw);
    batch.schedule();
    vi.advanceTimersByTime(FALLBACK_MS - 1);
    expect(draw).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(draw).toHaveBeenCalledTimes(1);
    nextFrame();
    expect(draw).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["flush", 1],
    ["cancel", 0],
  ] as const)("%s settles a waiting draw: drawn %i times, whatever comes later", (how, times) => {
    const draw = vi.fn();
    const batch = frameBatch(draw);
    batch.schedule();
    batch[how]();
    nextFrame();
    vi.advanceTimersByTime(FALLBACK_MS);
    expect(draw).toHaveBeenCalledTimes(times);
    batch.flush();
    expect(draw).toHaveBeenCalledTimes(times);
  });

  it("draws at once under React's act, which flushes no frames", () => {
    vi.stubGlobal("IS_REACT_ACT_ENVIRONMENT", true);
    const draw = vi.fn();
    frameBatch(draw).schedule();
    expect(draw).toHaveBeenCalledTimes(1);
    expect(frames).toHaveLength(0);
  });
});
