/* An HTML page shown locked: no scripts, no outside loads, no way to leave its frame. */
import { useState } from "react";
import { useElementWidth } from "../ui";

const POLICY =
  "default-src 'none'; style-src 'unsafe-inline' data:; img-src data: blob:; font-src data:; media-src data: blob:; form-action 'none'; base-uri 'none'";

/**
 * The page with its own policy put first (after a leading doctype), and links aimed at a new
 * window, which the frame's sandbox refuses, so a click can't take the frame elsewhere.
 */
export function lockedDocument(html: string): string {
  const head = `<head><meta http-equiv="Content-Security-Policy" content="${POLICY}"><base target="_blank"></head>`;
  const doctype = /^\s*<!doctype[^>]*>/i.exec(html);
  return doctype ? doctype[0] + head + html.slice(doctype[0].length) : head + html;
}

export interface HtmlFrameProps {
  html: string;
  title: string;
  thumbnail?: boolean;
  height?: number;
}

export function HtmlFrame({ html, title, thumbnail = false, height = 260 }: HtmlFrameProps) {
  const [box, setBox] = useState<HTMLDivElement | null>(null);
  const width = useElementWidth(box, 0);
  const [loads, setLoads] = useState(0);
  const [key, setKey] = useState(0);
  const document = lockedDocument(html);
  // A second load means the page went somewhere else: put the page back.
  const onLoad = () => {
    if (loads >= 1) {
      setLoads(0);
      setKey((k) => k + 1);
    } else setLoads(1);
  };
  const frame = (style: React.CSSProperties, extra: Partial<React.IframeHTMLAttributes<HTMLIFrameElement>> = {}) => (
    <iframe
      key={key}
      title={title}
      srcDoc={document}
      sandbox=""
      referrerPolicy="no-referrer"
      allow=""
      className="qv-htmlframe__frame"
      style={style}
      onLoad={onLoad}
      {...extra}
    />
  );
  if (!thumbnail) return <div className="qv-htmlframe qv-htmlframe--full">{frame({ width: "100%", height: "100%" })}</div>;
  const scale = width / 1024;
  return (
    <div ref={setBox} className="qv-htmlframe qv-htmlframe--thumb" style={{ height }}>
      {width > 0
        ? frame(
            { width: 1024, height: height / scale, transform: `scale(${scale})`, transformOrigin: "0 0", pointerEvents: "none" },
            { tabIndex: -1, "aria-hidden": true },
          )
        : null}
    </div>
  );
}
