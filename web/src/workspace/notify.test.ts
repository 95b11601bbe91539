// @vitest-environment jsdom
import { SOUNDS_KEY } from "../lib/preferences";
import type { Notice } from "./notify";

const shown: { title: string; body: string; systemSound: boolean | undefined }[] = [];

vi.mock("../lib/shell", () => ({
  inShell: false,
  isMac: false,
  isQuiet: () => false,
  showSystemNotification: vi.fn(async (title: string, body: string, options: { systemSound?: boolean }) => {
    shown.push({ title, body, systemSound: options.systemSound });
    return true;
  }),
}));

/** An audio context that records which sound files start playing. */
class FakeAudioContext {
  static played: string[] = [];
  static startState: AudioContextState = "running";
  state: AudioContextState = FakeAudioContext.startState;
  currentTime = 0;
  destination = {};
  async resume() {}
  async decodeAudioData(data: ArrayBuffer) {
    return { name: new TextDecoder().decode(data) };
  }
  createGain() {
    return { gain: { value: 1, setValueAtTime() {}, exponentialRampToValueAtTime() {} }, connect() {} };
  }
  createBufferSource() {
    const source = { buffer: null as { name: string } | null, connect() {}, start: () => FakeAudioContext.played.push(source.buffer!.name) };
    return source;
  }
}

let notify: typeof import("./notify").notify;

async function settle() {
  await vi.advanceTimersByTimeAsync(0);
}

function notice(change: Partial<Notice> = {}): Notice {
  return {
    kind: "message",
    title: "Theo in #general",
    body: "Hello",
    target: { kind: "conversation", id: "r1" },
    key: "room:r1",
    burstTitle: (count) => `${count} new messages in #general`,
    ...change,
  };
}

beforeEach(async () => {
  vi.useFakeTimers();
  vi.setSystemTime(0);
  localStorage.clear();
  shown.length = 0;
  FakeAudioContext.played = [];
  FakeAudioContext.startState = "running";
  vi.stubGlobal("AudioContext", FakeAudioContext);
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string) => new Response(/\/sounds\/(.+)\.wav$/.exec(url)![1], { status: 200 })),
  );
  vi.spyOn(document, "hasFocus").mockReturnValue(false);
  vi.resetModules();
  const module = await import("./notify");
  notify = module.notify;
  // The context comes with the person's first key or pointer press.
  module.unlockAudio();
  window.dispatchEvent(new Event("pointerdown"));
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("notify", () => {
  it("shows the first of three messages at once and the other two merged about five seconds later", async () => {
    await notify(notice({ body: "one" }));
    vi.advanceTimersByTime(1000);
    await notify(notice({ body: "two" }));
    vi.advanceTimersByTime(1000);
    await notify(notice({ body: "three" }));
    expect(shown.map((n) => n.body)).toEqual(["one"]);
    await vi.advanceTimersByTimeAsync(4000);
    expect(shown).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1100);
    expect(shown.map((n) => [n.title, n.body])).toEqual([
      ["Theo in #general", "one"],
      ["2 new messages in #general", "three"],
    ]);
  });

  it("never drops a held notice when a new burst opens before its release", async () => {
    await notify(notice({ body: "first" })); // t = 0
    vi.advanceTimersByTime(4000);
    await notify(notice({ body: "held" })); // t = 4 s, release due at 9.05 s
    vi.advanceTimersByTime(2000);
    await notify(notice({ body: "new burst" })); // t = 6 s: the first burst has ended
    vi.advanceTimersByTime(1000);
    await notify(notice({ body: "held again" })); // t = 7 s, inside the new burst
    await vi.advanceTimersByTimeAsync(10_000);
    expect(shown.map((n) => n.body)).toEqual(["first", "held", "new burst", "held again"]);
  });

  it("never merges needsYou and sounds it even on screen", async () => {
    vi.mocked(document.hasFocus).mockReturnValue(true);
    await notify(notice({ kind: "needsYou", key: undefined, viewing: true, body: "Approve?" }));
    await notify(notice({ kind: "needsYou", key: undefined, viewing: true, body: "Approve again?" }));
    await settle();
    expect(shown).toEqual([]); // on screen in the focused window: no notification
    expect(FakeAudioContext.played).toEqual(["needs-you"]); // the second falls in the sound gap
  });

  it("skips a sound within 1.5 s unless it matters more", async () => {
    await notify(notice({ kind: "mention", key: "a" }));
    vi.advanceTimersByTime(1000);
    await notify(notice({ kind: "message", key: "b" }));
    vi.advanceTimersByTime(1000);
    await notify(notice({ kind: "message", key: "c" }));
    vi.advanceTimersByTime(1000);
    await notify(notice({ kind: "needsYou", key: undefined }));
    await settle();
    expect(FakeAudioContext.played).toEqual(["mention", "message", "needs-you"]);
  });

  it("plays nothing at volume 0 and asks no system sound", async () => {
    localStorage.setItem(SOUNDS_KEY, JSON.stringify({ volume: 0 }));
    await notify(notice({ kind: "mention" }));
    await settle();
    expect(FakeAudioContext.played).toEqual([]);
    expect(shown).toEqual([{ title: "Theo in #general", body: "Hello", systemSound: false }]);
  });

  it("creates no audio context before the first gesture", async () => {
    vi.resetModules();
    const fresh = await import("./notify");
    const created = vi.fn();
    vi.stubGlobal("AudioContext", class extends FakeAudioContext { constructor() { super(); created(); } });
    fresh.unlockAudio();
    await fresh.notify(notice({ kind: "mention" }));
    expect(created).not.toHaveBeenCalled();
    window.dispatchEvent(new KeyboardEvent("keydown"));
    expect(created).toHaveBeenCalledTimes(1);
  });

  it("leaves the sound to the system notification before any user gesture", async () => {
    vi.resetModules();
    ({ notify } = await import("./notify"));
    await notify(notice({ kind: "mention" }));
    await settle();
    expect(FakeAudioContext.played).toEqual([]);
    expect(shown[0]!.systemSound).toBe(true);
  });

  it("stays silent for a muted place", async () => {
    await notify(notice({ kind: "needsYou", muted: true }));
    await settle();
    expect([shown, FakeAudioContext.played]).toEqual([[], []]);
  });
});
