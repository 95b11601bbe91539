/* The voice provider's data-channel events, read as a few steps, and the messages sent back. */

export type ProviderStep =
  | { kind: "session" }
  | { kind: "speaking"; who: "caller" | "agent" | null }
  | { kind: "turn-start"; id: string; role: "caller" | "agent" }
  | { kind: "words"; id: string; role: "caller" | "agent"; delta: string }
  | { kind: "said"; id: string; role: "caller" | "agent"; text: string }
  | { kind: "tool"; callId: string; name: string; args: Record<string, unknown> }
  | { kind: "response"; active: boolean }
  | { kind: "error"; message: string };

type Event = Record<string, unknown>;

const str = (value: unknown) => (typeof value === "string" ? value : "");
const isObject = (value: unknown): value is Record<string, unknown> => Boolean(value) && typeof value === "object" && !Array.isArray(value);

/** Tool arguments: an object as it is, a JSON text parsed, anything else {}. */
export function toolArgs(value: unknown): Record<string, unknown> {
  if (isObject(value)) return value;
  if (typeof value !== "string") return {};
  try {
    const parsed: unknown = JSON.parse(value.trim() === "" ? "{}" : value);
    return isObject(parsed) ? parsed : {};
  } catch {
    return {};
  }
}

export function providerEvents(event: unknown): ProviderStep[] {
  if (!isObject(event)) return [];
  const e = event as Event;
  const id = str(e.item_id);
  switch (e.type) {
    case "session.created":
      return [{ kind: "session" }];
    case "input_audio_buffer.speech_started":
      return id ? [{ kind: "speaking", who: "caller" }, { kind: "turn-start", id, role: "caller" }] : [{ kind: "speaking", who: "caller" }];
    case "input_audio_buffer.speech_stopped":
      return [{ kind: "speaking", who: null }];
    case "conversation.item.input_audio_transcription.delta":
      return [{ kind: "words", id, role: "caller", delta: str(e.delta) }];
    case "conversation.item.input_audio_transcription.completed":
      return [{ kind: "said", id, role: "caller", text: str(e.transcript) }];
    case "response.output_item.added": {
      const item = isObject(e.item) ? e.item : {};
      return item.type === "message" && item.role === "assistant" && str(item.id) ? [{ kind: "turn-start", id: str(item.id), role: "agent" }] : [];
    }
    case "response.output_audio_transcript.delta":
    case "response.audio_transcript.delta":
      return [{ kind: "words", id, role: "agent", delta: str(e.delta) }];
    case "response.output_audio_transcript.done":
    case "response.audio_transcript.done":
      return [{ kind: "said", id, role: "agent", text: str(e.transcript) }];
    case "response.function_call_arguments.done":
      return [{ kind: "tool", callId: str(e.call_id), name: str(e.name), args: toolArgs(e.arguments) }];
    case "response.created":
      return [{ kind: "response", active: true }];
    case "response.done": {
      const response = isObject(e.response) ? e.response : {};
      const output = Array.isArray(response.output) ? response.output : [];
      const tools: ProviderStep[] = output
        .filter((item): item is Record<string, unknown> => isObject(item) && item.type === "function_call" && Boolean(str(item.call_id)) && Boolean(str(item.name)))
        .map((item) => ({ kind: "tool", callId: str(item.call_id), name: str(item.name), args: toolArgs(item.arguments) }));
      return [...tools, { kind: "response", active: false }];
    }
    case "output_audio_buffer.started":
      return [{ kind: "speaking", who: "agent" }];
    case "output_audio_buffer.stopped":
    case "output_audio_buffer.cleared":
      return [{ kind: "speaking", who: null }];
    case "error": {
      const error = isObject(e.error) ? e.error : {};
      return [{ kind: "error", message: str(error.message) || str(error.code) || "The voice service reported an error." }];
    }
    default:
      return [];
  }
}

export function toolOutputMessage(callId: string, output: unknown) {
  return { type: "conversation.item.create", item: { type: "function_call_output", call_id: callId, output: typeof output === "string" ? output : JSON.stringify(output) } };
}

export function systemNoteMessage(text: string) {
  return { type: "conversation.item.create", item: { type: "message", role: "system", content: [{ type: "input_text", text }] } };
}

export const RESPONSE_CREATE = { type: "response.create" } as const;
