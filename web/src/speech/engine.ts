import { SPEECH_MODELS, type SpeechModel, type TranscriptionPrefs } from "./prefs";

/** What the host answers about speech on this computer. */
export interface SpeechStatus {
  apple: boolean;
  whisper: boolean;
  models: { id: string; bytes: number; downloaded: boolean }[];
  downloading: boolean;
}

export type SpeechEngineChoice =
  | { kind: "whisper"; model: string }
  | { kind: "apple" }
  | { kind: "cloud" }
  | { kind: "download"; model: string }
  | { kind: "none" };

const downloaded = (status: SpeechStatus, id: string) => status.models.some((m) => m.id === id && m.downloaded);

function whisperModel(preferred: SpeechModel["id"] | null, status: SpeechStatus): string | null {
  if (preferred && downloaded(status, preferred)) return preferred;
  return SPEECH_MODELS.find((m) => downloaded(status, m.id))?.id ?? null;
}

/** Where a clip is transcribed, given the device's choice, this computer and the workspace's mode. */
export function pickSpeechEngine(prefs: TranscriptionPrefs, status: SpeechStatus | null, mode: string): SpeechEngineChoice {
  const model = status?.whisper ? whisperModel(prefs.model, status) : null;
  const whisper: SpeechEngineChoice | null = model ? { kind: "whisper", model } : null;
  const apple: SpeechEngineChoice | null = status?.apple ? { kind: "apple" } : null;
  const cloud: SpeechEngineChoice | null = mode !== "off" ? { kind: "cloud" } : null;
  const download: SpeechEngineChoice | null = status?.whisper ? { kind: "download", model: prefs.model } : null;
  if (prefs.engine === "cloud" && cloud) return cloud;
  if (prefs.engine === "apple" && apple) return apple;
  if (prefs.engine === "whisper" && status?.whisper) return whisper ?? download!;
  if (mode === "always" && cloud) return cloud;
  return whisper ?? apple ?? cloud ?? download ?? { kind: "none" };
}

/** The engines to try here: the choice, then the other local engine when there is one. */
export function localEngineFallbacks(choice: SpeechEngineChoice, status: SpeechStatus | null): SpeechEngineChoice[] {
  let other: SpeechEngineChoice | null = null;
  if (choice.kind === "apple") {
    const model = status?.whisper ? whisperModel(null, status) : null;
    if (model) other = { kind: "whisper", model };
  } else if (status?.apple) other = { kind: "apple" };
  return other ? [choice, other] : [choice];
}

/** The engine label saved with a transcript made here. */
export function speechEngineLabel(choice: SpeechEngineChoice): string {
  return choice.kind === "whisper" ? `whisper.cpp:${choice.model}` : "apple-speech";
}

export function engineChoiceLabel(choice: SpeechEngineChoice): string {
  switch (choice.kind) {
    case "whisper":
      return `Whisper (${choice.model})`;
    case "apple":
      return "Apple speech";
    case "cloud":
      return "the workspace's speech-to-text";
    case "download":
      return "Whisper, once its model is downloaded";
    default:
      return "nothing: you'd type the transcript";
  }
}
