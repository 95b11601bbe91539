/* The whiteboard's tools: their names and keys, what the select tool grabs, keys, and saving. */

import type { AnyIconName } from "../ui";
import { DRAW_COLORS, type DrawingBoard, type Stroke } from "./drawing";
import { drawStrokes, strokeBounds, type Bounds, type Handle } from "./drawGeometry";

export type DrawTool = "select" | "pen" | "line" | "arrow" | "rect" | "ellipse" | "text" | "eraser";

export interface ToolInfo {
  tool: DrawTool;
  name: string;
  key: string;
  icon: AnyIconName;
  does?: string;
  shift?: string;
  apart?: boolean;
}

export const WHITEBOARD_TOOLS: ToolInfo[] = [
  { tool: "select", name: "Select", key: "V", icon: "mouse-pointer-2", does: "move or resize anything, Delete to remove it, double-click text to retype it" },
  { tool: "pen", name: "Pen", key: "P", icon: "pencil", apart: true },
  { tool: "line", name: "Line", key: "L", icon: "minus", shift: "straight, at 15° steps" },
  { tool: "arrow", name: "Arrow", key: "A", icon: "move-up-right", shift: "straight, at 15° steps" },
  { tool: "rect", name: "Rectangle", key: "R", icon: "square", shift: "a square" },
  { tool: "ellipse", name: "Ellipse", key: "O", icon: "circle", shift: "a circle" },
  { tool: "text", name: "Text", key: "T", icon: "type" },
  { tool: "eraser", name: "Eraser", key: "E", icon: "eraser", apart: true },
];

export const toolTitle = (t: ToolInfo) => `${t.name} (${t.key})${t.does ? `: ${t.does}` : ""}${t.shift ? `. Hold Shift for ${t.shift}` : ""}`;

/** The handles of a stroke, in board units: line ends, or the four corners of its box. */
function handlesOf(stroke: Stroke, aspect: number): { handle: Handle; x: number; y: number }[] {
  if ((stroke.kind === "line" || stroke.kind === "arrow") && stroke.points.length === 4) {
    const [x0, y0, x1, y1] = stroke.points as [number, number, number, number];
    return [
      { handle: "start", x: x0, y: y0 },
      { handle: "end", x: x1, y: y1 },
    ];
  }
  if (stroke.kind === "text") return [];
  const b = strokeBounds(stroke, aspect);
  return [
    { handle: "nw", x: b.x0, y: b.y0 },
    { handle: "ne", x: b.x1, y: b.y0 },
    { handle: "sw", x: b.x0, y: b.y1 },
    { handle: "se", x: b.x1, y: b.y1 },
  ];
}

export interface Grab {
  id: string;
  handle: Handle | null;
}

/** Screen distance in pixels between two board points on a width × height canvas. */
const pixels = (ax: number, ay: number, bx: number, by: number, width: number, height: number) => Math.hypot(((ax - bx) / 10000) * width, ((ay - by) / 10000) * height);

/**
 * What a press with the select tool takes: a handle of the selected stroke within 8 px, else the
 * topmost stroke within 10 px, else the selected stroke when the press is inside its box.
 */
export function grabTarget(
  strokes: Stroke[],
  selected: string | null,
  x: number,
  y: number,
  width: number,
  height: number,
  hit: (r: number) => Stroke | null,
): Grab | null {
  const aspect = width / Math.max(1, height);
  const chosen = selected ? strokes.find((s) => s.id === selected) : undefined;
  if (chosen) {
    const near = handlesOf(chosen, aspect).find((h) => pixels(h.x, h.y, x, y, width, height) <= 8);
    if (near) return { id: chosen.id, handle: near.handle };
  }
  const top = hit((10 / Math.max(1, width)) * 10000);
  if (top) return { id: top.id, handle: null };
  if (chosen) {
    const b = strokeBounds(chosen, aspect);
    if (x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1) return { id: chosen.id, handle: null };
  }
  return null;
}

/** The cursor for a hover with the select tool. */
export function hoverCursor(grab: Grab | null): string {
  if (!grab) return "default";
  if (grab.handle === "nw" || grab.handle === "se") return "nwse-resize";
  if (grab.handle === "ne" || grab.handle === "sw") return "nesw-resize";
  if (grab.handle === "start" || grab.handle === "end") return "pointer";
  return "move";
}

export type BoardKey = { kind: "undo" } | { kind: "erase" } | { kind: "tool"; tool: DrawTool } | null;

