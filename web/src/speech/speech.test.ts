// @vitest-environment jsdom
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../api/request";
import { resetBridgeForTests, type ChannelTransport } from "../lib/bridge";
import { localEngineFallbacks, pickSpeechEngine, type SpeechStatus } from "./engine";
import { transcriptSourceLabel, transcriptionModeText } from "./labels";
import { formatMegabytes, readTranscriptionPrefs, SPEECH_MODELS, TRANSCRIPTION_PREFS_KEY, type TranscriptionPrefs } from "./prefs";
import { NOTHING_CAN_TRANSCRIBE, transcribeClip, transcribeLocally } from "./transcribe";
import { encodeWav } from "./wav";

afterEach(() => localStorage.clear());

describe("SPEECH_MODELS", () => {
  it("matches the host's model table", () => {
    const source = readFileSync(resolve(__dirname, "../../../shell/src/speech/models.cpp"), "utf8");
    const host = [...source.matchAll(/\{"(\w+)", "ggml-\w+\.bin", "[0-9a-f]{64}", (\d+)\}/g)].map((m) => ({ id: m[1], bytes: Number(m[2]) }));
    expect(host).toEqual(SPEECH_MODELS.map(({ id, bytes }) => ({ id, bytes })));
  });
});

describe("readTranscriptionPrefs", () => {
  it.each([
    [null, { engine: "auto", model: "base" }],
    ['{"engine":"robot","model":"large"}', { engine: "auto", model: "base" }],
    ["{broken", { engine: "auto", model: "base" }],
    ["null", { engine: "auto", model: "base" }],
    ['{"engine":"cloud","model":"small"}', { engine: "cloud", model: "small" }],
  ])("%s", (stored, expected) => {
    if (stored !== null) localStorage.setItem(TRANSCRIPTION_PREFS_KEY, stored);
    expect(readTranscriptionPrefs()).toEqual(expected);
  });
});

const status = (over: Partial<SpeechStatus> & { have?: string[] } = {}): SpeechStatus => ({
  apple: false,
  whisper: true,
  downloading: false,
  models: SPEECH_MODELS.map((m) => ({ id: m.id, bytes: m.bytes, downloaded: (over.have ?? []).includes(m.id) })),
  ...over,
});
const prefs = (engine: TranscriptionPrefs["engine"], model: TranscriptionPrefs["model"] = "base"): TranscriptionPrefs => ({ engine, model });

describe("pickSpeechEngine", () => {
  it.each([
    ["small preferred, base downloaded", prefs("auto", "small"), status({ have: ["base"] }), "off", { kind: "whisper", model: "base" }],
    ["whisper chosen, no model", prefs("whisper", "small"), status(), "fallback", { kind: "download", model: "small" }],
    ["always, auto", prefs("auto"), status({ have: ["base"] }), "always", { kind: "cloud" }],
    ["cloud chosen, mode off", prefs("cloud"), status({ have: ["base"] }), "off", { kind: "whisper", model: "base" }],
    ["apple chosen, not here", prefs("apple"), status({ have: [] }), "fallback", { kind: "cloud" }],
    ["apple chosen, here", prefs("apple"), status({ apple: true, have: ["base"] }), "off", { kind: "apple" }],
    ["no host, mode off", prefs("auto"), null, "off", { kind: "none" }],
    ["no host, provider", prefs("auto"), null, "fallback", { kind: "cloud" }],
    ["no model, mode off", prefs("auto"), status(), "off", { kind: "download", model: "base" }],
  ] as const)("%s", (_, p, s, mode, expected) => {
    expect(pickSpeechEngine(p, s, mode)).toEqual(expected);
  });

  it("offers the other local engine as a fallback", () => {
    const both = status({ apple: true, have: ["small"] });
    expect(localEngineFallbacks({ kind: "apple" }, both)).toEqual([{ kind: "apple" }, { kind: "whisper", model: "small" }]);
    expect(localEngineFallbacks({ kind: "whisper", model: "small" }, both)).toEqual([{ kind: "whisper", model: "small" }, { kind: "apple" }]);
    expect(localEngineFallbacks({ kind: "whisper", model: "base" }, status({ have: ["base"] }))).toEqual([{ kind: "whisper", model: "base" }]);
  });
});

describe("encodeWav", () => {
  it("writes one second at 16 kHz as 32,044 bytes with clamped extremes", () => {
    const samples = new Float32Array(16_000);
    samples[0] = 1;
    samples[1] = -1;
    samples[2] = 3;
    samples[3] = 0.5;
    const wav = encodeWav(samples, 16_000);
    const view = new DataView(wav.buffer);
    expect(wav.length).toBe(32_044);
    expect(String.fromCharCode(...wav.subarray(0, 4))).toBe("RIFF");
    expect(view.getUint32(4, true)).toBe(32_036);
    expect(view.getUint32(28, true)).toBe(32_000);
    expect([0, 1, 2, 3].map((i) => view.getInt16(44 + 2 * i, true))).toEqual([32767, -32768, 32767, 16383]);
  });
});

describe("transcribeLocally", () => {
  it("sends a recording it can't decode in its own container", async () => {
    const transcribe = vi.fn(async () => ({ text: "hi" }));
    await transcribeLocally({ kind: "whisper", model: "base" }, new Blob(["abc"], { type: "audio/webm;codecs=opus" }), "", {
      decode: async () => { throw new Error("no"); },
      transcribe,
    });
    expect(transcribe).toHaveBeenCalledWith(expect.any(Uint8Array), { "x-engine": "whisper", "x-model": "base", "x-format": "webm", "x-language": "" });
  });
});

