import { useEffect, useRef } from "react";
import { onWorkspaceEvent } from "../api/events";

/** Follows file.changed events of one file and one kind. */
export function useFileChanged(fileId: string, what: string, reload: () => void): void {
  const latest = useRef(reload);
  latest.current = reload;
  useEffect(
    () =>
      onWorkspaceEvent((event) => {
        if (event.type === "file.changed" && event.fileId === fileId && event.what === what) latest.current();
      }),
    [fileId, what],
  );
}
