/*
 * pdf.js, loaded on first use: its legacy build (the host's engine lacks what the modern one needs).
 * Its worker code runs on the page, loaded as a chunk of its own: a separate worker started from
 * the program's own address scheme never answered.
 */

type PdfModule = typeof import("pdfjs-dist/legacy/build/pdf.mjs");

let loading: Promise<PdfModule> | null = null;

function loadPdf(): Promise<PdfModule> {
  loading ??= Promise.all([import("pdfjs-dist/legacy/build/pdf.mjs"), import("pdfjs-dist/legacy/build/pdf.worker.mjs")]).then(([pdf]) => pdf);
  return loading;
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
  const pdf = await loadPdf();
  return pdf.getDocument({
    data: new Uint8Array(data),
    isEvalSupported: false,
    cMapUrl: "/pdfjs/cmaps/",
    cMapPacked: true,
    standardFontDataUrl: "/pdfjs/standard_fonts/",
  });
}
