import { startTransition, useEffect, useState, type ReactNode } from "react";

/** Cards or rows a long list draws at once: more than a tall window shows. */
const FIRST_DRAWN = 40;
/** How many more each later step draws. */
const DRAWN_STEP = 120;

/**
 * How many entries of a list of `total` to draw now. A long list draws its first screen at once and
 * the rest a step per frame after it, as interruptible work, so the first screen shows without
 * waiting for a thousand entries and typing or clicking is never held up; every entry is drawn soon after.
 */
export function useGrowingCount(total: number): number {
  const [limit, setLimit] = useState(FIRST_DRAWN);
  const more = limit < total;
  useEffect(() => {
    if (!more) return;
    const grow = () => startTransition(() => setLimit((now) => now + DRAWN_STEP));
    if (typeof requestAnimationFrame !== "function") {
      const timer = setTimeout(grow, 0);
      return () => clearTimeout(timer);
    }
    // After the frame that shows what is drawn so far.
    const frame = requestAnimationFrame(() => setTimeout(grow, 0));
    return () => cancelAnimationFrame(frame);
  }, [more, limit]);
  return Math.min(limit, total);
}

/** The entries of a long list, drawn as `useGrowingCount` says; a hidden mark stands in for those still to come. */
export function Growing<T>({ items, render }: { items: readonly T[]; render: (item: T) => ReactNode }) {
  const drawn = useGrowingCount(items.length);
  return (
    <>
      {items.slice(0, drawn).map(render)}
      {drawn < items.length ? <span data-more="" hidden /> : null}
    </>
  );
}
