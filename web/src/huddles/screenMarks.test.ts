import { describe, expect, it, vi } from "vitest";
import type { MarksState, MarksWindow } from "./marks";
import { MarksSession, type MarksDeps } from "./ScreenMarksOverlay";

const display = (id: number, width: number, height: number, scale = 1, x = 0) => ({ id, name: `Display ${id}`, x, y: 0, width, height, scale });

function deps(overrides: Partial<MarksDeps> = {}) {
  const states: MarksState[] = [];
  const overlay = { win: {}, doc: {}, root: {} } as unknown as MarksWindow;
  const d: MarksDeps & { states: MarksState[] } = {
    displays: vi.fn(async () => ({ displays: [display(1, 1440, 900, 2), display(2, 2560, 1440, 1, 1440)], cursor: null })),
    open: vi.fn(async () => overlay),
    close: vi.fn(async () => undefined),
    show: vi.fn(async () => true),
    setState: (s) => states.push(s),
    onOverlay: vi.fn(),
    states,
    ...overrides,
  };
  return d;
}

describe("the sharer's overlay", () => {
  it("shows on the display the shared picture matches, and closes when a window is shared instead", async () => {
    const d = deps();
    const session = new MarksSession(d);
    await session.report({ surface: "monitor", width: 2560, height: 1440 });
    expect(d.show).toHaveBeenCalledWith(2);
    expect(d.states.at(-1)).toEqual({ kind: "on", display: "Display 2", several: true });
    await session.report({ surface: "window", width: 800, height: 600 });
    expect(d.close).toHaveBeenCalledTimes(1);
    expect(d.states.at(-1)).toEqual({ kind: "window" });
    await session.end();
    expect(d.states.at(-1)).toEqual({ kind: "off" });
  });

  it.each([
    ["no display fits", { displays: vi.fn(async () => ({ displays: [display(1, 1024, 768)], cursor: null })) }],
    ["no overlay opens", { open: vi.fn(async () => null) }],
    ["the host can't show it", { show: vi.fn(async () => false) }],
  ])("says unknown when %s", async (_name, overrides) => {
    const d = deps(overrides as Partial<MarksDeps>);
    await new MarksSession(d).report({ surface: "monitor", width: 2560, height: 1440 });
    expect(d.states.at(-1)).toEqual({ kind: "unknown" });
  });

  it("waits for a size, and a newer report voids an older one", async () => {
    let release: () => void = () => undefined;
    const d = deps({
      displays: vi
        .fn()
        .mockImplementationOnce(() => new Promise((r) => (release = () => r({ displays: [display(1, 1920, 1080)], cursor: null }))))
        .mockResolvedValue({ displays: [display(1, 1920, 1080)], cursor: null }),
    });
    const session = new MarksSession(d);
    await session.report({ surface: null, width: 0, height: 0 });
    expect(d.displays).not.toHaveBeenCalled();
    const older = session.report({ surface: "monitor", width: 1920, height: 1080 });
    await session.report({ surface: "window", width: 1920, height: 1080 });
    release();
    await older;
    expect(d.states).toEqual([{ kind: "window" }]);
    expect(d.open).not.toHaveBeenCalled();
  });

  it("closes an overlay that opens after sharing stopped", async () => {
    let opened: (w: MarksWindow) => void = () => undefined;
    const late = { win: {}, doc: {}, root: {} } as unknown as MarksWindow;
    const d = deps({ open: vi.fn(() => new Promise<MarksWindow | null>((r) => (opened = r))) });
    const session = new MarksSession(d);
    const report = session.report({ surface: "monitor", width: 2560, height: 1440 });
    await Promise.resolve();
    await Promise.resolve();
    const ending = session.end();
    opened(late);
    await Promise.all([report, ending]);
    expect(d.close).toHaveBeenCalledWith(late);
    expect(d.states.at(-1)).toEqual({ kind: "off" });
  });
});
