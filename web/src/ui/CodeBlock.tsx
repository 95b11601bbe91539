import { useEffect, useState } from "react";
import { copyText } from "../lib/shell";
import { Icon } from "./Icon";
import { useToast } from "./toast";

const COPIED_MS = 1800;

/** A line's parts: text between "[[" and "]]" is a value the reader must notice or replace. */
function splitMarked(line: string): { text: string; marked: boolean }[] {
  const parts: { text: string; marked: boolean }[] = [];
  const pattern = /\[\[(.*?)\]\]/g;
  let at = 0;
  for (let match = pattern.exec(line); match; match = pattern.exec(line)) {
    if (match.index > at) parts.push({ text: line.slice(at, match.index), marked: false });
    parts.push({ text: match[1], marked: true });
    at = match.index + match[0].length;
  }
  if (at < line.length) parts.push({ text: line.slice(at), marked: false });
  return parts;
}

/** What the copy button copies: every line without the markers, joined with line feeds. */
export function copiedText(lines: string[]): string {
  return lines.map((line) => line.split("[[").join("").split("]]").join("")).join("\n");
}

export interface CodeBlockProps {
  lines: string[];
  label?: string;
  onCopy?: () => void;
  file?: boolean;
}

export function CodeBlock({ lines, label = "Terminal", onCopy, file = false }: CodeBlockProps) {
  const toast = useToast();
  const [copied, setCopied] = useState(0);

  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(0), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);

  const copy = async () => {
    if (await copyText(copiedText(lines))) {
      setCopied(Date.now());
      onCopy?.();
    } else {
      toast("Couldn't copy. Select it and copy it yourself.", { tone: "danger" });
    }
  };

  return (
    <div className={file ? "qv-codeblock qv-codeblock--file" : "qv-codeblock"}>
      <div className="qv-codeblock__bar">
        <span>{label}</span>
        <button
          type="button"
          className={copied ? "qv-codeblock__copy qv-codeblock__copy--done" : "qv-codeblock__copy"}
          onClick={copy}
        >
          <Icon name={copied ? "check" : "copy"} size={14} style="mono" />
          {copied ? "Copied" : "Copy"}
        </button>
      </div>
      <pre>
        {lines.map((line, index) => {
          const continued = index > 0 && lines[index - 1].endsWith("\\");
          const plain = file || continued;
          return (
            <span key={index} className={plain ? "qv-codeblock__line qv-codeblock__line--plain" : "qv-codeblock__line"}>
              {splitMarked(line).map((part, i) =>
                part.marked ? (
                  <span key={i} className="qv-codeblock__secret">
                    {part.text}
                  </span>
                ) : (
                  part.text
                ),
              )}
            </span>
          );
        })}
      </pre>
    </div>
  );
}
