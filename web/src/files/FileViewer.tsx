/* The full-window file viewer: steps through a list of files and shows each by its kind. */
import { lazy, Suspense, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type ReactNode, type WheelEvent } from "react";
import type { Attachment } from "../api/types";
import { formatBytes, formatWhenToday } from "../lib/format";
import { copyText, openExternal } from "../lib/shell";
import { renderMarkdown } from "../markdown";
import { Button, Icon, IconButton, Spinner, useEscapeLayer } from "../ui";
import { readCsv } from "./csv";
import type { FileRecord } from "./filesApi";
import { FileIcon } from "./FileIcon";
import { HtmlFrame } from "./HtmlFrame";
import { FILE_KINDS, downloadUrl, extensionOf, fileKind, isTextLike, viewerKind } from "./kinds";
import "./files.css";
import "./links.css";

const PdfView = lazy(() => import("./PdfView").then((m) => ({ default: m.PdfView })));
const ClipPlayer = lazy(() => import("../clips/ClipPlayer").then((m) => ({ default: m.ClipPlayer })));

const TEXT_LIMIT = 2_097_152;
const LINE_LIMIT = 20_000;
const ROW_LIMIT = 500;

export interface FileSource {
  file: FileRecord;
  roomId: string | null;
  messageId: string | null;
  parentId: string | null;
}

export interface ViewerItem {
  sharedBy?: string;
  sharedAt?: string;
  where?: string;
  onShow?: () => void;
  onShareIn?: () => void;
  /** The file's discussion, versions and links, when it has them. */
  panel?: ReactNode;
}

export function statusMessage(status: number | null): string {
  if (status === 403) return "This link has expired.";
  if (status === 404) return "This file was removed, or it's gone from storage.";
  return "Couldn't load this file.";
}

function typing(target: EventTarget | null): boolean {
  return (
    target instanceof HTMLElement &&
    (target.isContentEditable || /^(INPUT|TEXTAREA|SELECT|VIDEO|AUDIO)$/.test(target.tagName) || Boolean(target.closest("[data-clip-player]")))
  );
}

const ZOOM_MAX = 8;

function PictureView({ url, name, onFail }: { url: string; name: string; onFail: (status: number | null) => void }) {
  const [zoom, setZoom] = useState(1);
  const [pan, setPan] = useState({ x: 0, y: 0 });
  const [loaded, setLoaded] = useState(false);
  const drag = useRef<{ x: number; y: number; moved: number; pan: { x: number; y: number } } | null>(null);
  const setZoomTo = (next: number) => {
    const z = Math.min(ZOOM_MAX, Math.max(1, next));
    setZoom(z);
    if (z === 1) setPan({ x: 0, y: 0 });
  };
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.ctrlKey || event.metaKey || event.altKey || typing(event.target)) return;
      if (event.key === "+" || event.key === "=") setZoomTo(zoom * 1.25);
      else if (event.key === "-" || event.key === "_") setZoomTo(zoom / 1.25);
      else if (event.key === "0") setZoomTo(1);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });
  const down = (event: ReactPointerEvent) => {
    drag.current = { x: event.clientX, y: event.clientY, moved: 0, pan };
  };
  const move = (event: ReactPointerEvent) => {
    const d = drag.current;
    if (!d) return;
    const dx = event.clientX - d.x;
    const dy = event.clientY - d.y;
    d.moved = Math.abs(dx) + Math.abs(dy);
    if (d.moved > 3 && zoom > 1) setPan({ x: d.pan.x + dx / zoom, y: d.pan.y + dy / zoom });
  };
  const up = () => {
    const d = drag.current;
    drag.current = null;
    if (d && d.moved <= 3) setZoomTo(zoom === 1 ? 2 : 1);
  };
  const wheel = (event: WheelEvent) => {
    if (!event.ctrlKey && !event.metaKey) return;
    setZoomTo(event.deltaY < 0 ? zoom * 1.1 : zoom / 1.1);
  };
  return (
    <div className="qv-picture">
      <div className="qv-viewer__tools" role="toolbar" aria-label="Zoom">
        <IconButton icon="zoom-out" label="Zoom out (−)" size="sm" disabled={zoom <= 1} onClick={() => setZoomTo(zoom / 1.25)} />
        <button type="button" className="qv-viewer__zoom" title="Fit to the window (0)" onClick={() => setZoomTo(1)}>
          {zoom === 1 ? "Fit" : `${Math.round(zoom * 100)}%`}
        </button>
        <IconButton icon="zoom-in" label="Zoom in (+)" size="sm" disabled={zoom >= ZOOM_MAX} onClick={() => setZoomTo(zoom * 1.25)} />
      </div>
      <div className="qv-picture__stage" onPointerDown={down} onPointerMove={move} onPointerUp={up} onWheel={wheel}>
        {!loaded ? <Spinner size={20} /> : null}
        <img
          src={url}
          alt={name}
          draggable={false}
          referrerPolicy="no-referrer"
          style={{ transform: `scale(${zoom}) translate(${pan.x}px, ${pan.y}px)`, visibility: loaded ? "visible" : "hidden" }}
          onLoad={() => setLoaded(true)}
          onError={() => onFail(null)}
        />
      </div>
    </div>
  );
}

