import { useEffect, type Dispatch, type RefObject, type SetStateAction } from "react";
import { hasFeature } from "../api/features";
import type { SessionValue } from "../session/SessionProvider";
import type { WorkspaceValue } from "./context";
import { frameShortcut, type AreaPage } from "./frameRules";
import { findConversation } from "./rules";
import { isCurrentEntry, type WorkspaceDirectoryEntry } from "./switcherLogic";

/** The frame's keyboard shortcuts: search, a workspace by number, notes, Activity, folding the sidebar. */
export function useFrameKeys({
  live,
  session,
  openPage,
  toggleFold,
  setSearch,
  setSelfDialog,
}: {
  /** The frame as it is now. */
  live: RefObject<{ ws: WorkspaceValue; entries: readonly WorkspaceDirectoryEntry[]; room: string | null; page: AreaPage | null }>;
  session: SessionValue;
  openPage: (page: AreaPage) => void;
  toggleFold: () => void;
  setSearch: Dispatch<SetStateAction<{ query: string; roomId: string | null } | null>>;
  setSelfDialog: (open: boolean) => void;
}): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const now = live.current;
      const shortcut = frameShortcut(event);
      if (!shortcut) return;
      switch (shortcut.kind) {
        case "search":
          event.preventDefault();
          setSearch((open) => (open ? null : { query: "", roomId: null }));
          break;
        case "search-room":
          if (!now.page && now.room && findConversation(now.ws.state, now.room)) {
            event.preventDefault();
            setSearch({ query: "", roomId: now.room });
          }
          break;
        case "workspace": {
          const entry = now.entries[shortcut.index];
          if (!entry) return;
          event.preventDefault();
          if (!isCurrentEntry(entry, now.ws.account.server, now.ws.state.workspace.id)) session.switchWorkspace(entry.server, entry.workspace.id);
          break;
        }
        case "notes":
          if (!hasFeature(now.ws.state.workspace, "notes")) return;
          event.preventDefault();
          setSelfDialog(true);
          break;
        case "activity":
          event.preventDefault();
          openPage("inbox");
          break;
        case "fold":
          event.preventDefault();
          toggleFold();
          break;
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [openPage, session, toggleFold, live, setSearch, setSelfDialog]);
}
