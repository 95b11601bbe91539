/* How a sent clip plays: a voice player with a seekable waveform, or a video with the clip's details. */
import { useCallback, useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type PointerEvent as ReactPointerEvent, type RefObject } from "react";
import type { Attachment } from "../api/types";
import { errorText } from "../api/errors";
import { transcriptSourceLabel } from "../speech/labels";
import { transcribeClip } from "../speech/transcribe";
import { Icon, Spinner, useElementWidth } from "../ui";
import { useOptionalWorkspace } from "../workspace/context";
import { formatClipTime } from "../lib/clipRecord";
import { waveformPeaks } from "./waveform";
import "./clips.css";

const SPEEDS = [1, 1.5, 2] as const;
const STEP_S = 5;
const BAR_PITCH = 5;
const FLAT_BARS: number[] = Array.from({ length: 48 }, () => 12);

type Media = HTMLAudioElement | HTMLVideoElement;

export interface Playback {
  playing: boolean;
  loading: boolean;
  failed: boolean;
  time: number;
  moved: boolean;
  duration: number;
  progress: number;
  speed: number;
  toggle(): void;
  seek(seconds: number): void;
  warm(): void;
  nextSpeed(): void;
}

/** The shared playback state of a clip's media element. */
function usePlayback(ref: RefObject<Media | null>, durationMs: number): Playback {
  const [playing, setPlaying] = useState(false);
  const [loading, setLoading] = useState(false);
  const [failed, setFailed] = useState(false);
  const [time, setTime] = useState(0);
  const [moved, setMoved] = useState(false);
  const [speed, setSpeed] = useState(1);
  const [elementDuration, setElementDuration] = useState(0);

  useEffect(() => {
    const media = ref.current;
    if (!media) return;
    const sync = () => {
      setPlaying(!media.paused && !media.ended);
      setTime(media.currentTime || 0);
      if (Number.isFinite(media.duration) && media.duration > 0) setElementDuration(media.duration);
    };
    const onWaiting = () => !media.paused && setLoading(true);
    const onSettled = () => setLoading(false);
    const onError = () => {
      setLoading(false);
      setFailed(true);
    };
    const listen: [string, () => void][] = [
      ["play", sync], ["pause", sync], ["ended", sync], ["timeupdate", sync], ["seeked", sync], ["durationchange", sync], ["loadedmetadata", sync],
      ["waiting", onWaiting], ["playing", onSettled], ["pause", onSettled], ["ended", onSettled], ["error", onError],
    ];
    for (const [name, fn] of listen) media.addEventListener(name, fn);
    return () => {
      for (const [name, fn] of listen) media.removeEventListener(name, fn);
    };
  }, [ref]);

  useEffect(() => {
    if (ref.current) ref.current.playbackRate = speed;
  }, [ref, speed]);

  const duration = elementDuration > 0 ? elementDuration : durationMs / 1000;
  const progress = duration > 0 ? Math.min(1, time / duration) : 0;

  const toggle = useCallback(() => {
    const media = ref.current;
    if (!media) return;
    if (media.paused || media.ended) {
      if (failed) {
        setFailed(false);
        media.load();
      }
      if (media.readyState < 3) setLoading(true);
      media.playbackRate = speed;
      const started = media.play();
      started?.catch((error: unknown) => {
        setLoading(false);
        if ((error as { name?: string })?.name !== "AbortError") setFailed(true);
      });
    } else media.pause();
  }, [ref, failed, speed]);

  const seek = useCallback(
    (seconds: number) => {
      const media = ref.current;
      if (!media) return;
      const to = Math.max(0, Math.min(duration, seconds));
      media.currentTime = to;
      setTime(to);
      setMoved(true);
    },
    [ref, duration],
  );

  const warm = useCallback(() => {
    if (ref.current && ref.current.preload !== "auto") ref.current.preload = "auto";
  }, [ref]);

  const nextSpeed = useCallback(() => setSpeed((s) => SPEEDS[(SPEEDS.indexOf(s as (typeof SPEEDS)[number]) + 1) % SPEEDS.length]!), []);

  return { playing, loading, failed, time, moved, duration, progress, speed, toggle, seek, warm, nextSpeed };
}

