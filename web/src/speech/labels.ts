/** Words about transcripts and the workspace's speech-to-text providers. */

export const PROVIDER_LABELS: Readonly<Record<string, string>> = {
  openai: "OpenAI",
  groq: "Groq",
  deepgram: "Deepgram",
  assemblyai: "AssemblyAI",
};

export interface TranscriptionProvider {
  id: string;
  label: string;
  defaultModel: string;
  note: string;
}

export const TRANSCRIPTION_PROVIDERS: readonly TranscriptionProvider[] = [
  { id: "openai", label: "OpenAI", defaultModel: "gpt-4o-mini-transcribe", note: "Also gpt-4o-transcribe and whisper-1. Files up to 25 MB." },
  { id: "groq", label: "Groq", defaultModel: "whisper-large-v3-turbo", note: "Fast Whisper. Also whisper-large-v3. Files up to 25 MB." },
  { id: "deepgram", label: "Deepgram", defaultModel: "nova-3", note: "Detects the language unless you set one." },
  { id: "assemblyai", label: "AssemblyAI", defaultModel: "", note: "Picks its own model unless you name one, like universal." },
];

/** Where a transcript came from, in words for the clip views; null without an engine label. */
export function transcriptSourceLabel(engine: string | null | undefined, mine = false): string | null {
  if (!engine) return null;
  if (engine === "typed") return mine ? "Typed by you" : "Typed by the sender";
  if (engine === "webview-speech") return "Live transcript";
  if (engine.startsWith("agent:")) return "Transcribed by an agent on its computer";
  if (engine.startsWith("whisper.cpp")) {
    const model = engine.includes(":") ? engine.slice(engine.indexOf(":") + 1) : "";
    return `Whisper${model ? ` (${model})` : ""} ${mine ? "on this computer" : "on the sender's computer"}`;
  }
  if (engine.startsWith("apple-speech")) return `Apple speech ${mine ? "on this Mac" : "on the sender's Mac"}`;
  const colon = engine.indexOf(":");
  const provider = colon < 0 ? engine : engine.slice(0, colon);
  const model = colon < 0 ? "" : engine.slice(colon + 1);
  const label = PROVIDER_LABELS[provider];
  if (!label) return engine;
  return `${label}${model ? ` (${model})` : ""}, the workspace's speech-to-text`;
}

export interface TranscriptionSetting {
  provider: string;
  keySet: boolean;
  model: string;
  language: string;
  mode: "fallback" | "always";
  baseUrl: string;
}

/** The workspace section's one-line summary. */
export function transcriptionModeText(services: { settings: { transcription?: unknown; [area: string]: unknown } | null }, mode: string): string {
  const stored = services.settings?.transcription as TranscriptionSetting | null | undefined;
  if (stored) {
    const label = PROVIDER_LABELS[stored.provider] ?? stored.provider;
    return `${label} · ${stored.mode === "always" ? "every clip" : "when a computer can't"}`;
  }
  return mode === "off" ? "On each computer. Add a cloud provider for computers that can't." : "A cloud provider transcribes clips.";
}
