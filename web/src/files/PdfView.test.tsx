import { render, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

const pdf = vi.hoisted(() => ({
  limit: 20_971_520,
  fetchBytes: vi.fn(async (_url: string) => new ArrayBuffer(0)),
  openPdf: vi.fn(async () => ({ promise: new Promise(() => undefined), destroy: async () => undefined })),
}));

vi.mock("./pdf", async (original) => ({
  ...(await original<typeof import("./pdf")>()),
  pdfViewLimit: async () => pdf.limit,
  fetchBytes: pdf.fetchBytes,
  openPdf: pdf.openPdf,
}));

vi.stubGlobal(
  "ResizeObserver",
  class {
    observe() {}
    disconnect() {}
  },
);

const { PdfView } = await import("./PdfView");

describe("the PDF viewer's size cap", () => {
  it.each([
    ["listed larger than the viewer opens here: never fetched", 30_000_000, 0, 0],
    ["listed small but larger once fetched: never parsed", 1_000, 30_000_000, 1],
  ])("hands over a PDF %s", async (_, listed, fetched, fetches) => {
    pdf.fetchBytes.mockClear();
    pdf.openPdf.mockClear();
    pdf.fetchBytes.mockImplementation(async () => new ArrayBuffer(fetched));
    const tooLarge = vi.fn();
    render(<PdfView url="https://files.example/big.pdf" size={listed} onFail={() => undefined} onTooLarge={tooLarge} />);
    await waitFor(() => expect(tooLarge).toHaveBeenCalledTimes(1));
    expect(pdf.fetchBytes).toHaveBeenCalledTimes(fetches);
    expect(pdf.openPdf).not.toHaveBeenCalled();
  });

  it("opens a PDF within the cap", async () => {
    pdf.fetchBytes.mockImplementation(async () => new ArrayBuffer(1_000));
    const tooLarge = vi.fn();
    render(<PdfView url="https://files.example/small.pdf" size={1_000} onFail={() => undefined} onTooLarge={tooLarge} />);
    await waitFor(() => expect(pdf.openPdf).toHaveBeenCalled());
    expect(tooLarge).not.toHaveBeenCalled();
  });
});
