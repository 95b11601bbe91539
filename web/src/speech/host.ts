/**
 * The host's speech commands: "speech_status", "speech_download_model" {model, progress},
 * "speech_cancel_download", "speech_delete_model" {model}, and "speech_transcribe" with the
 * recording as its raw body. Outside the desktop app there are none.
 */
import * as bridge from "../lib/bridge";
import type { SpeechStatus } from "./engine";

export interface DownloadProgress {
  phase: string;
  done: number;
  total: number;
}

export interface LocalTranscript {
  text: string;
  engine?: string;
}

export async function fetchSpeechStatus(): Promise<SpeechStatus | null> {
  if (!bridge.inShell()) return null;
  try {
    return await bridge.invoke<SpeechStatus>("speech_status");
  } catch {
    return null;
  }
}

export function downloadSpeechModel(model: string, onProgress: (progress: DownloadProgress) => void): Promise<SpeechStatus> {
  const progress = new bridge.Channel<DownloadProgress>();
  progress.onmessage = onProgress;
  return bridge.invoke<SpeechStatus>("speech_download_model", { model, progress });
}

export function cancelSpeechDownload(): Promise<unknown> {
  return bridge.invoke("speech_cancel_download");
}

export function deleteSpeechModel(model: string): Promise<SpeechStatus> {
  return bridge.invoke<SpeechStatus>("speech_delete_model", { model });
}

export function speechTranscribe(bytes: Uint8Array, headers: Record<string, string>): Promise<LocalTranscript> {
  return bridge.invokeRaw<LocalTranscript>("speech_transcribe", bytes, headers);
}
