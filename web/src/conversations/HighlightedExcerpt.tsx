import { Fragment } from "react";
import { excerptParts } from "./inboxRules";
import "./inbox.css";

/** A search excerpt with the parts between « and » marked; built from text, never read as HTML. */
export function HighlightedExcerpt({ text }: { text: string }) {
  return (
    <span className="qv-excerpt">
      {excerptParts(text).map((part, index) => (part.mark ? <mark key={index}>{part.text}</mark> : <Fragment key={index}>{part.text}</Fragment>))}
    </span>
  );
}