/** The first 8,000 characters hold a NUL: not text. */
export function looksBinary(text: string): boolean {
  return text.slice(0, 8000).includes("\u0000");
}

/** Line-numbered text, cut at 20,000 lines. */
export function listingLines(text: string): { lines: string[]; cut: boolean } {
  const all = text.replace(/\r\n?/g, "\n").replace(/\n$/, "").split("\n");
  return { lines: all.slice(0, LINE_LIMIT), cut: all.length > LINE_LIMIT };
}

function TextView({ file, url, onFail }: { file: FileRecord; url: string; onFail: (status: number | null) => void }) {
  const [text, setText] = useState<string | null>(null);
  const kind = viewerKind(file);
  const ext = extensionOf(file.name);
  const page = kind === "text" && (ext === "html" || ext === "htm");
  const [mode, setMode] = useState<"shown" | "raw">("shown");
  const failRef = useRef(onFail);
  failRef.current = onFail;
  useEffect(() => {
    let live = true;
    setText(null);
    fetch(url, { credentials: "omit", referrerPolicy: "no-referrer" })
      .then(async (response) => {
        if (!response.ok) throw Object.assign(new Error(), { status: response.status });
        const body = await response.text();
        if (live) setText(body);
      })
      .catch((failure: { status?: number }) => live && failRef.current(failure.status ?? null));
    return () => {
      live = false;
    };
  }, [url]);
  if (text === null) return <Spinner size={20} />;
  if (looksBinary(text)) return <div className="qv-viewer__card">This file isn't text, so it can't be shown here. Download it to open it.</div>;
  const switchLabel = kind === "csv" ? "Table" : kind === "markdown" ? "Rendered" : page ? "Page" : null;
  let body: ReactNode;
  if (switchLabel && mode === "shown") {
    if (kind === "csv") {
      const { rows, truncated } = readCsv(text, ext === "tsv" ? "\t" : ",", ROW_LIMIT);
      const [head, ...rest] = rows;
      body = (
        <div className="qv-viewer__scroll">
          <table className="qv-csv">
            <thead>
              <tr>{head?.map((cell, i) => <th key={i}>{cell}</th>)}</tr>
            </thead>
            <tbody>
              {rest.map((row, r) => (
                <tr key={r}>{row.map((cell, i) => <td key={i}>{cell}</td>)}</tr>
              ))}
            </tbody>
          </table>
          {truncated ? <p className="qv-viewer__note">Showing the first {ROW_LIMIT} rows. Download it for the rest.</p> : null}
        </div>
      );
    } else if (kind === "markdown") {
      body = <div className="qv-viewer__scroll qv-viewer__doc qv-md" dangerouslySetInnerHTML={{ __html: renderMarkdown(text) }} />;
    } else {
      body = <HtmlFrame html={text} title={file.name} />;
    }
  } else {
    const { lines, cut } = listingLines(text);
    body = (
      <div className="qv-viewer__scroll">
        <ol className="qv-listing">
          {lines.map((line, i) => (
            <li key={i}>{line || "\u00a0"}</li>
          ))}
        </ol>
        {cut ? <p className="qv-viewer__note">Showing the first {LINE_LIMIT.toLocaleString("en-US")} lines. Download it for the rest.</p> : null}
      </div>
    );
  }
  return (
    <div className="qv-textview">
      {switchLabel ? (
        <div className="qv-viewer__tools" role="group" aria-label="Show as">
          <button type="button" className="qv-viewer__seg" aria-pressed={mode === "shown"} onClick={() => setMode("shown")}>
            {switchLabel}
          </button>
          <button type="button" className="qv-viewer__seg" aria-pressed={mode === "raw"} onClick={() => setMode("raw")}>
            Raw
          </button>
        </div>
      ) : null}
      {body}
    </div>
  );
}

