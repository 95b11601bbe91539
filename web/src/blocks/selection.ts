/* The selected event card: one for the window, read by the cards and by the frame that hosts the inspector. */
import { useEffect, useSyncExternalStore } from "react";

/** The inspector pane's width until the person resizes it. */
export const INSPECTOR_WIDTH = 420;

export interface SelectedCard {
  roomId: string;
  messageId: string;
}

let selected: SelectedCard | null = null;
const listeners = new Set<() => void>();

export function selectEventCard(value: SelectedCard | null): void {
  if (value && selected && value.messageId === selected.messageId && value.roomId === selected.roomId) return;
  if (!value && !selected) return;
  selected = value;
  for (const listener of [...listeners]) listener();
}

export function useSelectedEventCard(): SelectedCard | null {
  return useSyncExternalStore(
    (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    () => selected,
  );
}

/** The event inspector is hosted by the frame; without it the details button isn't shown. */
let inspectorHosts = 0;
export function inspectorPresent(): boolean {
  return inspectorHosts > 0;
}
export function useInspectorHost(): void {
  useEffect(() => {
    inspectorHosts += 1;
    return () => {
      inspectorHosts -= 1;
    };
  }, []);
}
