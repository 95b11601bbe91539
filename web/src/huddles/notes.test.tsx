import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../api/request";
import { HuddleNotesTaker, MAX_FAILURES, NotesLineMaker, NotesLineQueue, renewDue, transcriptionEvents, type TakerMedia } from "./notesTaker";
import { notesButtonLabel, notesStatusNotice, notesSubtitle, useNotesReader } from "./notesWords";
import { lumaOf, stillChanged } from "./screenNotes";
import type { AudioSource } from "./media";
import type { NotesLine, NotesLineOut, NotesRead } from "./types";

const line = (i: number): NotesLineOut => ({ id: `s:${i}`, speaker: "maya", text: `line ${i}`, startedAt: "", endedAt: "" });

describe("the line queue and maker", () => {
  it("keeps the newest 2,000 lines, oldest dropped first, and puts failed posts back in front", () => {
    const queue = new NotesLineQueue();
    queue.add(Array.from({ length: 2100 }, (_, i) => line(i)));
    expect(queue.size).toBe(2000);
    const first = queue.take();
    expect(first[0]!.id).toBe("s:100");
    queue.putBack(first);
    expect(queue.take(1)[0]!.id).toBe("s:100");
  });

  it("turns finished items into lines with their times, dropping failed and empty ones", () => {
    let now = Date.parse("2026-03-02T10:00:00Z");
    const maker = new NotesLineMaker("theo", "s1-abc", () => now);
    const feed = (e: unknown) => transcriptionEvents(e).forEach((s) => maker.apply(s));
    feed({ type: "input_audio_buffer.speech_started", item_id: "i1" });
    expect(maker.speaking).toBe(true);
    now += 3000;
    feed({ type: "input_audio_buffer.speech_stopped", item_id: "i1" });
    feed({ type: "conversation.item.input_audio_transcription.completed", item_id: "i1", transcript: "  ship   it\n friday " });
    feed({ type: "input_audio_buffer.speech_started", item_id: "i2" });
    feed({ type: "conversation.item.input_audio_transcription.failed", item_id: "i2" });
    feed({ type: "conversation.item.input_audio_transcription.completed", item_id: "i3", transcript: "   " });
    feed({ type: "conversation.item.input_audio_transcription.completed", transcript: "no item" });
    expect(maker.speaking).toBe(false);
    expect(maker.take()).toEqual([{ id: "s1-abc:i1", speaker: "theo", text: "ship it friday", startedAt: "2026-03-02T10:00:00.000Z", endedAt: "2026-03-02T10:00:03.000Z" }]);
    expect(maker.take()).toEqual([]);
    expect(transcriptionEvents({ type: "error", error: { code: "rate_limited" } })).toEqual([{ kind: "error", message: "rate_limited" }]);
  });

  it.each([
    ["before renewAt", 1000, false, 999, false],
    ["quiet, past renewAt", 1000, false, 1000, true],
    ["speaking past renewAt", 1000, true, 1000 + 359_999, false],
    ["speaking 6 minutes past it", 1000, true, 1000 + 360_000, true],
  ])("renewal: %s", (_name, renewAt, speaking, now, due) => {
    expect(renewDue(renewAt, speaking, now)).toBe(due);
  });
});

class Media implements TakerMedia {
  sources: AudioSource[] = [{ identity: "maya", agent: false, local: true, track: { id: "m1", readyState: "live" } as MediaStreamTrack }];
  audioSources = () => this.sources;
  onAudio = () => () => undefined;
}

