import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { Button, useToast } from "../ui";
import { validMessageBody } from "../workspace/rules";

/**
 * What a conversation or thread hands its composer. The rich composer takes
 * the same wiring; until it is in place this plain one stands in its slot.
 */
export interface ComposerWiring {
  /** Drafts are kept under this key; a new key starts afresh. */
  draftKey: string;
  placeholder: string;
  disabled: boolean;
  /** Takes the focus at start and whenever this changes. */
  focusKey?: number;
  /** The key hint under the editor. */
  keyHint?: boolean;
  onSend: (body: string) => Promise<unknown>;
  onTyping?: (typing: boolean) => void;
}

const drafts = new Map<string, string>();

/** A text area that sends on Enter (Shift+Enter for a new line). */
export function PlainComposer({ draftKey, placeholder, disabled, focusKey, keyHint, onSend, onTyping }: ComposerWiring) {
  const toast = useToast();
  const [text, setText] = useState(() => drafts.get(draftKey) ?? "");
  const [sending, setSending] = useState(false);
  const input = useRef<HTMLTextAreaElement>(null);

  useEffect(() => {
    setText(drafts.get(draftKey) ?? "");
  }, [draftKey]);

  useEffect(() => {
    if (!disabled) input.current?.focus();
  }, [focusKey, disabled]);

  const update = (next: string) => {
    setText(next);
    if (next) drafts.set(draftKey, next);
    else drafts.delete(draftKey);
    onTyping?.(next.trim() !== "");
  };

  const send = async () => {
    const body = validMessageBody(text);
    if (!body || disabled || sending) return;
    setSending(true);
    try {
      await onSend(body);
      update("");
      onTyping?.(false);
    } catch (failure) {
      toast(failure instanceof Error ? failure.message : String(failure), { tone: "danger" });
    } finally {
      setSending(false);
      input.current?.focus();
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Enter" && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      void send();
    }
  };

  return (
    <div className={disabled ? "qv-plaincomposer qv-plaincomposer--disabled" : "qv-plaincomposer"}>
      <div className="qv-plaincomposer__box">
        <textarea
          ref={input}
          className="qv-plaincomposer__input"
          rows={1}
          value={text}
          placeholder={placeholder}
          aria-label={placeholder}
          disabled={disabled}
          onChange={(event) => update(event.target.value)}
          onKeyDown={onKeyDown}
        />
        <Button
          size="sm"
          icon="send-horizontal"
          className="qv-plaincomposer__send"
          aria-label="Send"
          disabled={disabled || sending || !validMessageBody(text)}
          onClick={() => void send()}
        />
      </div>
      {keyHint ? (
        <div className="qv-plaincomposer__hint">
          <kbd>Enter</kbd> sends · <kbd>Shift</kbd>+<kbd>Enter</kbd> adds a line
        </div>
      ) : null}
    </div>
  );
}
