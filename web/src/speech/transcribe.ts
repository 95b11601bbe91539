import { ApiError } from "../api/request";
import { localEngineFallbacks, pickSpeechEngine, speechEngineLabel, type SpeechEngineChoice, type SpeechStatus } from "./engine";
import { fetchSpeechStatus, speechTranscribe, type LocalTranscript } from "./host";
import { readTranscriptionPrefs, type TranscriptionPrefs } from "./prefs";
import { decodeTo16kWav } from "./wav";

const CLIP_FORMATS: Readonly<Record<string, string>> = {
  "audio/mp4": "m4a",
  "audio/webm": "webm",
  "audio/ogg": "ogg",
  "audio/mpeg": "mp3",
  "audio/wav": "wav",
  "video/mp4": "mp4",
  "video/quicktime": "mov",
  "video/webm": "webm",
};

export const NOTHING_CAN_TRANSCRIBE =
  "Nothing here can transcribe it. Download a speech model in Settings › Account › Transcription, or ask an owner to add a speech-to-text provider in the workspace settings.";

const formatOf = (type: string) => CLIP_FORMATS[type.split(";")[0]!.trim().toLowerCase()] ?? "bin";

export interface LocalSteps {
  decode: (recording: Blob) => Promise<Uint8Array>;
  transcribe: (bytes: Uint8Array, headers: Record<string, string>) => Promise<LocalTranscript>;
}

const HOST_STEPS: LocalSteps = { decode: decodeTo16kWav, transcribe: speechTranscribe };

/** Transcribes a recording on this computer with one engine. */
export async function transcribeLocally(choice: SpeechEngineChoice, recording: Blob, language = "", steps: LocalSteps = HOST_STEPS): Promise<LocalTranscript> {
  let bytes: Uint8Array;
  let format = "wav";
  try {
    bytes = await steps.decode(recording);
  } catch {
    bytes = new Uint8Array(await recording.arrayBuffer());
    format = formatOf(recording.type);
  }
  return steps.transcribe(bytes, {
    "x-engine": choice.kind,
    "x-model": choice.kind === "whisper" ? choice.model : "",
    "x-format": format,
    "x-language": language,
  });
}

/** The two server calls the clip views need of the core client. */
export interface TranscriptApi {
  transcribeClip(fileId: string): Promise<unknown>;
  saveClipTranscript(fileId: string, text: string, engine: string): Promise<unknown>;
}

export interface TranscribeDeps {
  prefs: () => TranscriptionPrefs;
  status: () => Promise<SpeechStatus | null>;
  fetch: (url: string) => Promise<Response>;
  local: (choice: SpeechEngineChoice, recording: Blob) => Promise<LocalTranscript>;
}

const DEFAULT_DEPS: TranscribeDeps = {
  prefs: readTranscriptionPrefs,
  status: fetchSpeechStatus,
  fetch: (url) => fetch(url),
  local: (choice, recording) => transcribeLocally(choice, recording),
};

/** Not possible here: the step is skipped, and only counts when every step is. */
const NOT_HERE = Symbol("not here");

/** A failure as an Error carrying its sentence; a host refusal may arrive as the bare sentence. */
function failureOf(error: unknown, fallback = "Couldn't transcribe it."): Error {
  if (error instanceof Error && error.message) return error;
  return new Error(typeof error === "string" && error.trim() ? error : fallback);
}

/**
 * Gets a clip a transcript, on this computer or by the workspace's provider (in the order the
 * device's choice gives). Resolves once one was made; the transcript itself reaches the clip
 * through the server.
 */
export async function transcribeClip(api: TranscriptApi, fileId: string, address: string, deps: Partial<TranscribeDeps> = {}): Promise<void> {
  const d = { ...DEFAULT_DEPS, ...deps };
  const prefs = d.prefs();
  const order = prefs.engine === "cloud" ? (["cloud", "local"] as const) : (["local", "cloud"] as const);

  const cloud = async () => {
    try {
      await api.transcribeClip(fileId);
    } catch (error) {
      if (error instanceof ApiError && error.status === 409) return NOT_HERE;
      throw error;
    }
    return undefined;
  };

  const local = async () => {
    const status = await d.status();
    const choice = pickSpeechEngine(prefs, status, "off");
    if (choice.kind !== "whisper" && choice.kind !== "apple") return NOT_HERE;
    let response: Response;
    try {
      response = await d.fetch(address);
    } catch {
      throw new Error("Couldn't load the recording to transcribe it.");
    }
    if (!response.ok) throw new Error("Couldn't load the recording to transcribe it.");
    const recording = await response.blob();
    let last: unknown = null;
    for (const engine of localEngineFallbacks(choice, status)) {
      let made: { text: string; engine: string };
      try {
        const answer = await d.local(engine, recording);
        const text = (answer.text ?? "").trim();
        if (!text) throw new Error("No speech was found in it.");
        made = { text, engine: answer.engine || speechEngineLabel(engine) };
      } catch (error) {
        last = error;
        continue;
      }
      await api.saveClipTranscript(fileId, made.text, made.engine);
      return undefined;
    }
    throw failureOf(last, "This computer couldn't transcribe it.");
  };

  let remembered: Error | null = null;
  for (const step of order) {
    try {
      const outcome = await (step === "cloud" ? cloud() : local());
      if (outcome !== NOT_HERE) return;
    } catch (error) {
      remembered = failureOf(error);
    }
  }
  throw remembered ?? new Error(NOTHING_CAN_TRANSCRIBE);
}