interface FileViewerProps {
  sources: FileSource[];
  index: number;
  items: ViewerItem[];
  onIndex: (index: number) => void;
  onClose: () => void;
  refresh: (fileId: string) => Promise<string | null>;
  onViewed: (fileId: string) => void;
  /** Whether the side panel starts open. */
  discuss?: boolean;
}

export function FileViewer({ sources, index, items, onIndex, onClose, refresh, onViewed, discuss = false }: FileViewerProps) {
  const source = sources[index]!;
  const file = source.file;
  const item = items[index] ?? {};
  const dialog = useRef<HTMLDivElement>(null);
  const [side, setSide] = useState(discuss);
  const [notice, setNotice] = useState("");
  const [error, setError] = useState<{ text: string; final: boolean } | null>(null);
  const [pdfTooLarge, setPdfTooLarge] = useState(false);
  const [retry, setRetry] = useState({ count: 0, url: null as string | null, trying: false });
  const url = retry.url ?? file.url;
  const kind = viewerKind(file);
  const live = useRef({ index, count: sources.length, onIndex, onClose });
  live.current = { index, count: sources.length, onIndex, onClose };

  useEffect(() => {
    setError(null);
    setPdfTooLarge(false);
    setRetry({ count: 0, url: null, trying: false });
    onViewed(file.id);
  }, [file.id, onViewed]);

  useEffect(() => {
    const previous = document.activeElement as HTMLElement | null;
    dialog.current?.focus();
    return () => previous?.focus?.();
  }, []);

  useEscapeLayer(true, () => live.current.onClose(), { element: dialog });
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const now = live.current;
      if (event.ctrlKey || event.metaKey || event.altKey || event.shiftKey || typing(event.target)) return;
      if (event.key === "ArrowLeft" && now.index > 0) now.onIndex(now.index - 1);
      else if (event.key === "ArrowRight" && now.index < now.count - 1) now.onIndex(now.index + 1);
      else return;
      event.preventDefault();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);

  useEffect(() => {
    if (!notice) return;
    const timer = setTimeout(() => setNotice(""), 2400);
    return () => clearTimeout(timer);
  }, [notice]);

  const fail = (status: number | null) => setError({ text: statusMessage(status), final: false });
  const tryAgain = async () => {
    setRetry((r) => ({ ...r, trying: true }));
    try {
      const next = await refresh(file.id);
      if (next === null) {
        setError({ text: "This file was removed, or you can't open it any more.", final: true });
        setRetry((r) => ({ ...r, trying: false }));
      } else {
        setError(null);
        setRetry((r) => ({ count: r.count + 1, url: next, trying: false }));
      }
    } catch (failure) {
      setError({ text: failure instanceof Error ? failure.message : String(failure), final: false });
      setRetry((r) => ({ ...r, trying: false }));
    }
  };
  const download = () => {
    onViewed(file.id);
    void openExternal(downloadUrl(url));
  };

  let body: ReactNode;
  if (error) {
    body = (
      <div className="qv-viewer__card qv-viewer__card--warn" role="alert">
        <Icon name="triangle-alert" size={18} />
        <p>{error.text}</p>
        {!error.final ? (
          <Button variant="secondary" size="sm" disabled={retry.trying} onClick={() => void tryAgain()}>
            {retry.trying ? "Trying…" : "Try again"}
          </Button>
        ) : null}
      </div>
    );
  } else if (kind === "image" || kind === "svg") {
    body = <PictureView url={url} name={file.name} onFail={fail} />;
  } else if (kind === "pdf" && !pdfTooLarge) {
    body = (
      <Suspense fallback={<Spinner size={20} />}>
        <PdfView url={url} size={file.size} onFail={fail} onTooLarge={() => setPdfTooLarge(true)} />
      </Suspense>
    );
  } else if (file.clip && (kind === "video" || kind === "audio")) {
    body = (
      <div className="qv-viewer__card">
        <Suspense fallback={<Spinner size={20} />}>
          <ClipPlayer item={{ ...file, url, clip: file.clip as Attachment["clip"] }} />
        </Suspense>
      </div>
    );
  } else if (kind === "video") {
    body = <video className="qv-viewer__media" src={url} controls playsInline onError={() => fail(null)} />;
  } else if (kind === "audio") {
    body = (
      <div className="qv-viewer__card">
        <Icon name="music" size={28} />
        <p>{file.name}</p>
        <audio src={url} controls onError={() => fail(null)} />
      </div>
    );
  } else if (isTextLike(kind) && file.size <= TEXT_LIMIT) {
    body = <TextView file={file} url={url} onFail={fail} />;
  } else {
    const label = FILE_KINDS[fileKind(file)].label;
    body = (
      <div className="qv-viewer__card">
        <FileIcon file={file} size={48} />
        <p className="qv-viewer__name">{file.name}</p>
        <p className="qv-viewer__note">
          {label} · {formatBytes(file.size)}
          {file.contentType ? ` · ${file.contentType}` : ""}
        </p>
        <p>{isTextLike(kind) || kind === "pdf" ? "It's too large to preview here." : "There's no preview for this kind of file."}</p>
        <div className="qv-viewer__actions">
          <Button variant="secondary" size="sm" onClick={download}>
            Download
          </Button>
          <Button variant="secondary" size="sm" onClick={() => void openExternal(url)}>
            Open in browser
          </Button>
        </div>
      </div>
    );
  }

  const meta = [item.sharedBy ? `Shared by ${item.sharedBy}` : "", item.sharedAt ?? (file.createdAt ? formatWhenToday(file.createdAt) : ""), item.where ? `in ${item.where}` : ""]
    .filter(Boolean)
    .join(" · ");
  return (
    <div className="qv-viewer" role="dialog" aria-modal="true" aria-label={file.name} tabIndex={-1} ref={dialog}>
      <div className="qv-viewer__bar">
        <FileIcon file={file} size={28} />
        <div className="qv-viewer__title">
          <div className="qv-viewer__name">{file.name}</div>
          {meta ? <div className="qv-viewer__meta">{meta}</div> : null}
        </div>
        {notice ? (
          <span className="qv-viewer__notice" role="status">
            {notice}
          </span>
        ) : null}
        {sources.length > 1 ? (
          <span className="qv-viewer__count">
            {index + 1} of {sources.length}
          </span>
        ) : null}
        <div className="qv-viewer__actions">
          {item.panel ? (
            <Button size="sm" variant={side ? "primary" : "secondary"} icon="message-square" title="Discussion, versions and public links" aria-pressed={side} onClick={() => setSide(!side)}>
              {file.comments ? String(file.comments) : "Discuss"}
            </Button>
          ) : null}
          {item.onShareIn ? (
            <Button size="sm" variant="secondary" icon="share" onClick={item.onShareIn}>
              Share in…
            </Button>
          ) : null}
          <IconButton icon="download" label="Download" onClick={download} />
          <IconButton icon="external-link" label="Open in browser" onClick={() => void openExternal(url)} />
          <IconButton
            icon="copy"
            label="Copy name"
            onClick={() => void copyText(file.name).then((ok) => setNotice(ok ? "Name copied" : "Couldn't copy the name"))}
          />
          {item.onShow ? <IconButton icon="message-square" label="Show in conversation" onClick={item.onShow} /> : null}
          <IconButton icon="x" label="Close (Esc)" onClick={onClose} />
        </div>
      </div>
      <div
        className="qv-viewer__stage"
        onClick={(event) => {
          if (event.target === event.currentTarget) onClose();
        }}
      >
        {index > 0 ? <IconButton icon="chevron-left" label="Previous file (←)" className="qv-viewer__step qv-viewer__step--prev" onClick={() => onIndex(index - 1)} /> : null}
        <div className="qv-viewer__body" key={`${file.id}:${retry.count}`}>
          {body}
        </div>
        {index < sources.length - 1 ? (
          <IconButton icon="chevron-right" label="Next file (→)" className="qv-viewer__step qv-viewer__step--next" onClick={() => onIndex(index + 1)} />
        ) : null}
        {side && item.panel ? <div className="qv-viewer__side">{item.panel}</div> : null}
      </div>
    </div>
  );
}
