import { describe, expect, it, vi } from "vitest";
import { marksLabels, marksSupported, MarksStore, matchDisplay, type MarksDisplay } from "./marks";

const display = (id: number, width: number, height: number, scale: number, x = 0): MarksDisplay => ({ id, name: `Display ${id}`, x, y: 0, width, height, scale });

describe("matching a shared picture to a display", () => {
  it.each([
    ["a 16:10 retina display and a 2560 × 1440 one: only the second fits", { surface: "monitor", width: 2560, height: 1440 }, [display(1, 1440, 900, 2), display(2, 2560, 1440, 1)], null, 2, true],
    ["two identical displays: the one under the cursor", { surface: "monitor", width: 1920, height: 1080 }, [display(1, 1920, 1080, 1), display(2, 1920, 1080, 1, 1920)], { x: 2500, y: 300 }, 2, true],
    ["two identical displays and no cursor: the first, not sure", { surface: "monitor", width: 1920, height: 1080 }, [display(1, 1920, 1080, 1), display(2, 1920, 1080, 1, 1920)], null, 1, false],
    ["a picture scaled down by the capture", { surface: null, width: 1280, height: 720 }, [display(1, 1920, 1080, 1)], null, 1, true],
    ["a picture 2 pixels bigger still fits", { surface: "monitor", width: 1922, height: 1081 }, [display(1, 1920, 1080, 1)], null, 1, true],
  ])("%s", (_, picture, displays, cursor, id, sure) => {
    expect(matchDisplay(picture, { displays, cursor })).toEqual({ display: displays.find((d) => d.id === id), sure });
  });

  it.each([
    ["a window", { surface: "window", width: 1920, height: 1080 }],
    ["no size yet", { surface: "monitor", width: 0, height: 0 }],
    ["a picture bigger than any display", { surface: "monitor", width: 3840, height: 2160 }],
  ])("matches nothing for %s", (_, picture) => {
    expect(matchDisplay(picture, { displays: [display(1, 1920, 1080, 1)], cursor: null })).toBeNull();
  });
});

describe("the marks state and its words", () => {
  it("tells listeners only of real changes", () => {
    const store = new MarksStore();
    const heard = vi.fn();
    store.subscribe(heard);
    store.set({ kind: "off" });
    store.set({ kind: "on", display: "Studio", several: true });
    store.set({ kind: "on", display: "Studio", several: true });
    expect(heard).toHaveBeenCalledTimes(1);
  });

  it.each([
    [{ kind: "on", display: "Studio", several: true } as const, "You're sharing your screen", "Marks show on Studio too"],
    [{ kind: "on", display: "Studio", several: false } as const, "You're sharing your screen", "Marks show on it too"],
    [{ kind: "window" } as const, "You're sharing a window", "Marks show only here"],
    [{ kind: "unknown" } as const, "You're sharing your screen", null],
    [{ kind: "off" } as const, "You're sharing your screen", null],
  ])("%j", (state, label, note) => {
    expect(marksLabels(state)).toMatchObject({ label, note });
  });

  it("offers no overlay outside the desktop shell on macOS, so the label has no note", () => {
    expect(marksSupported).toBe(false);
  });
});
