/*
 * pdf.js, loaded on first use: its legacy build (the host's engine lacks what the modern one needs).
 * Parsing runs in a worker of its own, started from a `blob:` copy of the worker's code run as a
 * classic script: a worker started from the program's own address scheme never answered, nor did
 * one started as a module. Where no such worker starts (a content policy without `worker-src blob:`),
 * the worker's code runs on the page, and the viewer keeps to smaller files there (`pdfViewLimit`).
 * Both ways read the one shipped file of the worker's code: the blob is made from its text.
 */

import workerAddress from "pdfjs-dist/legacy/build/pdf.worker.min.mjs?url";

type PdfModule = typeof import("pdfjs-dist/legacy/build/pdf.mjs");

/** How long a started worker may take to say it is ready before the page does the work itself. */
const READY_WAIT_MS = 10_000;

/** The largest PDF the full viewer opens when it is parsed in a worker, and when on the page. */
const PDF_VIEW_LIMITS = { worker: 104_857_600, page: 20_971_520 } as const;

/** The pages' drawing surface is capped at this many pixels, whatever the zoom. */
export const MAX_CANVAS_PIXELS = 16_777_216;

interface Loaded {
  pdf: PdfModule;
  inWorker: boolean;
}

let loading: Promise<Loaded> | null = null;

/** Whether the first message of a worker is pdf.js's "ready", and not an error or silence. */
function workerReady(worker: Worker, wait: number): Promise<boolean> {
  return new Promise((resolve) => {
    const done = (ready: boolean) => {
      clearTimeout(timer);
      worker.removeEventListener("message", onMessage);
      worker.removeEventListener("error", onError);
      resolve(ready);
    };
    const onMessage = (event: MessageEvent) => {
      const data = event.data as { action?: unknown } | null;
      done(Boolean(data && typeof data === "object" && data.action === "ready"));
    };
    const onError = () => done(false);
    const timer = setTimeout(() => done(false), wait);
    worker.addEventListener("message", onMessage);
    worker.addEventListener("error", onError);
  });
}

/**
 * The worker's module code as a classic script: its one export, the last statement (minified, it
 * shares its line with the code before it), dropped and its own address read from the worker's
 * location. (Started as a module from a blob:, it never says it is ready.)
 */
export function classicWorkerCode(code: string): string {
  return code
    .replace(/\bimport\.meta\.url\b/g, "self.location.href")
    .replace(/\bexport\s*\{[^}]*\};?(?=\s*(?:\/\/[^\n]*\s*)*$)/, "");
}

/** The worker's code as text, or null when it cannot be read (the page then does the work). */
async function workerCode(): Promise<string | null> {
  try {
    const response = await fetch(workerAddress);
    return response.ok ? await response.text() : null;
  } catch {
    return null;
  }
}

/** A worker running pdf.js's worker code from a `blob:` copy, once it has said it is ready; null when none starts. */
export async function startPdfWorker(code: string, wait = READY_WAIT_MS): Promise<Worker | null> {
  if (typeof Worker === "undefined" || typeof URL.createObjectURL !== "function") return null;
  const address = URL.createObjectURL(new Blob([classicWorkerCode(code)], { type: "text/javascript" }));
  let worker: Worker;
  try {
    worker = new Worker(address);
  } catch {
    // The content policy refused it.
    URL.revokeObjectURL(address);
    return null;
  }
  const ready = await workerReady(worker, wait);
  URL.revokeObjectURL(address);
  if (ready) return worker;
  worker.terminate();
  return null;
}

function loadPdf(): Promise<Loaded> {
  loading ??= (async () => {
    const [pdf, code] = await Promise.all([import("pdfjs-dist/legacy/build/pdf.mjs"), workerCode()]);
    const worker = code === null ? null : await startPdfWorker(code);
    if (worker) {
      pdf.GlobalWorkerOptions.workerPort = worker;
      return { pdf, inWorker: true };
    }
    // Run on the page, the worker's code leaves its handler where pdf.js looks for it.
    await import(/* @vite-ignore */ workerAddress);
    return { pdf, inWorker: false };
  })();
  return loading;
}

/** The largest PDF the full viewer opens here, once pdf.js is loaded: smaller when it is parsed on the page. */
export async function pdfViewLimit(): Promise<number> {
  return (await loadPdf()).inWorker ? PDF_VIEW_LIMITS.worker : PDF_VIEW_LIMITS.page;
}

/** A scale at which a page of `width` × `height` (at scale 1) stays within `MAX_CANVAS_PIXELS`. */
export function cappedScale(width: number, height: number, scale: number): number {
  const pixels = width * height * scale * scale;
  return pixels > MAX_CANVAS_PIXELS ? scale * Math.sqrt(MAX_CANVAS_PIXELS / pixels) : scale;
}

/** Fetches a file's bytes as given (its address carries its own permission, never the account's token). */
export async function fetchBytes(url: string): Promise<ArrayBuffer> {
  let response: Response;
  try {
    response = await fetch(url, { credentials: "omit", referrerPolicy: "no-referrer" });
  } catch {
    throw Object.assign(new Error("Couldn't load this file."), { status: 0 });
  }
  if (!response.ok) throw Object.assign(new Error(`The server answered ${response.status}.`), { status: response.status });
  return response.arrayBuffer();
}

export async function openPdf(data: ArrayBuffer) {
  const { pdf } = await loadPdf();
  return pdf.getDocument({
    data: new Uint8Array(data),
    isEvalSupported: false,
    cMapUrl: "/pdfjs/cmaps/",
    cMapPacked: true,
    standardFontDataUrl: "/pdfjs/standard_fonts/",
  });
}