/** What a key does on the whiteboard; nothing while typing. */
export function boardKey(event: { key: string; ctrlKey: boolean; metaKey: boolean; altKey: boolean; shiftKey: boolean; repeat: boolean }, typing: boolean, drawing: boolean): BoardKey {
  if (typing) return null;
  if ((event.ctrlKey || event.metaKey) && !event.shiftKey && event.key.toLowerCase() === "z") return { kind: "undo" };
  if (!drawing || event.ctrlKey || event.metaKey || event.altKey) return null;
  if (event.key === "Delete" || event.key === "Backspace") return { kind: "erase" };
  if (event.repeat) return null;
  const tool = WHITEBOARD_TOOLS.find((t) => t.key.toLowerCase() === event.key.toLowerCase());
  return tool ? { kind: "tool", tool: tool.tool } : null;
}

/** "Whiteboard 2026-03-02 09.05.png", in local time. */
export function whiteboardFileName(at: Date): string {
  const two = (n: number) => String(n).padStart(2, "0");
  return `Whiteboard ${at.getFullYear()}-${two(at.getMonth() + 1)}-${two(at.getDate())} ${two(at.getHours())}.${two(at.getMinutes())}.png`;
}

const SAVE_WIDTH = 1600;
const SAVE_HEIGHT = 1000;

/** A PNG of the whiteboard, every stroke fully opaque on white; throws the sentence when it can't. */
async function whiteboardPicture(board: DrawingBoard, makeCanvas: () => HTMLCanvasElement = () => document.createElement("canvas")): Promise<Blob> {
  const canvas = makeCanvas();
  canvas.width = SAVE_WIDTH;
  canvas.height = SAVE_HEIGHT;
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("This app can't draw the picture.");
  drawStrokes(ctx, "wb", board.strokes("wb"), SAVE_WIDTH, SAVE_HEIGHT, Date.now(), { opaque: true });
  ctx.globalCompositeOperation = "destination-over";
  ctx.fillStyle = "#FFFFFF";
  ctx.fillRect(0, 0, SAVE_WIDTH, SAVE_HEIGHT);
  ctx.globalCompositeOperation = "source-over";
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
  if (!blob) throw new Error("The picture couldn't be made.");
  return blob;
}

/**
 * Saves a picture of the whiteboard to the huddle's conversation, as a reply to its card when it
 * has one; answers the sentence to show.
 */
export async function saveWhiteboardPicture(
  board: DrawingBoard,
  target: { roomId: string; cardMessageId?: string | null },
  sendFiles: (roomId: string, files: File[], body: string, parentId?: string | null) => Promise<unknown>,
  now = new Date(),
): Promise<string> {
  const blob = await whiteboardPicture(board);
  const file = new File([blob], whiteboardFileName(now), { type: "image/png" });
  await sendFiles(target.roomId, [file], "Whiteboard from the huddle", target.cardMessageId ?? null);
  return target.cardMessageId ? "Saved to the huddle's thread." : "Saved to the conversation.";
}

/** The dashed box and handles around the selected stroke, on a width × height canvas. */
export function paintSelection(ctx: CanvasRenderingContext2D, stroke: Stroke, width: number, height: number): void {
  const X = (n: number) => (n / 10000) * width;
  const Y = (n: number) => (n / 10000) * height;
  const blue = DRAW_COLORS.find((c) => c.name === "Blue")?.hex ?? "#0090FF";
  const lw = Math.max(1.5, (stroke.size / 10000) * width);
  ctx.save();
  ctx.globalAlpha = 1;
  ctx.strokeStyle = blue;
  ctx.lineWidth = 1;
  if (stroke.kind !== "line" && stroke.kind !== "arrow") {
    let box: Bounds;
    if (stroke.kind === "text") {
      const b = strokeBounds(stroke, width / Math.max(1, height));
      box = { x0: X(b.x0), y0: Y(b.y0), x1: X(b.x1), y1: Y(b.y1) };
    } else {
      const b = strokeBounds(stroke);
      const pad = lw / 2 + 4;
      box = { x0: X(b.x0) - pad, y0: Y(b.y0) - pad, x1: X(b.x1) + pad, y1: Y(b.y1) + pad };
    }
    ctx.setLineDash([4, 3]);
    ctx.strokeRect(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
    ctx.setLineDash([]);
  }
  for (const h of handlesOf(stroke, width / Math.max(1, height))) {
    ctx.beginPath();
    const x = X(h.x) - 4;
    const y = Y(h.y) - 4;
    if (typeof ctx.roundRect === "function") ctx.roundRect(x, y, 8, 8, 2);
    else ctx.rect(x, y, 8, 8);
    ctx.fillStyle = "#FFFFFF";
    ctx.fill();
    ctx.stroke();
  }
  ctx.restore();
}
