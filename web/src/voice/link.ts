/*
 * The window's side of the realtime voice provider: whether calls can be made here, the microphone,
 * and the WebRTC link with its data channel and level meters. The network pieces come through a
 * seam, so the link can run against a stand-in provider.
 */

export interface Levels {
  caller: number;
  agent: number;
}

export interface VoiceLink {
  providerCallId: string | null;
  send(message: unknown): void;
  setMuted(muted: boolean): void;
  levels(): Levels;
  close(): void;
}

export interface ProviderConnect {
  url: string;
  clientSecret: string;
}

/** What the link reaches outside the page's own code. */
export interface VoiceSeam {
  peer: () => RTCPeerConnection;
  fetch: (url: string, init: RequestInit) => Promise<Response>;
  audioContext: () => AudioContext | null;
  audioElement: () => HTMLAudioElement;
  setTimeout: (fn: () => void, ms: number) => unknown;
  clearTimeout: (handle: unknown) => void;
}

export interface LinkOptions {
  play?: boolean;
  onVoice?: (stream: MediaStream) => void;
  seam?: Partial<VoiceSeam>;
}

const agentText = () => (typeof navigator === "undefined" ? "" : navigator.userAgent);
const onMac = (ua: string) => /Macintosh|Mac OS X/.test(ua);
const onWindows = (ua: string) => ua.includes("Windows");

/** Why this window can't make calls, or null when it can. */
export function callsUnavailableReason(scope: { RTCPeerConnection?: unknown; navigator?: Navigator } = globalThis as never, ua = agentText()): string | null {
  if (!scope.RTCPeerConnection) {
    return onMac(ua) || onWindows(ua)
      ? "This window can't make calls: its web view has no WebRTC. Update Quorvane and your system, then try again."
      : "Calls need WebRTC, which this system's web view (WebKitGTK) doesn't offer. Make calls from Quorvane on a Mac or Windows PC.";
  }
  if (!scope.navigator?.mediaDevices?.getUserMedia) return "This window can't use a microphone.";
  return null;
}

/** The sentence for a microphone that couldn't be opened. */
function microphoneErrorText(error: unknown, ua = agentText()): string {
  const name = (error as { name?: string } | null)?.name ?? "";
  if (name === "NotAllowedError" || name === "SecurityError") {
    if (onMac(ua)) return "Quorvane can't use the microphone. Allow it in System Settings › Privacy & Security › Microphone, then call again.";
    if (onWindows(ua)) return "Quorvane can't use the microphone. Allow it in Settings › Privacy & security › Microphone (and for desktop apps), then call again.";
    return "Quorvane can't use the microphone. Allow it in your system's privacy settings, then call again.";
  }
  if (name === "NotFoundError" || name === "OverconstrainedError") return "No microphone was found.";
  if (name === "NotReadableError") return "The microphone is in use by another app.";
  return (error as { message?: string } | null)?.message || "Couldn't start the microphone.";
}

export async function openCallMicrophone(media: MediaDevices | undefined = navigator.mediaDevices): Promise<MediaStream> {
  try {
    if (!media?.getUserMedia) throw new Error("This window can't use a microphone.");
    return await media.getUserMedia({ audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: true } });
  } catch (error) {
    throw new Error(microphoneErrorText(error), { cause: error });
  }
}

/** How loud one stream is, 0..1, read on demand without allocating. */
class LevelMeter {
  private buffer: Uint8Array<ArrayBuffer>;
  private node: AnalyserNode;
  constructor(context: AudioContext, stream: MediaStream) {
    this.node = context.createAnalyser();
    this.node.fftSize = 256;
    this.buffer = new Uint8Array(256);
    context.createMediaStreamSource(stream).connect(this.node);
  }
  level(): number {
    this.node.getByteTimeDomainData(this.buffer);
    let sum = 0;
    for (let i = 0; i < this.buffer.length; i++) {
      const v = (this.buffer[i]! - 128) / 128;
      sum += v * v;
    }
    return Math.min(1, Math.sqrt(sum / this.buffer.length) * 3.5);
  }
}

const OPEN_WAIT_MS = 20_000;
const GRACE_MS = 8_000;
export const LOST = "The connection to the voice service was lost.";
export const ENDED_BY_PROVIDER = "The voice service ended the call.";
export const NO_ANSWER = "The voice service didn't answer in time.";
const UNREACHABLE = "The voice service couldn't be reached.";
const NOT_A_CALL = "The voice service's answer wasn't a call the browser could join.";

