import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ToastProvider } from "../ui";
import { WorkspaceContext, type WorkspaceValue } from "../workspace/context";
import { DrawingBoard, type Stroke } from "./drawing";
import { WhiteboardPanel } from "./WhiteboardPanel";
import { WHITEBOARD_TOOLS, boardKey, grabTarget, hoverCursor, saveWhiteboardPicture, toolTitle, whiteboardFileName } from "./whiteboardTools";

const key = (k: string, mods: Partial<{ ctrlKey: boolean; metaKey: boolean; altKey: boolean; shiftKey: boolean; repeat: boolean }> = {}) => ({
  key: k,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  repeat: false,
  ...mods,
});

describe("whiteboard keys", () => {
  it.each([
    ["Ctrl+Z undoes, also without drawing", key("z", { ctrlKey: true }), false, false, { kind: "undo" }],
    ["Ctrl+Shift+Z does nothing", key("Z", { ctrlKey: true, shiftKey: true }), false, true, null],
    ["Ctrl+Z while typing does nothing", key("z", { ctrlKey: true }), true, true, null],
    ["Delete erases the selection", key("Delete"), false, true, { kind: "erase" }],
    ["Backspace too", key("Backspace"), false, true, { kind: "erase" }],
    ["Escape is left to the selection's own layer", key("Escape"), false, true, null],
    ["t picks the text tool", key("t"), false, true, { kind: "tool", tool: "text" }],
    ["V picks select", key("V"), false, true, { kind: "tool", tool: "select" }],
    ["a held key repeats nothing", key("t", { repeat: true }), false, true, null],
    ["Alt+T is not a tool", key("t", { altKey: true }), false, true, null],
    ["tool keys only while drawing", key("t"), false, false, null],
  ])("%s", (_name, event, typing, drawing, action) => {
    expect(boardKey(event, typing, drawing)).toEqual(action);
  });

  it("titles tools with their key, what they do and their Shift hint", () => {
    expect(WHITEBOARD_TOOLS.map((t) => t.key).join("")).toBe("VPLAROTE");
    expect(toolTitle(WHITEBOARD_TOOLS[0]!)).toBe("Select (V): move or resize anything, Delete to remove it, double-click text to retype it");
    expect(toolTitle(WHITEBOARD_TOOLS[3]!)).toBe("Arrow (A). Hold Shift for straight, at 15° steps");
    expect(toolTitle(WHITEBOARD_TOOLS[6]!)).toBe("Text (T)");
  });

  it("names a saved picture by local time", () => {
    expect(whiteboardFileName(new Date(2026, 2, 2, 9, 5))).toBe("Whiteboard 2026-03-02 09.05.png");
  });
});

describe("what the select tool grabs", () => {
  const rect: Stroke = { id: "r", by: "me", kind: "rect", color: 0, size: 48, points: [1000, 1000, 3000, 3000], done: true, endedAt: 1 };
  const line: Stroke = { id: "l", by: "me", kind: "line", color: 0, size: 48, points: [6000, 6000, 8000, 8000], done: true, endedAt: 1 };
  const strokes = [rect, line];
  // An 800 × 500 canvas: 8 px is 100 board units across.
  const grab = (selected: string | null, x: number, y: number, hit: Stroke | null = null) => grabTarget(strokes, selected, x, y, 800, 500, () => hit);

  it.each([
    ["a corner handle of the selected rectangle", "r", 3050, 3050, null, { id: "r", handle: "se" }],
    ["a line's end", "l", 8000, 8050, null, { id: "l", handle: "end" }],
    ["the topmost stroke under the pointer", null, 7000, 7000, line, { id: "l", handle: null }],
    ["inside the selected box, away from its outline", "r", 2000, 2000, null, { id: "r", handle: null }],
    ["nothing", null, 5000, 1000, null, null],
  ])("%s", (_name, selected, x, y, hit, expected) => {
    expect(grab(selected, x, y, hit)).toEqual(expected);
  });

  it("sets cursors by what is under the pointer", () => {
    expect([hoverCursor({ id: "r", handle: "nw" }), hoverCursor({ id: "r", handle: "ne" }), hoverCursor({ id: "l", handle: "start" }), hoverCursor({ id: "r", handle: null }), hoverCursor(null)]).toEqual([
      "nwse-resize",
      "nesw-resize",
      "pointer",
      "move",
      "default",
    ]);
  });
});

// ---------------------------------------------------------------------------------------------

const ws = { me: { id: "me" }, displayName: () => "Maya Chen", sendFiles: vi.fn(() => Promise.resolve({})) } as unknown as WorkspaceValue;

function Panel({ board }: { board: DrawingBoard }) {
  return (
    <WorkspaceContext.Provider value={ws}>
      <ToastProvider>
        <WhiteboardPanel board={board} drawing keys={document} target={{ roomId: "r1", cardMessageId: "card1", member: true }} />
      </ToastProvider>
    </WorkspaceContext.Provider>
  );
}

