import "./composer.css";
import { lazy, Suspense, useState } from "react";
import type { ComposerBody as LoadedBody, ComposerProps } from "./ComposerBody";
import { SendGlyph } from "./SendGlyph";

export type { ComposerProps } from "./ComposerBody";

/*
 * The editor behind the message box is the largest piece of code a conversation needs. It loads
 * when a box is first drawn, not with the conversation, so a room's messages are drawn without
 * waiting for it: until it is in, the box stands in with its own look, ready in a moment.
 */

let loaded: typeof LoadedBody | null = null;
const loadComposerBody = () =>
  import("./ComposerBody").then((module) => {
    loaded = module.ComposerBody;
    return { default: module.ComposerBody };
  });
const ComposerBody = lazy(loadComposerBody);

/** Fetches the editor's code ahead of the first box (a sign-in screen has the time for it). */
export function preloadComposer(): Promise<unknown> {
  return loadComposerBody().catch(() => undefined);
}

/** The message box: the editor with its tools, menus and sending. */
export function Composer(props: ComposerProps) {
  // Once the code is in, a new box is the editor from its first drawing. A box keeps the way it
  // was first drawn, so its editor is never swapped for another while in use.
  const [Body] = useState(() => loaded);
  if (Body) return <Body {...props} />;
  return (
    <Suspense fallback={<ComposerStandIn placeholder={props.placeholder ?? "Message"} text={props.defaultValue ?? ""} editing={Boolean(props.edit)} disabled={props.disabled ?? false} />}>
      <ComposerBody {...props} />
    </Suspense>
  );
}

/** The box as it looks empty (or with the text being edited), while the editor loads. */
function ComposerStandIn({ placeholder, text, editing, disabled }: { placeholder: string; text: string; editing: boolean; disabled: boolean }) {
  const boxClasses = disabled ? "qv-composer__box qv-composer__box--inline qv-composer__box--disabled" : "qv-composer__box qv-composer__box--inline";
  return (
    <div className={editing ? "qv-composer qv-composer--edit" : "qv-composer"} aria-busy="true">
      <div className={boxClasses}>
        <div className="qv-composer__editor">
          <div className="qv-composer__input">
            {text ? (
              <p>{text}</p>
            ) : (
              <p className="is-editor-empty" data-placeholder={placeholder}>
                <br />
              </p>
            )}
          </div>
        </div>
        <div className="qv-composer__bar">
          <div className="qv-composer__tools" />
          <div className="qv-composer__actions" aria-hidden="true">
            <span className="qv-send-group qv-send-group--off">
              <span className="qv-send">
                <SendGlyph launch={0} />
              </span>
            </span>
          </div>
        </div>
      </div>
    </div>
  );
}