describe("transcribeClip", () => {
  const api = (cloud: () => Promise<unknown>) => ({ transcribeClip: vi.fn(cloud), saveClipTranscript: vi.fn(async () => ({})) });
  const ok = async () => ({});
  const noProvider = async () => { throw new ApiError("No provider.", 409, {}); };
  const recording = async () => ({ ok: true, blob: async () => new Blob(["x"], { type: "audio/mp4" }) }) as unknown as Response;
  const hereBase = async () => status({ have: ["base"] });

  it("goes straight to the server in a plain browser", async () => {
    const client = api(ok);
    await transcribeClip(client, "f1", "/a", { status: async () => null });
    expect(client.transcribeClip).toHaveBeenCalledWith("f1");
  });

  it("says nothing can transcribe it when neither path is possible", async () => {
    await expect(transcribeClip(api(noProvider), "f1", "/a", { status: async () => null })).rejects.toThrow(NOTHING_CAN_TRANSCRIBE);
  });

  it("transcribes here first and saves the words with the engine", async () => {
    const client = api(ok);
    await transcribeClip(client, "f1", "/a", { status: hereBase, fetch: recording, local: async () => ({ text: "  hello  ", engine: "whisper.cpp:base" }) });
    expect(client.saveClipTranscript).toHaveBeenCalledWith("f1", "hello", "whisper.cpp:base");
    expect(client.transcribeClip).not.toHaveBeenCalled();
  });

  it("puts the server first when the device chose the cloud", async () => {
    localStorage.setItem(TRANSCRIPTION_PREFS_KEY, '{"engine":"cloud"}');
    const client = api(ok);
    const local = vi.fn();
    await transcribeClip(client, "f1", "/a", { status: hereBase, fetch: recording, local });
    expect(local).not.toHaveBeenCalled();
  });

  it("falls through to the server when nothing was said, and keeps the last error when that is refused too", async () => {
    const client = api(async () => { throw new ApiError("The provider refused the key.", 502, {}); });
    await expect(
      transcribeClip(client, "f1", "/a", { status: hereBase, fetch: recording, local: async () => ({ text: "  " }) }),
    ).rejects.toThrow("The provider refused the key.");
    expect(client.transcribeClip).toHaveBeenCalled();
  });

  describe("a refusal from the host", () => {
    /** The desktop app's transport, answering every call with the host's refusal. */
    const installRefusingHost = (sentence: string) => {
      const transport: ChannelTransport = {
        onmessage: null,
        send(data) {
          const message = JSON.parse(data) as { type: number; id: number; args?: string[] };
          const reply = (answer: unknown) => transport.onmessage?.({ data: JSON.stringify(answer) });
          if (message.type === 3) reply({ type: 10, id: message.id, data: { qv: { signals: [["message", 5]] } } });
          if (message.type === 6) {
            const call = JSON.parse(message.args![0]!) as { id: number };
            reply({ type: 1, object: "qv", signal: 5, args: [JSON.stringify({ kind: "answer", id: call.id, ok: false, error: sentence })] });
          }
        },
      };
      (globalThis as { qt?: unknown }).qt = { webChannelTransport: transport };
    };
    afterEach(() => {
      delete (globalThis as { qt?: unknown }).qt;
      resetBridgeForTests();
    });

    it.each(["Whisper failed: the model file is damaged.", "The recording is empty.", "The transcript isn't readable text."])(
      "reaches the person as the host said it: %s",
      async (sentence) => {
        installRefusingHost(sentence);
        await expect(transcribeClip(api(noProvider), "f1", "/a", { status: hereBase, fetch: recording })).rejects.toEqual(new Error(sentence));
      },
    );

    it("keeps a sentence handed on bare, and says this computer couldn't when there is none", async () => {
      // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- a refusal handed on as the host's bare sentence
      const refusing = (reason: unknown) => async () => Promise.reject(reason);
      await expect(transcribeClip(api(noProvider), "f1", "/a", { status: hereBase, fetch: recording, local: refusing("The recording is empty.") })).rejects.toEqual(
        new Error("The recording is empty."),
      );
      await expect(transcribeClip(api(noProvider), "f1", "/a", { status: hereBase, fetch: recording, local: refusing(undefined) })).rejects.toEqual(
        new Error("This computer couldn't transcribe it."),
      );
    });
  });

  it("reports a recording it couldn't load, when the server has no provider", async () => {
    await expect(
      transcribeClip(api(noProvider), "f1", "/a", { status: hereBase, fetch: async () => ({ ok: false }) as Response }),
    ).rejects.toThrow("Couldn't load the recording to transcribe it.");
  });
});

describe("transcriptSourceLabel", () => {
  it.each([
    [null, false, null],
    ["typed", true, "Typed by you"],
    ["typed", false, "Typed by the sender"],
    ["webview-speech", false, "Live transcript"],
    ["agent:scout", false, "Transcribed by an agent on its computer"],
    ["whisper.cpp:base", true, "Whisper (base) on this computer"],
    ["whisper.cpp", false, "Whisper on the sender's computer"],
    ["apple-speech", true, "Apple speech on this Mac"],
    ["openai:gpt-4o-mini-transcribe", false, "OpenAI (gpt-4o-mini-transcribe), the workspace's speech-to-text"],
    ["deepgram", false, "Deepgram, the workspace's speech-to-text"],
    ["robot:x", false, "robot:x"],
  ])("%s (mine %s)", (engine, mine, text) => {
    expect(transcriptSourceLabel(engine, mine)).toBe(text);
  });

  it("words sizes and the workspace's mode", () => {
    expect(formatMegabytes(147_951_465)).toBe("148 MB");
    expect(transcriptionModeText({ settings: null }, "off")).toBe("On each computer. Add a cloud provider for computers that can't.");
    expect(transcriptionModeText({ settings: { transcription: { provider: "groq", mode: "always" } } }, "always")).toBe("Groq · every clip");
  });
});