function SpeedButton({ playback }: { playback: Playback }) {
  return (
    <button
      type="button"
      className="qv-clip__speed"
      title="Playback speed"
      aria-label={`Playback speed ${playback.speed}×`}
      onClick={playback.nextSpeed}
    >
      {playback.speed}×
    </button>
  );
}

interface TranscriptProps {
  transcript?: string | null;
  status?: string | null;
  engine?: string | null;
  item?: Attachment;
}

/** The transcript's status, its button, transcription on demand, and the text itself. */
function useTranscript({ transcript, status, engine, item }: TranscriptProps) {
  const ws = useOptionalWorkspace();
  const [shown, setShown] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const live = useRef(true);
  useEffect(() => () => {
    live.current = false;
  }, []);
  const has = Boolean(transcript && transcript.trim());
  const pending = status === "pending" || busy;
  const canTranscribe = Boolean(ws && item) && !pending;

  const ask = () => {
    if (!ws || !item) return;
    setBusy(true);
    setError(null);
    transcribeClip(ws.api, item.id, item.url).then(
      () => live.current && setShown(true),
      (failure: unknown) => live.current && setError(errorText(failure)),
    ).finally(() => live.current && setBusy(false));
  };

  const statusLine =
    !has && status ? (
      <span className={`qv-clip__tstatus${status === "failed" && !pending ? " qv-clip__tstatus--failed" : ""}`}>
        {pending ? "Transcribing…" : "No transcript"}
      </span>
    ) : !has && busy ? (
      <span className="qv-clip__tstatus">Transcribing…</span>
    ) : null;

  const label = has
    ? shown
      ? "Hide transcript"
      : "Show transcript"
    : pending
      ? "Transcribing…"
      : status === "failed" && canTranscribe
        ? "Couldn't be transcribed: try again"
        : canTranscribe
          ? "Transcribe"
          : "No transcript";

  const button = (
    <button
      type="button"
      className={`qv-clip__tbutton${shown && has ? " qv-clip__tbutton--on" : ""}`}
      disabled={!has && !canTranscribe}
      onClick={() => (has ? setShown((s) => !s) : ask())}
      title={label}
    >
      <Icon name="captions" size={14} />
      <span>{label}</span>
    </button>
  );

  // Only the sender saves a transcript made on a computer, so "mine" is whether I saved it.
  const savedBy = item?.clip?.transcriptBy;
  const source = transcriptSourceLabel(engine ?? null, Boolean(ws && savedBy && savedBy === ws.me.id));
  const body = (
    <>
      {error ? (
        <p className="qv-clip__terror" role="alert">
          {error}
        </p>
      ) : null}
      {has && shown ? (
        <div className="qv-clip__transcript">
          <p>{transcript}</p>
          {source ? <p className="qv-clip__tsource">{source}</p> : null}
        </div>
      ) : null}
    </>
  );
  return { statusLine, button, body };
}

export interface VoicePlayerProps extends TranscriptProps {
  src: string;
  durationMs: number;
  peaks?: number[] | null;
  title?: string;
}