describe("HuddleNotesTaker", () => {
  beforeEach(() => {
    vi.useFakeTimers({ now: Date.parse("2026-03-02T10:00:00Z") });
    vi.stubGlobal("MediaStream", class {});
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  const context = () =>
    ({
      createMediaStreamDestination: () => ({ stream: {} }),
      createMediaStreamSource: () => ({ connect: vi.fn(), disconnect: vi.fn() }),
      close: () => Promise.resolve(),
    }) as unknown as AudioContext;

  function taker(listen: () => Promise<unknown>, noteLines: (id: string, lines: NotesLineOut[]) => Promise<unknown> = () => Promise.resolve({})) {
    const handlers: ((e: unknown) => void)[] = [];
    const links: { close: ReturnType<typeof vi.fn> }[] = [];
    const onStopped = vi.fn();
    const connect = vi.fn(async (_c: unknown, _s: unknown, onEvent: (e: unknown) => void) => {
      handlers.push(onEvent);
      const link = { providerCallId: null, send: vi.fn(), setMuted: vi.fn(), levels: () => ({ caller: 0, agent: 0 }), close: vi.fn() };
      links.push(link);
      return link;
    });
    const t = new HuddleNotesTaker({ huddles: { listen: vi.fn(listen) as never, noteLines: vi.fn(noteLines) as never }, huddleId: "hud_1", onStopped, deps: { connect: connect as never, audioContext: context } });
    return { t, handlers, links, onStopped, connect };
  }

  it("renews a session without renewAt after 50 minutes, between utterances", async () => {
    const { t, handlers, connect } = taker(() => Promise.resolve({ connect: { url: "u", clientSecret: "s" }, renewAt: "" }));
    t.attach(new Media());
    await vi.advanceTimersByTimeAsync(10);
    expect(connect).toHaveBeenCalledTimes(1);
    handlers[0]!({ type: "input_audio_buffer.speech_started", item_id: "i1" });
    await vi.advanceTimersByTimeAsync(3_000_000);
    expect(connect).toHaveBeenCalledTimes(1); // still speaking
    handlers[0]!({ type: "input_audio_buffer.speech_stopped", item_id: "i1" });
    await vi.advanceTimersByTimeAsync(1000);
    expect(connect).toHaveBeenCalledTimes(2);
    await t.stop();
  });

  it("leaves a voice alone after 12 failures", async () => {
    const { t, connect } = taker(() => Promise.reject(new ApiError("busy", 500)));
    t.attach(new Media());
    await vi.advanceTimersByTimeAsync(3_600_000);
    const listen = (t as unknown as { o: { huddles: { listen: ReturnType<typeof vi.fn> } } }).o.huddles.listen;
    expect(listen).toHaveBeenCalledTimes(MAX_FAILURES);
    expect(connect).not.toHaveBeenCalled();
    await t.stop();
  });

  it.each([
    [409, null],
    [403, "Notes are off in this huddle."],
  ])("a %s answer to a post stops the taker (message %j)", async (status, told) => {
    const { t, handlers, onStopped } = taker(
      () => Promise.resolve({ connect: { url: "u", clientSecret: "s" }, renewAt: new Date(Date.now() + 3_000_000).toISOString() }),
      () => Promise.reject(new ApiError("Notes are off in this huddle.", status)),
    );
    t.attach(new Media());
    await vi.advanceTimersByTimeAsync(10);
    handlers[0]!({ type: "conversation.item.input_audio_transcription.completed", item_id: "i1", transcript: "hello" });
    await vi.advanceTimersByTimeAsync(3000);
    expect(t.running).toBe(false);
    expect(onStopped).toHaveBeenCalledWith(told);
  });
});

describe("stills", () => {
  const frame = (value: number) => lumaOf(new Uint8ClampedArray(32 * 18 * 4).fill(value));
  it("sends a static slide once, and two changes 10 s apart no sooner than 20 s after the first", () => {
    const slide = frame(200);
    expect(stillChanged(null, 0, slide, 0)).toBe(true);
    expect(stillChanged(slide, 0, frame(200), 60_000)).toBe(false);
    const changed = frame(100);
    expect(stillChanged(slide, 0, changed, 10_000)).toBe(false);
    expect(stillChanged(slide, 0, changed, 20_000)).toBe(true);
    expect(stillChanged(slide, 0, frame(195), 60_000)).toBe(false); // under 3 %
  });
});

describe("notes words", () => {
  const who = { meId: "maya", displayName: (id: string) => ({ maya: "Maya Lind", theo: "Theo Park" })[id] ?? "" };
  it.each([
    [{ status: "on" as const, by: "maya" }, "Notes are on, taken by your app: who says what, and what shared screens show."],
    [{ status: "on" as const, by: "theo" }, "Notes are on, taken by Theo's app: who says what, and what shared screens show."],
    [{ status: "paused" as const, by: "maya" }, "Notes are paused: you left the huddle."],
    [{ status: "paused" as const, by: "ghost" }, "Notes are paused: an app left the huddle."],
    [{ status: "off" as const, by: null }, null],
  ])("%j", (state, text) => {
    expect(notesStatusNotice({ ...state, lines: 0, version: 1 }, who)?.text ?? null).toBe(text);
  });
  it("labels the button and the pane", () => {
    expect(notesButtonLabel(null, false)).toBe("Take notes: who says what, and what shared screens show");
    expect(notesButtonLabel({ status: "paused", by: "x", lines: 1, version: 1 }, false)).toBe("The notes, paused");
    expect(notesButtonLabel({ status: "on", by: "x", lines: 1, version: 1 }, true)).toBe("Hide the notes");
    expect(notesSubtitle({ status: "on", by: "theo", lines: 1, version: 1 }, who)).toBe("Taken by Theo's app · 1 line");
    expect(notesSubtitle({ status: "off", by: null, lines: 3, version: 1 }, who)).toBe("Off · 3 lines");
  });
});

describe("useNotesReader", () => {
  const page = (from: number, n: number, more: boolean): NotesRead => ({
    body: "",
    writtenAt: null,
    suggestions: [],
    lines: Array.from({ length: n }, (_, i): NotesLine => ({ id: from + i, speakerName: "Maya", kind: "speech", text: `l${from + i}`, startedAt: "" })),
    more,
  });
  function Reader({ api, version }: { api: { notes: (id: string, after?: number) => Promise<NotesRead> }; version: number }) {
    const read = useNotesReader(api, "hud_1", version, false);
    return <p data-testid="n">{read.error ?? read.lines.map((l) => l.id).join(",")}</p>;
  }

  it("reads three pages in one load, and repeats a load asked for during one", async () => {
    let release: () => void = () => undefined;
    const gate = new Promise<void>((r) => (release = r));
    const notes = vi
      .fn()
      .mockImplementationOnce(async () => {
        await gate;
        return page(1, 2, true);
      })
      .mockResolvedValueOnce(page(3, 2, true))
      .mockResolvedValueOnce(page(5, 1, false))
      .mockResolvedValueOnce(page(6, 1, false));
    const api = { notes };
    const { rerender } = render(<Reader api={api} version={1} />);
    rerender(<Reader api={api} version={2} />);
    await act(async () => release());
    await act(async () => undefined);
    expect(screen.getByTestId("n").textContent).toBe("1,2,3,4,5,6");
    expect(notes.mock.calls.map((c) => c[1])).toEqual([0, 2, 4, 5]);
  });

  it("says notes weren't taken on a 404", async () => {
    const api = { notes: vi.fn(() => Promise.reject(new ApiError("Not here.", 404))) };
    render(<Reader api={api} version={1} />);
    await act(async () => undefined);
    expect(screen.getByTestId("n").textContent).toBe("Notes weren't taken in this huddle.");
  });
});
