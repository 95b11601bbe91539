/* An HTML page shown locked: no scripts, no outside loads, no way to leave its frame. */
import { useState } from "react";
import { useElementWidth } from "../ui";

const POLICY =
  "default-src 'none'; style-src 'unsafe-inline' data:; img-src data: blob:; font-src data:; media-src data: blob:; form-action 'none'; base-uri 'none'";

/** What the locked frame may load: the page's own data and blobs. */
const INSIDE = /^\s*(data|blob):/i;
const OUTSIDE_URL = /url\(\s*(?!['"]?\s*(?:data|blob):)[^)]*\)/gi;
const LOADING_ATTRIBUTES = ["src", "srcset", "poster", "background", "data", "lowsrc", "ping", "action", "formaction", "xlink:href"];
const LOADING_ELEMENTS = "script, base, meta[http-equiv], iframe, frame, object, embed, portal, link:not([rel~='stylesheet' i][href^='data:' i])";

const withoutOutsideUrls = (css: string) => css.replace(/@import[^;]*;?/gi, "").replace(OUTSIDE_URL, "none");

/**
 * The page without what it would load from elsewhere or run: the frame's policy refuses all of it
 * anyway, but each refusal is logged as a page error, and a healthy session logs nothing.
 */
function withoutOutsideLoads(html: string): string {
  if (typeof DOMParser === "undefined") return html;
  const page = new DOMParser().parseFromString(html, "text/html");
  for (const element of page.querySelectorAll(LOADING_ELEMENTS)) element.remove();
  for (const element of page.querySelectorAll("*")) {
    for (const { name, value } of [...element.attributes]) {
      const loads = LOADING_ATTRIBUTES.includes(name) || (name === "href" && element.namespaceURI === "http://www.w3.org/2000/svg");
      if (name.startsWith("on") || (loads && !INSIDE.test(value)) || (name === "href" && /^\s*javascript:/i.test(value))) element.removeAttribute(name);
      else if (name === "style") element.setAttribute(name, withoutOutsideUrls(value));
    }
    if (element.localName === "style") element.textContent = withoutOutsideUrls(element.textContent ?? "");
  }
  const doctype = page.doctype ? `<!DOCTYPE ${page.doctype.name}>` : "";
  return doctype + page.documentElement.outerHTML;
}

/**
 * The page with its own policy put first (after a leading doctype), and links aimed at a new
 * window, which the frame's sandbox refuses, so a click can't take the frame elsewhere.
 */
export function lockedDocument(page: string): string {
  const html = withoutOutsideLoads(page);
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
