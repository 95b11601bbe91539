/* The composer's clip recorder: choose a source (video), count down, record, pause, finish. */
import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { isMac } from "../lib/shell";
import { Icon, IconButton, Spinner, useElementWidth, useEscapeLayer } from "../ui";
import { formatClipTime } from "../lib/clipRecord";
import { ClipRecording, type ClipSource, type RecorderEnv } from "./recording";
import "./clips.css";

export interface ClipRecorderProps {
  kind: "audio" | "video";
  maxUploadBytes: number;
  onDone: (file: File) => void;
  onCancel: () => void;
  /** Stand-ins for the devices (tests). */
  env?: Partial<RecorderEnv>;
}

const NEAR_END_MS = 30_000;

function browserEnv(): RecorderEnv {
  return {
    media: typeof navigator === "undefined" ? undefined : navigator.mediaDevices,
    Recorder: typeof MediaRecorder === "undefined" ? undefined : MediaRecorder,
    now: () => performance.now(),
    mac: isMac,
  };
}

function LevelMeter({ levels }: { levels: readonly number[] }) {
  const [element, setElement] = useState<HTMLDivElement | null>(null);
  const width = useElementWidth(element, 0);
  const count = width ? Math.max(8, Math.floor(width / 5)) : 48;
  const bars: number[] = [];
  for (let i = 0; i < count; i++) {
    const at = levels.length - (count - i) * 2;
    bars.push(at < 0 ? 0 : Math.max(levels[at] ?? 0, levels[at + 1] ?? 0));
  }
  return (
    <div className="qv-clip-rec__meter" ref={setElement} aria-hidden="true">
      {bars.map((level, i) => (
        <span key={i} className="qv-clip-rec__bar" style={{ height: 3 + Math.round(Math.sqrt(level) * 19) }} />
      ))}
    </div>
  );
}

function Preview({ stream, mirrored }: { stream: MediaStream | null; mirrored: boolean }) {
  const ref = useRef<HTMLVideoElement | null>(null);
  useEffect(() => {
    const video = ref.current;
    if (!video) return;
    video.srcObject = stream;
    if (stream) video.play?.()?.catch(() => {});
  }, [stream]);
  return <video ref={ref} className={`qv-clip-rec__preview${mirrored ? " qv-clip-rec__preview--mirrored" : ""}`} muted playsInline />;
}

export function ClipRecorder({ kind, maxUploadBytes, onDone, onCancel, env }: ClipRecorderProps) {
  const done = useRef(onDone);
  const cancel = useRef(onCancel);
  done.current = onDone;
  cancel.current = onCancel;
  const recording = useMemo(
    () => new ClipRecording(kind, maxUploadBytes, { ...browserEnv(), ...env }, (file) => done.current(file), () => cancel.current()),
    // One recording per mount.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );
  const view = useSyncExternalStore(recording.subscribe, recording.snapshot);
  const root = useRef<HTMLDivElement | null>(null);

  useEffect(() => {
    if (kind === "audio") void recording.start("camera");
    return () => recording.dispose();
  }, [recording, kind]);

  useEffect(() => {
    root.current?.focus({ preventScroll: true });
  }, [recording]);
  useEscapeLayer(true, () => recording.cancel());

  const left = recording.plan.maxMs - view.elapsedMs;
  const near = (view.phase === "recording" || view.phase === "finishing") && left <= NEAR_END_MS;

  if (view.phase === "choose") {
    const screenOff = !recording.canShareScreen;
    const screenTip = screenOff ? "This computer's webview can't record the screen yet. Camera clips work." : undefined;
    const pick = (source: ClipSource) => void recording.start(source);
    return (
      <div ref={root} tabIndex={-1} className="qv-clip-rec qv-clip-rec--choose" role="group" aria-label="Record a video clip">
        <div className="qv-clip-rec__head">
          <strong>Record a video clip</strong>
          <span className="qv-clip-rec__limit">Up to {formatClipTime(recording.plan.maxMs)}</span>
          <IconButton icon="x" label="Cancel" title="Cancel (Esc)" size="sm" onClick={() => recording.cancel()} />
        </div>
        <div className="qv-clip-rec__sources">
          <button type="button" className="qv-clip-rec__source" onClick={() => pick("camera")}>
            <Icon name="camera" size={18} /> Camera
          </button>
          <button type="button" className="qv-clip-rec__source" disabled={screenOff} title={screenTip} onClick={() => pick("screen")}>
            <Icon name="screen-share" size={18} /> Screen
          </button>
          <button type="button" className="qv-clip-rec__source" disabled={screenOff} title={screenTip} onClick={() => pick("screen-camera")}>
            <Icon name="monitor" size={18} /> Screen + camera
          </button>
        </div>
      </div>
    );
  }

  if (view.phase === "error") {
    return (
      <div ref={root} tabIndex={-1} className="qv-clip-rec qv-clip-rec--error">
        <p role="alert" className="qv-clip-rec__error">
          {view.error}
        </p>
        <button type="button" className="qv-btn qv-btn--secondary qv-btn--sm" onClick={() => recording.cancel()}>
          Close
        </button>
      </div>
    );
  }

  const video = kind === "video";
  const paused = view.phase === "paused";
  const live = view.phase === "recording" || paused;
  const finishing = view.phase === "finishing" || view.phase === "done";
  const classes = ["qv-clip-rec", video ? "qv-clip-rec--video" : "", paused ? "qv-clip-rec--paused" : "", near ? "qv-clip-rec--near-end" : ""].filter(Boolean).join(" ");
  const status =
    view.phase === "starting" ? "Starting…" : view.phase === "countdown" ? "Get ready" : `${formatClipTime(view.elapsedMs)}${near ? ` · ${formatClipTime(left)} left` : ` / ${formatClipTime(recording.plan.maxMs)}`}`;

  return (
    <div ref={root} tabIndex={-1} className={classes} role="group" aria-label={`Recording a ${video ? "video clip" : "voice clip"}`}>
      {video ? (
        <div className="qv-clip-rec__stage">
          <Preview stream={view.preview} mirrored={view.source === "camera"} />
          {view.phase === "countdown" ? (
            <span className="qv-clip-rec__count" aria-live="assertive">
              {view.count}
            </span>
          ) : null}
        </div>
      ) : null}
      <div className="qv-clip-rec__bar-row">
        <span className={`qv-clip-rec__dot${view.phase === "recording" ? " qv-clip-rec__dot--on" : ""}`} />
        <span className="qv-clip-rec__status">{status}</span>
        {paused ? <span className="qv-clip-rec__paused">Paused</span> : null}
        <LevelMeter levels={view.levels} />
        <IconButton icon="trash-2" label="Discard recording" title="Discard (Esc)" size="sm" onClick={() => recording.cancel()} />
        <button
          type="button"
          className="qv-iconbtn qv-iconbtn--sm"
          aria-label={paused ? "Resume recording" : "Pause recording"}
          title={paused ? "Resume" : "Pause"}
          disabled={!live}
          onClick={() => (paused ? recording.resume() : recording.pause())}
        >
          {paused ? <Icon name="mic" size={14} /> : <Icon name="pause" size={14} />}
        </button>
        <button
          type="button"
          className="qv-iconbtn qv-iconbtn--sm qv-clip-rec__done"
          aria-label={finishing ? "Saving the clip" : "Finish recording"}
          title={finishing ? "Saving…" : "Done"}
          disabled={!live}
          onClick={() => recording.finish()}
        >
          {finishing ? <Spinner size={12} /> : <Icon name="check" size={14} />}
        </button>
      </div>
    </div>
  );
}
