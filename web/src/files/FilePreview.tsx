/* The preview card of one attached file, under its message. */
import { lazy, Suspense, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import type { Attachment } from "../api/types";
import { formatBytes, pluralize } from "../lib/format";
import { isPreviewCollapsed, setPreviewCollapsed } from "../lib/preferences";
import { openExternal } from "../lib/shell";
import { renderMarkdownNoMedia } from "../markdown";
import { IconButton, Skeleton } from "../ui";
import { useWorkspace } from "../workspace/context";
import { readCsv } from "./csv";
import { FileIcon } from "./FileIcon";
import { filesApi, type FilePreviewText } from "./filesApi";
import { HtmlFrame } from "./HtmlFrame";
import { highlight, highlighterReady, loadHighlighter, previewKindLabel, TOKEN_CLASSES } from "./highlight";
import { downloadUrl, pageKind, previewKind } from "./kinds";
import "./files.css";

const PdfThumb = lazy(() => import("./PdfThumb").then((m) => ({ default: m.PdfThumb })));

const HTML_LIMIT = 2_097_152;
const PDF_LIMIT = 20_971_520;
const PREVIEW_LINES = 40;

/** JSON laid out with two spaces when it is whole and valid; as sent otherwise. */
function prettyJson(text: string, truncated: boolean): string {
  if (truncated) return text;
  try {
    return JSON.stringify(JSON.parse(text), null, 2);
  } catch {
    return text;
  }
}

function diffClass(line: string): string {
  if (/^(\+\+\+|---|diff |index )/.test(line)) return "qv-preview__diff--meta";
  if (line.startsWith("@@")) return "qv-preview__diff--hunk";
  if (line.startsWith("+")) return "qv-preview__diff--add";
  if (line.startsWith("-")) return "qv-preview__diff--del";
  return "";
}

function Coloured({ text, language }: { text: string; language: string }): ReactNode {
  const [ready, setReady] = useState(highlighterReady);
  useEffect(() => {
    if (ready) return;
    let live = true;
    loadHighlighter().then(
      () => live && setReady(true),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [ready]);
  return (
    <pre className="qv-preview__pre">
      {highlight(text, language).map((token, i) => (token.kind === "none" ? token.text : <span key={i} className={TOKEN_CLASSES[token.kind]}>{token.text}</span>))}
    </pre>
  );
}

/** The text shown before "Show more": at most 40 lines, a cut last line dropped, trailing blank lines gone. */
export function previewLines(text: string, truncated: boolean): string[] {
  let lines = text.replace(/\r\n?/g, "\n").split("\n");
  if (truncated && lines.length > 1) lines = lines.slice(0, -1);
  lines = lines.slice(0, PREVIEW_LINES);
  while (lines.length > 0 && lines[lines.length - 1]!.trim() === "") lines.pop();
  return lines;
}

export function FilePreview({ file, onOpen }: { file: Attachment; onOpen: () => void }) {
  const ws = useWorkspace();
  const api = useMemo(() => filesApi({ server: ws.account.server, token: ws.account.token, workspaceId: ws.state.workspace.id }), [ws.account.server, ws.account.token, ws.state.workspace.id]);
  const [folded, setFolded] = useState(() => isPreviewCollapsed(file.id));
  const [near, setNear] = useState(false);
  const [data, setData] = useState<FilePreviewText | null>(null);
  const [failed, setFailed] = useState(false);
  const [expanded, setExpanded] = useState(false);
  const [source, setSource] = useState(false);
  const [html, setHtml] = useState<string | null>(null);
  const [pages, setPages] = useState<number | null>(null);
  const [pdfFailed, setPdfFailed] = useState(false);
  const isPdf = previewKind(file) === "pdf";
  const box = useRef<HTMLDivElement>(null);
  const page = pageKind(file);
  const drawsPage = page === "markdown" || (page === "html" && file.size <= HTML_LIMIT);

  useEffect(() => {
    const target = box.current;
    if (!target || near) return;
    if (typeof IntersectionObserver === "undefined") return setNear(true);
    const observer = new IntersectionObserver((entries) => entries.some((e) => e.isIntersecting) && setNear(true), { rootMargin: "300px 0px" });
    observer.observe(target);
    return () => observer.disconnect();
  }, [near]);

  useEffect(() => {
    setData(null);
    setFailed(false);
    setHtml(null);
    setPages(null);
    setPdfFailed(false);
  }, [file.id, file.version]);

  useEffect(() => {
    if (!near || folded || previewKind(file) !== "text") return;
    let live = true;
    if (page === "html" && drawsPage && !source) {
      fetch(file.url, { credentials: "omit", referrerPolicy: "no-referrer" })
        .then((r) => (r.ok ? r.text() : Promise.reject(new Error(String(r.status)))))
        .then((text) => live && setHtml(text))
        .catch(() => live && setSource(true));
    }
    if (!data) {
      api
        .preview(file.id, { version: file.version })
        .then((answer) => live && setData(answer))
        .catch(() => live && setFailed(true));
    }
    return () => {
      live = false;
    };
  }, [api, data, drawsPage, file, folded, near, page, source]);

  const more = () => {
    setExpanded(true);
    if (data?.truncated) api.preview(file.id, { version: file.version, more: true }).then(setData).catch(() => undefined);
  };
  const fold = () => {
    setPreviewCollapsed(file.id, !folded);
    setFolded(!folded);
  };
  const kindLabel = isPdf ? "PDF" : data ? previewKindLabel(data.kind, data.language) : "";
  const meta = [
    kindLabel,
    formatBytes(file.size),
    (file.version ?? 1) >= 2 ? `v${file.version}` : "",
    file.comments ? pluralize(file.comments, "comment") : "",
    pages !== null ? pluralize(pages, "page") : "",
  ]
    .filter(Boolean)
    .join(" · ");

  let body = null;
  if (!folded) {
    if (isPdf) {
      body =
        file.size > PDF_LIMIT || pdfFailed ? (
          <p className="qv-preview__note">Open it to read it.</p>
        ) : near ? (
          <div className="qv-preview__body qv-preview__body--pdf" onClick={onOpen}>
            <Suspense fallback={null}>
              <PdfThumb url={file.url} onPages={setPages} onFail={() => setPdfFailed(true)} />
            </Suspense>
          </div>
        ) : null;
    } else if (html !== null && !source) {
      body = (
        <div className="qv-preview__body" onClick={onOpen}>
          <HtmlFrame html={html} title={file.name} thumbnail height={expanded ? 460 : 260} />
        </div>
      );
    } else if (failed) body = <p className="qv-preview__note">The preview didn't load. Open it to read it.</p>;
    else if (!data) body = near ? <Skeleton count={3} label="Loading the preview" /> : null;
    else if (data.text === null) {
      const reasons: Record<string, string> = { binary: "This isn't text, so there's no preview.", empty: "This file is empty.", unavailable: "The preview isn't available right now." };
      const reason = reasons[data.reason ?? ""];
      body = reason ? <p className="qv-preview__note">{reason}</p> : null;
    } else {
      const lines = expanded ? data.text.split("\n") : previewLines(data.text, Boolean(data.truncated));
      let content;
      if ((data.kind === "csv" || data.kind === "tsv") && !source) {
        const text = data.truncated ? data.text.slice(0, data.text.lastIndexOf("\n")) : data.text;
        const [head, ...rows] = readCsv(text, data.kind === "tsv" ? "\t" : ",", expanded ? 201 : 9).rows;
        content = (
          <table className="qv-csv">
            <thead>
              <tr>{head?.map((cell, i) => <th key={i}>{cell}</th>)}</tr>
            </thead>
            <tbody>
              {rows.map((row, r) => (
                <tr key={r}>{row.map((cell, i) => <td key={i}>{cell}</td>)}</tr>
              ))}
            </tbody>
          </table>
        );
      } else if (data.kind === "markdown" && !source) {
        content = <div className="qv-md" dangerouslySetInnerHTML={{ __html: renderMarkdownNoMedia(lines.join("\n")) }} />;
      } else if (data.kind === "diff") {
        content = (
          <pre className="qv-preview__pre">
            {lines.map((line, i) => (
              <div key={i} className={diffClass(line)}>
                {line || "\u00a0"}
              </div>
            ))}
          </pre>
        );
      } else if (data.kind === "json") {
        const whole = prettyJson(data.text, Boolean(data.truncated));
        content = <Coloured text={expanded ? whole : previewLines(whole, Boolean(data.truncated)).join("\n")} language={data.language || "json"} />;
      } else if (data.kind === "code") {
        content = <Coloured text={lines.join("\n")} language={data.language || ""} />;
      } else {
        content = <pre className="qv-preview__pre">{lines.join("\n")}</pre>;
      }
      body = (
        <>
          <div className={expanded ? "qv-preview__body" : "qv-preview__body qv-preview__body--cut"} onClick={onOpen}>
            {content}
          </div>
          <div className="qv-preview__foot">
            {expanded && data.truncated ? <span className="qv-preview__note">Showing the start. Open it for the rest.</span> : null}
            <button type="button" className="qv-filepreview__link" onClick={expanded ? () => setExpanded(false) : more}>
              {expanded ? "Show less" : "Show more"}
            </button>
            <button type="button" className="qv-filepreview__link" onClick={onOpen}>
              Open
            </button>
          </div>
        </>
      );
    }
  }
  return (
    <div ref={box} className="qv-preview">
      <div className="qv-preview__head">
        <button type="button" className="qv-preview__open" onClick={onOpen}>
          <FileIcon file={file} size={folded ? 24 : 32} />
          <span>
            <span className="qv-preview__name">{file.name}</span>
            <span className="qv-preview__meta">{meta}</span>
          </span>
        </button>
        {!folded && drawsPage ? (
          <span role="group" aria-label="Show as" className="qv-preview__switch">
            <button type="button" aria-pressed={!source} onClick={() => setSource(false)}>
              Preview
            </button>
            <button type="button" aria-pressed={source} onClick={() => setSource(true)}>
              Source
            </button>
          </span>
        ) : null}
        <IconButton
          icon="download"
          size="sm"
          label={`Download ${file.name}`}
          onClick={() => {
            void api.view(file.id).catch(() => undefined);
            void openExternal(downloadUrl(file.url));
          }}
        />
        <IconButton
          icon={folded ? "chevron-right" : "chevron-down"}
          size="sm"
          label={folded ? `Show the preview of ${file.name}` : `Hide the preview of ${file.name}`}
          onClick={fold}
        />
      </div>
      {body}
    </div>
  );
}
