/* A recorded clip waiting in the composer: play it back, record again, or discard it. */
import { useEffect, useState } from "react";
import { Button } from "../ui";
import { clipOf } from "../lib/clipRecord";
import { VideoPlayer, VoicePlayer } from "./ClipPlayer";

export interface ClipPreviewProps {
  file: File;
  disabled: boolean;
  onRemove: () => void;
  onRerecord: () => void;
}

function useObjectUrl(blob: Blob | null | undefined): string | null {
  const [url, setUrl] = useState<string | null>(null);
  useEffect(() => {
    if (!blob) {
      setUrl(null);
      return;
    }
    const made = URL.createObjectURL(blob);
    setUrl(made);
    return () => URL.revokeObjectURL(made);
  }, [blob]);
  return url;
}

export function ClipPreview({ file, disabled, onRemove, onRerecord }: ClipPreviewProps) {
  const record = clipOf(file);
  const src = useObjectUrl(file);
  const poster = useObjectUrl(record?.poster);
  const video = record?.meta.kind === "video_clip";
  const durationMs = record?.meta.durationMs ?? 0;
  return (
    <div className="qv-clip-preview" role="group" aria-label={video ? "Recorded video clip" : "Recorded voice clip"}>
      {src ? (
        video ? (
          <VideoPlayer src={src} poster={poster} durationMs={durationMs} />
        ) : (
          <VoicePlayer src={src} durationMs={durationMs} peaks={record?.meta.waveform ?? null} title="Your voice clip" />
        )
      ) : null}
      <div className="qv-clip-preview__actions">
        <Button variant="ghost" size="sm" icon="rotate-ccw" disabled={disabled} onClick={onRerecord}>
          Record again
        </Button>
        <Button variant="ghost" size="sm" icon="trash-2" disabled={disabled} onClick={onRemove}>
          Discard clip
        </Button>
      </div>
    </div>
  );
}
