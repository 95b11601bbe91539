/* The first page of a PDF, 240 px wide, for its preview under a message. */
import { useEffect, useRef } from "react";
import { fetchBytes, openPdf } from "./pdf";

const THUMB_WIDTH = 240;

export function PdfThumb({ url, onPages, onFail }: { url: string; onPages: (count: number) => void; onFail: () => void }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const report = useRef({ onPages, onFail });
  report.current = { onPages, onFail };

  useEffect(() => {
    let live = true;
    let task: Awaited<ReturnType<typeof openPdf>> | null = null;
    let render: { cancel: () => void } | null = null;
    (async () => {
      const bytes = await fetchBytes(url);
      if (!live) return;
      task = await openPdf(bytes);
      const doc = await task.promise;
      if (!live) return;
      report.current.onPages(doc.numPages);
      const page = await doc.getPage(1);
      const target = canvas.current;
      if (!live || !target) return;
      const ratio = window.devicePixelRatio || 1;
      const scale = THUMB_WIDTH / page.getViewport({ scale: 1 }).width;
      const viewport = page.getViewport({ scale: scale * ratio });
      target.width = Math.floor(viewport.width);
      target.height = Math.floor(viewport.height);
      target.style.width = `${THUMB_WIDTH}px`;
      target.style.height = `${Math.floor(viewport.height / ratio)}px`;
      const drawing = page.render({ canvas: target, canvasContext: target.getContext("2d")!, viewport } as never) as unknown as { cancel: () => void; promise: Promise<unknown> };
      render = drawing;
      await drawing.promise;
    })().catch(() => {
      if (live) report.current.onFail();
    });
    return () => {
      live = false;
      render?.cancel();
      void task?.destroy();
    };
  }, [url]);

  return <canvas ref={canvas} className="qv-preview__pdf" aria-label="The first page" width={THUMB_WIDTH} height={0} />;
}
