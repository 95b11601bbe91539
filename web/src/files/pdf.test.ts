import { afterEach, describe, expect, it, vi } from "vitest";
import { cappedScale, classicWorkerCode, MAX_CANVAS_PIXELS, startPdfWorker } from "./pdf";

type Listener = (event: { data?: unknown }) => void;

/** A stand-in worker that answers as told once it is listened to. */
function fakeWorkers(answer: "ready" | "other" | "error" | "silence" | "refused") {
  const made: FakeWorker[] = [];
  class FakeWorker {
    listeners = new Map<string, Listener[]>();
    terminated = false;
    constructor(
      readonly address: string,
      readonly options?: WorkerOptions,
    ) {
      if (answer === "refused") throw new DOMException("Refused to create a worker", "SecurityError");
      made.push(this);
      queueMicrotask(() => {
        if (answer === "ready") this.emit("message", { data: { sourceName: "worker", targetName: "main", action: "ready", data: null } });
        if (answer === "other") this.emit("message", { data: "hello" });
        if (answer === "error") this.emit("error", {});
      });
    }
    addEventListener(type: string, listener: Listener) {
      this.listeners.set(type, [...(this.listeners.get(type) ?? []), listener]);
    }
    removeEventListener(type: string, listener: Listener) {
      this.listeners.set(type, (this.listeners.get(type) ?? []).filter((l) => l !== listener));
    }
    emit(type: string, event: { data?: unknown }) {
      for (const listener of this.listeners.get(type) ?? []) listener(event);
    }
    terminate() {
      this.terminated = true;
    }
  }
  vi.stubGlobal("Worker", FakeWorker);
  return made;
}

describe("the PDF worker", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it("starts from a blob copy of the worker's code, and is used once it says it is ready", async () => {
    const made = fakeWorkers("ready");
    const worker = await startPdfWorker("/* pdf.js worker */");
    expect(worker).toBe(made[0]);
    expect(made[0]!.address).toMatch(/^blob:/);
    expect(made[0]!.terminated).toBe(false);
  });

  it.each([
    ["as published", 'var a = import.meta.url;\nclass W {}\nexport { WorkerMessageHandler };\n\n//# sourceMappingURL=pdf.worker.mjs.map', "var a = self.location.href;\nclass W {}\n"],
    ["minified", 'var a=import.meta.url;class W{}globalThis.pdfjsWorker={W};export{WorkerMessageHandler};', "var a=self.location.href;class W{}globalThis.pdfjsWorker={W};"],
  ])("runs the worker's module code, %s, as a classic script", (_form, code, kept) => {
    const classic = classicWorkerCode(code);
    expect(classic).toContain(kept);
    expect(classic).not.toMatch(/import\.meta|export/);
  });

  it("keeps an export inside the code, dropping only the last statement's", () => {
    const code = 'var s="export{a}";\nexport{b};';
    expect(classicWorkerCode(code)).toBe('var s="export{a}";\n');
  });

  it.each(["other", "error", "refused"] as const)("is not used when it answers %s first: the page does the work", async (answer) => {
    const made = fakeWorkers(answer);
    expect(await startPdfWorker("code")).toBeNull();
    for (const worker of made) expect(worker.terminated).toBe(true);
  });

  it("is not used when it stays silent past the wait", async () => {
    vi.useFakeTimers();
    const made = fakeWorkers("silence");
    const starting = startPdfWorker("code", 10_000);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(await starting).toBeNull();
    expect(made[0]!.terminated).toBe(true);
  });
});

describe("the page's drawing surface", () => {
  it.each([
    ["a letter page at fit", 612, 792, 1.5, 1.5],
    ["a letter page at 4× on a 2× screen", 612, 792, 8, Math.sqrt(MAX_CANVAS_PIXELS / (612 * 792))],
    ["a poster at fit", 14_400, 14_400, 1, Math.sqrt(MAX_CANVAS_PIXELS / (14_400 * 14_400))],
  ])("stays within its pixel cap: %s", (_, width, height, scale, expected) => {
    const kept = cappedScale(width, height, scale);
    expect(kept).toBeCloseTo(expected, 6);
    expect(width * height * kept * kept).toBeLessThanOrEqual(MAX_CANVAS_PIXELS + 1);
  });
});