describe("WhiteboardPanel", () => {
  beforeEach(() => {
    vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockReturnValue(800);
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(500);
    vi.spyOn(HTMLCanvasElement.prototype, "getBoundingClientRect").mockReturnValue({ left: 0, top: 0, width: 800, height: 500, right: 800, bottom: 500, x: 0, y: 0, toJSON: () => ({}) });
  });
  afterEach(() => vi.restoreAllMocks());

  const tool = (name: RegExp) => fireEvent.click(screen.getByRole("radio", { name }));
  const canvas = () => screen.getByRole("img", { name: "Whiteboard" });
  const press = (x: number, y: number) => fireEvent.pointerDown(canvas(), { button: 0, pointerId: 1, clientX: x, clientY: y });

  it("draws nothing for a click with the line tool", () => {
    const board = new DrawingBoard("me", () => undefined);
    render(<Panel board={board} />);
    tool(/^Line/);
    press(100, 100);
    fireEvent.pointerMove(canvas(), { pointerId: 1, clientX: 101, clientY: 101 });
    fireEvent.pointerUp(canvas(), { pointerId: 1, clientX: 101, clientY: 101 });
    expect(board.hasStrokes("wb")).toBe(false);
    expect(screen.getByRole("button", { name: "Save" })).toBeDisabled();
  });

  it("writes a text of 25 lines cut to 20, keeps Ctrl+Z in the editor, and retypes it", () => {
    const board = new DrawingBoard("me", () => undefined);
    board.write("wb", 0, 48, 9000, 9000, "other");
    render(<Panel board={board} />);
    tool(/^Text/);
    press(80, 50);
    const editor = screen.getByRole("textbox", { name: "Text on the whiteboard" });
    expect(editor).toHaveFocus();
    fireEvent.change(editor, { target: { value: Array.from({ length: 25 }, (_, i) => `l${i}`).join("\n") } });
    fireEvent.keyDown(editor, { key: "z", ctrlKey: true });
    expect(board.strokes("wb")).toHaveLength(1); // "other" is still there
    fireEvent.keyDown(editor, { key: "Enter" });
    const text = board.strokes("wb").find((s) => s.kind === "text" && s.id !== board.strokes("wb")[0]!.id)!;
    expect(text.text!.split("\n")).toHaveLength(20);
    expect(text.points).toEqual([1000, 1000]);

    // Pressing on it with the text tool retypes it.
    press(81, 51);
    const again = screen.getByRole("textbox", { name: "Text on the whiteboard" });
    expect((again as HTMLTextAreaElement).value.split("\n")[0]).toBe("l0");
    fireEvent.change(again, { target: { value: "shorter" } });
    fireEvent.blur(again);
    expect(board.strokes("wb").map((s) => s.text)).toEqual(["other", "shorter"]);
  });

  it("selects with the select tool, moves by dragging, and Delete erases", () => {
    const board = new DrawingBoard("me", () => undefined);
    board.begin("wb", 0, 48, 1000, 1000, "rect", { x: 3000, y: 3000 });
    const id = board.strokes("wb")[0]!.id;
    board.end(id);
    render(<Panel board={board} />);
    tool(/^Select/);
    press(80, 50); // on the rectangle's top-left corner, a handle once selected
    fireEvent.pointerUp(canvas(), { pointerId: 1 });
    press(160, 75); // inside its box: grab the body
    fireEvent.pointerMove(canvas(), { pointerId: 1, clientX: 240, clientY: 125 });
    fireEvent.pointerUp(canvas(), { pointerId: 1 });
    expect(board.strokes("wb")[0]!.points).toEqual([2000, 2000, 4000, 4000]);
    act(() => void fireEvent.keyDown(document, { key: "Delete" }));
    expect(board.hasStrokes("wb")).toBe(false);
  });

  it("saves a picture as a reply to the huddle's card", async () => {
    const board = new DrawingBoard("me", () => undefined);
    board.write("wb", 0, 48, 100, 100, "hi");
    const ctx = { clearRect: vi.fn(), fillText: vi.fn(), fillRect: vi.fn(), set font(_v: string) {}, set textBaseline(_v: string) {} } as unknown as CanvasRenderingContext2D;
    const canvasEl = { width: 0, height: 0, getContext: () => ctx, toBlob: (done: (b: Blob) => void) => done(new Blob(["png"])) } as unknown as HTMLCanvasElement;
    vi.spyOn(document, "createElement").mockImplementationOnce(() => canvasEl);
    const sendFiles = vi.fn(() => Promise.resolve({}));
    const said = await saveWhiteboardPicture(board, { roomId: "r1", cardMessageId: "card1" }, sendFiles, new Date(2026, 2, 2, 9, 5));
    expect(said).toBe("Saved to the huddle's thread.");
    expect(sendFiles).toHaveBeenCalledWith("r1", [expect.objectContaining({ name: "Whiteboard 2026-03-02 09.05.png", type: "image/png" })], "Whiteboard from the huddle", "card1");
    const noCard = await saveWhiteboardPicture(board, { roomId: "r1" }, sendFiles).catch((e: Error) => e.message);
    expect(noCard).toBe("This app can't draw the picture."); // jsdom's own canvas has no 2D context
  });
});
