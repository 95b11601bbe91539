/** Recordings turned into 16 kHz mono WAV in the page, which the host's engine reads directly. */

export function encodeWav(samples: Float32Array | readonly number[], rate: number): Uint8Array {
  const n = samples.length;
  const out = new Uint8Array(44 + 2 * n);
  const view = new DataView(out.buffer);
  const text = (at: number, s: string) => {
    for (let i = 0; i < s.length; i++) out[at + i] = s.charCodeAt(i);
  };
  text(0, "RIFF");
  view.setUint32(4, 36 + 2 * n, true);
  text(8, "WAVE");
  text(12, "fmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, rate, true);
  view.setUint32(28, rate * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  text(36, "data");
  view.setUint32(40, 2 * n, true);
  for (let i = 0; i < n; i++) {
    const s = Math.max(-1, Math.min(1, samples[i] || 0));
    view.setInt16(44 + 2 * i, Math.trunc(s < 0 ? s * 32768 : s * 32767), true);
  }
  return out;
}

const RATE = 16_000;

/** Decodes a recording and renders it as one 16 kHz channel. */
export async function decodeTo16kWav(recording: Blob): Promise<Uint8Array> {
  const Offline = (globalThis as { OfflineAudioContext?: typeof OfflineAudioContext }).OfflineAudioContext;
  if (!Offline) throw new Error("This window can't decode audio.");
  const decoder = new Offline(1, RATE, RATE);
  const decoded = await decoder.decodeAudioData(await recording.arrayBuffer());
  const render = new Offline(1, Math.max(1, Math.ceil(decoded.duration * RATE)), RATE);
  const source = render.createBufferSource();
  source.buffer = decoded;
  source.connect(render.destination);
  source.start();
  const rendered = await render.startRendering();
  return encodeWav(rendered.getChannelData(0), RATE);
}
