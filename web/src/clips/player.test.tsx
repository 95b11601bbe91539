import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { VoicePlayer } from "./ClipPlayer";

const play = vi.fn(() => Promise.resolve());
const pause = vi.fn();

beforeEach(() => {
  vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(play);
  vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(pause);
  vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
  play.mockClear();
  pause.mockClear();
});

const audio = () => document.querySelector("audio") as HTMLAudioElement;

describe("VoicePlayer", () => {
  it("cycles the speed, and Space on the speed button doesn't toggle playback", () => {
    render(<VoicePlayer src="/clip.webm" durationMs={12_000} peaks={null} />);
    const speed = () => screen.getByTitle("Playback speed");
    expect(speed().textContent).toBe("1×");
    fireEvent.click(speed());
    expect(speed().getAttribute("aria-label")).toBe("Playback speed 1.5×");
    expect(audio().playbackRate).toBe(1.5);
    fireEvent.click(speed());
    fireEvent.click(speed());
    expect(speed().textContent).toBe("1×");
    fireEvent.keyDown(speed(), { key: " " });
    expect(play).not.toHaveBeenCalled();
    fireEvent.keyDown(screen.getByRole("group", { name: "Voice message, 0:12" }), { key: " " });
    expect(play).toHaveBeenCalledTimes(1);
  });

  it("seeks by the clip's own length when the element's is infinite", () => {
    render(<VoicePlayer src="/clip.webm" durationMs={20_000} />);
    Object.defineProperty(audio(), "duration", { value: Infinity, configurable: true });
    fireEvent(audio(), new Event("durationchange"));
    const group = screen.getByRole("group", { name: "Voice message, 0:20" });
    fireEvent.keyDown(group, { key: "End" });
    expect(audio().currentTime).toBe(20);
    fireEvent.keyDown(group, { key: "ArrowLeft" });
    expect(audio().currentTime).toBe(15);
    expect(screen.getByText("0:15")).toBeTruthy();
  });

  it("fits 64 bars into 40 at 200 px", () => {
    const width = vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockReturnValue(200);
    render(<VoicePlayer src="/clip.webm" durationMs={5_000} peaks={Array.from({ length: 64 }, (_, i) => 4 + i)} />);
    expect(screen.getByLabelText("Seek").getAttribute("data-bars")).toBe("40");
    width.mockRestore();
  });

  it.each([
    [{ status: "failed" }, "No transcript", true],
    [{ status: "pending" }, "Transcribing…", true],
    [{ transcript: "Hello there" }, "Show transcript", false],
  ])("offers %j as %s outside a workspace", (props, label, disabled) => {
    render(<VoicePlayer src="/clip.webm" durationMs={5_000} {...props} />);
    const button = screen.getByRole("button", { name: label });
    expect((button as HTMLButtonElement).disabled).toBe(disabled);
  });
});
