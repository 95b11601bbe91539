/* A PDF page by page, with zoom. */
import { useEffect, useRef, useState } from "react";
import { IconButton, Spinner } from "../ui";
import { cappedScale, fetchBytes, openPdf, pdfViewLimit } from "./pdf";

type Doc = Awaited<Awaited<ReturnType<typeof openPdf>>["promise"]>;

const ZOOM_MIN = 0.5;
const ZOOM_MAX = 4;

function typing(target: EventTarget | null): boolean {
  return target instanceof HTMLElement && (target.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(target.tagName));
}

/**
 * `size` is the file's size as listed: a PDF larger than the viewer opens here (`pdfViewLimit`) is
 * never fetched, and `onTooLarge` is called instead; so is one whose bytes turn out larger.
 */
export function PdfView({ url, size, onFail, onTooLarge }: { url: string; size: number; onFail: (status: number | null) => void; onTooLarge: () => void }) {
  const [doc, setDoc] = useState<Doc | null>(null);
  const [page, setPage] = useState(1);
  const [zoom, setZoom] = useState(1);
  const [drawn, setDrawn] = useState(false);
  const [stage, setStage] = useState<HTMLDivElement | null>(null);
  const [stageWidth, setStageWidth] = useState(0);
  const canvas = useRef<HTMLCanvasElement>(null);
  const failRef = useRef(onFail);
  failRef.current = onFail;
  const tooLargeRef = useRef(onTooLarge);
  tooLargeRef.current = onTooLarge;

  useEffect(() => {
    let live = true;
    let task: Awaited<ReturnType<typeof openPdf>> | null = null;
    setDoc(null);
    setPage(1);
    pdfViewLimit()
      .then(async (limit) => {
        if (!live) return;
        if (size > limit) {
          tooLargeRef.current();
          return;
        }
        const bytes = await fetchBytes(url);
        if (!live) return;
        if (bytes.byteLength > limit) {
          tooLargeRef.current();
          return;
        }
        task = await openPdf(bytes);
        const opened = await task.promise;
        if (live) setDoc(opened);
      })
      .catch((failure: { status?: number }) => {
        if (live) failRef.current(typeof failure?.status === "number" && failure.status > 0 ? failure.status : null);
      });
    return () => {
      live = false;
      void task?.destroy();
    };
  }, [url, size]);

  useEffect(() => {
    if (!stage) return;
    const take = () => setStageWidth(stage.clientWidth);
    take();
    const observer = new ResizeObserver(take);
    observer.observe(stage);
    return () => observer.disconnect();
  }, [stage]);

  useEffect(() => {
    if (!doc || !canvas.current || stageWidth <= 0) return;
    let cancelled = false;
    let render: { cancel: () => void; promise: Promise<unknown> } | null = null;
    setDrawn(false);
    stage?.scrollTo?.({ top: 0 });
    void doc.getPage(page).then((pdfPage) => {
      if (cancelled || !canvas.current) return;
      const base = pdfPage.getViewport({ scale: 1 });
      const ratio = window.devicePixelRatio || 1;
      const scale = Math.min((stageWidth - 48) / base.width, 3) * zoom;
      const viewport = pdfPage.getViewport({ scale: cappedScale(base.width, base.height, scale * ratio) });
      const target = canvas.current;
      target.width = Math.floor(viewport.width);
      target.height = Math.floor(viewport.height);
      // Shown at the size asked for, even when drawn with fewer pixels.
      target.style.width = `${Math.floor(base.width * scale)}px`;
      target.style.height = `${Math.floor(base.height * scale)}px`;
      const task = pdfPage.render({ canvas: target, canvasContext: target.getContext("2d")!, viewport } as never) as unknown as {
        cancel: () => void;
        promise: Promise<unknown>;
      };
      render = task;
      task.promise.then(
        () => !cancelled && setDrawn(true),
        () => undefined,
      );
    });
    return () => {
      cancelled = true;
      render?.cancel();
    };
  }, [doc, page, zoom, stageWidth, stage]);

  const pages = doc?.numPages ?? 0;
  const zoomBy = (factor: number) => setZoom((z) => Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, z * factor)));

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.ctrlKey || event.metaKey || event.altKey || typing(event.target)) return;
      if (event.key === "PageDown") setPage((p) => Math.min(pages || 1, p + 1));
      else if (event.key === "PageUp") setPage((p) => Math.max(1, p - 1));
      else if (event.key === "+" || event.key === "=") zoomBy(1.25);
      else if (event.key === "-" || event.key === "_") zoomBy(1 / 1.25);
      else if (event.key === "0") setZoom(1);
      else return;
      event.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [pages]);

  return (
    <div className="qv-pdf">
      <div className="qv-viewer__tools" role="toolbar" aria-label="Pages and zoom">
        <IconButton icon="chevron-left" label="Previous page (Page Up)" size="sm" disabled={page <= 1} onClick={() => setPage(page - 1)} />
        <span className="qv-viewer__count">{pages ? `Page ${page} of ${pages}` : "Loading…"}</span>
        <IconButton icon="chevron-right" label="Next page (Page Down)" size="sm" disabled={!pages || page >= pages} onClick={() => setPage(page + 1)} />
        <IconButton icon="zoom-out" label="Zoom out (−)" size="sm" disabled={zoom <= ZOOM_MIN} onClick={() => zoomBy(1 / 1.25)} />
        <button type="button" className="qv-viewer__zoom" title="Fit to the width (0)" onClick={() => setZoom(1)}>
          {Math.abs(zoom - 1) < 0.001 ? "Fit" : `${Math.round(zoom * 100)}%`}
        </button>
        <IconButton icon="zoom-in" label="Zoom in (+)" size="sm" disabled={zoom >= ZOOM_MAX} onClick={() => zoomBy(1.25)} />
      </div>
      <div ref={setStage} className="qv-pdf__stage">
        {!drawn ? <Spinner /> : null}
        <canvas ref={canvas} className="qv-pdf__canvas" aria-label={pages ? `Page ${page} of ${pages}` : "PDF"} role="img" />
      </div>
    </div>
  );
}
