/*
 * A message body measures itself again when its size changes (an image in it loads, the list gets
 * narrower), since that decides whether it folds. One observer watches every body, and a body
 * inside a group of rows set aside as far from the view (see farRows) is not watched: the engine
 * does not lay it out there, so its size cannot change, while each watched body costs the engine a
 * check at every frame (ten thousand of them cost a long room more than drawing its rows). When
 * its group comes near, the body is watched again and the observer's first report measures it
 * with the size it has now.
 */

/** The class of a body's content box, the element watched. */
export const BODY_CONTENT_CLASS = "qv-body__content";

const measures = new WeakMap<Element, () => void>();
let observer: ResizeObserver | null = null;

function watcher(): ResizeObserver | null {
  if (!observer && typeof ResizeObserver !== "undefined") {
    observer = new ResizeObserver((entries) => {
      for (const entry of entries) measures.get(entry.target)?.();
    });
  }
  return observer;
}

/** Calls `measure` whenever the body's content box changes size, until the returned function is called. */
export function watchBodySize(content: Element, measure: () => void): () => void {
  measures.set(content, measure);
  if (!content.closest("[data-far]")) watcher()?.observe(content);
  return () => {
    measures.delete(content);
    observer?.unobserve(content);
  };
}

/** Stops watching the bodies inside a group set aside as far, or watches them again when it comes near. */
export function setBodiesAside(group: Element, aside: boolean): void {
  const watching = watcher();
  if (!watching) return;
  for (const content of group.getElementsByClassName(BODY_CONTENT_CLASS)) {
    if (!measures.has(content)) continue;
    if (aside) watching.unobserve(content);
    else watching.observe(content);
  }
}
