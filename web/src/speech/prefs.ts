/** The speech models this computer can download, and the device's choice of transcription engine. */

export interface SpeechModel {
  id: "base" | "small";
  label: string;
  bytes: number;
  note: string;
}

export const SPEECH_MODELS: readonly SpeechModel[] = [
  { id: "base", label: "Base", bytes: 147_951_465, note: "Quick, and good with clear speech." },
  { id: "small", label: "Small", bytes: 487_601_967, note: "Slower, more accurate, better with accents and other languages." },
];

export type SpeechEngine = "auto" | "apple" | "whisper" | "cloud";

export interface TranscriptionPrefs {
  engine: SpeechEngine;
  model: SpeechModel["id"];
}

export const TRANSCRIPTION_PREFS_KEY = "quorvane.transcription.v1";
const DEFAULT_TRANSCRIPTION_PREFS: TranscriptionPrefs = { engine: "auto", model: "base" };
const ENGINES: readonly string[] = ["auto", "apple", "whisper", "cloud"];

export function readTranscriptionPrefs(): TranscriptionPrefs {
  try {
    const stored = JSON.parse(localStorage.getItem(TRANSCRIPTION_PREFS_KEY) ?? "{}") as Partial<Record<string, unknown>> | null;
    const engine = ENGINES.includes(stored?.engine as string) ? (stored!.engine as SpeechEngine) : "auto";
    const model = SPEECH_MODELS.some((m) => m.id === stored?.model) ? (stored!.model as SpeechModel["id"]) : "base";
    return { engine, model };
  } catch {
    return { ...DEFAULT_TRANSCRIPTION_PREFS };
  }
}

export function writeTranscriptionPrefs(prefs: TranscriptionPrefs): void {
  try {
    localStorage.setItem(TRANSCRIPTION_PREFS_KEY, JSON.stringify(prefs));
  } catch {
    // A device that can't store the choice keeps the default.
  }
}

/** "148 MB". */
export function formatMegabytes(bytes: number): string {
  return `${Math.round(bytes / 1_000_000)} MB`;
}
