import type { HTMLAttributes, KeyboardEvent, ReactNode } from "react";

/*
 * A button drawn in every message row (the author's picture and name). It is not a <button>
 * element: a moment after a form control is put in the page, the engine's form-filling agent walks
 * the whole page for fields, about 50 ms once a room holds ten thousand rows, and a long room puts
 * rows in at every older page. It is a focusable element with the button role, pressed by Enter
 * and Space as a button is; a press is a click, so the window's click handlers answer it alike.
 */

type RowButtonProps = HTMLAttributes<HTMLSpanElement> & {
  children: ReactNode;
  "data-profile-handle"?: string;
  "data-relay-id"?: string;
};

export function RowButton({ children, ...props }: RowButtonProps) {
  return (
    <span role="button" tabIndex={0} onKeyDown={pressOnKey} onKeyUp={pressOnSpaceUp} {...props}>
      {children}
    </span>
  );
}

// A button is pressed by Enter as the key goes down, by Space as it comes up.
function pressOnKey(event: KeyboardEvent<HTMLSpanElement>) {
  if (event.target !== event.currentTarget) return;
  if (event.key === "Enter") {
    event.preventDefault();
    if (!event.repeat) event.currentTarget.click();
  } else if (event.key === " ") {
    // Space would scroll the list.
    event.preventDefault();
  }
}

function pressOnSpaceUp(event: KeyboardEvent<HTMLSpanElement>) {
  if (event.target !== event.currentTarget || event.key !== " ") return;
  event.preventDefault();
  event.currentTarget.click();
}
