import { useCallback, useRef, useState } from "react";
import { useToast } from "../ui";

/** Runs a view's actions one at a time: the success word as a toast, a failure as a danger toast. */
export function useOneAtATime(after?: () => void) {
  const toast = useToast();
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const afterRef = useRef(after);
  afterRef.current = after;
  const run = useCallback(
    async <T,>(work: () => Promise<T>, success?: string | ((value: T) => string)): Promise<T | undefined> => {
      if (running.current) return undefined;
      running.current = true;
      setBusy(true);
      try {
        const value = await work();
        const word = typeof success === "function" ? success(value) : success;
        if (word) toast(word);
        afterRef.current?.();
        return value;
      } catch (failure) {
        toast(failure instanceof Error ? failure.message : String(failure), { tone: "danger" });
        return undefined;
      } finally {
        running.current = false;
        setBusy(false);
      }
    },
    [toast],
  );
  return { busy, run };
}
