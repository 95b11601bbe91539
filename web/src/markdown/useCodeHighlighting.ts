import { useSyncExternalStore } from "react";
import { codeHighlightingVersion, onCodeHighlightingReady } from "./highlight";

/** Re-renders the caller once the code highlighter has loaded; use it as a memo key. */
export function useCodeHighlightingVersion(): number {
  return useSyncExternalStore(onCodeHighlightingReady, codeHighlightingVersion, codeHighlightingVersion);
}