/** A voice clip: play button, waveform, time, speed and transcript. */
export function VoicePlayer({ src, durationMs, peaks, transcript, status, engine, item, title = "Voice message" }: VoicePlayerProps) {
  const media = useRef<HTMLAudioElement | null>(null);
  const playback = usePlayback(media, durationMs);
  const t = useTranscript({ transcript, status, engine, item });
  const [wave, setWave] = useState<HTMLDivElement | null>(null);
  const width = useElementWidth(wave, 0);
  const fit = Math.max(8, Math.floor((width || 0) / BAR_PITCH));
  const source = peaks && peaks.length ? peaks : FLAT_BARS;
  const bars = width && source.length > fit ? waveformPeaks(source.map((p) => p / 100), fit) : source;
  const dragging = useRef(false);

  const seekAt = (event: ReactPointerEvent<HTMLDivElement>) => {
    const box = event.currentTarget.getBoundingClientRect();
    if (box.width <= 0) return;
    playback.seek(((event.clientX - box.left) / box.width) * playback.duration);
  };

  const onKey = (event: ReactKeyboardEvent<HTMLDivElement>) => {
    const inButton = event.target instanceof HTMLButtonElement;
    if (inButton && (event.key === " " || event.key === "Enter")) return;
    const actions: Record<string, () => void> = {
      " ": playback.toggle,
      k: playback.toggle,
      ArrowRight: () => playback.seek(playback.time + STEP_S),
      ArrowLeft: () => playback.seek(playback.time - STEP_S),
      Home: () => playback.seek(0),
      End: () => playback.seek(playback.duration),
    };
    const action = actions[event.key];
    if (!action) return;
    event.preventDefault();
    event.stopPropagation();
    action();
  };

  const playLabel = playback.loading ? "Loading…" : playback.failed ? "Couldn't load this clip. Try again" : playback.playing ? "Pause" : "Play";
  const timeText = playback.playing || playback.moved ? formatClipTime(playback.time * 1000) : formatClipTime(durationMs);

  return (
    <div className="qv-clip qv-clip--voice" data-clip-player="">
      <div
        className="qv-clip__voice"
        role="group"
        tabIndex={0}
        aria-label={`${title}, ${formatClipTime(durationMs)}`}
        onKeyDown={onKey}
      >
        <audio ref={media} src={src} preload="metadata" />
        <button
          type="button"
          className="qv-clip__play"
          aria-label={playLabel}
          title={playLabel}
          onPointerEnter={playback.warm}
          onFocus={playback.warm}
          onClick={playback.toggle}
        >
          {playback.loading ? <Spinner size={14} /> : <Icon name={playback.failed ? "rotate-ccw" : playback.playing ? "pause" : "play"} size={16} />}
        </button>
        <div
          ref={setWave}
          className="qv-clip__wave"
          aria-label="Seek"
          data-bars={bars.length}
          onPointerDown={(event) => {
            if (event.button !== 0) return;
            dragging.current = true;
            event.currentTarget.setPointerCapture?.(event.pointerId);
            seekAt(event);
          }}
          onPointerMove={(event) => dragging.current && (event.buttons & 1) === 1 && seekAt(event)}
          onPointerUp={() => {
            dragging.current = false;
          }}
        >
          {bars.map((bar, i) => (
            <span
              key={i}
              className={`qv-clip__bar${(i + 0.5) / bars.length <= playback.progress ? " qv-clip__bar--played" : ""}`}
              style={{ height: `${Math.max(14, bar)}%` }}
            />
          ))}
        </div>
        {playback.failed ? (
          <span className="qv-clip__time qv-clip__time--failed" role="alert">
            Couldn't load
          </span>
        ) : (
          <span className="qv-clip__time">{timeText}</span>
        )}
        <SpeedButton playback={playback} />
        {t.statusLine}
        {t.button}
      </div>
      {t.body}
    </div>
  );
}

export interface VideoPlayerProps extends TranscriptProps {
  src: string;
  poster?: string | null;
  durationMs: number;
}

/** A video clip: the video with native controls, and its details under it. */
export function VideoPlayer({ src, poster, durationMs, transcript, status, engine, item }: VideoPlayerProps) {
  const media = useRef<HTMLVideoElement | null>(null);
  const playback = usePlayback(media, durationMs);
  const t = useTranscript({ transcript, status, engine, item });
  return (
    <div className="qv-clip qv-clip--video" data-clip-player="">
      <video ref={media} className="qv-clip__video" src={src} poster={poster ?? undefined} controls playsInline preload="metadata" />
      <div className="qv-clip__row">
        <Icon name="video" size={14} />
        <span className="qv-clip__time">{formatClipTime(durationMs)}</span>
        {t.statusLine}
        <SpeedButton playback={playback} />
        {t.button}
      </div>
      {t.body}
    </div>
  );
}

/** A message's clip attachment. */
export function ClipPlayer({ item }: { item: Attachment }) {
  const clip = item.clip;
  if (!clip) return null;
  const common = {
    src: item.url,
    durationMs: clip.durationMs ?? 0,
    transcript: clip.transcript ?? null,
    status: (clip.transcriptStatus as string | undefined) ?? null,
    engine: (clip.transcriptEngine as string | undefined) ?? null,
    item,
  };
  return clip.kind === "video_clip" ? <VideoPlayer {...common} poster={clip.posterUrl ?? null} /> : <VoicePlayer {...common} peaks={clip.waveform ?? null} />;
}