function defaultSeam(): VoiceSeam {
  return {
    peer: () => new RTCPeerConnection(),
    fetch: (url, init) => fetch(url, init),
    audioContext: () => {
      try {
        const Context = window.AudioContext ?? (window as unknown as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext;
        return Context ? new Context() : null;
      } catch {
        return null;
      }
    },
    audioElement: () => {
      const element = document.createElement("audio");
      element.autoplay = true;
      return element;
    },
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  };
}

/** The provider's call id: the last non-empty segment of the answer's Location. */
export function providerCallIdFrom(location: string | null): string | null {
  if (!location) return null;
  const path = location.split(/[?#]/)[0]!;
  const segments = path.split("/").filter(Boolean);
  return segments.length ? segments[segments.length - 1]! : null;
}

export async function connectVoiceProvider(
  connect: ProviderConnect,
  microphone: MediaStream,
  onEvent: (event: unknown) => void,
  onLost: (message: string) => void,
  options: LinkOptions = {},
): Promise<VoiceLink> {
  const seam: VoiceSeam = { ...defaultSeam(), ...options.seam };
  const peer = seam.peer();
  const audio = seam.audioElement();
  audio.autoplay = true;
  if (options.play === false) audio.muted = true;
  let context: AudioContext | null = null;
  let callerMeter: LevelMeter | null = null;
  let agentMeter: LevelMeter | null = null;
  try {
    context = seam.audioContext();
    if (context) callerMeter = new LevelMeter(context, microphone);
  } catch {
    callerMeter = null;
  }

  let closed = false;
  let grace: unknown = null;
  let lostTold = false;
  const lose = (message: string) => {
    if (closed || lostTold) return;
    lostTold = true;
    onLost(message);
  };

  peer.ontrack = (event: RTCTrackEvent) => {
    const stream = event.streams[0];
    if (!stream) return;
    audio.srcObject = stream;
    options.onVoice?.(stream);
    try {
      if (context) agentMeter = new LevelMeter(context, stream);
    } catch {
      agentMeter = null;
    }
  };
  for (const track of microphone.getAudioTracks()) peer.addTrack(track, microphone);

  const channel = peer.createDataChannel("oai-events");
  channel.onmessage = (message: MessageEvent) => {
    let parsed: unknown;
    try {
      parsed = JSON.parse(String(message.data));
    } catch {
      return;
    }
    onEvent(parsed);
  };

  let opened = false;
  let openFail: ((error: Error) => void) | null = null;
  const open = new Promise<void>((resolve, reject) => {
    const timer = seam.setTimeout(() => reject(new Error(NO_ANSWER)), OPEN_WAIT_MS);
    openFail = reject;
    channel.onopen = () => {
      opened = true;
      seam.clearTimeout(timer);
      resolve();
    };
  });
  open.catch(() => {});
  channel.onclose = () => {
    if (opened) lose(ENDED_BY_PROVIDER);
  };

  peer.onconnectionstatechange = () => {
    if (closed) return;
    const state = peer.connectionState;
    if (state === "failed" || state === "closed") lose(LOST);
    else if (state === "disconnected" && grace === null) {
      grace = seam.setTimeout(() => {
        grace = null;
        if (!closed && peer.connectionState !== "connected") lose(LOST);
      }, GRACE_MS);
    }
  };

  const close = () => {
    if (closed) return;
    closed = true;
    if (grace !== null) seam.clearTimeout(grace);
    grace = null;
    try {
      channel.close();
    } catch {
      // Already closed.
    }
    try {
      peer.close();
    } catch {
      // Already closed.
    }
    for (const track of microphone.getTracks()) track.stop();
    audio.srcObject = null;
    void context?.close().catch(() => {});
    openFail?.(new Error(NO_ANSWER));
  };

  let providerCallId: string | null;
  try {
    const offer = await peer.createOffer();
    await peer.setLocalDescription(offer);
    // What the browser says of a failed request or a description it can't read is for developers:
    // the person is told in words which side failed.
    const answer = await seam
      .fetch(connect.url, {
        method: "POST",
        body: offer.sdp ?? "",
        headers: { Authorization: `Bearer ${connect.clientSecret}`, "Content-Type": "application/sdp" },
      })
      .catch((failure: unknown) => {
        throw new Error(UNREACHABLE, { cause: failure });
      });
    const body = await answer.text().catch((failure: unknown) => {
      throw new Error(UNREACHABLE, { cause: failure });
    });
    if (!answer.ok) {
      const cut = body.trim().slice(0, 200);
      throw new Error(cut ? `The voice service didn't take the call (${answer.status}: ${cut}).` : `The voice service didn't take the call (${answer.status}).`);
    }
    providerCallId = providerCallIdFrom(answer.headers.get("Location"));
    await peer.setRemoteDescription({ type: "answer", sdp: body }).catch((failure: unknown) => {
      throw new Error(NOT_A_CALL, { cause: failure });
    });
    await open;
  } catch (error) {
    close();
    throw error;
  }

  return {
    providerCallId,
    send(message: unknown) {
      if (channel.readyState === "open") channel.send(JSON.stringify(message));
    },
    setMuted(muted: boolean) {
      for (const track of microphone.getAudioTracks()) track.enabled = !muted;
    },
    levels: () => ({ caller: callerMeter?.level() ?? 0, agent: agentMeter?.level() ?? 0 }),
    close,
  };
}
