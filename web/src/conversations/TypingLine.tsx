import "./typing.css";
import { typingText } from "./typing";

/** Who else is typing here; the line keeps its place while nobody is. */
export function TypingLine({ names }: { names: readonly string[] }) {
  const text = typingText(names);
  return (
    <div className="qv-typing" role="status" aria-live="polite" aria-atomic="true">
      {text ? (
        <>
          <span className="qv-typing__dots" aria-hidden="true">
            <span />
            <span />
            <span />
          </span>
          <span className="qv-typing__text">{text}</span>
        </>
      ) : null}
    </div>
  );
}
