import { useLayoutEffect } from "react";

/**
 * The page may show an inert copy of the app's first screen, drawn before the app's script ran
 * (boot-first-screen.js). The app adopts those elements as its own first render (hydrates them)
 * instead of drawing new ones, so nothing on screen changes hands: the form's entrance and the
 * opening screen's progress bar carry on, and no frame goes by without them.
 */

/** Whether the root holds the copy of a first screen. */
export function holdsFirstScreenCopy(root: HTMLElement): boolean {
  return root.firstElementChild?.hasAttribute("inert") === true;
}

/**
 * Rendered beside the app when it adopts the copy: once the app owns the elements, they take
 * input, and the field the screen starts in gets the focus (the copy's was taken out).
 */
export function FirstScreenAdopted({ root }: { root: HTMLElement }) {
  useLayoutEffect(() => {
    for (const element of root.querySelectorAll(":scope > [inert]")) element.removeAttribute("inert");
    const start = root.querySelector<HTMLElement>("[data-qv-autofocus]");
    start?.removeAttribute("data-qv-autofocus");
    if (start && !root.contains(document.activeElement)) start.focus();
  }, [root]);
  return null;
}
