import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { clipOf } from "../lib/clipRecord";
import { ClipRecorder } from "./ClipRecorder";
import { ClipRecording, type RecorderEnv } from "./recording";

// Stand-ins for the devices and the recorder.

class FakeTrack extends EventTarget {
  stopped = false;
  enabled = true;
  constructor(readonly kind: "audio" | "video") {
    super();
  }
  stop() {
    this.stopped = true;
  }
  end() {
    this.dispatchEvent(new Event("ended"));
  }
}

class FakeStream {
  constructor(readonly tracks: FakeTrack[] = []) {}
  getTracks() {
    return this.tracks;
  }
  getAudioTracks() {
    return this.tracks.filter((t) => t.kind === "audio");
  }
  getVideoTracks() {
    return this.tracks.filter((t) => t.kind === "video");
  }
}

class FakeRecorder {
  static isTypeSupported = (type: string) => type.startsWith("audio/webm") || type.startsWith("video/webm");
  state: "inactive" | "recording" | "paused" = "inactive";
  ondataavailable: ((event: { data: Blob }) => void) | null = null;
  onstop: (() => void) | null = null;
  start() {
    this.state = "recording";
  }
  pause() {
    this.state = "paused";
  }
  resume() {
    this.state = "recording";
  }
  stop() {
    this.state = "inactive";
    this.ondataavailable?.({ data: new Blob(["recorded"], { type: "audio/webm" }) });
    queueMicrotask(() => this.onstop?.());
  }
}

let clock = 0;
const opened: FakeStream[] = [];

function env(over: Partial<MediaDevices> = {}): RecorderEnv {
  const media = {
    getUserMedia: vi.fn(async (c: MediaStreamConstraints) => {
      const stream = new FakeStream([new FakeTrack(c.video ? "video" : "audio")]);
      opened.push(stream);
      return stream as unknown as MediaStream;
    }),
    getDisplayMedia: vi.fn(async () => {
      const stream = new FakeStream([new FakeTrack("video")]);
      opened.push(stream);
      return stream as unknown as MediaStream;
    }),
    ...over,
  } as unknown as MediaDevices;
  return { media, Recorder: FakeRecorder as unknown as typeof MediaRecorder, now: () => clock, mac: false, analyser: () => null, poster: async () => null };
}

beforeEach(() => {
  vi.useFakeTimers();
  clock = 0;
  opened.length = 0;
  vi.stubGlobal("MediaStream", FakeStream);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const flush = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
};

describe("ClipRecording", () => {
  it("leaves paused time out of the clip's length", async () => {
    const onDone = vi.fn();
    const rec = new ClipRecording("audio", 0, env(), onDone, vi.fn());
    await rec.start("camera");
    clock = 2_000;
    rec.pause();
    clock = 9_000;
    rec.resume();
    clock = 10_000;
    rec.finish();
    await vi.waitFor(() => expect(onDone).toHaveBeenCalled());
    const file = onDone.mock.calls[0]![0] as File;
    expect(clipOf(file)?.meta).toMatchObject({ kind: "audio_clip", durationMs: 3_000, transcript: null });
    expect(file.name).toMatch(/^Voice message .*\.webm$/);
    expect(file.type).toBe("audio/webm");
    expect(opened.every((s) => s.tracks.every((t) => t.stopped))).toBe(true);
  });

  it("finishes, rather than cancels, when the shared screen ends", async () => {
    vi.useRealTimers();
    const onDone = vi.fn();
    const onCancel = vi.fn();
    const rec = new ClipRecording("video", 0, env(), onDone, onCancel);
    const started = rec.start("screen");
    await vi.waitFor(() => expect(rec.snapshot().phase).toBe("countdown"));
    // Skip the count-down.
    await new Promise((r) => setTimeout(r, 3100));
    await started;
    expect(rec.snapshot().phase).toBe("recording");
    opened[0]!.tracks[0]!.end();
    await vi.waitFor(() => expect(onDone).toHaveBeenCalled());
    expect(onCancel).not.toHaveBeenCalled();
  }, 10_000);

  it("stops what an overtaken start opened and does nothing more", async () => {
    let grant!: (s: MediaStream) => void;
    const late = new FakeStream([new FakeTrack("audio")]);
    const rec = new ClipRecording("audio", 0, env({ getUserMedia: vi.fn(() => new Promise<MediaStream>((r) => (grant = r))) }), vi.fn(), vi.fn());
    const started = rec.start("camera");
    rec.dispose();
    grant(late as unknown as MediaStream);
    await started;
    expect(late.tracks[0]!.stopped).toBe(true);
    expect(rec.snapshot().phase).toBe("starting");
  });

  it.each([
    ["no recorder", { Recorder: undefined }, "This app can't record clips on this computer."],
    ["a refused microphone", { media: { getUserMedia: async () => { throw Object.assign(new Error(""), { name: "NotAllowedError" }); } } as unknown as MediaDevices }, "Quorvane can't use the microphone. Allow it in your system's privacy settings, then try again."],
  ])("shows an error for %s", async (_, over, text) => {
    const rec = new ClipRecording("audio", 0, { ...env(), ...over }, vi.fn(), vi.fn());
    await rec.start("camera");
    expect(rec.snapshot()).toMatchObject({ phase: "error", error: text });
  });

  it("says so when nothing was recorded", async () => {
    class Silent extends FakeRecorder {
      stop() {
        this.state = "inactive";
        queueMicrotask(() => this.onstop?.());
      }
    }
    const rec = new ClipRecording("audio", 0, { ...env(), Recorder: Silent as unknown as typeof MediaRecorder }, vi.fn(), vi.fn());
    await rec.start("camera");
    rec.finish();
    await vi.waitFor(() => expect(rec.snapshot().error).toBe("Nothing was recorded. Try again."));
  });
});

describe("ClipRecorder", () => {
  it("cancels on Escape during the count-down without handing a file over", async () => {
    const onDone = vi.fn();
    const onCancel = vi.fn();
    render(<ClipRecorder kind="video" maxUploadBytes={0} onDone={onDone} onCancel={onCancel} env={env()} />);
    expect(screen.getByText("Up to 4:35")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Camera" }));
    await act(flush);
    expect(screen.getByText("Get ready")).toBeTruthy();
    fireEvent.keyDown(screen.getByRole("group", { name: "Recording a video clip" }), { key: "Escape" });
    await act(async () => {
      vi.advanceTimersByTime(5_000);
      await flush();
    });
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(onDone).not.toHaveBeenCalled();
    expect(opened.every((s) => s.tracks.every((t) => t.stopped))).toBe(true);
  });

  it("offers the screen only where it can be shared", () => {
    render(<ClipRecorder kind="video" maxUploadBytes={0} onDone={vi.fn()} onCancel={vi.fn()} env={env({ getDisplayMedia: undefined })} />);
    const screenButton = screen.getByRole("button", { name: "Screen" }) as HTMLButtonElement;
    expect(screenButton.disabled).toBe(true);
    expect(screenButton.title).toBe("This computer's webview can't record the screen yet. Camera clips work.");
  });
});
