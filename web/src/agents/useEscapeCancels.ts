import { useEscapeLayer } from "../ui";

/** A wizard is an Escape layer: Escape cancels it when nothing opened over it (a menu, a dialog) is open. */
export function useEscapeCancels(onCancel: () => void): void {
  useEscapeLayer(true, onCancel);
}
