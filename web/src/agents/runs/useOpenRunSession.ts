import { useCallback, useEffect, useState } from "react";
import type { Run } from "../../api/types";
import { openAgentSession } from "../../computers/sessions";
import { computerWord, isMac, localHostname } from "../../lib/shell";
import { useToast } from "../../ui";
import { runSessionTarget } from "./runWords";

/** This computer's host name once the host has told it (null in a plain browser). */
export function useLocalHostname(): string | null {
  const [name, setName] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    void localHostname().then((answer) => {
      if (live) setName(answer);
    });
    return () => {
      live = false;
    };
  }, []);
  return name;
}

/** The toast after a run's command was copied: where to run it, this computer when the run is here. */
export function copiedSessionText(here: boolean): string {
  return `Command copied. Run it in a terminal on ${here ? `this ${computerWord}` : "that computer"}.`;
}

/** Opens a run's session in a terminal on this computer, or copies the command to type (`here`: the run is on this computer). */
export function useOpenRunSession(): (run: Run, here?: boolean) => Promise<void> {
  const toast = useToast();
  return useCallback(
    async (run: Run, here = false) => {
      const target = runSessionTarget(run);
      const outcome = target ? await openAgentSession(target) : "failed";
      if (outcome === "opened") toast(isMac ? "Opened in Terminal" : "Opened in a terminal");
      else if (outcome === "copied") toast(copiedSessionText(here));
      else toast("Couldn't open or copy the command.", { tone: "danger" });
    },
    [toast],
  );
}
